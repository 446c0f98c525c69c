-- CostControlScript: cost control extension of the financial family.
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

CREATE TABLE IF NOT EXISTS dbo.SZ_Project (
    Szpr01 integer,
    Szpr02 varchar(50),
    Szpr98 smallint,
    Szpr99 char(10),
    CONSTRAINT PK_SZ_Project PRIMARY KEY (Szpr01)
);

CREATE TABLE IF NOT EXISTS dbo.SZ_hCost (
    Szhc01 integer,
    Szhc02 varchar(50),
    Szhc03 char(10),
    Szhc98 smallint,
    Szhc99 char(10),
    CONSTRAINT PK_SZ_hCost PRIMARY KEY (Szhc01)
);

CREATE TABLE IF NOT EXISTS dbo.SZ_dCost (
    Szdc01 integer,
    Szdc02 integer,
    Szdc03 integer,
    Szdc04 numeric(18,3),
    Szdc98 smallint,
    Szdc99 char(10),
    CONSTRAINT PK_SZ_dCost PRIMARY KEY (Szdc01, Szdc02)
);
