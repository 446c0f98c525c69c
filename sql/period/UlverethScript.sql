-- UlverethScript: production engineering extension of the financial family.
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

CREATE TABLE IF NOT EXISTS dbo.SM_Skcontrol (
    Smsk01 integer,
    Smsk02 varchar(50),
    Smsk98 smallint,
    Smsk99 char(10),
    CONSTRAINT PK_SM_Skcontrol PRIMARY KEY (Smsk01)
);

CREATE TABLE IF NOT EXISTS dbo.SM_Samaliat (
    Smsa01 integer,
    Smsa02 varchar(50),
    Smsa98 smallint,
    Smsa99 char(10),
    CONSTRAINT PK_SM_Samaliat PRIMARY KEY (Smsa01)
);

CREATE TABLE IF NOT EXISTS dbo.SM_Sabzar (
    Smsb01 integer,
    Smsb02 varchar(50),
    Smsb98 smallint,
    Smsb99 char(10),
    CONSTRAINT PK_SM_Sabzar PRIMARY KEY (Smsb01)
);

CREATE TABLE IF NOT EXISTS dbo.SM_Stabzar (
    Smst01 integer,
    Smst02 varchar(50),
    Smst98 smallint,
    Smst99 char(10),
    CONSTRAINT PK_SM_Stabzar PRIMARY KEY (Smst01)
);

CREATE TABLE IF NOT EXISTS dbo.SM_Skshift (
    Smss01 integer,
    Smss02 varchar(50),
    Smss98 smallint,
    Smss99 char(10),
    CONSTRAINT PK_SM_Skshift PRIMARY KEY (Smss01)
);

CREATE TABLE IF NOT EXISTS dbo.SM_Skmachine (
    Smsm01 integer,
    Smsm02 varchar(50),
    Smsm98 smallint,
    Smsm99 char(10),
    CONSTRAINT PK_SM_Skmachine PRIMARY KEY (Smsm01)
);

CREATE TABLE IF NOT EXISTS dbo.SM_Smachine (
    Smsc01 integer,
    Smsc02 varchar(50),
    Smsc98 smallint,
    Smsc99 char(10),
    CONSTRAINT PK_SM_Smachine PRIMARY KEY (Smsc01)
);

CREATE TABLE IF NOT EXISTS dbo.SM_Smzarfiat (
    Smsz01 integer,
    Smsz02 varchar(50),
    Smsz98 smallint,
    Smsz99 char(10),
    CONSTRAINT PK_SM_Smzarfiat PRIMARY KEY (Smsz01)
);

CREATE TABLE IF NOT EXISTS dbo.SM_Shmarhaleh (
    Smsh01 integer,
    Smsh02 varchar(50),
    Smsh03 char(10),
    Smsh98 smallint,
    Smsh99 char(10),
    CONSTRAINT PK_SM_Shmarhaleh PRIMARY KEY (Smsh01)
);

CREATE TABLE IF NOT EXISTS dbo.SM_Sdmarhaleh (
    Smsd01 integer,
    Smsd02 integer,
    Smsd03 integer,
    Smsd04 numeric(18,3),
    Smsd98 smallint,
    Smsd99 char(10),
    CONSTRAINT PK_SM_Sdmarhaleh PRIMARY KEY (Smsd01, Smsd02)
);

CREATE TABLE IF NOT EXISTS dbo.SM_Sdamaliat (
    Smsl01 integer,
    Smsl02 varchar(50),
    Smsl98 smallint,
    Smsl99 char(10),
    CONSTRAINT PK_SM_Sdamaliat PRIMARY KEY (Smsl01)
);

CREATE TABLE IF NOT EXISTS dbo.SM_SdAmaliatOperator (
    Smsi01 integer,
    Smsi02 varchar(50),
    Smsi98 smallint,
    Smsi99 char(10),
    CONSTRAINT PK_SM_SdAmaliatOperator PRIMARY KEY (Smsi01)
);

CREATE TABLE IF NOT EXISTS dbo.SM_Sdacontrol (
    Smso01 integer,
    Smso02 varchar(50),
    Smso98 smallint,
    Smso99 char(10),
    CONSTRAINT PK_SM_Sdacontrol PRIMARY KEY (Smso01)
);

CREATE TABLE IF NOT EXISTS dbo.SM_Sdmcontrol (
    Smsn01 integer,
    Smsn02 varchar(50),
    Smsn98 smallint,
    Smsn99 char(10),
    CONSTRAINT PK_SM_Sdmcontrol PRIMARY KEY (Smsn01)
);

