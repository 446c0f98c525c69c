-- The server's backup jobs: what STRMakeJOB writes and the program's job
-- runner reads. A job has two steps from a fixed set (a backup, then the
-- program's own zip-and-copy start) and one schedule. The steps are data that
-- the runner interprets; their command texts are kept for the record only and
-- are never executed. Safe to run again.

CREATE SCHEMA IF NOT EXISTS msdb;

CREATE TABLE IF NOT EXISTS msdb.sysjobs (
    job_id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    name varchar(128) NOT NULL,
    enabled smallint NOT NULL DEFAULT 1,
    description varchar(512),
    server_name varchar(128),
    -- Notices: 0 never, 1 on success, 2 on failure, 3 always.
    notify_level_email smallint NOT NULL DEFAULT 0,
    notify_email_address varchar(100),
    notify_level_netsend smallint NOT NULL DEFAULT 0,
    notify_netsend_address varchar(100),
    date_created timestamptz NOT NULL,
    date_modified timestamptz NOT NULL
);
-- Job names are unique whatever their letter case, as the job window treats them.
CREATE UNIQUE INDEX IF NOT EXISTS sysjobs_name ON msdb.sysjobs (lower(name));

CREATE TABLE IF NOT EXISTS msdb.sysjobsteps (
    job_id bigint NOT NULL REFERENCES msdb.sysjobs (job_id) ON DELETE CASCADE,
    step_id smallint NOT NULL,
    step_name varchar(128) NOT NULL,
    -- BACKUP: a full backup of database_name into backup_folder.
    -- ZIPCOPY: the program's "Zip_File" start with the newest backup of the
    -- database, copy_code and zip.
    subsystem varchar(16) NOT NULL CHECK (subsystem IN ('BACKUP', 'ZIPCOPY')),
    command varchar(2000),
    database_name varchar(128) NOT NULL,
    backup_folder varchar(200),
    file_extension varchar(10),
    sub_folder boolean NOT NULL DEFAULT false,
    -- Age of the backups to delete after a backup; unit 0 days, 1 weeks, 2 months.
    delete_age smallint,
    delete_unit smallint,
    report_file varchar(200),
    report_delete_age smallint,
    report_delete_unit smallint,
    copy_code smallint,
    zip boolean NOT NULL DEFAULT false,
    PRIMARY KEY (job_id, step_id)
);

-- freq_type 4 daily (every freq_interval days), 8 weekly (weekday mask
-- freq_interval: Sunday 1 ... Saturday 64, every freq_recurrence_factor
-- weeks), 16 monthly (day freq_interval of every freq_recurrence_factor
-- months). freq_subday_type 1 once at active_start_time, 4 every
-- freq_subday_interval minutes, 8 hours, up to active_end_time. Dates are
-- YYYYMMDD and times HHMMSS, Gregorian, as numbers.
CREATE TABLE IF NOT EXISTS msdb.sysschedules (
    schedule_id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    job_id bigint NOT NULL UNIQUE REFERENCES msdb.sysjobs (job_id) ON DELETE CASCADE,
    name varchar(128) NOT NULL,
    enabled smallint NOT NULL DEFAULT 1,
    freq_type integer NOT NULL CHECK (freq_type IN (4, 8, 16)),
    freq_interval integer NOT NULL,
    freq_subday_type integer NOT NULL DEFAULT 1 CHECK (freq_subday_type IN (1, 4, 8)),
    freq_subday_interval integer NOT NULL DEFAULT 0,
    freq_recurrence_factor integer NOT NULL DEFAULT 1,
    active_start_date integer NOT NULL,
    active_end_date integer NOT NULL,
    active_start_time integer NOT NULL,
    active_end_time integer NOT NULL
);

-- One row per due time that the runner took on: the key makes a job run at
-- most once per due time, also across a restart of the runner.
CREATE TABLE IF NOT EXISTS msdb.sysjobactivity (
    job_id bigint NOT NULL REFERENCES msdb.sysjobs (job_id) ON DELETE CASCADE,
    run_requested_date timestamptz NOT NULL,
    start_execution_date timestamptz NOT NULL,
    stop_execution_date timestamptz,
    PRIMARY KEY (job_id, run_requested_date)
);

-- The outcome of each run (step_id 0) and of each of its steps. run_status
-- 0 failed, 1 succeeded; run_date YYYYMMDD, run_time and run_duration HHMMSS.
CREATE TABLE IF NOT EXISTS msdb.sysjobhistory (
    instance_id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    job_id bigint NOT NULL REFERENCES msdb.sysjobs (job_id) ON DELETE CASCADE,
    step_id smallint NOT NULL,
    step_name varchar(128) NOT NULL,
    run_status smallint NOT NULL,
    run_date integer NOT NULL,
    run_time integer NOT NULL,
    run_duration integer NOT NULL,
    run_requested_date timestamptz NOT NULL,
    message varchar(4000)
);
CREATE INDEX IF NOT EXISTS sysjobhistory_job ON msdb.sysjobhistory (job_id, instance_id);
