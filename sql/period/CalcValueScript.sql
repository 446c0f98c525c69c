-- CalcValueScript: cost calculation (system 150).
SET client_encoding = 'UTF8';
SET client_min_messages = warning;
CREATE SCHEMA IF NOT EXISTS dbo;
SET search_path = dbo, public;

-- Sessions of the period database find its objects unqualified, as the
-- suite's programs name them.
DO $$
BEGIN
    EXECUTE format('ALTER DATABASE %I SET search_path = dbo, public', current_database());
END
$$;

-- The link to CentralDB (read only, no password stored).
CREATE EXTENSION IF NOT EXISTS postgres_fdw WITH SCHEMA public;
DO $$
DECLARE
    v_socket text := nullif(btrim(split_part(current_setting('unix_socket_directories'), ',', 1)), '');
    v_options text := format('dbname %L, port %L, keep_connections %L',
                             'CentralDB', current_setting('port'), 'off');
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_foreign_server WHERE srvname = 'centraldb') THEN
        IF v_socket IS NOT NULL THEN
            v_options := v_options || format(', host %L', v_socket);
        END IF;
        EXECUTE format('CREATE SERVER centraldb FOREIGN DATA WRAPPER postgres_fdw OPTIONS (%s)', v_options);
    END IF;
END
$$;
CREATE USER MAPPING IF NOT EXISTS FOR PUBLIC SERVER centraldb
    OPTIONS (user 'zolta_link', password_required 'false');
CREATE SCHEMA IF NOT EXISTS centraldb;

-- The link's tables. A restored period gets them again from these blocks
-- when the file's differ in anything.
-- link table: centraldb.doreh
DO $$
BEGIN
    IF to_regclass('centraldb.doreh') IS NULL THEN
        IMPORT FOREIGN SCHEMA public LIMIT TO (doreh) FROM SERVER centraldb INTO centraldb;
    END IF;
END
$$;
-- end of link table

DO $$
BEGIN
    -- A server set up before this role existed gets it here.
    IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = 'varskad_link') THEN
        CREATE ROLE varskad_link NOLOGIN NOINHERIT;
    END IF;
EXCEPTION WHEN duplicate_object OR unique_violation THEN
    NULL;
END
$$;
-- link reader: centraldb.doreh
-- The periods of the suite, for cost reports that compare periods. It reads
-- the link as varskad_link, the one role that reads the link's tables; a
-- restored period gets it again from here, in place of the file's.
DROP VIEW IF EXISTS dbo.VwCalcValueDoreh;
CREATE VIEW dbo.VwCalcValueDoreh AS
    SELECT Dor01, Dor02, Dor03, Dor04, Dor05, Dor06 FROM centraldb.doreh;
ALTER VIEW dbo.VwCalcValueDoreh OWNER TO varskad_link;
GRANT USAGE ON SCHEMA centraldb TO varskad_link;
GRANT SELECT ON centraldb.doreh TO varskad_link;
-- end of link reader