CREATE TABLE IF NOT EXISTS dbo.SM_Sdmabzar (
    Smsr01 integer,
    Smsr02 varchar(50),
    Smsr98 smallint,
    Smsr99 char(10),
    CONSTRAINT PK_SM_Sdmabzar PRIMARY KEY (Smsr01)
);

CREATE TABLE IF NOT EXISTS dbo.SM_Smappendix (
    Smsp01 integer,
    Smsp02 varchar(50),
    Smsp98 smallint,
    Smsp99 char(10),
    CONSTRAINT PK_SM_Smappendix PRIMARY KEY (Smsp01)
);

CREATE TABLE IF NOT EXISTS dbo.P_Maharat (
    Pmah01 integer,
    Pmah02 varchar(50),
    Pmah98 smallint,
    Pmah99 char(10),
    CONSTRAINT PK_P_Maharat PRIMARY KEY (Pmah01)
);

CREATE TABLE IF NOT EXISTS dbo.P_GhalebKind (
    Pgha01 integer,
    Pgha02 varchar(50),
    Pgha98 smallint,
    Pgha99 char(10),
    CONSTRAINT PK_P_GhalebKind PRIMARY KEY (Pgha01)
);

CREATE TABLE IF NOT EXISTS dbo.P_JensGhaleb (
    Pjen01 integer,
    Pjen02 varchar(50),
    Pjen98 smallint,
    Pjen99 char(10),
    CONSTRAINT PK_P_JensGhaleb PRIMARY KEY (Pjen01)
);

CREATE TABLE IF NOT EXISTS dbo.P_AbzarKind (
    Pabk01 integer,
    Pabk02 varchar(50),
    Pabk98 smallint,
    Pabk99 char(10),
    CONSTRAINT PK_P_AbzarKind PRIMARY KEY (Pabk01)
);

CREATE TABLE IF NOT EXISTS dbo.P_JensAbzar (
    Pjes01 integer,
    Pjes02 varchar(50),
    Pjes98 smallint,
    Pjes99 char(10),
    CONSTRAINT PK_P_JensAbzar PRIMARY KEY (Pjes01)
);

CREATE TABLE IF NOT EXISTS dbo.P_Kargah (
    Pkag01 integer,
    Pkag02 varchar(50),
    Pkag98 smallint,
    Pkag99 char(10),
    CONSTRAINT PK_P_Kargah PRIMARY KEY (Pkag01)
);

CREATE TABLE IF NOT EXISTS dbo.P_Taid (
    Ptai01 integer,
    Ptai02 varchar(50),
    Ptai98 smallint,
    Ptai99 char(10),
    CONSTRAINT PK_P_Taid PRIMARY KEY (Ptai01)
);

CREATE TABLE IF NOT EXISTS dbo.P_Eslah (
    Pesl01 integer,
    Pesl02 varchar(50),
    Pesl98 smallint,
    Pesl99 char(10),
    CONSTRAINT PK_P_Eslah PRIMARY KEY (Pesl01)
);

CREATE TABLE IF NOT EXISTS dbo.P_Estefadeh (
    Pest01 integer,
    Pest02 varchar(50),
    Pest98 smallint,
    Pest99 char(10),
    CONSTRAINT PK_P_Estefadeh PRIMARY KEY (Pest01)
);

CREATE TABLE IF NOT EXISTS dbo.P_Sazandeh (
    Psaz01 integer,
    Psaz02 varchar(50),
    Psaz98 smallint,
    Psaz99 char(10),
    CONSTRAINT PK_P_Sazandeh PRIMARY KEY (Psaz01)
);

CREATE TABLE IF NOT EXISTS dbo.P_MEsteghrar (
    Pmet01 integer,
    Pmet02 varchar(50),
    Pmet98 smallint,
    Pmet99 char(10),
    CONSTRAINT PK_P_MEsteghrar PRIMARY KEY (Pmet01)
);

CREATE TABLE IF NOT EXISTS dbo.P_GMachine (
    Pgmc01 integer,
    Pgmc02 varchar(50),
    Pgmc98 smallint,
    Pgmc99 char(10),
    CONSTRAINT PK_P_GMachine PRIMARY KEY (Pgmc01)
);

