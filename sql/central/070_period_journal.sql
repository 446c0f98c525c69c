-- The journal of work on period databases that a crash or a server restart
-- could leave half done. Each row is written before the step it describes,
-- so the next start of the program can remove what is left. Safe to run again.

-- Schema msdb comes from 040_msdb.sql.

-- A new period's database. The row is written before anything is made; the
-- transaction that writes the period's Doreh row marks it done, so both
-- commit together. Open rows ('creating') whose program has gone are undone
-- at the next start: the database (database_oid, else by name when no Doreh
-- row names it), the tablespace the creation made (when empty) and the
-- script files on the machine that ran it.
CREATE TABLE IF NOT EXISTS msdb.period_creation (
    creation_id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    database_name varchar(128) NOT NULL,
    database_oid bigint,
    tablespace_made varchar(128),
    script_file varchar(1024),
    output_file varchar(1024),
    machine_name varchar(255),
    state varchar(16) NOT NULL DEFAULT 'creating'
        CHECK (state IN ('creating', 'done', 'undone')),
    started timestamp NOT NULL DEFAULT localtimestamp,
    ended timestamp
);
CREATE INDEX IF NOT EXISTS period_creation_open ON msdb.period_creation (creation_id)
    WHERE state = 'creating';

-- Rights given to the link role in a source period for a carry-over, written
-- before they are granted: the schema's USAGE and SELECT on tables of dbo
-- (named as in that database). Open rows ('granted') whose carry-over has
-- gone are revoked at the next start, or by the next carry-over from the
-- same period.
CREATE TABLE IF NOT EXISTS msdb.link_grant (
    grant_id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    database_name varchar(128) NOT NULL,
    role_name varchar(128) NOT NULL,
    schema_usage boolean NOT NULL DEFAULT false,
    table_names text[] NOT NULL DEFAULT '{}',
    state varchar(16) NOT NULL DEFAULT 'granted'
        CHECK (state IN ('granted', 'revoked')),
    started timestamp NOT NULL DEFAULT localtimestamp,
    ended timestamp
);
CREATE INDEX IF NOT EXISTS link_grant_open ON msdb.link_grant (database_name)
    WHERE state = 'granted';
-- An export's rights: EXECUTE on functions of dbo (as regprocedure text).
ALTER TABLE msdb.link_grant ADD COLUMN IF NOT EXISTS function_names text[] NOT NULL DEFAULT '{}';
