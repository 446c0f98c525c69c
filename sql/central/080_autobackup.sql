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