CREATE TABLE IF NOT EXISTS dbo.P_GZMachine (
    Pgza01 integer,
    Pgza02 varchar(50),
    Pgza98 smallint,
    Pgza99 char(10),
    CONSTRAINT PK_P_GZMachine PRIMARY KEY (Pgza01)
);

CREATE TABLE IF NOT EXISTS dbo.P_Machine (
    Pmac01 integer,
    Pmac02 varchar(50),
    Pmac98 smallint,
    Pmac99 char(10),
    CONSTRAINT PK_P_Machine PRIMARY KEY (Pmac01)
);

CREATE TABLE IF NOT EXISTS dbo.P_MachineNiroo (
    Pmai01 integer,
    Pmai02 varchar(50),
    Pmai98 smallint,
    Pmai99 char(10),
    CONSTRAINT PK_P_MachineNiroo PRIMARY KEY (Pmai01)
);

CREATE TABLE IF NOT EXISTS dbo.S_Group (
    Sgro01 integer,
    Sgro02 varchar(50),
    Sgro98 smallint,
    Sgro99 char(10),
    CONSTRAINT PK_S_Group PRIMARY KEY (Sgro01)
);

CREATE TABLE IF NOT EXISTS dbo.S_Type (
    Styp01 integer,
    Styp02 varchar(50),
    Styp98 smallint,
    Styp99 char(10),
    CONSTRAINT PK_S_Type PRIMARY KEY (Styp01)
);

CREATE TABLE IF NOT EXISTS dbo.S_Property (
    Spro01 integer,
    Spro02 varchar(50),
    Spro98 smallint,
    Spro99 char(10),
    CONSTRAINT PK_S_Property PRIMARY KEY (Spro01)
);

CREATE TABLE IF NOT EXISTS dbo.S_GrohGhateh (
    Sgrh01 integer,
    Sgrh02 varchar(50),
    Sgrh98 smallint,
    Sgrh99 char(10),
    CONSTRAINT PK_S_GrohGhateh PRIMARY KEY (Sgrh01)
);

CREATE TABLE IF NOT EXISTS dbo.S_GrohMahsol (
    Sgrm01 integer,
    Sgrm02 varchar(50),
    Sgrm98 smallint,
    Sgrm99 char(10),
    CONSTRAINT PK_S_GrohMahsol PRIMARY KEY (Sgrm01)
);

CREATE TABLE IF NOT EXISTS dbo.S_GrohMahsolProp (
    Sgra01 integer,
    Sgra02 varchar(50),
    Sgra98 smallint,
    Sgra99 char(10),
    CONSTRAINT PK_S_GrohMahsolProp PRIMARY KEY (Sgra01)
);

CREATE TABLE IF NOT EXISTS dbo.S_Abkari (
    Sabk01 integer,
    Sabk02 varchar(50),
    Sabk98 smallint,
    Sabk99 char(10),
    CONSTRAINT PK_S_Abkari PRIMARY KEY (Sabk01)
);

CREATE TABLE IF NOT EXISTS dbo.S_Farayand (
    Sfar01 integer,
    Sfar02 varchar(50),
    Sfar98 smallint,
    Sfar99 char(10),
    CONSTRAINT PK_S_Farayand PRIMARY KEY (Sfar01)
);

CREATE TABLE IF NOT EXISTS dbo.S_Marahel (
    Smar01 integer,
    Smar02 varchar(50),
    Smar98 smallint,
    Smar99 char(10),
    CONSTRAINT PK_S_Marahel PRIMARY KEY (Smar01)
);

CREATE TABLE IF NOT EXISTS dbo.S_Anbaresh (
    Sanb01 integer,
    Sanb02 varchar(50),
    Sanb98 smallint,
    Sanb99 char(10),
    CONSTRAINT PK_S_Anbaresh PRIMARY KEY (Sanb01)
);

CREATE TABLE IF NOT EXISTS dbo.S_Jens (
    Sjen01 integer,
    Sjen02 varchar(50),
    Sjen98 smallint,
    Sjen99 char(10),
    CONSTRAINT PK_S_Jens PRIMARY KEY (Sjen01)
);

CREATE TABLE IF NOT EXISTS dbo.S_Sakht (
    Ssah01 integer,
    Ssah02 varchar(50),
    Ssah98 smallint,
    Ssah99 char(10),
    CONSTRAINT PK_S_Sakht PRIMARY KEY (Ssah01)
);

