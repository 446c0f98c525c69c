-- CarReceptionScript: car reception (system 117), run for every period database.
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

CREATE TABLE IF NOT EXISTS dbo.R_CarType (
    Rcar01 integer,
    Rcar02 varchar(50),
    Rcar98 smallint,
    Rcar99 char(10),
    CONSTRAINT PK_R_CarType PRIMARY KEY (Rcar01)
);

CREATE TABLE IF NOT EXISTS dbo.R_Color (
    Rcol01 integer,
    Rcol02 varchar(50),
    Rcol98 smallint,
    Rcol99 char(10),
    CONSTRAINT PK_R_Color PRIMARY KEY (Rcol01)
);

CREATE TABLE IF NOT EXISTS dbo.R_InsuranceType (
    Rins01 integer,
    Rins02 varchar(50),
    Rins98 smallint,
    Rins99 char(10),
    CONSTRAINT PK_R_InsuranceType PRIMARY KEY (Rins01)
);

CREATE TABLE IF NOT EXISTS dbo.R_Equipments (
    Requ01 integer,
    Requ02 varchar(50),
    Requ98 smallint,
    Requ99 char(10),
    CONSTRAINT PK_R_Equipments PRIMARY KEY (Requ01)
);

CREATE TABLE IF NOT EXISTS dbo.R_Post (
    Rpos01 integer,
    Rpos02 varchar(50),
    Rpos98 smallint,
    Rpos99 char(10),
    CONSTRAINT PK_R_Post PRIMARY KEY (Rpos01)
);

CREATE TABLE IF NOT EXISTS dbo.R_Regions (
    Rreg01 integer,
    Rreg02 varchar(50),
    Rreg98 smallint,
    Rreg99 char(10),
    CONSTRAINT PK_R_Regions PRIMARY KEY (Rreg01)
);

CREATE TABLE IF NOT EXISTS dbo.R_Services (
    Rser01 integer,
    Rser02 varchar(50),
    Rser98 smallint,
    Rser99 char(10),
    CONSTRAINT PK_R_Services PRIMARY KEY (Rser01)
);

CREATE TABLE IF NOT EXISTS dbo.R_hService (
    Rhse01 integer,
    Rhse02 varchar(50),
    Rhse03 char(10),
    Rhse98 smallint,
    Rhse99 char(10),
    CONSTRAINT PK_R_hService PRIMARY KEY (Rhse01)
);

CREATE TABLE IF NOT EXISTS dbo.R_dService (
    Rdse01 integer,
    Rdse02 integer,
    Rdse03 integer,
    Rdse04 numeric(18,3),
    Rdse98 smallint,
    Rdse99 char(10),
    CONSTRAINT PK_R_dService PRIMARY KEY (Rdse01, Rdse02)
);

CREATE TABLE IF NOT EXISTS dbo.R_hPersonnel (
    Rhpe01 integer,
    Rhpe02 varchar(50),
    Rhpe03 char(10),
    Rhpe98 smallint,
    Rhpe99 char(10),
    CONSTRAINT PK_R_hPersonnel PRIMARY KEY (Rhpe01)
);

CREATE TABLE IF NOT EXISTS dbo.R_dPersonnel (
    Rdpe01 integer,
    Rdpe02 integer,
    Rdpe03 integer,
    Rdpe04 numeric(18,3),
    Rdpe98 smallint,
    Rdpe99 char(10),
    CONSTRAINT PK_R_dPersonnel PRIMARY KEY (Rdpe01, Rdpe02)
);

CREATE TABLE IF NOT EXISTS dbo.R_hStation (
    Rhst01 integer,
    Rhst02 varchar(50),
    Rhst03 char(10),
    Rhst98 smallint,
    Rhst99 char(10),
    CONSTRAINT PK_R_hStation PRIMARY KEY (Rhst01)
);

CREATE TABLE IF NOT EXISTS dbo.R_dStation (
    Rdst01 integer,
    Rdst02 integer,
    Rdst03 integer,
    Rdst04 numeric(18,3),
    Rdst98 smallint,
    Rdst99 char(10),
    CONSTRAINT PK_R_dStation PRIMARY KEY (Rdst01, Rdst02)
);

CREATE TABLE IF NOT EXISTS dbo.R_CarOwner (
    Rcao01 integer,
    Rcao02 varchar(50),
    Rcao98 smallint,
    Rcao99 char(10),
    CONSTRAINT PK_R_CarOwner PRIMARY KEY (Rcao01)
);

CREATE TABLE IF NOT EXISTS dbo.R_hCarDefine (
    Rhca01 integer,
    Rhca02 varchar(50),
    Rhca03 char(10),
    Rhca98 smallint,
    Rhca99 char(10),
    CONSTRAINT PK_R_hCarDefine PRIMARY KEY (Rhca01)
);

CREATE TABLE IF NOT EXISTS dbo.R_dCarDefine (
    Rdca01 integer,
    Rdca02 integer,
    Rdca03 integer,
    Rdca04 numeric(18,3),
    Rdca98 smallint,
    Rdca99 char(10),
    CONSTRAINT PK_R_dCarDefine PRIMARY KEY (Rdca01, Rdca02)
);

CREATE TABLE IF NOT EXISTS dbo.R_hMosavabeh (
    Rhmo01 integer,
    Rhmo02 varchar(50),
    Rhmo03 char(10),
    Rhmo98 smallint,
    Rhmo99 char(10),
    CONSTRAINT PK_R_hMosavabeh PRIMARY KEY (Rhmo01)
);

CREATE TABLE IF NOT EXISTS dbo.R_dMosavabeh (
    Rdmo01 integer,
    Rdmo02 integer,
    Rdmo03 integer,
    Rdmo04 numeric(18,3),
    Rdmo98 smallint,
    Rdmo99 char(10),
    CONSTRAINT PK_R_dMosavabeh PRIMARY KEY (Rdmo01, Rdmo02)
);
