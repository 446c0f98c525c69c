-- Every time the program stores in these columns is an instant, whatever the
-- program's and the server's time zones: a column with a zone. Columns made
-- before held the wall time of the session's zone, which the program never
-- set, so the server's own zone; each row is converted with that zone and
-- keeps the instant it meant. Safe to run again.
DO $$
DECLARE
    c record;
BEGIN
    FOR c IN
        SELECT table_name, column_name FROM information_schema.columns
        WHERE table_schema = 'msdb' AND data_type = 'timestamp without time zone'
          AND (table_name, column_name) IN (
              ('autobackup_run', 'last_run'), ('autobackup_run', 'pending_run'),
              ('sysjobs', 'date_created'), ('sysjobs', 'date_modified'),
              ('sysjobactivity', 'run_requested_date'), ('sysjobactivity', 'start_execution_date'),
              ('sysjobactivity', 'stop_execution_date'), ('sysjobhistory', 'run_requested_date'),
              ('backupset', 'backup_start_date'), ('backupset', 'backup_finish_date'),
              ('restorehistory', 'restore_date'), ('restorehistory', 'backup_start_date'))
    LOOP
        EXECUTE format('ALTER TABLE msdb.%I ALTER COLUMN %I TYPE timestamptz USING %I AT TIME ZONE %L',
                       c.table_name, c.column_name, c.column_name, current_setting('TimeZone'));
    END LOOP;
END
$$;
