-- When the scheduled backup last ran on each machine, so that a late start,
-- a restart or a second instance never runs the same start twice. Safe to
-- run again.
CREATE SCHEMA IF NOT EXISTS msdb;
CREATE TABLE IF NOT EXISTS msdb.autobackup_run (
    machine_name varchar(255) PRIMARY KEY,
    last_run timestamptz NOT NULL
);
-- A run writes its start (and the database it is at) before the work and
-- last_run when it has ended: a start still pending when no instance runs was
-- cut short, and the next start of the program records it and runs it again.
ALTER TABLE msdb.autobackup_run ALTER COLUMN last_run DROP NOT NULL;
ALTER TABLE msdb.autobackup_run ADD COLUMN IF NOT EXISTS pending_run timestamptz;
ALTER TABLE msdb.autobackup_run ADD COLUMN IF NOT EXISTS pending_database varchar(255);
-- Which process of the machine runs the pending start (boot, process and its
-- start time): a start whose owner still lives is in progress, never cut,
-- even when a server restart has taken the owner's lock from it.
ALTER TABLE msdb.autobackup_run ADD COLUMN IF NOT EXISTS pending_owner varchar(255);
-- Each start that has run, by its due instant: a clock set back never runs a
-- recorded start again.
CREATE TABLE IF NOT EXISTS msdb.autobackup_start (
    machine_name varchar(255) NOT NULL,
    due_at timestamptz NOT NULL,
    PRIMARY KEY (machine_name, due_at)
);
