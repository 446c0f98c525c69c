-- ControlDamScript: livestock control extension of the financial family.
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

CREATE TABLE IF NOT EXISTS dbo.MsDam (
    Msda01 integer,
    Msda02 varchar(50),
    Msda98 smallint,
    Msda99 char(10),
    CONSTRAINT PK_MsDam PRIMARY KEY (Msda01)
);

CREATE TABLE IF NOT EXISTS dbo.MsNejad (
    Msne01 integer,
    Msne02 varchar(50),
    Msne98 smallint,
    Msne99 char(10),
    CONSTRAINT PK_MsNejad PRIMARY KEY (Msne01)
);

CREATE TABLE IF NOT EXISTS dbo.MsGalleh (
    Msga01 integer,
    Msga02 varchar(50),
    Msga98 smallint,
    Msga99 char(10),
    CONSTRAINT PK_MsGalleh PRIMARY KEY (Msga01)
);

CREATE TABLE IF NOT EXISTS dbo.MshVaksan (
    Mshv01 integer,
    Mshv02 varchar(50),
    Mshv98 smallint,
    Mshv99 char(10),
    CONSTRAINT PK_MshVaksan PRIMARY KEY (Mshv01)
);

CREATE TABLE IF NOT EXISTS dbo.MsdVaksan (
    Msdv01 integer,
    Msdv02 varchar(50),
    Msdv98 smallint,
    Msdv99 char(10),
    CONSTRAINT PK_MsdVaksan PRIMARY KEY (Msdv01)
);