CREATE TABLE IF NOT EXISTS dbo.S_Barresi (
    Sbar01 integer,
    Sbar02 varchar(50),
    Sbar98 smallint,
    Sbar99 char(10),
    CONSTRAINT PK_S_Barresi PRIMARY KEY (Sbar01)
);

CREATE TABLE IF NOT EXISTS dbo.S_Masol (
    Smao01 integer,
    Smao02 varchar(50),
    Smao98 smallint,
    Smao99 char(10),
    CONSTRAINT PK_S_Masol PRIMARY KEY (Smao01)
);

CREATE TABLE IF NOT EXISTS dbo.S_Eraeh (
    Sera01 integer,
    Sera02 varchar(50),
    Sera98 smallint,
    Sera99 char(10),
    CONSTRAINT PK_S_Eraeh PRIMARY KEY (Sera01)
);

CREATE TABLE IF NOT EXISTS dbo.S_Mozo (
    Smoz01 integer,
    Smoz02 varchar(50),
    Smoz98 smallint,
    Smoz99 char(10),
    CONSTRAINT PK_S_Mozo PRIMARY KEY (Smoz01)
);

CREATE TABLE IF NOT EXISTS dbo.S_Aza (
    Saza01 integer,
    Saza02 varchar(50),
    Saza98 smallint,
    Saza99 char(10),
    CONSTRAINT PK_S_Aza PRIMARY KEY (Saza01)
);

CREATE TABLE IF NOT EXISTS dbo.P_hGhaleb (
    Phga01 integer,
    Phga02 varchar(50),
    Phga03 char(10),
    Phga98 smallint,
    Phga99 char(10),
    CONSTRAINT PK_P_hGhaleb PRIMARY KEY (Phga01)
);

CREATE TABLE IF NOT EXISTS dbo.P_dGhaleb (
    Pdgh01 integer,
    Pdgh02 integer,
    Pdgh03 integer,
    Pdgh04 numeric(18,3),
    Pdgh98 smallint,
    Pdgh99 char(10),
    CONSTRAINT PK_P_dGhaleb PRIMARY KEY (Pdgh01, Pdgh02)
);

CREATE TABLE IF NOT EXISTS dbo.P_dGhalebTaid (
    Pdgl01 integer,
    Pdgl02 integer,
    Pdgl03 integer,
    Pdgl04 numeric(18,3),
    Pdgl98 smallint,
    Pdgl99 char(10),
    CONSTRAINT PK_P_dGhalebTaid PRIMARY KEY (Pdgl01, Pdgl02)
);

CREATE TABLE IF NOT EXISTS dbo.P_habzar (
    Phab01 integer,
    Phab02 varchar(50),
    Phab03 char(10),
    Phab98 smallint,
    Phab99 char(10),
    CONSTRAINT PK_P_habzar PRIMARY KEY (Phab01)
);

CREATE TABLE IF NOT EXISTS dbo.P_dAbzarNiroo (
    Pdaz01 integer,
    Pdaz02 integer,
    Pdaz03 integer,
    Pdaz04 numeric(18,3),
    Pdaz98 smallint,
    Pdaz99 char(10),
    CONSTRAINT PK_P_dAbzarNiroo PRIMARY KEY (Pdaz01, Pdaz02)
);

CREATE TABLE IF NOT EXISTS dbo.P_dAbzarEslah (
    Pdae01 integer,
    Pdae02 integer,
    Pdae03 integer,
    Pdae04 numeric(18,3),
    Pdae98 smallint,
    Pdae99 char(10),
    CONSTRAINT PK_P_dAbzarEslah PRIMARY KEY (Pdae01, Pdae02)
);

CREATE TABLE IF NOT EXISTS dbo.S_Mavad (
    Smav01 integer,
    Smav02 varchar(50),
    Smav98 smallint,
    Smav99 char(10),
    CONSTRAINT PK_S_Mavad PRIMARY KEY (Smav01)
);

CREATE TABLE IF NOT EXISTS dbo.S_Ghateh (
    Sgha01 integer,
    Sgha02 varchar(50),
    Sgha98 smallint,
    Sgha99 char(10),
    CONSTRAINT PK_S_Ghateh PRIMARY KEY (Sgha01)
);

CREATE TABLE IF NOT EXISTS dbo.S_GhatehMavad (
    Sght01 integer,
    Sght02 varchar(50),
    Sght98 smallint,
    Sght99 char(10),
    CONSTRAINT PK_S_GhatehMavad PRIMARY KEY (Sght01)
);

