-- The catalogue of the suite. Names are unquoted, so they fold to lower case
-- and every reader finds them whatever case it writes. Safe to run again.

CREATE TABLE IF NOT EXISTS Systems (
    Sys01 smallint PRIMARY KEY,
    Sys02 varchar(40),
    Sys03 smallint NOT NULL DEFAULT 0,
    Sys04 smallint NOT NULL DEFAULT 0,
    Sys05 varchar(40),
    Sys06 varchar(30)
);

CREATE TABLE IF NOT EXISTS Menues (
    Mns01 smallint NOT NULL,
    Mns02 smallint NOT NULL,
    Mns03 smallint,
    Mns04 varchar(80),
    Mns13 smallint,
    PRIMARY KEY (Mns01, Mns02)
);

CREATE TABLE IF NOT EXISTS Users (
    Use01 smallint PRIMARY KEY,
    Use02 varchar(50),
    Use03 varchar(30),
    Use04 integer,
    Use05 varchar(40),
    Use06 smallint NOT NULL DEFAULT 0,
    Use07 smallint,
    Use08 smallint,
    Use09 varchar(30),
    Use10 varchar(50),
    Use11 varchar(15),
    Use98 smallint,
    Use99 char(10)
);
-- Login ids compare as the suite always did: letter case and trailing blanks ignored.
CREATE UNIQUE INDEX IF NOT EXISTS users_login_id ON Users (lower(rtrim(Use09)));

CREATE TABLE IF NOT EXISTS UserSys (
    Uss01 smallint NOT NULL,
    Uss02 smallint NOT NULL REFERENCES Users (Use01),
    Uss03 smallint,
    Uss98 smallint,
    Uss99 char(10),
    PRIMARY KEY (Uss01, Uss02)
);

CREATE TABLE IF NOT EXISTS UserTool (
    Utl01 smallint NOT NULL,
    Utl02 smallint NOT NULL,
    Utl03 smallint NOT NULL,
    Utl04 smallint,
    Utl05 integer,
    Utl06 integer,
    Utl07 integer,
    Utl08 integer,
    Utl96 smallint DEFAULT 100,
    Utl98 smallint,
    Utl99 char(10),
    PRIMARY KEY (Utl01, Utl02, Utl03),
    FOREIGN KEY (Utl01, Utl02) REFERENCES UserSys (Uss01, Uss02),
    FOREIGN KEY (Utl01, Utl03) REFERENCES Menues (Mns01, Mns02)
);

CREATE TABLE IF NOT EXISTS Doreh (
    Dor01 smallint NOT NULL,
    Dor02 smallint NOT NULL,
    Dor03 varchar(50),
    Dor04 char(10),
    Dor05 char(10),
    Dor06 varchar(30),
    Dor07 varchar(70),
    Dor08 integer,
    Dor09 smallint,
    Dor10 varchar(70),
    Dor11 varchar(70),
    Dor12 smallint,
    Dor13 smallint,
    Dor15 char(10),
    Dor16 varchar(30),
    Dor17 char(10),
    Dor18 char(10),
    Dor19 smallint,
    Dor20 smallint,
    Dor98 smallint,
    Dor99 char(10),
    PRIMARY KEY (Dor01, Dor02)
);

CREATE TABLE IF NOT EXISTS DUsers (
    Dus01 smallint NOT NULL,
    Dus02 smallint NOT NULL,
    Dus03 smallint NOT NULL,
    Dus98 smallint,
    Dus99 char(10),
    PRIMARY KEY (Dus01, Dus02, Dus03),
    FOREIGN KEY (Dus01, Dus02) REFERENCES UserSys (Uss01, Uss02),
    FOREIGN KEY (Dus01, Dus03) REFERENCES Doreh (Dor01, Dor02)
);

CREATE TABLE IF NOT EXISTS CBbackupMachine (
    CBbm01 smallint PRIMARY KEY,
    CBbm02 char(30),
    CBbm03 varchar(200),
    CBbm04 varchar(200),
    CBbm05 smallint,
    CBbm06 smallint,
    CBbm07 smallint,
    CBbm08 smallint,
    CBbm09 varchar(10),
    CBbm10 smallint,
    CBbm11 varchar(30),
    CBbm12 smallint,
    CBbm13 smallint,
    CBbm14 smallint,
    CBbm15 smallint,
    CBbm16 smallint,
    CBbm17 char(8),
    CBbm18 char(8),
    CBbm19 char(10),
    CBbm20 char(10),
    CBbm21 smallint,
    CBbm22 smallint,
    CBbm23 smallint,
    CBbm24 varchar(200),
    CBbm25 smallint,
    CBbm26 smallint,
    CBbm27 smallint,
    CBbm28 varchar(30),
    CBbm29 smallint,
    CBbm30 varchar(50),
    CBbm31 smallint,
    CBbm32 varchar(50),
    CBbm33 smallint,
    CBbm34 smallint
);

CREATE TABLE IF NOT EXISTS CBbackupDataBase (
    CBbd01 smallint PRIMARY KEY,
    CBbd02 varchar(30)
);

CREATE TABLE IF NOT EXISTS CBBackupFiles (
    CBbf01 smallint PRIMARY KEY,
    CBbf02 smallint,
    CBbf03 varchar(200)
);

CREATE TABLE IF NOT EXISTS CBbackupAgentFiles (
    Cagf01 smallint PRIMARY KEY,
    Cagf02 smallint,
    Cagf03 varchar(200)
);

CREATE TABLE IF NOT EXISTS NetSend (
    NetS01 smallint,
    NetS02 smallint
);

CREATE TABLE IF NOT EXISTS ErrorLog (
    Errl01 integer PRIMARY KEY,
    Errl02 varchar(30),
    Errl03 varchar(200),
    Errl04 char(20)
);
