-- BoodjehScript: budget extension of the financial family.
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

CREATE TABLE IF NOT EXISTS dbo.B_Fasl (
    Bfas01 integer,
    Bfas02 varchar(50),
    Bfas98 smallint,
    Bfas99 char(10),
    CONSTRAINT PK_B_Fasl PRIMARY KEY (Bfas01)
);

CREATE TABLE IF NOT EXISTS dbo.B_hBoodjeh (
    Bhbo01 integer,
    Bhbo02 varchar(50),
    Bhbo03 char(10),
    Bhbo98 smallint,
    Bhbo99 char(10),
    CONSTRAINT PK_B_hBoodjeh PRIMARY KEY (Bhbo01)
);

CREATE TABLE IF NOT EXISTS dbo.B_dBoodjeh (
    Bdbo01 integer,
    Bdbo02 integer,
    Bdbo03 integer,
    Bdbo04 numeric(18,3),
    Bdbo98 smallint,
    Bdbo99 char(10),
    CONSTRAINT PK_B_dBoodjeh PRIMARY KEY (Bdbo01, Bdbo02)
);
