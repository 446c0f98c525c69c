-- PackingScript: packing extension of the financial family.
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

CREATE TABLE IF NOT EXISTS dbo.A_PackKind (
    Apac01 integer,
    Apac02 varchar(50),
    Apac98 smallint,
    Apac99 char(10),
    CONSTRAINT PK_A_PackKind PRIMARY KEY (Apac01)
);

CREATE TABLE IF NOT EXISTS dbo.A_hPacking (
    Ahpc01 integer,
    Ahpc02 varchar(50),
    Ahpc03 char(10),
    Ahpc98 smallint,
    Ahpc99 char(10),
    CONSTRAINT PK_A_hPacking PRIMARY KEY (Ahpc01)
);

CREATE TABLE IF NOT EXISTS dbo.A_dPacking (
    Adpc01 integer,
    Adpc02 integer,
    Adpc03 integer,
    Adpc04 numeric(18,3),
    Adpc98 smallint,
    Adpc99 char(10),
    CONSTRAINT PK_A_dPacking PRIMARY KEY (Adpc01, Adpc02)
);