CREATE TABLE IF NOT EXISTS dbo.S_hGhatehMachine (
    Shgh01 integer,
    Shgh02 varchar(50),
    Shgh03 char(10),
    Shgh98 smallint,
    Shgh99 char(10),
    CONSTRAINT PK_S_hGhatehMachine PRIMARY KEY (Shgh01)
);

CREATE TABLE IF NOT EXISTS dbo.S_dGhatehMachine (
    Sdgh01 integer,
    Sdgh02 integer,
    Sdgh03 integer,
    Sdgh04 numeric(18,3),
    Sdgh98 smallint,
    Sdgh99 char(10),
    CONSTRAINT PK_S_dGhatehMachine PRIMARY KEY (Sdgh01, Sdgh02)
);

CREATE TABLE IF NOT EXISTS dbo.S_hGhatehNiroo (
    Shga01 integer,
    Shga02 varchar(50),
    Shga03 char(10),
    Shga98 smallint,
    Shga99 char(10),
    CONSTRAINT PK_S_hGhatehNiroo PRIMARY KEY (Shga01)
);

CREATE TABLE IF NOT EXISTS dbo.S_dGhatehNiroo (
    Sdga01 integer,
    Sdga02 integer,
    Sdga03 integer,
    Sdga04 numeric(18,3),
    Sdga98 smallint,
    Sdga99 char(10),
    CONSTRAINT PK_S_dGhatehNiroo PRIMARY KEY (Sdga01, Sdga02)
);

CREATE TABLE IF NOT EXISTS dbo.S_hGhatehAbzar (
    Shgt01 integer,
    Shgt02 varchar(50),
    Shgt03 char(10),
    Shgt98 smallint,
    Shgt99 char(10),
    CONSTRAINT PK_S_hGhatehAbzar PRIMARY KEY (Shgt01)
);

CREATE TABLE IF NOT EXISTS dbo.S_dGhatehAbzar (
    Sdgt01 integer,
    Sdgt02 integer,
    Sdgt03 integer,
    Sdgt04 numeric(18,3),
    Sdgt98 smallint,
    Sdgt99 char(10),
    CONSTRAINT PK_S_dGhatehAbzar PRIMARY KEY (Sdgt01, Sdgt02)
);

CREATE TABLE IF NOT EXISTS dbo.S_hMahsol (
    Shmh01 integer,
    Shmh02 varchar(50),
    Shmh03 char(10),
    Shmh98 smallint,
    Shmh99 char(10),
    CONSTRAINT PK_S_hMahsol PRIMARY KEY (Shmh01)
);

CREATE TABLE IF NOT EXISTS dbo.S_dMahsol (
    Sdmh01 integer,
    Sdmh02 integer,
    Sdmh03 integer,
    Sdmh04 numeric(18,3),
    Sdmh98 smallint,
    Sdmh99 char(10),
    CONSTRAINT PK_S_dMahsol PRIMARY KEY (Sdmh01, Sdmh02)
);

CREATE TABLE IF NOT EXISTS dbo.S_dMahsolProp (
    Sdms01 integer,
    Sdms02 integer,
    Sdms03 integer,
    Sdms04 numeric(18,3),
    Sdms98 smallint,
    Sdms99 char(10),
    CONSTRAINT PK_S_dMahsolProp PRIMARY KEY (Sdms01, Sdms02)
);

CREATE TABLE IF NOT EXISTS dbo.S_hMahsolMachine (
    Shms01 integer,
    Shms02 varchar(50),
    Shms03 char(10),
    Shms98 smallint,
    Shms99 char(10),
    CONSTRAINT PK_S_hMahsolMachine PRIMARY KEY (Shms01)
);

CREATE TABLE IF NOT EXISTS dbo.S_dMahsolMachine (
    Sdmo01 integer,
    Sdmo02 integer,
    Sdmo03 integer,
    Sdmo04 numeric(18,3),
    Sdmo98 smallint,
    Sdmo99 char(10),
    CONSTRAINT PK_S_dMahsolMachine PRIMARY KEY (Sdmo01, Sdmo02)
);

CREATE TABLE IF NOT EXISTS dbo.S_hMahsolNiroo (
    Shmo01 integer,
    Shmo02 varchar(50),
    Shmo03 char(10),
    Shmo98 smallint,
    Shmo99 char(10),
    CONSTRAINT PK_S_hMahsolNiroo PRIMARY KEY (Shmo01)
);

