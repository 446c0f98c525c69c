-- PirolundScript: concrete production extension of the financial family.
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

CREATE TABLE IF NOT EXISTS dbo.CRanandeh (
    Cran01 integer,
    Cran02 varchar(50),
    Cran98 smallint,
    Cran99 char(10),
    CONSTRAINT PK_CRanandeh PRIMARY KEY (Cran01)
);

CREATE TABLE IF NOT EXISTS dbo.CSyman (
    Csym01 integer,
    Csym02 varchar(50),
    Csym98 smallint,
    Csym99 char(10),
    CONSTRAINT PK_CSyman PRIMARY KEY (Csym01)
);

CREATE TABLE IF NOT EXISTS dbo.CMoghavematBoton (
    Cmog01 integer,
    Cmog02 varchar(50),
    Cmog98 smallint,
    Cmog99 char(10),
    CONSTRAINT PK_CMoghavematBoton PRIMARY KEY (Cmog01)
);

CREATE TABLE IF NOT EXISTS dbo.CPaimaneh (
    Cpai01 integer,
    Cpai02 varchar(50),
    Cpai98 smallint,
    Cpai99 char(10),
    CONSTRAINT PK_CPaimaneh PRIMARY KEY (Cpai01)
);

CREATE TABLE IF NOT EXISTS dbo.CHbom (
    Chbo01 integer,
    Chbo02 varchar(50),
    Chbo98 smallint,
    Chbo99 char(10),
    CONSTRAINT PK_CHbom PRIMARY KEY (Chbo01)
);

CREATE TABLE IF NOT EXISTS dbo.CDbom (
    Cdbo01 integer,
    Cdbo02 varchar(50),
    Cdbo98 smallint,
    Cdbo99 char(10),
    CONSTRAINT PK_CDbom PRIMARY KEY (Cdbo01)
);

CREATE TABLE IF NOT EXISTS dbo.CHnerkh (
    Chne01 integer,
    Chne02 varchar(50),
    Chne98 smallint,
    Chne99 char(10),
    CONSTRAINT PK_CHnerkh PRIMARY KEY (Chne01)
);

CREATE TABLE IF NOT EXISTS dbo.CDnerkh (
    Cdne01 integer,
    Cdne02 varchar(50),
    Cdne98 smallint,
    Cdne99 char(10),
    CONSTRAINT PK_CDnerkh PRIMARY KEY (Cdne01)
);
