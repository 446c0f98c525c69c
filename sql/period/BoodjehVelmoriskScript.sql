-- BoodjehVelmoriskScript: budget extension of the financial family.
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

CREATE TABLE IF NOT EXISTS dbo.B_Tarh (
    Btrh01 integer,
    Btrh02 varchar(50),
    Btrh98 smallint,
    Btrh99 char(10),
    CONSTRAINT PK_B_Tarh PRIMARY KEY (Btrh01)
);

CREATE TABLE IF NOT EXISTS dbo.B_Barname (
    Bbar01 integer,
    Bbar02 varchar(50),
    Bbar98 smallint,
    Bbar99 char(10),
    CONSTRAINT PK_B_Barname PRIMARY KEY (Bbar01)
);

CREATE TABLE IF NOT EXISTS dbo.B_Fasl (
    Bfas01 integer,
    Bfas02 varchar(50),
    Bfas98 smallint,
    Bfas99 char(10),
    CONSTRAINT PK_B_Fasl PRIMARY KEY (Bfas01)
);

CREATE TABLE IF NOT EXISTS dbo.B_Faaliat (
    Bfaa01 integer,
    Bfaa02 varchar(100),
    Bfaa03 integer,
    Bfaa04 integer,
    Bfaa05 integer,
    Bfaa06 numeric(18,3) NOT NULL DEFAULT 0,
    Bfaa98 smallint,
    Bfaa99 char(10),
    CONSTRAINT PK_B_Faaliat PRIMARY KEY (Bfaa01)
);

CREATE OR REPLACE VIEW dbo.VWActTarh AS
    SELECT a.Bfaa01, a.Bfaa02, a.Bfaa06, t.Btrh01, t.Btrh02
      FROM dbo.B_Faaliat a JOIN dbo.B_Tarh t ON t.Btrh01 = a.Bfaa03;

CREATE OR REPLACE VIEW dbo.VWActBarname AS
    SELECT a.Bfaa01, a.Bfaa02, a.Bfaa06, t.Bbar01, t.Bbar02
      FROM dbo.B_Faaliat a JOIN dbo.B_Barname t ON t.Bbar01 = a.Bfaa04;

CREATE OR REPLACE VIEW dbo.VWActFasl AS
    SELECT a.Bfaa01, a.Bfaa02, a.Bfaa06, t.Bfas01, t.Bfas02
      FROM dbo.B_Faaliat a JOIN dbo.B_Fasl t ON t.Bfas01 = a.Bfaa05;