CREATE TABLE IF NOT EXISTS dbo.S_dMahsolNiroo (
    Sdml01 integer,
    Sdml02 integer,
    Sdml03 integer,
    Sdml04 numeric(18,3),
    Sdml98 smallint,
    Sdml99 char(10),
    CONSTRAINT PK_S_dMahsolNiroo PRIMARY KEY (Sdml01, Sdml02)
);

CREATE TABLE IF NOT EXISTS dbo.S_hMahsolAbzar (
    Shml01 integer,
    Shml02 varchar(50),
    Shml03 char(10),
    Shml98 smallint,
    Shml99 char(10),
    CONSTRAINT PK_S_hMahsolAbzar PRIMARY KEY (Shml01)
);

CREATE TABLE IF NOT EXISTS dbo.S_dMahsolAbzar (
    Sdmb01 integer,
    Sdmb02 integer,
    Sdmb03 integer,
    Sdmb04 numeric(18,3),
    Sdmb98 smallint,
    Sdmb99 char(10),
    CONSTRAINT PK_S_dMahsolAbzar PRIMARY KEY (Sdmb01, Sdmb02)
);

CREATE TABLE IF NOT EXISTS dbo.S_hEqualPiece (
    Sheq01 integer,
    Sheq02 varchar(50),
    Sheq03 char(10),
    Sheq98 smallint,
    Sheq99 char(10),
    CONSTRAINT PK_S_hEqualPiece PRIMARY KEY (Sheq01)
);

CREATE TABLE IF NOT EXISTS dbo.S_dEqualPiece (
    Sdeq01 integer,
    Sdeq02 integer,
    Sdeq03 integer,
    Sdeq04 numeric(18,3),
    Sdeq98 smallint,
    Sdeq99 char(10),
    CONSTRAINT PK_S_dEqualPiece PRIMARY KEY (Sdeq01, Sdeq02)
);

CREATE TABLE IF NOT EXISTS dbo.S_Tree (
    Stre01 integer,
    Stre02 varchar(50),
    Stre98 smallint,
    Stre99 char(10),
    CONSTRAINT PK_S_Tree PRIMARY KEY (Stre01)
);

CREATE TABLE IF NOT EXISTS dbo.S_hGhatehGhaleb (
    Shge01 integer,
    Shge02 varchar(50),
    Shge03 char(10),
    Shge98 smallint,
    Shge99 char(10),
    CONSTRAINT PK_S_hGhatehGhaleb PRIMARY KEY (Shge01)
);

CREATE TABLE IF NOT EXISTS dbo.S_dGhatehGhaleb (
    Sdge01 integer,
    Sdge02 integer,
    Sdge03 integer,
    Sdge04 numeric(18,3),
    Sdge98 smallint,
    Sdge99 char(10),
    CONSTRAINT PK_S_dGhatehGhaleb PRIMARY KEY (Sdge01, Sdge02)
);

CREATE TABLE IF NOT EXISTS dbo.S_hCommission (
    Shco01 integer,
    Shco02 varchar(50),
    Shco03 char(10),
    Shco98 smallint,
    Shco99 char(10),
    CONSTRAINT PK_S_hCommission PRIMARY KEY (Shco01)
);

CREATE TABLE IF NOT EXISTS dbo.S_dCommissionAza (
    Sdco01 integer,
    Sdco02 integer,
    Sdco03 integer,
    Sdco04 numeric(18,3),
    Sdco98 smallint,
    Sdco99 char(10),
    CONSTRAINT PK_S_dCommissionAza PRIMARY KEY (Sdco01, Sdco02)
);

CREATE TABLE IF NOT EXISTS dbo.S_dcommissionSayerMozo (
    Sdcm01 integer,
    Sdcm02 integer,
    Sdcm03 integer,
    Sdcm04 numeric(18,3),
    Sdcm98 smallint,
    Sdcm99 char(10),
    CONSTRAINT PK_S_dcommissionSayerMozo PRIMARY KEY (Sdcm01, Sdcm02)
);

CREATE TABLE IF NOT EXISTS dbo.S_dcommissionSayerMasol (
    Sdci01 integer,
    Sdci02 integer,
    Sdci03 integer,
    Sdci04 numeric(18,3),
    Sdci98 smallint,
    Sdci99 char(10),
    CONSTRAINT PK_S_dcommissionSayerMasol PRIMARY KEY (Sdci01, Sdci02)
);

