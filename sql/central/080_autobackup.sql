-- When the scheduled backup last ran on each machine, so that a late start,
-- a restart or a second instance never runs the same start twice. Safe to
-- run again.
CREATE SCHEMA IF NOT EXISTS msdb;
CREATE TABLE IF NOT EXISTS msdb.autobackup_run (
    machine_name varchar(255) PRIMARY KEY,
    last_run timestamp NOT NULL
);
