-- History of backups and restores, and the journal of restores that replace
-- a period's database. Written by the program's server procedures. Safe to
-- run again.

CREATE SCHEMA IF NOT EXISTS msdb;

-- One row per finished backup file.
CREATE TABLE IF NOT EXISTS msdb.backupset (
    backup_set_id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    database_name varchar(128) NOT NULL,
    backup_start_date timestamptz NOT NULL,
    backup_finish_date timestamptz NOT NULL,
    -- A path on the machine that ran the program (machine_name).
    physical_device_name varchar(1024) NOT NULL,
    backup_size bigint NOT NULL,
    description varchar(255),
    encrypted boolean NOT NULL DEFAULT false,
    machine_name varchar(255)
);
CREATE INDEX IF NOT EXISTS backupset_database ON msdb.backupset (database_name, backup_start_date);

-- One row per finished restore.
CREATE TABLE IF NOT EXISTS msdb.restorehistory (
    restore_history_id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    destination_database_name varchar(128) NOT NULL,
    restore_date timestamptz NOT NULL,
    -- When the restored file was made (its archive header).
    backup_start_date timestamptz,
    physical_device_name varchar(1024) NOT NULL,
    backup_size bigint NOT NULL,
    description varchar(255),
    replace boolean NOT NULL DEFAULT false,
    machine_name varchar(255)
);
CREATE INDEX IF NOT EXISTS restorehistory_database ON msdb.restorehistory (destination_database_name, restore_date);

-- A restore goes into work_name first; only then is the period's database
-- (old_oid) renamed to aside_name and work_name renamed to target_name. The
-- row is written before each step, so the next start of the program can
-- finish a swap that got past the rename, or undo it, and remove a
-- half-restored database.
--   restoring: work_name is being filled; on a crash it is dropped
--   swapping:  the renames run; recovery looks at which database has which name
--   swapped:   the restored database is in place; aside_name is to be dropped
--   done / undone: closed
CREATE TABLE IF NOT EXISTS msdb.restore_swap (
    swap_id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    target_name varchar(128) NOT NULL,
    work_name varchar(128) NOT NULL,
    aside_name varchar(128) NOT NULL,
    old_oid bigint,
    work_oid bigint,
    tablespace_made varchar(128),
    state varchar(16) NOT NULL DEFAULT 'restoring'
        CHECK (state IN ('restoring', 'swapping', 'swapped', 'done', 'undone')),
    started timestamp NOT NULL DEFAULT localtimestamp,
    ended timestamp
);
CREATE INDEX IF NOT EXISTS restore_swap_open ON msdb.restore_swap (swap_id)
    WHERE state NOT IN ('done', 'undone');