CREATE TABLE IF NOT EXISTS dbo.S_dCommissionGhateh (
    Sdcs01 integer,
    Sdcs02 integer,
    Sdcs03 integer,
    Sdcs04 numeric(18,3),
    Sdcs98 smallint,
    Sdcs99 char(10),
    CONSTRAINT PK_S_dCommissionGhateh PRIMARY KEY (Sdcs01, Sdcs02)
);

CREATE TABLE IF NOT EXISTS dbo.S_dCommissionMahsol (
    Sdcn01 integer,
    Sdcn02 integer,
    Sdcn03 integer,
    Sdcn04 numeric(18,3),
    Sdcn98 smallint,
    Sdcn99 char(10),
    CONSTRAINT PK_S_dCommissionMahsol PRIMARY KEY (Sdcn01, Sdcn02)
);

CREATE TABLE IF NOT EXISTS dbo.S_dCommissionMozo (
    Sdcz01 integer,
    Sdcz02 integer,
    Sdcz03 integer,
    Sdcz04 numeric(18,3),
    Sdcz98 smallint,
    Sdcz99 char(10),
    CONSTRAINT PK_S_dCommissionMozo PRIMARY KEY (Sdcz01, Sdcz02)
);

CREATE TABLE IF NOT EXISTS dbo.S_dCommissionMasol (
    Sdca01 integer,
    Sdca02 integer,
    Sdca03 integer,
    Sdca04 numeric(18,3),
    Sdca98 smallint,
    Sdca99 char(10),
    CONSTRAINT PK_S_dCommissionMasol PRIMARY KEY (Sdca01, Sdca02)
);

CREATE TABLE IF NOT EXISTS dbo.S_dcommissionGhaleb (
    Sdcg01 integer,
    Sdcg02 integer,
    Sdcg03 integer,
    Sdcg04 numeric(18,3),
    Sdcg98 smallint,
    Sdcg99 char(10),
    CONSTRAINT PK_S_dcommissionGhaleb PRIMARY KEY (Sdcg01, Sdcg02)
);

CREATE TABLE IF NOT EXISTS dbo.S_dcommissionGhalebGhateh (
    Sdch01 integer,
    Sdch02 integer,
    Sdch03 integer,
    Sdch04 numeric(18,3),
    Sdch98 smallint,
    Sdch99 char(10),
    CONSTRAINT PK_S_dcommissionGhalebGhateh PRIMARY KEY (Sdch01, Sdch02)
);

CREATE TABLE IF NOT EXISTS dbo.S_dcommissionGhalebMozo (
    Sdcl01 integer,
    Sdcl02 integer,
    Sdcl03 integer,
    Sdcl04 numeric(18,3),
    Sdcl98 smallint,
    Sdcl99 char(10),
    CONSTRAINT PK_S_dcommissionGhalebMozo PRIMARY KEY (Sdcl01, Sdcl02)
);

CREATE TABLE IF NOT EXISTS dbo.S_dCommissionGhalebMasol (
    Sdce01 integer,
    Sdce02 integer,
    Sdce03 integer,
    Sdce04 numeric(18,3),
    Sdce98 smallint,
    Sdce99 char(10),
    CONSTRAINT PK_S_dCommissionGhalebMasol PRIMARY KEY (Sdce01, Sdce02)
);

CREATE TABLE IF NOT EXISTS dbo.S_dcommissionAbzar (
    Sdcb01 integer,
    Sdcb02 integer,
    Sdcb03 integer,
    Sdcb04 numeric(18,3),
    Sdcb98 smallint,
    Sdcb99 char(10),
    CONSTRAINT PK_S_dcommissionAbzar PRIMARY KEY (Sdcb01, Sdcb02)
);

CREATE TABLE IF NOT EXISTS dbo.S_dcommissionAbzarMozo (
    Sdcr01 integer,
    Sdcr02 integer,
    Sdcr03 integer,
    Sdcr04 numeric(18,3),
    Sdcr98 smallint,
    Sdcr99 char(10),
    CONSTRAINT PK_S_dcommissionAbzarMozo PRIMARY KEY (Sdcr01, Sdcr02)
);

CREATE TABLE IF NOT EXISTS dbo.S_dcommissionAbzarMasol (
    Sdoi01 integer,
    Sdoi02 integer,
    Sdoi03 integer,
    Sdoi04 numeric(18,3),
    Sdoi98 smallint,
    Sdoi99 char(10),
    CONSTRAINT PK_S_dcommissionAbzarMasol PRIMARY KEY (Sdoi01, Sdoi02)
);

CREATE TABLE IF NOT EXISTS dbo.S_hNemoneh (
    Shne01 integer,
    Shne02 varchar(50),
    Shne03 char(10),
    Shne98 smallint,
    Shne99 char(10),
    CONSTRAINT PK_S_hNemoneh PRIMARY KEY (Shne01)
);

CREATE TABLE IF NOT EXISTS dbo.S_dNemoneh (
    Sdne01 integer,
    Sdne02 integer,
    Sdne03 integer,
    Sdne04 numeric(18,3),
    Sdne98 smallint,
    Sdne99 char(10),
    CONSTRAINT PK_S_dNemoneh PRIMARY KEY (Sdne01, Sdne02)
);

CREATE TABLE IF NOT EXISTS dbo.P_dGhalebSavabegh (
    Pdge01 integer,
    Pdge02 integer,
    Pdge03 integer,
    Pdge04 numeric(18,3),
    Pdge98 smallint,
    Pdge99 char(10),
    CONSTRAINT PK_P_dGhalebSavabegh PRIMARY KEY (Pdge01, Pdge02)
);

CREATE TABLE IF NOT EXISTS dbo.P_dAbzarSavabegh (
    Pdas01 integer,
    Pdas02 integer,
    Pdas03 integer,
    Pdas04 numeric(18,3),
    Pdas98 smallint,
    Pdas99 char(10),
    CONSTRAINT PK_P_dAbzarSavabegh PRIMARY KEY (Pdas01, Pdas02)
);

CREATE TABLE IF NOT EXISTS dbo.P_SodorGhaleb (
    Psod01 integer,
    Psod02 varchar(50),
    Psod98 smallint,
    Psod99 char(10),
    CONSTRAINT PK_P_SodorGhaleb PRIMARY KEY (Psod01)
);

CREATE TABLE IF NOT EXISTS dbo.P_SodorAbzar (
    Psoo01 integer,
    Psoo02 varchar(50),
    Psoo98 smallint,
    Psoo99 char(10),
    CONSTRAINT PK_P_SodorAbzar PRIMARY KEY (Psoo01)
);

CREATE TABLE IF NOT EXISTS dbo.T_PaymankarCapacity (
    Tpay01 integer,
    Tpay02 varchar(50),
    Tpay98 smallint,
    Tpay99 char(10),
    CONSTRAINT PK_T_PaymankarCapacity PRIMARY KEY (Tpay01)
);

CREATE TABLE IF NOT EXISTS dbo.T_Tavaghofat (
    Ttav01 integer,
    Ttav02 varchar(50),
    Ttav98 smallint,
    Ttav99 char(10),
    CONSTRAINT PK_T_Tavaghofat PRIMARY KEY (Ttav01)
);

CREATE TABLE IF NOT EXISTS dbo.T_AdamTatbigh (
    Tada01 integer,
    Tada02 varchar(50),
    Tada98 smallint,
    Tada99 char(10),
    CONSTRAINT PK_T_AdamTatbigh PRIMARY KEY (Tada01)
);

CREATE TABLE IF NOT EXISTS dbo.T_Operator (
    Tope01 integer,
    Tope02 varchar(50),
    Tope98 smallint,
    Tope99 char(10),
    CONSTRAINT PK_T_Operator PRIMARY KEY (Tope01)
);

CREATE TABLE IF NOT EXISTS dbo.T_Skill (
    Tski01 integer,
    Tski02 varchar(50),
    Tski98 smallint,
    Tski99 char(10),
    CONSTRAINT PK_T_Skill PRIMARY KEY (Tski01)
);

CREATE TABLE IF NOT EXISTS dbo.T_Manager (
    Tman01 integer,
    Tman02 varchar(50),
    Tman98 smallint,
    Tman99 char(10),
    CONSTRAINT PK_T_Manager PRIMARY KEY (Tman01)
);

CREATE TABLE IF NOT EXISTS dbo.T_Sign (
    Tsig01 integer,
    Tsig02 varchar(50),
    Tsig98 smallint,
    Tsig99 char(10),
    CONSTRAINT PK_T_Sign PRIMARY KEY (Tsig01)
);
