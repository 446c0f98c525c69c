-- ScriptMali: base script of the financial family (system 101).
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

CREATE TABLE IF NOT EXISTS dbo.Gkeshvar (
    Gkes01 integer,
    Gkes02 varchar(50),
    Gkes98 smallint,
    Gkes99 char(10),
    CONSTRAINT PK_Gkeshvar PRIMARY KEY (Gkes01)
);

CREATE TABLE IF NOT EXISTS dbo.Gostan (
    Gost01 integer,
    Gost02 varchar(50),
    Gost98 smallint,
    Gost99 char(10),
    CONSTRAINT PK_Gostan PRIMARY KEY (Gost01)
);

CREATE TABLE IF NOT EXISTS dbo.Gcity (
    Gcit01 integer,
    Gcit02 varchar(50),
    Gcit98 smallint,
    Gcit99 char(10),
    CONSTRAINT PK_Gcity PRIMARY KEY (Gcit01)
);

CREATE TABLE IF NOT EXISTS dbo.Garz (
    Garz01 integer,
    Garz02 varchar(50),
    Garz98 smallint,
    Garz99 char(10),
    CONSTRAINT PK_Garz PRIMARY KEY (Garz01)
);

CREATE TABLE IF NOT EXISTS dbo.Gzarz (
    Gzar01 integer,
    Gzar02 varchar(50),
    Gzar98 smallint,
    Gzar99 char(10),
    CONSTRAINT PK_Gzarz PRIMARY KEY (Gzar01)
);

CREATE TABLE IF NOT EXISTS dbo.Gvahed (
    Gvah01 integer,
    Gvah02 varchar(50),
    Gvah98 smallint,
    Gvah99 char(10),
    CONSTRAINT PK_Gvahed PRIMARY KEY (Gvah01)
);

CREATE TABLE IF NOT EXISTS dbo.Gsvahed (
    Gsva01 integer,
    Gsva02 varchar(50),
    Gsva98 smallint,
    Gsva99 char(10),
    CONSTRAINT PK_Gsvahed PRIMARY KEY (Gsva01)
);

CREATE TABLE IF NOT EXISTS dbo.Gsharh (
    Gsha01 integer,
    Gsha02 varchar(50),
    Gsha98 smallint,
    Gsha99 char(10),
    CONSTRAINT PK_Gsharh PRIMARY KEY (Gsha01)
);

CREATE TABLE IF NOT EXISTS dbo.Gonvan (
    Gonv01 integer,
    Gonv02 varchar(50),
    Gonv98 smallint,
    Gonv99 char(10),
    CONSTRAINT PK_Gonvan PRIMARY KEY (Gonv01)
);

CREATE TABLE IF NOT EXISTS dbo.GtsanadMaster (
    Gtsa01 integer,
    Gtsa02 varchar(50),
    Gtsa98 smallint,
    Gtsa99 char(10),
    CONSTRAINT PK_GtsanadMaster PRIMARY KEY (Gtsa01)
);

CREATE TABLE IF NOT EXISTS dbo.Gtsanad (
    Gtsn01 integer,
    Gtsn02 varchar(50),
    Gtsn98 smallint,
    Gtsn99 char(10),
    CONSTRAINT PK_Gtsanad PRIMARY KEY (Gtsn01)
);

CREATE TABLE IF NOT EXISTS dbo.GtsanadFilter (
    Gtsd01 integer,
    Gtsd02 varchar(50),
    Gtsd98 smallint,
    Gtsd99 char(10),
    CONSTRAINT PK_GtsanadFilter PRIMARY KEY (Gtsd01)
);

CREATE TABLE IF NOT EXISTS dbo.Gtarh (
    Gtar01 integer,
    Gtar02 varchar(50),
    Gtar98 smallint,
    Gtar99 char(10),
    CONSTRAINT PK_Gtarh PRIMARY KEY (Gtar01)
);

CREATE TABLE IF NOT EXISTS dbo.Grang (
    Gran01 integer,
    Gran02 varchar(50),
    Gran98 smallint,
    Gran99 char(10),
    CONSTRAINT PK_Grang PRIMARY KEY (Gran01)
);

CREATE TABLE IF NOT EXISTS dbo.Gomor (
    Gomo01 integer,
    Gomo02 varchar(50),
    Gomo98 smallint,
    Gomo99 char(10),
    CONSTRAINT PK_Gomor PRIMARY KEY (Gomo01)
);

CREATE TABLE IF NOT EXISTS dbo.Gomcity (
    Gomc01 integer,
    Gomc02 varchar(50),
    Gomc98 smallint,
    Gomc99 char(10),
    CONSTRAINT PK_Gomcity PRIMARY KEY (Gomc01)
);

CREATE TABLE IF NOT EXISTS dbo.GKindAppendix (
    Gkid01 integer,
    Gkid02 varchar(50),
    Gkid98 smallint,
    Gkid99 char(10),
    CONSTRAINT PK_GKindAppendix PRIMARY KEY (Gkid01)
);

CREATE TABLE IF NOT EXISTS dbo.Msath (
    Msat01 smallint CHECK (Msat01 BETWEEN 0 AND 255),
    Msat02 varchar(30),
    CONSTRAINT PK_Msath PRIMARY KEY (Msat01)
);

CREATE TABLE IF NOT EXISTS dbo.Mtgroup (
    Mtgr01 integer,
    Mtgr02 varchar(50),
    Mtgr98 smallint,
    Mtgr99 char(10),
    CONSTRAINT PK_Mtgroup PRIMARY KEY (Mtgr01)
);

CREATE TABLE IF NOT EXISTS dbo.Minform (
    Minf01 integer,
    Minf02 varchar(50),
    Minf98 smallint,
    Minf99 char(10),
    CONSTRAINT PK_Minform PRIMARY KEY (Minf01)
);

CREATE TABLE IF NOT EXISTS dbo.Mpayvast (
    Mpay01 integer,
    Mpay02 varchar(50),
    Mpay98 smallint,
    Mpay99 char(10),
    CONSTRAINT PK_Mpayvast PRIMARY KEY (Mpay01)
);

CREATE TABLE IF NOT EXISTS dbo.Mkgroup (
    Mkgr01 integer,
    Mkgr02 varchar(50),
    Mkgr98 smallint,
    Mkgr99 char(10),
    CONSTRAINT PK_Mkgroup PRIMARY KEY (Mkgr01)
);

CREATE TABLE IF NOT EXISTS dbo.Mkol (
    Mkol01 smallint,
    Mkol02 smallint,
    Mkol03 varchar(50),
    Mkol98 smallint,
    Mkol99 char(10),
    CONSTRAINT PK_Mkol PRIMARY KEY (Mkol02)
);

CREATE TABLE IF NOT EXISTS dbo.Mmoin (
    Mmoi01 smallint,
    Mmoi02 smallint,
    Mmoi03 varchar(50),
    Mmoi98 smallint,
    Mmoi99 char(10),
    CONSTRAINT PK_Mmoin PRIMARY KEY (Mmoi01, Mmoi02)
);

CREATE TABLE IF NOT EXISTS dbo.Mtafsili (
    Mtaf01 integer,
    Mtaf02 varchar(50),
    Mtaf03 smallint,
    Mtaf32 numeric(18,3) NOT NULL DEFAULT 0,
    Mtaf33 numeric(18,3) NOT NULL DEFAULT 0,
    Mtaf34 numeric(18,3) NOT NULL DEFAULT 0,
    Mtaf35 numeric(18,3) NOT NULL DEFAULT 0,
    Mtaf36 numeric(18,3) NOT NULL DEFAULT 0,
    Mtaf37 numeric(18,3) NOT NULL DEFAULT 0,
    Mtaf95 smallint NOT NULL DEFAULT 0,
    Mtaf98 smallint,
    Mtaf99 char(10),
    CONSTRAINT PK_Mtafsili PRIMARY KEY (Mtaf01)
);

CREATE TABLE IF NOT EXISTS dbo.Mrntafsili (
    Mrnt01 smallint,
    Mrnt02 integer,
    Mrnt03 varchar(50),
    Mrnt98 smallint,
    Mrnt99 char(10),
    CONSTRAINT PK_Mrntafsili PRIMARY KEY (Mrnt01, Mrnt02)
);

CREATE TABLE IF NOT EXISTS dbo.MKindTafHesab (
    Mkin01 integer,
    Mkin02 varchar(50),
    Mkin98 smallint,
    Mkin99 char(10),
    CONSTRAINT PK_MKindTafHesab PRIMARY KEY (Mkin01)
);

CREATE TABLE IF NOT EXISTS dbo.Mtakmil (
    Mtak01 integer,
    Mtak02 varchar(80),
    Mtak03 varchar(50),
    Mtak98 smallint,
    Mtak99 char(10),
    CONSTRAINT PK_Mtakmil PRIMARY KEY (Mtak01)
);

CREATE TABLE IF NOT EXISTS dbo.Mstaf (
    Msta01 integer,
    Msta02 varchar(50),
    Msta98 smallint,
    Msta99 char(10),
    CONSTRAINT PK_Mstaf PRIMARY KEY (Msta01)
);

CREATE TABLE IF NOT EXISTS dbo.Mgtaf (
    Mgta01 integer,
    Mgta02 varchar(50),
    Mgta98 smallint,
    Mgta99 char(10),
    CONSTRAINT PK_Mgtaf PRIMARY KEY (Mgta01)
);

CREATE TABLE IF NOT EXISTS dbo.Mdeptaf (
    Mdep01 integer,
    Mdep02 varchar(50),
    Mdep98 smallint,
    Mdep99 char(10),
    CONSTRAINT PK_Mdeptaf PRIMARY KEY (Mdep01)
);

CREATE TABLE IF NOT EXISTS dbo.MdepMrntaf (
    Mdrn01 integer,
    Mdrn02 smallint,
    Mdrn03 integer,
    Mdrn98 smallint,
    Mdrn99 char(10),
    CONSTRAINT PK_MdepMrntaf PRIMARY KEY (Mdrn01, Mdrn02, Mdrn03)
);

CREATE TABLE IF NOT EXISTS dbo.Mcombine (
    Mcom01 integer,
    Mcom02 varchar(50),
    Mcom98 smallint,
    Mcom99 char(10),
    CONSTRAINT PK_Mcombine PRIMARY KEY (Mcom01)
);

CREATE TABLE IF NOT EXISTS dbo.Mdcombin (
    Mdco01 integer,
    Mdco02 varchar(50),
    Mdco98 smallint,
    Mdco99 char(10),
    CONSTRAINT PK_Mdcombin PRIMARY KEY (Mdco01)
);

CREATE TABLE IF NOT EXISTS dbo.Mtabagheh (
    Mtab01 integer,
    Mtab02 varchar(50),
    Mtab98 smallint,
    Mtab99 char(10),
    CONSTRAINT PK_Mtabagheh PRIMARY KEY (Mtab01)
);

CREATE TABLE IF NOT EXISTS dbo.MhHesab (
    Mhhe01 integer,
    Mhhe02 varchar(50),
    Mhhe03 char(10),
    Mhhe98 smallint,
    Mhhe99 char(10),
    CONSTRAINT PK_MhHesab PRIMARY KEY (Mhhe01)
);

CREATE TABLE IF NOT EXISTS dbo.MdHesab (
    Mdhe01 integer,
    Mdhe02 integer,
    Mdhe03 integer,
    Mdhe04 numeric(18,3),
    Mdhe98 smallint,
    Mdhe99 char(10),
    CONSTRAINT PK_MdHesab PRIMARY KEY (Mdhe01, Mdhe02)
);

CREATE TABLE IF NOT EXISTS dbo.MHesabHeris (
    Mhes01 integer,
    Mhes02 varchar(50),
    Mhes98 smallint,
    Mhes99 char(10),
    CONSTRAINT PK_MHesabHeris PRIMARY KEY (Mhes01)
);

CREATE TABLE IF NOT EXISTS dbo.MhesabAria (
    Mhea01 integer,
    Mhea02 varchar(50),
    Mhea98 smallint,
    Mhea99 char(10),
    CONSTRAINT PK_MhesabAria PRIMARY KEY (Mhea01)
);

CREATE TABLE IF NOT EXISTS dbo.Afaliat (
    Afal01 integer,
    Afal02 varchar(50),
    Afal98 smallint,
    Afal99 char(10),
    CONSTRAINT PK_Afaliat PRIMARY KEY (Afal01)
);

CREATE TABLE IF NOT EXISTS dbo.Adarkh (
    Adar01 integer,
    Adar02 varchar(50),
    Adar98 smallint,
    Adar99 char(10),
    CONSTRAINT PK_Adarkh PRIMARY KEY (Adar01)
);

CREATE TABLE IF NOT EXISTS dbo.Amotam (
    Amot01 integer,
    Amot02 varchar(50),
    Amot98 smallint,
    Amot99 char(10),
    CONSTRAINT PK_Amotam PRIMARY KEY (Amot01)
);

CREATE TABLE IF NOT EXISTS dbo.Aanbar (
    Aanb01 integer,
    Aanb02 varchar(50),
    Aanb98 smallint,
    Aanb99 char(10),
    CONSTRAINT PK_Aanbar PRIMARY KEY (Aanb01)
);

CREATE TABLE IF NOT EXISTS dbo.Azanbar (
    Azan01 integer,
    Azan02 varchar(50),
    Azan98 smallint,
    Azan99 char(10),
    CONSTRAINT PK_Azanbar PRIMARY KEY (Azan01)
);

CREATE TABLE IF NOT EXISTS dbo.AanbarUser (
    Aana01 integer,
    Aana02 varchar(50),
    Aana98 smallint,
    Aana99 char(10),
    CONSTRAINT PK_AanbarUser PRIMARY KEY (Aana01)
);

CREATE TABLE IF NOT EXISTS dbo.Agkala (
    Agka01 integer,
    Agka02 varchar(50),
    Agka98 smallint,
    Agka99 char(10),
    CONSTRAINT PK_Agkala PRIMARY KEY (Agka01)
);

CREATE TABLE IF NOT EXISTS dbo.Agzkala (
    Agzk01 integer,
    Agzk02 varchar(50),
    Agzk98 smallint,
    Agzk99 char(10),
    CONSTRAINT PK_Agzkala PRIMARY KEY (Agzk01)
);

CREATE TABLE IF NOT EXISTS dbo.Aproperty (
    Apro01 integer,
    Apro02 varchar(50),
    Apro98 smallint,
    Apro99 char(10),
    CONSTRAINT PK_Aproperty PRIMARY KEY (Apro01)
);

CREATE TABLE IF NOT EXISTS dbo.Azproperty (
    Azpr01 integer,
    Azpr02 varchar(50),
    Azpr98 smallint,
    Azpr99 char(10),
    CONSTRAINT PK_Azproperty PRIMARY KEY (Azpr01)
);

CREATE TABLE IF NOT EXISTS dbo.Ahpattern (
    Ahpa01 integer,
    Ahpa02 varchar(50),
    Ahpa03 char(10),
    Ahpa98 smallint,
    Ahpa99 char(10),
    CONSTRAINT PK_Ahpattern PRIMARY KEY (Ahpa01)
);

CREATE TABLE IF NOT EXISTS dbo.Adpattern (
    Adpa01 integer,
    Adpa02 integer,
    Adpa03 integer,
    Adpa04 numeric(18,3),
    Adpa98 smallint,
    Adpa99 char(10),
    CONSTRAINT PK_Adpattern PRIMARY KEY (Adpa01, Adpa02)
);

CREATE TABLE IF NOT EXISTS dbo.Akala (
    Akal01 integer,
    Akal02 varchar(50),
    Akal98 smallint,
    Akal99 char(10),
    CONSTRAINT PK_Akala PRIMARY KEY (Akal01)
);

CREATE TABLE IF NOT EXISTS dbo.Apropkala (
    Aprp01 integer,
    Aprp02 varchar(50),
    Aprp98 smallint,
    Aprp99 char(10),
    CONSTRAINT PK_Apropkala PRIMARY KEY (Aprp01)
);

CREATE TABLE IF NOT EXISTS dbo.Amaster (
    Amas01 smallint,
    Amas02 integer,
    Amas13 numeric(18,3) NOT NULL DEFAULT 0,
    Amas14 numeric(18,3) NOT NULL DEFAULT 0,
    Amas98 smallint,
    Amas99 char(10),
    CONSTRAINT PK_Amaster PRIMARY KEY (Amas01, Amas02)
);

CREATE TABLE IF NOT EXISTS dbo.AmasterBarcode (
    Amat01 integer,
    Amat02 varchar(50),
    Amat98 smallint,
    Amat99 char(10),
    CONSTRAINT PK_AmasterBarcode PRIMARY KEY (Amat01)
);

CREATE TABLE IF NOT EXISTS dbo.Amaliat (
    Amal01 integer,
    Amal02 varchar(50),
    Amal98 smallint,
    Amal99 char(10),
    CONSTRAINT PK_Amaliat PRIMARY KEY (Amal01)
);

CREATE TABLE IF NOT EXISTS dbo.AmaliatKala (
    Amai01 integer,
    Amai02 varchar(50),
    Amai98 smallint,
    Amai99 char(10),
    CONSTRAINT PK_AmaliatKala PRIMARY KEY (Amai01)
);

CREATE TABLE IF NOT EXISTS dbo.AkindHesab (
    Akin01 integer,
    Akin02 varchar(50),
    Akin98 smallint,
    Akin99 char(10),
    CONSTRAINT PK_AkindHesab PRIMARY KEY (Akin01)
);

CREATE TABLE IF NOT EXISTS dbo.Aebtal (
    Aebt01 integer,
    Aebt02 varchar(50),
    Aebt98 smallint,
    Aebt99 char(10),
    CONSTRAINT PK_Aebtal PRIMARY KEY (Aebt01)
);

CREATE TABLE IF NOT EXISTS dbo.Bnbank (
    Bnba01 integer,
    Bnba02 varchar(50),
    Bnba98 smallint,
    Bnba99 char(10),
    CONSTRAINT PK_Bnbank PRIMARY KEY (Bnba01)
);

CREATE TABLE IF NOT EXISTS dbo.Bsbank (
    Bsba01 integer,
    Bsba02 varchar(50),
    Bsba98 smallint,
    Bsba99 char(10),
    CONSTRAINT PK_Bsbank PRIMARY KEY (Bsba01)
);

CREATE TABLE IF NOT EXISTS dbo.Bhadbank (
    Bhad01 integer,
    Bhad02 varchar(50),
    Bhad98 smallint,
    Bhad99 char(10),
    CONSTRAINT PK_Bhadbank PRIMARY KEY (Bhad01)
);

CREATE TABLE IF NOT EXISTS dbo.Bvouch (
    Bvou01 integer,
    Bvou02 varchar(50),
    Bvou98 smallint,
    Bvou99 char(10),
    CONSTRAINT PK_Bvouch PRIMARY KEY (Bvou01)
);

CREATE TABLE IF NOT EXISTS dbo.Bgvajh (
    Bgva01 integer,
    Bgva02 varchar(50),
    Bgva98 smallint,
    Bgva99 char(10),
    CONSTRAINT PK_Bgvajh PRIMARY KEY (Bgva01)
);

CREATE TABLE IF NOT EXISTS dbo.Btarhcheck (
    Btar01 integer,
    Btar02 varchar(50),
    Btar98 smallint,
    Btar99 char(10),
    CONSTRAINT PK_Btarhcheck PRIMARY KEY (Btar01)
);

CREATE TABLE IF NOT EXISTS dbo.BMozo (
    Bmoz01 integer,
    Bmoz02 varchar(50),
    Bmoz98 smallint,
    Bmoz99 char(10),
    CONSTRAINT PK_BMozo PRIMARY KEY (Bmoz01)
);

CREATE TABLE IF NOT EXISTS dbo.BMozoTashkhis (
    Bmoo01 integer,
    Bmoo02 varchar(50),
    Bmoo98 smallint,
    Bmoo99 char(10),
    CONSTRAINT PK_BMozoTashkhis PRIMARY KEY (Bmoo01)
);

CREATE TABLE IF NOT EXISTS dbo.Btarhcheckvagozari (
    Btah01 integer,
    Btah02 varchar(50),
    Btah98 smallint,
    Btah99 char(10),
    CONSTRAINT PK_Btarhcheckvagozari PRIMARY KEY (Btah01)
);

CREATE TABLE IF NOT EXISTS dbo.Fgkala (
    Fgka01 integer,
    Fgka02 varchar(50),
    Fgka98 smallint,
    Fgka99 char(10),
    CONSTRAINT PK_Fgkala PRIMARY KEY (Fgka01)
);

CREATE TABLE IF NOT EXISTS dbo.Fgzkala (
    Fgzk01 integer,
    Fgzk02 varchar(50),
    Fgzk98 smallint,
    Fgzk99 char(10),
    CONSTRAINT PK_Fgzkala PRIMARY KEY (Fgzk01)
);

CREATE TABLE IF NOT EXISTS dbo.Fproperty (
    Fpro01 integer,
    Fpro02 varchar(50),
    Fpro98 smallint,
    Fpro99 char(10),
    CONSTRAINT PK_Fproperty PRIMARY KEY (Fpro01)
);

CREATE TABLE IF NOT EXISTS dbo.FzProperty (
    Fzpr01 integer,
    Fzpr02 varchar(50),
    Fzpr98 smallint,
    Fzpr99 char(10),
    CONSTRAINT PK_FzProperty PRIMARY KEY (Fzpr01)
);

CREATE TABLE IF NOT EXISTS dbo.Fkala (
    Fkal01 integer,
    Fkal02 varchar(50),
    Fkal98 smallint,
    Fkal99 char(10),
    CONSTRAINT PK_Fkala PRIMARY KEY (Fkal01)
);

CREATE TABLE IF NOT EXISTS dbo.Fpropkala (
    Fprp01 integer,
    Fprp02 varchar(50),
    Fprp98 smallint,
    Fprp99 char(10),
    CONSTRAINT PK_Fpropkala PRIMARY KEY (Fprp01)
);

CREATE TABLE IF NOT EXISTS dbo.Ftakala (
    Ftak01 integer,
    Ftak02 varchar(50),
    Ftak98 smallint,
    Ftak99 char(10),
    CONSTRAINT PK_Ftakala PRIMARY KEY (Ftak01)
);

CREATE TABLE IF NOT EXISTS dbo.Fezks (
    Fezs01 integer,
    Fezs02 varchar(50),
    Fezs98 smallint,
    Fezs99 char(10),
    CONSTRAINT PK_Fezks PRIMARY KEY (Fezs01)
);

CREATE TABLE IF NOT EXISTS dbo.FezksMosh (
    Fezm01 integer,
    Fezm02 varchar(50),
    Fezm98 smallint,
    Fezm99 char(10),
    CONSTRAINT PK_FezksMosh PRIMARY KEY (Fezm01)
);

CREATE TABLE IF NOT EXISTS dbo.FezksGroup (
    Fezg01 integer,
    Fezg02 varchar(50),
    Fezg98 smallint,
    Fezg99 char(10),
    CONSTRAINT PK_FezksGroup PRIMARY KEY (Fezg01)
);

CREATE TABLE IF NOT EXISTS dbo.FezksKala (
    Feza01 integer,
    Feza02 varchar(50),
    Feza98 smallint,
    Feza99 char(10),
    CONSTRAINT PK_FezksKala PRIMARY KEY (Feza01)
);

CREATE TABLE IF NOT EXISTS dbo.FPishDaryaft (
    Fpis01 integer,
    Fpis02 varchar(50),
    Fpis98 smallint,
    Fpis99 char(10),
    CONSTRAINT PK_FPishDaryaft PRIMARY KEY (Fpis01)
);

CREATE TABLE IF NOT EXISTS dbo.FPishDaryaftMosh (
    Fpih01 integer,
    Fpih02 varchar(50),
    Fpih98 smallint,
    Fpih99 char(10),
    CONSTRAINT PK_FPishDaryaftMosh PRIMARY KEY (Fpih01)
);

CREATE TABLE IF NOT EXISTS dbo.Fmotam (
    Fmot01 integer,
    Fmot02 varchar(50),
    Fmot98 smallint,
    Fmot99 char(10),
    CONSTRAINT PK_Fmotam PRIMARY KEY (Fmot01)
);

CREATE TABLE IF NOT EXISTS dbo.Fmtahvil (
    Fmta01 integer,
    Fmta02 varchar(50),
    Fmta98 smallint,
    Fmta99 char(10),
    CONSTRAINT PK_Fmtahvil PRIMARY KEY (Fmta01)
);

CREATE TABLE IF NOT EXISTS dbo.Fhmosavab (
    Fhms01 integer,
    Fhms02 varchar(50),
    Fhms03 char(10),
    Fhms98 smallint,
    Fhms99 char(10),
    CONSTRAINT PK_Fhmosavab PRIMARY KEY (Fhms01)
);

CREATE TABLE IF NOT EXISTS dbo.Fdmosavab (
    Fdms01 integer,
    Fdms02 integer,
    Fdms03 integer,
    Fdms04 numeric(18,3),
    Fdms98 smallint,
    Fdms99 char(10),
    CONSTRAINT PK_Fdmosavab PRIMARY KEY (Fdms01, Fdms02)
);

CREATE TABLE IF NOT EXISTS dbo.FdmosavabTaf (
    Fdma01 integer,
    Fdma02 integer,
    Fdma03 integer,
    Fdma04 numeric(18,3),
    Fdma98 smallint,
    Fdma99 char(10),
    CONSTRAINT PK_FdmosavabTaf PRIMARY KEY (Fdma01, Fdma02)
);

CREATE TABLE IF NOT EXISTS dbo.FAccountKind (
    Facc01 integer,
    Facc02 varchar(50),
    Facc98 smallint,
    Facc99 char(10),
    CONSTRAINT PK_FAccountKind PRIMARY KEY (Facc01)
);

CREATE TABLE IF NOT EXISTS dbo.Fhtarhfactor (
    Fhta01 integer,
    Fhta02 varchar(50),
    Fhta03 char(10),
    Fhta98 smallint,
    Fhta99 char(10),
    CONSTRAINT PK_Fhtarhfactor PRIMARY KEY (Fhta01)
);

CREATE TABLE IF NOT EXISTS dbo.Fdtarhfactor (
    Fdta01 integer,
    Fdta02 integer,
    Fdta03 integer,
    Fdta04 numeric(18,3),
    Fdta98 smallint,
    Fdta99 char(10),
    CONSTRAINT PK_Fdtarhfactor PRIMARY KEY (Fdta01, Fdta02)
);

CREATE TABLE IF NOT EXISTS dbo.FhEtebar (
    Fhet01 integer,
    Fhet02 varchar(50),
    Fhet03 char(10),
    Fhet98 smallint,
    Fhet99 char(10),
    CONSTRAINT PK_FhEtebar PRIMARY KEY (Fhet01)
);

CREATE TABLE IF NOT EXISTS dbo.FdEtebar (
    Fdet01 integer,
    Fdet02 integer,
    Fdet03 integer,
    Fdet04 numeric(18,3),
    Fdet98 smallint,
    Fdet99 char(10),
    CONSTRAINT PK_FdEtebar PRIMARY KEY (Fdet01, Fdet02)
);

CREATE TABLE IF NOT EXISTS dbo.FdEtebarMande (
    Fdee01 integer,
    Fdee02 integer,
    Fdee03 integer,
    Fdee04 numeric(18,3),
    Fdee98 smallint,
    Fdee99 char(10),
    CONSTRAINT PK_FdEtebarMande PRIMARY KEY (Fdee01, Fdee02)
);

CREATE TABLE IF NOT EXISTS dbo.FhEnteghal (
    Fhen01 integer,
    Fhen02 varchar(50),
    Fhen03 char(10),
    Fhen98 smallint,
    Fhen99 char(10),
    CONSTRAINT PK_FhEnteghal PRIMARY KEY (Fhen01)
);

CREATE TABLE IF NOT EXISTS dbo.FdEnteghal (
    Fden01 integer,
    Fden02 integer,
    Fden03 integer,
    Fden04 numeric(18,3),
    Fden98 smallint,
    Fden99 char(10),
    CONSTRAINT PK_FdEnteghal PRIMARY KEY (Fden01, Fden02)
);

CREATE TABLE IF NOT EXISTS dbo.FactorMenuBasic (
    Fact01 integer,
    Fact02 varchar(50),
    Fact98 smallint,
    Fact99 char(10),
    CONSTRAINT PK_FactorMenuBasic PRIMARY KEY (Fact01)
);

CREATE TABLE IF NOT EXISTS dbo.FactorMenuSetting (
    Faco01 integer,
    Faco02 varchar(50),
    Faco98 smallint,
    Faco99 char(10),
    CONSTRAINT PK_FactorMenuSetting PRIMARY KEY (Faco01)
);

CREATE TABLE IF NOT EXISTS dbo.FactormenuPrints (
    Fmpr01 integer GENERATED BY DEFAULT AS IDENTITY,
    Fmpr02 varchar(50),
    Fmpr03 varchar(50),
    Fmpr04 boolean,
    Fmpr05 smallint CHECK (Fmpr05 BETWEEN 0 AND 255),
    Fmpr06 integer,
    Fmpr07 boolean,
    Fmpr98 smallint,
    Fmpr99 char(10),
    CONSTRAINT PK_FactormenuPrints PRIMARY KEY (Fmpr01)
);

CREATE TABLE IF NOT EXISTS dbo.FactorMenuPrintKala (
    Facr01 integer,
    Facr02 varchar(50),
    Facr98 smallint,
    Facr99 char(10),
    CONSTRAINT PK_FactorMenuPrintKala PRIMARY KEY (Facr01)
);

CREATE TABLE IF NOT EXISTS dbo.FactormenuPrintGroup (
    Facm01 integer,
    Facm02 varchar(50),
    Facm98 smallint,
    Facm99 char(10),
    CONSTRAINT PK_FactormenuPrintGroup PRIMARY KEY (Facm01)
);

CREATE TABLE IF NOT EXISTS dbo.FactormenuPrintzGroup (
    Face01 integer,
    Face02 varchar(50),
    Face98 smallint,
    Face99 char(10),
    CONSTRAINT PK_FactormenuPrintzGroup PRIMARY KEY (Face01)
);

CREATE TABLE IF NOT EXISTS dbo.FactormenuPos (
    Facn01 integer,
    Facn02 varchar(50),
    Facn98 smallint,
    Facn99 char(10),
    CONSTRAINT PK_FactormenuPos PRIMARY KEY (Facn01)
);

CREATE TABLE IF NOT EXISTS dbo.FactormenuScales (
    Facu01 integer,
    Facu02 varchar(50),
    Facu98 smallint,
    Facu99 char(10),
    CONSTRAINT PK_FactormenuScales PRIMARY KEY (Facu01)
);

CREATE TABLE IF NOT EXISTS dbo.Hhmaliat (
    Hhma01 integer,
    Hhma02 varchar(50),
    Hhma03 char(10),
    Hhma98 smallint,
    Hhma99 char(10),
    CONSTRAINT PK_Hhmaliat PRIMARY KEY (Hhma01)
);

CREATE TABLE IF NOT EXISTS dbo.Hdmaliat (
    Hdma01 integer,
    Hdma02 integer,
    Hdma03 integer,
    Hdma04 numeric(18,3),
    Hdma98 smallint,
    Hdma99 char(10),
    CONSTRAINT PK_Hdmaliat PRIMARY KEY (Hdma01, Hdma02)
);

CREATE TABLE IF NOT EXISTS dbo.Hmohaseb (
    Hmoh01 integer,
    Hmoh02 varchar(50),
    Hmoh98 smallint,
    Hmoh99 char(10),
    CONSTRAINT PK_Hmohaseb PRIMARY KEY (Hmoh01)
);

CREATE TABLE IF NOT EXISTS dbo.Hmazaya (
    Hmaz01 integer,
    Hmaz02 varchar(50),
    Hmaz98 smallint,
    Hmaz99 char(10),
    CONSTRAINT PK_Hmazaya PRIMARY KEY (Hmaz01)
);

CREATE TABLE IF NOT EXISTS dbo.HmohasebEzaf (
    Hmoa01 integer,
    Hmoa02 varchar(50),
    Hmoa98 smallint,
    Hmoa99 char(10),
    CONSTRAINT PK_HmohasebEzaf PRIMARY KEY (Hmoa01)
);

CREATE TABLE IF NOT EXISTS dbo.HmohasebDarman (
    Hmos01 integer,
    Hmos02 varchar(50),
    Hmos98 smallint,
    Hmos99 char(10),
    CONSTRAINT PK_HmohasebDarman PRIMARY KEY (Hmos01)
);

CREATE TABLE IF NOT EXISTS dbo.Hkasr (
    Hkas01 integer,
    Hkas02 varchar(50),
    Hkas98 smallint,
    Hkas99 char(10),
    CONSTRAINT PK_Hkasr PRIMARY KEY (Hkas01)
);

CREATE TABLE IF NOT EXISTS dbo.Hhgroh (
    Hhgr01 integer,
    Hhgr02 varchar(50),
    Hhgr03 char(10),
    Hhgr98 smallint,
    Hhgr99 char(10),
    CONSTRAINT PK_Hhgroh PRIMARY KEY (Hhgr01)
);

CREATE TABLE IF NOT EXISTS dbo.Hdgroh (
    Hdgr01 integer,
    Hdgr02 integer,
    Hdgr03 integer,
    Hdgr04 numeric(18,3),
    Hdgr98 smallint,
    Hdgr99 char(10),
    CONSTRAINT PK_Hdgroh PRIMARY KEY (Hdgr01, Hdgr02)
);

CREATE TABLE IF NOT EXISTS dbo.Htahsil (
    Htah01 smallint,
    Htah02 varchar(50),
    Htah98 smallint,
    Htah99 char(10),
    CONSTRAINT PK_Htahsil PRIMARY KEY (Htah01)
);

CREATE TABLE IF NOT EXISTS dbo.HEstekhdam (
    Hest01 smallint,
    Hest02 varchar(50),
    Hest98 smallint,
    Hest99 char(10),
    CONSTRAINT PK_HEstekhdam PRIMARY KEY (Hest01)
);

CREATE TABLE IF NOT EXISTS dbo.Hghaibat (
    Hgha01 integer,
    Hgha02 varchar(50),
    Hgha98 smallint,
    Hgha99 char(10),
    CONSTRAINT PK_Hghaibat PRIMARY KEY (Hgha01)
);

CREATE TABLE IF NOT EXISTS dbo.Hmadrak (
    Hmad01 smallint,
    Hmad02 varchar(50),
    Hmad98 smallint,
    Hmad99 char(10),
    CONSTRAINT PK_Hmadrak PRIMARY KEY (Hmad01)
);

CREATE TABLE IF NOT EXISTS dbo.Hsemat (
    Hsem01 smallint,
    Hsem02 varchar(50),
    Hsem98 smallint,
    Hsem99 char(10),
    CONSTRAINT PK_Hsemat PRIMARY KEY (Hsem01)
);

CREATE TABLE IF NOT EXISTS dbo.Hnezam (
    Hnez01 smallint,
    Hnez02 varchar(50),
    Hnez98 smallint,
    Hnez99 char(10),
    CONSTRAINT PK_Hnezam PRIMARY KEY (Hnez01)
);

CREATE TABLE IF NOT EXISTS dbo.HCountry (
    Hcou01 integer,
    Hcou02 varchar(50),
    Hcou98 smallint,
    Hcou99 char(10),
    CONSTRAINT PK_HCountry PRIMARY KEY (Hcou01)
);

CREATE TABLE IF NOT EXISTS dbo.Horgan (
    Horg01 integer,
    Horg02 varchar(50),
    Horg98 smallint,
    Horg99 char(10),
    CONSTRAINT PK_Horgan PRIMARY KEY (Horg01)
);

CREATE TABLE IF NOT EXISTS dbo.Hdin (
    Hdin01 integer,
    Hdin02 varchar(50),
    Hdin98 smallint,
    Hdin99 char(10),
    CONSTRAINT PK_Hdin PRIMARY KEY (Hdin01)
);

CREATE TABLE IF NOT EXISTS dbo.Hjazbniroo (
    Hjaz01 integer,
    Hjaz02 varchar(50),
    Hjaz98 smallint,
    Hjaz99 char(10),
    CONSTRAINT PK_Hjazbniroo PRIMARY KEY (Hjaz01)
);

CREATE TABLE IF NOT EXISTS dbo.HmahalTavalod (
    Hmah01 integer,
    Hmah02 varchar(50),
    Hmah98 smallint,
    Hmah99 char(10),
    CONSTRAINT PK_HmahalTavalod PRIMARY KEY (Hmah01)
);

CREATE TABLE IF NOT EXISTS dbo.HhJadvalMozd (
    Hhja01 integer,
    Hhja02 varchar(50),
    Hhja03 char(10),
    Hhja98 smallint,
    Hhja99 char(10),
    CONSTRAINT PK_HhJadvalMozd PRIMARY KEY (Hhja01)
);

CREATE TABLE IF NOT EXISTS dbo.HdJadvalMozd (
    Hdja01 integer,
    Hdja02 integer,
    Hdja03 integer,
    Hdja04 numeric(18,3),
    Hdja98 smallint,
    Hdja99 char(10),
    CONSTRAINT PK_HdJadvalMozd PRIMARY KEY (Hdja01, Hdja02)
);

CREATE TABLE IF NOT EXISTS dbo.Hpost (
    Hpos01 integer,
    Hpos02 varchar(50),
    Hpos98 smallint,
    Hpos99 char(10),
    CONSTRAINT PK_Hpost PRIMARY KEY (Hpos01)
);

CREATE TABLE IF NOT EXISTS dbo.Hcenter (
    Hcen01 integer,
    Hcen02 varchar(50),
    Hcen98 smallint,
    Hcen99 char(10),
    CONSTRAINT PK_Hcenter PRIMARY KEY (Hcen01)
);

CREATE TABLE IF NOT EXISTS dbo.Hmoghararat (
    Hmog01 integer,
    Hmog02 varchar(50),
    Hmog98 smallint,
    Hmog99 char(10),
    CONSTRAINT PK_Hmoghararat PRIMARY KEY (Hmog01)
);

CREATE TABLE IF NOT EXISTS dbo.HhokmSharh (
    Hhom01 integer,
    Hhom02 varchar(50),
    Hhom98 smallint,
    Hhom99 char(10),
    CONSTRAINT PK_HhokmSharh PRIMARY KEY (Hhom01)
);

CREATE TABLE IF NOT EXISTS dbo.Hmaharat (
    Hmaa01 integer,
    Hmaa02 varchar(50),
    Hmaa98 smallint,
    Hmaa99 char(10),
    CONSTRAINT PK_Hmaharat PRIMARY KEY (Hmaa01)
);

CREATE TABLE IF NOT EXISTS dbo.HshobehTamin (
    Hsho01 integer,
    Hsho02 varchar(50),
    Hsho98 smallint,
    Hsho99 char(10),
    CONSTRAINT PK_HshobehTamin PRIMARY KEY (Hsho01)
);

CREATE TABLE IF NOT EXISTS dbo.HbimehHavades (
    Hbim01 integer,
    Hbim02 varchar(50),
    Hbim98 smallint,
    Hbim99 char(10),
    CONSTRAINT PK_HbimehHavades PRIMARY KEY (Hbim01)
);

CREATE TABLE IF NOT EXISTS dbo.HhozehMaliat (
    Hhoz01 integer,
    Hhoz02 varchar(50),
    Hhoz98 smallint,
    Hhoz99 char(10),
    CONSTRAINT PK_HhozehMaliat PRIMARY KEY (Hhoz01)
);

CREATE TABLE IF NOT EXISTS dbo.Hkhedmat (
    Hkhe01 smallint,
    Hkhe02 varchar(50),
    Hkhe98 smallint,
    Hkhe99 char(10),
    CONSTRAINT PK_Hkhedmat PRIMARY KEY (Hkhe01)
);

CREATE TABLE IF NOT EXISTS dbo.HtakmilPersonel (
    Htak01 integer,
    Htak08 char(10),
    Htak10 smallint,
    Htak11 smallint,
    Htak12 smallint,
    Htak13 smallint,
    Htak14 smallint,
    Htak17 smallint,
    Htak18 char(10),
    Htak98 smallint,
    Htak99 char(10),
    CONSTRAINT PK_HtakmilPersonel PRIMARY KEY (Htak01)
);

CREATE TABLE IF NOT EXISTS dbo.HperAppendix (
    Hper01 integer,
    Hper02 varchar(50),
    Hper98 smallint,
    Hper99 char(10),
    CONSTRAINT PK_HperAppendix PRIMARY KEY (Hper01)
);

CREATE TABLE IF NOT EXISTS dbo.HtakmilPersonelHesab (
    Htam01 integer,
    Htam02 varchar(50),
    Htam98 smallint,
    Htam99 char(10),
    CONSTRAINT PK_HtakmilPersonelHesab PRIMARY KEY (Htam01)
);

CREATE TABLE IF NOT EXISTS dbo.HhtarhMaster (
    Hhta01 integer,
    Hhta02 varchar(50),
    Hhta98 smallint,
    Hhta99 char(10),
    CONSTRAINT PK_HhtarhMaster PRIMARY KEY (Hhta01)
);

CREATE TABLE IF NOT EXISTS dbo.Hhtarhlist (
    Hhtr01 integer,
    Hhtr02 varchar(50),
    Hhtr03 char(10),
    Hhtr98 smallint,
    Hhtr99 char(10),
    CONSTRAINT PK_Hhtarhlist PRIMARY KEY (Hhtr01)
);

CREATE TABLE IF NOT EXISTS dbo.Hdtarhlist (
    Hdta01 integer,
    Hdta02 integer,
    Hdta03 integer,
    Hdta04 numeric(18,3),
    Hdta98 smallint,
    Hdta99 char(10),
    CONSTRAINT PK_Hdtarhlist PRIMARY KEY (Hdta01, Hdta02)
);

CREATE TABLE IF NOT EXISTS dbo.HhtarhFile (
    Hhth01 integer,
    Hhth02 varchar(50),
    Hhth03 char(10),
    Hhth98 smallint,
    Hhth99 char(10),
    CONSTRAINT PK_HhtarhFile PRIMARY KEY (Hhth01)
);

CREATE TABLE IF NOT EXISTS dbo.HdtarhFile (
    Hdtr01 integer,
    Hdtr02 integer,
    Hdtr03 integer,
    Hdtr04 numeric(18,3),
    Hdtr98 smallint,
    Hdtr99 char(10),
    CONSTRAINT PK_HdtarhFile PRIMARY KEY (Hdtr01, Hdtr02)
);

CREATE TABLE IF NOT EXISTS dbo.HdtarhFileRiz (
    Hdth01 integer,
    Hdth02 integer,
    Hdth03 integer,
    Hdth04 numeric(18,3),
    Hdth98 smallint,
    Hdth99 char(10),
    CONSTRAINT PK_HdtarhFileRiz PRIMARY KEY (Hdth01, Hdth02)
);

CREATE TABLE IF NOT EXISTS dbo.HdtarhFileRec (
    Hdtf01 integer,
    Hdtf02 integer,
    Hdtf03 integer,
    Hdtf04 numeric(18,3),
    Hdtf98 smallint,
    Hdtf99 char(10),
    CONSTRAINT PK_HdtarhFileRec PRIMARY KEY (Hdtf01, Hdtf02)
);

CREATE TABLE IF NOT EXISTS dbo.HdtarhFileTatabogh (
    Hdti01 integer,
    Hdti02 integer,
    Hdti03 integer,
    Hdti04 numeric(18,3),
    Hdti98 smallint,
    Hdti99 char(10),
    CONSTRAINT PK_HdtarhFileTatabogh PRIMARY KEY (Hdti01, Hdti02)
);

CREATE TABLE IF NOT EXISTS dbo.Hhgarardad (
    Hhga01 integer,
    Hhga02 varchar(50),
    Hhga03 char(10),
    Hhga98 smallint,
    Hhga99 char(10),
    CONSTRAINT PK_Hhgarardad PRIMARY KEY (Hhga01)
);

CREATE TABLE IF NOT EXISTS dbo.Hdgarardad (
    Hdga01 integer,
    Hdga02 integer,
    Hdga03 integer,
    Hdga04 numeric(18,3),
    Hdga98 smallint,
    Hdga99 char(10),
    CONSTRAINT PK_Hdgarardad PRIMARY KEY (Hdga01, Hdga02)
);

CREATE TABLE IF NOT EXISTS dbo.Hhtarifmamooriat (
    Hhti01 integer,
    Hhti02 varchar(50),
    Hhti03 char(10),
    Hhti98 smallint,
    Hhti99 char(10),
    CONSTRAINT PK_Hhtarifmamooriat PRIMARY KEY (Hhti01)
);

CREATE TABLE IF NOT EXISTS dbo.Hdtarifmamooriat (
    Hdtm01 integer,
    Hdtm02 integer,
    Hdtm03 integer,
    Hdtm04 numeric(18,3),
    Hdtm98 smallint,
    Hdtm99 char(10),
    CONSTRAINT PK_Hdtarifmamooriat PRIMARY KEY (Hdtm01, Hdtm02)
);

CREATE TABLE IF NOT EXISTS dbo.HhCartSaat (
    Hhca01 integer,
    Hhca02 varchar(50),
    Hhca03 char(10),
    Hhca98 smallint,
    Hhca99 char(10),
    CONSTRAINT PK_HhCartSaat PRIMARY KEY (Hhca01)
);

CREATE TABLE IF NOT EXISTS dbo.HdCartSaat (
    Hdca01 integer,
    Hdca02 integer,
    Hdca03 integer,
    Hdca04 numeric(18,3),
    Hdca98 smallint,
    Hdca99 char(10),
    CONSTRAINT PK_HdCartSaat PRIMARY KEY (Hdca01, Hdca02)
);

CREATE TABLE IF NOT EXISTS dbo.HhSaghfEzafehkari (
    Hhsa01 integer,
    Hhsa02 varchar(50),
    Hhsa03 char(10),
    Hhsa98 smallint,
    Hhsa99 char(10),
    CONSTRAINT PK_HhSaghfEzafehkari PRIMARY KEY (Hhsa01)
);

CREATE TABLE IF NOT EXISTS dbo.HdSaghfEzafehkari (
    Hdsa01 integer,
    Hdsa02 integer,
    Hdsa03 integer,
    Hdsa04 numeric(18,3),
    Hdsa98 smallint,
    Hdsa99 char(10),
    CONSTRAINT PK_HdSaghfEzafehkari PRIMARY KEY (Hdsa01, Hdsa02)
);

CREATE TABLE IF NOT EXISTS dbo.HhMashmool (
    Hhms01 integer,
    Hhms02 char(10),
    Hhms03 varchar(50),
    Hhms98 smallint,
    Hhms99 char(10),
    CONSTRAINT PK_HhMashmool PRIMARY KEY (Hhms01)
);

CREATE TABLE IF NOT EXISTS dbo.HdMashmool (
    Hdms01 integer,
    Hdms02 smallint,
    Hdms08 smallint NOT NULL DEFAULT 0,
    Hdms98 smallint,
    Hdms99 char(10),
    CONSTRAINT PK_HdMashmool PRIMARY KEY (Hdms01, Hdms02)
);

CREATE TABLE IF NOT EXISTS dbo.Hdormitory (
    Hdor01 integer,
    Hdor02 varchar(50),
    Hdor98 smallint,
    Hdor99 char(10),
    CONSTRAINT PK_Hdormitory PRIMARY KEY (Hdor01)
);

CREATE TABLE IF NOT EXISTS dbo.Hmanategh (
    Hman01 integer,
    Hman02 varchar(50),
    Hman98 smallint,
    Hman99 char(10),
    CONSTRAINT PK_Hmanategh PRIMARY KEY (Hman01)
);

CREATE TABLE IF NOT EXISTS dbo.Hmtahsil (
    Hmta01 integer,
    Hmta02 varchar(50),
    Hmta98 smallint,
    Hmta99 char(10),
    CONSTRAINT PK_Hmtahsil PRIMARY KEY (Hmta01)
);

CREATE TABLE IF NOT EXISTS dbo.Hnobat (
    Hnob01 integer,
    Hnob02 varchar(50),
    Hnob98 smallint,
    Hnob99 char(10),
    CONSTRAINT PK_Hnobat PRIMARY KEY (Hnob01)
);

CREATE TABLE IF NOT EXISTS dbo.Hservice (
    Hser01 integer,
    Hser02 varchar(50),
    Hser98 smallint,
    Hser99 char(10),
    CONSTRAINT PK_Hservice PRIMARY KEY (Hser01)
);

CREATE TABLE IF NOT EXISTS dbo.Hkhatemekar (
    Hkha01 integer,
    Hkha02 varchar(50),
    Hkha98 smallint,
    Hkha99 char(10),
    CONSTRAINT PK_Hkhatemekar PRIMARY KEY (Hkha01)
);

CREATE TABLE IF NOT EXISTS dbo.HsayerShoghl (
    Hsay01 integer,
    Hsay02 varchar(50),
    Hsay98 smallint,
    Hsay99 char(10),
    CONSTRAINT PK_HsayerShoghl PRIMARY KEY (Hsay01)
);

CREATE TABLE IF NOT EXISTS dbo.Htanbih (
    Htan01 integer,
    Htan02 varchar(50),
    Htan98 smallint,
    Htan99 char(10),
    CONSTRAINT PK_Htanbih PRIMARY KEY (Htan01)
);

CREATE TABLE IF NOT EXISTS dbo.Htashvigh (
    Htas01 integer,
    Htas02 varchar(50),
    Htas98 smallint,
    Htas99 char(10),
    CONSTRAINT PK_Htashvigh PRIMARY KEY (Htas01)
);

CREATE TABLE IF NOT EXISTS dbo.HsavabeghKharej (
    Hsav01 integer,
    Hsav02 varchar(50),
    Hsav98 smallint,
    Hsav99 char(10),
    CONSTRAINT PK_HsavabeghKharej PRIMARY KEY (Hsav01)
);

CREATE TABLE IF NOT EXISTS dbo.HsavabeghTahsil (
    Hsaa01 integer,
    Hsaa02 varchar(50),
    Hsaa98 smallint,
    Hsaa99 char(10),
    CONSTRAINT PK_HsavabeghTahsil PRIMARY KEY (Hsaa01)
);

CREATE TABLE IF NOT EXISTS dbo.Hdorehamoozesh (
    Hdoe01 integer,
    Hdoe02 varchar(50),
    Hdoe98 smallint,
    Hdoe99 char(10),
    CONSTRAINT PK_Hdorehamoozesh PRIMARY KEY (Hdoe01)
);

CREATE TABLE IF NOT EXISTS dbo.Hhamoozesh (
    Hham01 integer,
    Hham02 varchar(50),
    Hham03 char(10),
    Hham98 smallint,
    Hham99 char(10),
    CONSTRAINT PK_Hhamoozesh PRIMARY KEY (Hham01)
);

CREATE TABLE IF NOT EXISTS dbo.Hdamoozesh (
    Hdam01 integer,
    Hdam02 integer,
    Hdam03 integer,
    Hdam04 numeric(18,3),
    Hdam98 smallint,
    Hdam99 char(10),
    CONSTRAINT PK_Hdamoozesh PRIMARY KEY (Hdam01, Hdam02)
);

CREATE TABLE IF NOT EXISTS dbo.HamoozeshKhedmat (
    Hamo01 integer,
    Hamo02 varchar(50),
    Hamo98 smallint,
    Hamo99 char(10),
    CONSTRAINT PK_HamoozeshKhedmat PRIMARY KEY (Hamo01)
);

CREATE TABLE IF NOT EXISTS dbo.HsavabeghAmoozesh (
    Hsab01 integer,
    Hsab02 varchar(50),
    Hsab98 smallint,
    Hsab99 char(10),
    CONSTRAINT PK_HsavabeghAmoozesh PRIMARY KEY (Hsab01)
);

CREATE TABLE IF NOT EXISTS dbo.HhMasir (
    Hhmi01 integer,
    Hhmi02 varchar(50),
    Hhmi03 char(10),
    Hhmi98 smallint,
    Hhmi99 char(10),
    CONSTRAINT PK_HhMasir PRIMARY KEY (Hhmi01)
);

CREATE TABLE IF NOT EXISTS dbo.HdMasir (
    Hdmi01 integer,
    Hdmi02 integer,
    Hdmi03 integer,
    Hdmi04 numeric(18,3),
    Hdmi98 smallint,
    Hdmi99 char(10),
    CONSTRAINT PK_HdMasir PRIMARY KEY (Hdmi01, Hdmi02)
);

CREATE TABLE IF NOT EXISTS dbo.Htransport (
    Htra01 integer,
    Htra02 varchar(50),
    Htra98 smallint,
    Htra99 char(10),
    CONSTRAINT PK_Htransport PRIMARY KEY (Htra01)
);

CREATE TABLE IF NOT EXISTS dbo.Hturn (
    Htur01 integer,
    Htur02 varchar(50),
    Htur98 smallint,
    Htur99 char(10),
    CONSTRAINT PK_Hturn PRIMARY KEY (Htur01)
);

CREATE TABLE IF NOT EXISTS dbo.HhAyabZahab (
    Hhay01 integer,
    Hhay02 varchar(50),
    Hhay03 char(10),
    Hhay98 smallint,
    Hhay99 char(10),
    CONSTRAINT PK_HhAyabZahab PRIMARY KEY (Hhay01)
);

CREATE TABLE IF NOT EXISTS dbo.HdAyabZahab (
    Hday01 integer,
    Hday02 integer,
    Hday03 integer,
    Hday04 numeric(18,3),
    Hday98 smallint,
    Hday99 char(10),
    CONSTRAINT PK_HdAyabZahab PRIMARY KEY (Hday01, Hday02)
);

CREATE TABLE IF NOT EXISTS dbo.HgarardadAppendix (
    Hgar01 integer,
    Hgar02 varchar(50),
    Hgar98 smallint,
    Hgar99 char(10),
    CONSTRAINT PK_HgarardadAppendix PRIMARY KEY (Hgar01)
);

CREATE TABLE IF NOT EXISTS dbo.Hemtyaz (
    Hemt01 integer,
    Hemt02 varchar(50),
    Hemt98 smallint,
    Hemt99 char(10),
    CONSTRAINT PK_Hemtyaz PRIMARY KEY (Hemt01)
);

CREATE TABLE IF NOT EXISTS dbo.Harzesh (
    Harz01 integer,
    Harz02 varchar(50),
    Harz98 smallint,
    Harz99 char(10),
    CONSTRAINT PK_Harzesh PRIMARY KEY (Harz01)
);

CREATE TABLE IF NOT EXISTS dbo.HtabagehArz (
    Htab01 integer,
    Htab02 varchar(50),
    Htab98 smallint,
    Htab99 char(10),
    CONSTRAINT PK_HtabagehArz PRIMARY KEY (Htab01)
);

CREATE TABLE IF NOT EXISTS dbo.HhArzPersonel (
    Hhar01 integer,
    Hhar02 varchar(50),
    Hhar03 char(10),
    Hhar98 smallint,
    Hhar99 char(10),
    CONSTRAINT PK_HhArzPersonel PRIMARY KEY (Hhar01)
);

CREATE TABLE IF NOT EXISTS dbo.HdArzPersonel (
    Hdar01 integer,
    Hdar02 integer,
    Hdar03 integer,
    Hdar04 numeric(18,3),
    Hdar98 smallint,
    Hdar99 char(10),
    CONSTRAINT PK_HdArzPersonel PRIMARY KEY (Hdar01, Hdar02)
);

CREATE TABLE IF NOT EXISTS dbo.HemtyazArzesh (
    Hemy01 integer,
    Hemy02 varchar(50),
    Hemy98 smallint,
    Hemy99 char(10),
    CONSTRAINT PK_HemtyazArzesh PRIMARY KEY (Hemy01)
);

CREATE TABLE IF NOT EXISTS dbo.HhTabageh (
    Hhtb01 integer,
    Hhtb02 varchar(50),
    Hhtb03 char(10),
    Hhtb98 smallint,
    Hhtb99 char(10),
    CONSTRAINT PK_HhTabageh PRIMARY KEY (Hhtb01)
);

CREATE TABLE IF NOT EXISTS dbo.HdTabageh (
    Hdtb01 integer,
    Hdtb02 integer,
    Hdtb03 integer,
    Hdtb04 numeric(18,3),
    Hdtb98 smallint,
    Hdtb99 char(10),
    CONSTRAINT PK_HdTabageh PRIMARY KEY (Hdtb01, Hdtb02)
);

CREATE TABLE IF NOT EXISTS dbo.HhArzeshyabi (
    Hhaz01 integer,
    Hhaz02 varchar(50),
    Hhaz03 char(10),
    Hhaz98 smallint,
    Hhaz99 char(10),
    CONSTRAINT PK_HhArzeshyabi PRIMARY KEY (Hhaz01)
);

CREATE TABLE IF NOT EXISTS dbo.HdArzeshyabi (
    Hdaz01 integer,
    Hdaz02 integer,
    Hdaz03 integer,
    Hdaz04 numeric(18,3),
    Hdaz98 smallint,
    Hdaz99 char(10),
    CONSTRAINT PK_HdArzeshyabi PRIMARY KEY (Hdaz01, Hdaz02)
);

CREATE TABLE IF NOT EXISTS dbo.HhTakafol (
    Hhtk01 integer,
    Hhtk02 varchar(50),
    Hhtk03 char(10),
    Hhtk98 smallint,
    Hhtk99 char(10),
    CONSTRAINT PK_HhTakafol PRIMARY KEY (Hhtk01)
);

CREATE TABLE IF NOT EXISTS dbo.HdTakafol (
    Hdtk01 integer,
    Hdtk02 integer,
    Hdtk03 integer,
    Hdtk04 numeric(18,3),
    Hdtk98 smallint,
    Hdtk99 char(10),
    CONSTRAINT PK_HdTakafol PRIMARY KEY (Hdtk01, Hdtk02)
);

CREATE TABLE IF NOT EXISTS dbo.HtakafolAppendix (
    Htaa01 integer,
    Htaa02 varchar(50),
    Htaa98 smallint,
    Htaa99 char(10),
    CONSTRAINT PK_HtakafolAppendix PRIMARY KEY (Htaa01)
);

CREATE TABLE IF NOT EXISTS dbo.HtakmilInfo (
    Htai01 integer,
    Htai02 varchar(50),
    Htai98 smallint,
    Htai99 char(10),
    CONSTRAINT PK_HtakmilInfo PRIMARY KEY (Htai01)
);

CREATE TABLE IF NOT EXISTS dbo.Hdsemat (
    Hdse01 integer,
    Hdse02 varchar(50),
    Hdse98 smallint,
    Hdse99 char(10),
    CONSTRAINT PK_Hdsemat PRIMARY KEY (Hdse01)
);

CREATE TABLE IF NOT EXISTS dbo.Dhsetdara (
    Dhse01 integer,
    Dhse02 varchar(50),
    Dhse03 char(10),
    Dhse98 smallint,
    Dhse99 char(10),
    CONSTRAINT PK_Dhsetdara PRIMARY KEY (Dhse01)
);

CREATE TABLE IF NOT EXISTS dbo.Ddsetdara (
    Ddse01 integer,
    Ddse02 integer,
    Ddse03 integer,
    Ddse04 numeric(18,3),
    Ddse98 smallint,
    Ddse99 char(10),
    CONSTRAINT PK_Ddsetdara PRIMARY KEY (Ddse01, Ddse02)
);

CREATE TABLE IF NOT EXISTS dbo.Dhmakan (
    Dhma01 integer,
    Dhma02 varchar(50),
    Dhma03 char(10),
    Dhma98 smallint,
    Dhma99 char(10),
    CONSTRAINT PK_Dhmakan PRIMARY KEY (Dhma01)
);

CREATE TABLE IF NOT EXISTS dbo.Ddmakan (
    Ddma01 integer,
    Ddma02 integer,
    Ddma03 integer,
    Ddma04 numeric(18,3),
    Ddma98 smallint,
    Ddma99 char(10),
    CONSTRAINT PK_Ddmakan PRIMARY KEY (Ddma01, Ddma02)
);

CREATE TABLE IF NOT EXISTS dbo.Dgrdara (
    Dgrd01 integer,
    Dgrd02 varchar(50),
    Dgrd98 smallint,
    Dgrd99 char(10),
    CONSTRAINT PK_Dgrdara PRIMARY KEY (Dgrd01)
);

CREATE TABLE IF NOT EXISTS dbo.Skartrij (
    Skar01 integer,
    Skar02 varchar(50),
    Skar98 smallint,
    Skar99 char(10),
    CONSTRAINT PK_Skartrij PRIMARY KEY (Skar01)
);

CREATE TABLE IF NOT EXISTS dbo.SkartrijSize (
    Skat01 integer,
    Skat02 varchar(50),
    Skat98 smallint,
    Skat99 char(10),
    CONSTRAINT PK_SkartrijSize PRIMARY KEY (Skat01)
);

CREATE TABLE IF NOT EXISTS dbo.Sbazras (
    Sbaz01 integer,
    Sbaz02 varchar(50),
    Sbaz98 smallint,
    Sbaz99 char(10),
    CONSTRAINT PK_Sbazras PRIMARY KEY (Sbaz01)
);

CREATE TABLE IF NOT EXISTS dbo.Smolahezat (
    Smol01 integer,
    Smol02 varchar(50),
    Smol98 smallint,
    Smol99 char(10),
    CONSTRAINT PK_Smolahezat PRIMARY KEY (Smol01)
);

CREATE TABLE IF NOT EXISTS dbo.Sshekast (
    Sshe01 integer,
    Sshe02 varchar(50),
    Sshe98 smallint,
    Sshe99 char(10),
    CONSTRAINT PK_Sshekast PRIMARY KEY (Sshe01)
);

CREATE TABLE IF NOT EXISTS dbo.Seslahat (
    Sesl01 integer,
    Sesl02 varchar(50),
    Sesl98 smallint,
    Sesl99 char(10),
    CONSTRAINT PK_Seslahat PRIMARY KEY (Sesl01)
);

CREATE TABLE IF NOT EXISTS dbo.ShAnalyze (
    Shan01 integer,
    Shan02 varchar(50),
    Shan03 char(10),
    Shan98 smallint,
    Shan99 char(10),
    CONSTRAINT PK_ShAnalyze PRIMARY KEY (Shan01)
);

CREATE TABLE IF NOT EXISTS dbo.SdAnalyze (
    Sdan01 integer,
    Sdan02 integer,
    Sdan03 integer,
    Sdan04 numeric(18,3),
    Sdan98 smallint,
    Sdan99 char(10),
    CONSTRAINT PK_SdAnalyze PRIMARY KEY (Sdan01, Sdan02)
);

CREATE TABLE IF NOT EXISTS dbo.SMasol (
    Smas01 integer,
    Smas02 varchar(50),
    Smas98 smallint,
    Smas99 char(10),
    CONSTRAINT PK_SMasol PRIMARY KEY (Smas01)
);

CREATE TABLE IF NOT EXISTS dbo.SJarimeh (
    Sjar01 integer,
    Sjar02 varchar(50),
    Sjar98 smallint,
    Sjar99 char(10),
    CONSTRAINT PK_SJarimeh PRIMARY KEY (Sjar01)
);

CREATE TABLE IF NOT EXISTS dbo.SkDarajeMahsol (
    Skda01 integer,
    Skda02 varchar(50),
    Skda98 smallint,
    Skda99 char(10),
    CONSTRAINT PK_SkDarajeMahsol PRIMARY KEY (Skda01)
);

CREATE TABLE IF NOT EXISTS dbo.SkHalateMahsol (
    Skha01 integer,
    Skha02 varchar(50),
    Skha98 smallint,
    Skha99 char(10),
    CONSTRAINT PK_SkHalateMahsol PRIMARY KEY (Skha01)
);

CREATE TABLE IF NOT EXISTS dbo.SkMachine (
    Skma01 integer,
    Skma02 varchar(50),
    Skma98 smallint,
    Skma99 char(10),
    CONSTRAINT PK_SkMachine PRIMARY KEY (Skma01)
);

CREATE TABLE IF NOT EXISTS dbo.SkAbzar (
    Skab01 integer,
    Skab02 varchar(50),
    Skab98 smallint,
    Skab99 char(10),
    CONSTRAINT PK_SkAbzar PRIMARY KEY (Skab01)
);

CREATE TABLE IF NOT EXISTS dbo.SkEnergy (
    Sken01 integer,
    Sken02 varchar(50),
    Sken98 smallint,
    Sken99 char(10),
    CONSTRAINT PK_SkEnergy PRIMARY KEY (Sken01)
);

CREATE TABLE IF NOT EXISTS dbo.SkMaharat (
    Skmh01 integer,
    Skmh02 varchar(50),
    Skmh98 smallint,
    Skmh99 char(10),
    CONSTRAINT PK_SkMaharat PRIMARY KEY (Skmh01)
);

CREATE TABLE IF NOT EXISTS dbo.SkZayeat (
    Skza01 integer,
    Skza02 varchar(50),
    Skza98 smallint,
    Skza99 char(10),
    CONSTRAINT PK_SkZayeat PRIMARY KEY (Skza01)
);

CREATE TABLE IF NOT EXISTS dbo.SkTashim (
    Skta01 integer,
    Skta02 varchar(50),
    Skta98 smallint,
    Skta99 char(10),
    CONSTRAINT PK_SkTashim PRIMARY KEY (Skta01)
);

CREATE TABLE IF NOT EXISTS dbo.SkStop (
    Skst01 integer,
    Skst02 varchar(50),
    Skst98 smallint,
    Skst99 char(10),
    CONSTRAINT PK_SkStop PRIMARY KEY (Skst01)
);

CREATE TABLE IF NOT EXISTS dbo.ShEnergyMachine (
    Shen01 integer,
    Shen02 varchar(50),
    Shen03 char(10),
    Shen98 smallint,
    Shen99 char(10),
    CONSTRAINT PK_ShEnergyMachine PRIMARY KEY (Shen01)
);

CREATE TABLE IF NOT EXISTS dbo.SdEnergyMachine (
    Sden01 integer,
    Sden02 integer,
    Sden03 integer,
    Sden04 numeric(18,3),
    Sden98 smallint,
    Sden99 char(10),
    CONSTRAINT PK_SdEnergyMachine PRIMARY KEY (Sden01, Sden02)
);

CREATE TABLE IF NOT EXISTS dbo.ShStop (
    Shst01 integer,
    Shst02 varchar(50),
    Shst03 char(10),
    Shst98 smallint,
    Shst99 char(10),
    CONSTRAINT PK_ShStop PRIMARY KEY (Shst01)
);

CREATE TABLE IF NOT EXISTS dbo.SdStop (
    Sdst01 integer,
    Sdst02 integer,
    Sdst03 integer,
    Sdst04 numeric(18,3),
    Sdst98 smallint,
    Sdst99 char(10),
    CONSTRAINT PK_SdStop PRIMARY KEY (Sdst01, Sdst02)
);

CREATE TABLE IF NOT EXISTS dbo.Stasirniroo (
    Stas01 integer,
    Stas02 varchar(50),
    Stas98 smallint,
    Stas99 char(10),
    CONSTRAINT PK_Stasirniroo PRIMARY KEY (Stas01)
);

CREATE TABLE IF NOT EXISTS dbo.ShMarhale (
    Shma01 integer,
    Shma02 varchar(50),
    Shma98 smallint,
    Shma99 char(10),
    CONSTRAINT PK_ShMarhale PRIMARY KEY (Shma01)
);

CREATE TABLE IF NOT EXISTS dbo.SdMniroo (
    Sdmn01 integer,
    Sdmn02 varchar(50),
    Sdmn98 smallint,
    Sdmn99 char(10),
    CONSTRAINT PK_SdMniroo PRIMARY KEY (Sdmn01)
);

CREATE TABLE IF NOT EXISTS dbo.SdMmachine (
    Sdmm01 integer,
    Sdmm02 varchar(50),
    Sdmm98 smallint,
    Sdmm99 char(10),
    CONSTRAINT PK_SdMmachine PRIMARY KEY (Sdmm01)
);

CREATE TABLE IF NOT EXISTS dbo.SdMabzar (
    Sdma01 integer,
    Sdma02 varchar(50),
    Sdma98 smallint,
    Sdma99 char(10),
    CONSTRAINT PK_SdMabzar PRIMARY KEY (Sdma01)
);

CREATE TABLE IF NOT EXISTS dbo.SdMmarkaz (
    Sdmr01 integer,
    Sdmr02 varchar(50),
    Sdmr98 smallint,
    Sdmr99 char(10),
    CONSTRAINT PK_SdMmarkaz PRIMARY KEY (Sdmr01)
);

CREATE TABLE IF NOT EXISTS dbo.ShBom (
    Shbo01 integer,
    Shbo02 varchar(50),
    Shbo03 char(10),
    Shbo98 smallint,
    Shbo99 char(10),
    CONSTRAINT PK_ShBom PRIMARY KEY (Shbo01)
);

CREATE TABLE IF NOT EXISTS dbo.SdBomDaraje (
    Sdbo01 integer,
    Sdbo02 integer,
    Sdbo03 integer,
    Sdbo04 numeric(18,3),
    Sdbo98 smallint,
    Sdbo99 char(10),
    CONSTRAINT PK_SdBomDaraje PRIMARY KEY (Sdbo01, Sdbo02)
);

CREATE TABLE IF NOT EXISTS dbo.SdBomMavad (
    Sdbm01 integer,
    Sdbm02 integer,
    Sdbm03 integer,
    Sdbm04 numeric(18,3),
    Sdbm98 smallint,
    Sdbm99 char(10),
    CONSTRAINT PK_SdBomMavad PRIMARY KEY (Sdbm01, Sdbm02)
);

CREATE TABLE IF NOT EXISTS dbo.SdBomPack (
    Sdbp01 integer,
    Sdbp02 integer,
    Sdbp03 integer,
    Sdbp04 numeric(18,3),
    Sdbp98 smallint,
    Sdbp99 char(10),
    CONSTRAINT PK_SdBomPack PRIMARY KEY (Sdbp01, Sdbp02)
);

CREATE TABLE IF NOT EXISTS dbo.SdBomAbzar (
    Sdba01 integer,
    Sdba02 integer,
    Sdba03 integer,
    Sdba04 numeric(18,3),
    Sdba98 smallint,
    Sdba99 char(10),
    CONSTRAINT PK_SdBomAbzar PRIMARY KEY (Sdba01, Sdba02)
);

CREATE TABLE IF NOT EXISTS dbo.Smahiat (
    Smah01 integer,
    Smah02 varchar(50),
    Smah98 smallint,
    Smah99 char(10),
    CONSTRAINT PK_Smahiat PRIMARY KEY (Smah01)
);

CREATE TABLE IF NOT EXISTS dbo.ShTashimSayer (
    Shta01 integer,
    Shta02 varchar(50),
    Shta03 char(10),
    Shta98 smallint,
    Shta99 char(10),
    CONSTRAINT PK_ShTashimSayer PRIMARY KEY (Shta01)
);

CREATE TABLE IF NOT EXISTS dbo.SdTashimSayerKala (
    Sdta01 integer,
    Sdta02 integer,
    Sdta03 integer,
    Sdta04 numeric(18,3),
    Sdta98 smallint,
    Sdta99 char(10),
    CONSTRAINT PK_SdTashimSayerKala PRIMARY KEY (Sdta01, Sdta02)
);

CREATE TABLE IF NOT EXISTS dbo.SdTashimSayerHesab (
    Sdts01 integer,
    Sdts02 integer,
    Sdts03 integer,
    Sdts04 numeric(18,3),
    Sdts98 smallint,
    Sdts99 char(10),
    CONSTRAINT PK_SdTashimSayerHesab PRIMARY KEY (Sdts01, Sdts02)
);

CREATE TABLE IF NOT EXISTS dbo.ShTashimKhadamat (
    Shts01 integer,
    Shts02 varchar(50),
    Shts03 char(10),
    Shts98 smallint,
    Shts99 char(10),
    CONSTRAINT PK_ShTashimKhadamat PRIMARY KEY (Shts01)
);

CREATE TABLE IF NOT EXISTS dbo.SdTashimKhadamat (
    Sdth01 integer,
    Sdth02 integer,
    Sdth03 integer,
    Sdth04 numeric(18,3),
    Sdth98 smallint,
    Sdth99 char(10),
    CONSTRAINT PK_SdTashimKhadamat PRIMARY KEY (Sdth01, Sdth02)
);

CREATE TABLE IF NOT EXISTS dbo.ShFirstTashim (
    Shfi01 integer,
    Shfi02 varchar(50),
    Shfi98 smallint,
    Shfi99 char(10),
    CONSTRAINT PK_ShFirstTashim PRIMARY KEY (Shfi01)
);

CREATE TABLE IF NOT EXISTS dbo.SdFtHesab (
    Sdft01 integer,
    Sdft02 varchar(50),
    Sdft98 smallint,
    Sdft99 char(10),
    CONSTRAINT PK_SdFtHesab PRIMARY KEY (Sdft01)
);

CREATE TABLE IF NOT EXISTS dbo.SdFtMarakez (
    Sdfm01 integer,
    Sdfm02 varchar(50),
    Sdfm98 smallint,
    Sdfm99 char(10),
    CONSTRAINT PK_SdFtMarakez PRIMARY KEY (Sdfm01)
);

CREATE TABLE IF NOT EXISTS dbo.STashimMarhale (
    Stah01 integer,
    Stah02 varchar(50),
    Stah98 smallint,
    Stah99 char(10),
    CONSTRAINT PK_STashimMarhale PRIMARY KEY (Stah01)
);

CREATE TABLE IF NOT EXISTS dbo.ShTajmi (
    Shtj01 integer,
    Shtj02 varchar(50),
    Shtj03 char(10),
    Shtj98 smallint,
    Shtj99 char(10),
    CONSTRAINT PK_ShTajmi PRIMARY KEY (Shtj01)
);

CREATE TABLE IF NOT EXISTS dbo.SdTajmi (
    Sdtj01 integer,
    Sdtj02 integer,
    Sdtj03 integer,
    Sdtj04 numeric(18,3),
    Sdtj98 smallint,
    Sdtj99 char(10),
    CONSTRAINT PK_SdTajmi PRIMARY KEY (Sdtj01, Sdtj02)
);

CREATE TABLE IF NOT EXISTS dbo.ShZarfiat (
    Shza01 integer,
    Shza02 varchar(50),
    Shza03 char(10),
    Shza98 smallint,
    Shza99 char(10),
    CONSTRAINT PK_ShZarfiat PRIMARY KEY (Shza01)
);

CREATE TABLE IF NOT EXISTS dbo.SdZarfiat (
    Sdza01 integer,
    Sdza02 integer,
    Sdza03 integer,
    Sdza04 numeric(18,3),
    Sdza98 smallint,
    Sdza99 char(10),
    CONSTRAINT PK_SdZarfiat PRIMARY KEY (Sdza01, Sdza02)
);

CREATE TABLE IF NOT EXISTS dbo.PAbzarBazrasi (
    Pabz01 integer,
    Pabz02 varchar(50),
    Pabz98 smallint,
    Pabz99 char(10),
    CONSTRAINT PK_PAbzarBazrasi PRIMARY KEY (Pabz01)
);

CREATE TABLE IF NOT EXISTS dbo.PAbzarKalibre (
    Paba01 integer,
    Paba02 varchar(50),
    Paba98 smallint,
    Paba99 char(10),
    CONSTRAINT PK_PAbzarKalibre PRIMARY KEY (Paba01)
);

CREATE TABLE IF NOT EXISTS dbo.PAbzarRavankari (
    Pabr01 integer,
    Pabr02 varchar(50),
    Pabr98 smallint,
    Pabr99 char(10),
    CONSTRAINT PK_PAbzarRavankari PRIMARY KEY (Pabr01)
);

CREATE TABLE IF NOT EXISTS dbo.PAbzarTamizkari (
    Pabt01 integer,
    Pabt02 varchar(50),
    Pabt98 smallint,
    Pabt99 char(10),
    CONSTRAINT PK_PAbzarTamizkari PRIMARY KEY (Pabt01)
);

CREATE TABLE IF NOT EXISTS dbo.PKaroftadegi (
    Pkar01 integer,
    Pkar02 varchar(50),
    Pkar98 smallint,
    Pkar99 char(10),
    CONSTRAINT PK_PKaroftadegi PRIMARY KEY (Pkar01)
);

CREATE TABLE IF NOT EXISTS dbo.PKEnergy (
    Pken01 integer,
    Pken02 varchar(50),
    Pken98 smallint,
    Pken99 char(10),
    CONSTRAINT PK_PKEnergy PRIMARY KEY (Pken01)
);

CREATE TABLE IF NOT EXISTS dbo.PKAbzar (
    Pkab01 integer,
    Pkab02 varchar(50),
    Pkab98 smallint,
    Pkab99 char(10),
    CONSTRAINT PK_PKAbzar PRIMARY KEY (Pkab01)
);

CREATE TABLE IF NOT EXISTS dbo.PKStop (
    Pkst01 integer,
    Pkst02 varchar(50),
    Pkst98 smallint,
    Pkst99 char(10),
    CONSTRAINT PK_PKStop PRIMARY KEY (Pkst01)
);

CREATE TABLE IF NOT EXISTS dbo.PKFaaliatSakht (
    Pkfa01 integer,
    Pkfa02 varchar(50),
    Pkfa98 smallint,
    Pkfa99 char(10),
    CONSTRAINT PK_PKFaaliatSakht PRIMARY KEY (Pkfa01)
);

CREATE TABLE IF NOT EXISTS dbo.PKFaaliat (
    Pkfl01 integer,
    Pkfl02 varchar(50),
    Pkfl98 smallint,
    Pkfl99 char(10),
    CONSTRAINT PK_PKFaaliat PRIMARY KEY (Pkfl01)
);

CREATE TABLE IF NOT EXISTS dbo.PKTatilat (
    Pkta01 integer,
    Pkta02 varchar(50),
    Pkta98 smallint,
    Pkta99 char(10),
    CONSTRAINT PK_PKTatilat PRIMARY KEY (Pkta01)
);

CREATE TABLE IF NOT EXISTS dbo.PKMaharat (
    Pkma01 integer,
    Pkma02 varchar(50),
    Pkma98 smallint,
    Pkma99 char(10),
    CONSTRAINT PK_PKMaharat PRIMARY KEY (Pkma01)
);

CREATE TABLE IF NOT EXISTS dbo.PMozooeRavankari (
    Pmoz01 integer,
    Pmoz02 varchar(50),
    Pmoz98 smallint,
    Pmoz99 char(10),
    CONSTRAINT PK_PMozooeRavankari PRIMARY KEY (Pmoz01)
);

CREATE TABLE IF NOT EXISTS dbo.PMozooeBazrasi (
    Pmoo01 integer,
    Pmoo02 varchar(50),
    Pmoo98 smallint,
    Pmoo99 char(10),
    CONSTRAINT PK_PMozooeBazrasi PRIMARY KEY (Pmoo01)
);

CREATE TABLE IF NOT EXISTS dbo.PMozooeTamizkari (
    Pmoe01 integer,
    Pmoe02 varchar(50),
    Pmoe98 smallint,
    Pmoe99 char(10),
    CONSTRAINT PK_PMozooeTamizkari PRIMARY KEY (Pmoe01)
);

CREATE TABLE IF NOT EXISTS dbo.PMozooeKalibre (
    Pmok01 integer,
    Pmok02 varchar(50),
    Pmok98 smallint,
    Pmok99 char(10),
    CONSTRAINT PK_PMozooeKalibre PRIMARY KEY (Pmok01)
);

CREATE TABLE IF NOT EXISTS dbo.PProje (
    Ppro01 integer,
    Ppro02 varchar(50),
    Ppro98 smallint,
    Ppro99 char(10),
    CONSTRAINT PK_PProje PRIMARY KEY (Ppro01)
);

CREATE TABLE IF NOT EXISTS dbo.PMEsteghrar (
    Pmes01 integer,
    Pmes02 varchar(50),
    Pmes98 smallint,
    Pmes99 char(10),
    CONSTRAINT PK_PMEsteghrar PRIMARY KEY (Pmes01)
);

CREATE TABLE IF NOT EXISTS dbo.PRaveshRavankari (
    Prav01 integer,
    Prav02 varchar(50),
    Prav98 smallint,
    Prav99 char(10),
    CONSTRAINT PK_PRaveshRavankari PRIMARY KEY (Prav01)
);

CREATE TABLE IF NOT EXISTS dbo.PRaveshTamizkari (
    Prae01 integer,
    Prae02 varchar(50),
    Prae98 smallint,
    Prae99 char(10),
    CONSTRAINT PK_PRaveshTamizkari PRIMARY KEY (Prae01)
);

CREATE TABLE IF NOT EXISTS dbo.PMavadTamizkari (
    Pmav01 integer,
    Pmav02 varchar(50),
    Pmav98 smallint,
    Pmav99 char(10),
    CONSTRAINT PK_PMavadTamizkari PRIMARY KEY (Pmav01)
);

CREATE TABLE IF NOT EXISTS dbo.PMavadRavankari (
    Pmaa01 integer,
    Pmaa02 varchar(50),
    Pmaa98 smallint,
    Pmaa99 char(10),
    CONSTRAINT PK_PMavadRavankari PRIMARY KEY (Pmaa01)
);

CREATE TABLE IF NOT EXISTS dbo.PKVahed (
    Pkva01 integer,
    Pkva02 varchar(50),
    Pkva98 smallint,
    Pkva99 char(10),
    CONSTRAINT PK_PKVahed PRIMARY KEY (Pkva01)
);

CREATE TABLE IF NOT EXISTS dbo.PhSazandeh (
    Phsa01 integer,
    Phsa02 varchar(50),
    Phsa03 char(10),
    Phsa98 smallint,
    Phsa99 char(10),
    CONSTRAINT PK_PhSazandeh PRIMARY KEY (Phsa01)
);

CREATE TABLE IF NOT EXISTS dbo.PdSazandeh (
    Pdsa01 integer,
    Pdsa02 integer,
    Pdsa03 integer,
    Pdsa04 numeric(18,3),
    Pdsa98 smallint,
    Pdsa99 char(10),
    CONSTRAINT PK_PdSazandeh PRIMARY KEY (Pdsa01, Pdsa02)
);

CREATE TABLE IF NOT EXISTS dbo.PGMachine (
    Pgma01 integer,
    Pgma02 varchar(50),
    Pgma98 smallint,
    Pgma99 char(10),
    CONSTRAINT PK_PGMachine PRIMARY KEY (Pgma01)
);

CREATE TABLE IF NOT EXISTS dbo.PGzMachine (
    Pgzm01 integer,
    Pgzm02 varchar(50),
    Pgzm98 smallint,
    Pgzm99 char(10),
    CONSTRAINT PK_PGzMachine PRIMARY KEY (Pgzm01)
);

CREATE TABLE IF NOT EXISTS dbo.PhMachine (
    Phma01 integer,
    Phma02 varchar(50),
    Phma03 char(10),
    Phma98 smallint,
    Phma99 char(10),
    CONSTRAINT PK_PhMachine PRIMARY KEY (Phma01)
);

CREATE TABLE IF NOT EXISTS dbo.PdMachine (
    Pdma01 integer,
    Pdma02 integer,
    Pdma03 integer,
    Pdma04 numeric(18,3),
    Pdma98 smallint,
    Pdma99 char(10),
    CONSTRAINT PK_PdMachine PRIMARY KEY (Pdma01, Pdma02)
);

CREATE TABLE IF NOT EXISTS dbo.PTaghvimMachine (
    Ptag01 integer,
    Ptag02 varchar(50),
    Ptag98 smallint,
    Ptag99 char(10),
    CONSTRAINT PK_PTaghvimMachine PRIMARY KEY (Ptag01)
);

CREATE TABLE IF NOT EXISTS dbo.Pniroo (
    Pnir01 integer,
    Pnir02 varchar(50),
    Pnir98 smallint,
    Pnir99 char(10),
    CONSTRAINT PK_Pniroo PRIMARY KEY (Pnir01)
);

CREATE TABLE IF NOT EXISTS dbo.PhMoarefiBazrasi (
    Phmo01 integer,
    Phmo02 varchar(50),
    Phmo98 smallint,
    Phmo99 char(10),
    CONSTRAINT PK_PhMoarefiBazrasi PRIMARY KEY (Phmo01)
);

CREATE TABLE IF NOT EXISTS dbo.PdMoBaAbzar (
    Pdmo01 integer,
    Pdmo02 varchar(50),
    Pdmo98 smallint,
    Pdmo99 char(10),
    CONSTRAINT PK_PdMoBaAbzar PRIMARY KEY (Pdmo01)
);

CREATE TABLE IF NOT EXISTS dbo.PdMoBaMaharat (
    Pdmb01 integer,
    Pdmb02 varchar(50),
    Pdmb98 smallint,
    Pdmb99 char(10),
    CONSTRAINT PK_PdMoBaMaharat PRIMARY KEY (Pdmb01)
);

CREATE TABLE IF NOT EXISTS dbo.PhNhazine (
    Phnh01 integer,
    Phnh02 varchar(50),
    Phnh03 char(10),
    Phnh98 smallint,
    Phnh99 char(10),
    CONSTRAINT PK_PhNhazine PRIMARY KEY (Phnh01)
);

CREATE TABLE IF NOT EXISTS dbo.PdNhazine (
    Pdnh01 integer,
    Pdnh02 integer,
    Pdnh03 integer,
    Pdnh04 numeric(18,3),
    Pdnh98 smallint,
    Pdnh99 char(10),
    CONSTRAINT PK_PdNhazine PRIMARY KEY (Pdnh01, Pdnh02)
);

CREATE TABLE IF NOT EXISTS dbo.PhNfaal (
    Phnf01 integer,
    Phnf02 varchar(50),
    Phnf03 char(10),
    Phnf98 smallint,
    Phnf99 char(10),
    CONSTRAINT PK_PhNfaal PRIMARY KEY (Phnf01)
);

CREATE TABLE IF NOT EXISTS dbo.PdNfaal (
    Pdnf01 integer,
    Pdnf02 integer,
    Pdnf03 integer,
    Pdnf04 numeric(18,3),
    Pdnf98 smallint,
    Pdnf99 char(10),
    CONSTRAINT PK_PdNfaal PRIMARY KEY (Pdnf01, Pdnf02)
);

CREATE TABLE IF NOT EXISTS dbo.PhNolaviat (
    Phno01 integer,
    Phno02 varchar(50),
    Phno03 char(10),
    Phno98 smallint,
    Phno99 char(10),
    CONSTRAINT PK_PhNolaviat PRIMARY KEY (Phno01)
);

CREATE TABLE IF NOT EXISTS dbo.PdNolaviat (
    Pdno01 integer,
    Pdno02 integer,
    Pdno03 integer,
    Pdno04 numeric(18,3),
    Pdno98 smallint,
    Pdno99 char(10),
    CONSTRAINT PK_PdNolaviat PRIMARY KEY (Pdno01, Pdno02)
);

CREATE TABLE IF NOT EXISTS dbo.PhAmalkardMAchine (
    Pham01 integer,
    Pham02 varchar(50),
    Pham03 char(10),
    Pham98 smallint,
    Pham99 char(10),
    CONSTRAINT PK_PhAmalkardMAchine PRIMARY KEY (Pham01)
);

CREATE TABLE IF NOT EXISTS dbo.PdAmalkardJoz (
    Pdam01 integer,
    Pdam02 varchar(50),
    Pdam98 smallint,
    Pdam99 char(10),
    CONSTRAINT PK_PdAmalkardJoz PRIMARY KEY (Pdam01)
);

CREATE TABLE IF NOT EXISTS dbo.PdAmalkardMachine (
    Pdaa01 integer,
    Pdaa02 integer,
    Pdaa03 integer,
    Pdaa04 numeric(18,3),
    Pdaa98 smallint,
    Pdaa99 char(10),
    CONSTRAINT PK_PdAmalkardMachine PRIMARY KEY (Pdaa01, Pdaa02)
);

CREATE TABLE IF NOT EXISTS dbo.PdAmalkardStop (
    Pdal01 integer,
    Pdal02 varchar(50),
    Pdal98 smallint,
    Pdal99 char(10),
    CONSTRAINT PK_PdAmalkardStop PRIMARY KEY (Pdal01)
);

CREATE TABLE IF NOT EXISTS dbo.PhDastoorBazrasi (
    Phda01 integer,
    Phda02 varchar(50),
    Phda03 char(10),
    Phda98 smallint,
    Phda99 char(10),
    CONSTRAINT PK_PhDastoorBazrasi PRIMARY KEY (Phda01)
);

CREATE TABLE IF NOT EXISTS dbo.PdDastoorBazrasi (
    Pdda01 integer,
    Pdda02 integer,
    Pdda03 integer,
    Pdda04 numeric(18,3),
    Pdda98 smallint,
    Pdda99 char(10),
    CONSTRAINT PK_PdDastoorBazrasi PRIMARY KEY (Pdda01, Pdda02)
);

CREATE TABLE IF NOT EXISTS dbo.PhSabtBazrasi (
    Phsb01 integer,
    Phsb02 varchar(50),
    Phsb03 char(10),
    Phsb98 smallint,
    Phsb99 char(10),
    CONSTRAINT PK_PhSabtBazrasi PRIMARY KEY (Phsb01)
);

CREATE TABLE IF NOT EXISTS dbo.PdSabtBazrasi (
    Pdsb01 integer,
    Pdsb02 integer,
    Pdsb03 integer,
    Pdsb04 numeric(18,3),
    Pdsb98 smallint,
    Pdsb99 char(10),
    CONSTRAINT PK_PdSabtBazrasi PRIMARY KEY (Pdsb01, Pdsb02)
);

CREATE TABLE IF NOT EXISTS dbo.PhMoarefiKalibre (
    Phmr01 integer,
    Phmr02 varchar(50),
    Phmr98 smallint,
    Phmr99 char(10),
    CONSTRAINT PK_PhMoarefiKalibre PRIMARY KEY (Phmr01)
);

CREATE TABLE IF NOT EXISTS dbo.PdMoKaAbzar (
    Pdmk01 integer,
    Pdmk02 varchar(50),
    Pdmk98 smallint,
    Pdmk99 char(10),
    CONSTRAINT PK_PdMoKaAbzar PRIMARY KEY (Pdmk01)
);

CREATE TABLE IF NOT EXISTS dbo.PdMoKaMaharat (
    Pdmm01 integer,
    Pdmm02 varchar(50),
    Pdmm98 smallint,
    Pdmm99 char(10),
    CONSTRAINT PK_PdMoKaMaharat PRIMARY KEY (Pdmm01)
);

CREATE TABLE IF NOT EXISTS dbo.PhDastoorKalibre (
    Phds01 integer,
    Phds02 varchar(50),
    Phds03 char(10),
    Phds98 smallint,
    Phds99 char(10),
    CONSTRAINT PK_PhDastoorKalibre PRIMARY KEY (Phds01)
);

CREATE TABLE IF NOT EXISTS dbo.PdDastoorKalibre (
    Pdds01 integer,
    Pdds02 integer,
    Pdds03 integer,
    Pdds04 numeric(18,3),
    Pdds98 smallint,
    Pdds99 char(10),
    CONSTRAINT PK_PdDastoorKalibre PRIMARY KEY (Pdds01, Pdds02)
);

CREATE TABLE IF NOT EXISTS dbo.PhSabtKalibre (
    Phst01 integer,
    Phst02 varchar(50),
    Phst03 char(10),
    Phst98 smallint,
    Phst99 char(10),
    CONSTRAINT PK_PhSabtKalibre PRIMARY KEY (Phst01)
);

CREATE TABLE IF NOT EXISTS dbo.PdSabtKalibre (
    Pdst01 integer,
    Pdst02 integer,
    Pdst03 integer,
    Pdst04 numeric(18,3),
    Pdst98 smallint,
    Pdst99 char(10),
    CONSTRAINT PK_PdSabtKalibre PRIMARY KEY (Pdst01, Pdst02)
);

CREATE TABLE IF NOT EXISTS dbo.PdNbazrasi (
    Pdnb01 integer,
    Pdnb02 varchar(50),
    Pdnb98 smallint,
    Pdnb99 char(10),
    CONSTRAINT PK_PdNbazrasi PRIMARY KEY (Pdnb01)
);

CREATE TABLE IF NOT EXISTS dbo.PdNtamizkari (
    Pdnt01 integer,
    Pdnt02 varchar(50),
    Pdnt98 smallint,
    Pdnt99 char(10),
    CONSTRAINT PK_PdNtamizkari PRIMARY KEY (Pdnt01)
);

CREATE TABLE IF NOT EXISTS dbo.PdNkalibre (
    Pdnk01 integer,
    Pdnk02 varchar(50),
    Pdnk98 smallint,
    Pdnk99 char(10),
    CONSTRAINT PK_PdNkalibre PRIMARY KEY (Pdnk01)
);

CREATE TABLE IF NOT EXISTS dbo.PdNravankari (
    Pdnr01 integer,
    Pdnr02 varchar(50),
    Pdnr98 smallint,
    Pdnr99 char(10),
    CONSTRAINT PK_PdNravankari PRIMARY KEY (Pdnr01)
);

CREATE TABLE IF NOT EXISTS dbo.PhEnergyMachine (
    Phen01 integer,
    Phen02 varchar(50),
    Phen98 smallint,
    Phen99 char(10),
    CONSTRAINT PK_PhEnergyMachine PRIMARY KEY (Phen01)
);

CREATE TABLE IF NOT EXISTS dbo.PkNobat (
    Pkno01 integer,
    Pkno02 varchar(50),
    Pkno98 smallint,
    Pkno99 char(10),
    CONSTRAINT PK_PkNobat PRIMARY KEY (Pkno01)
);

CREATE TABLE IF NOT EXISTS dbo.PhNobatKargah (
    Phnb01 integer,
    Phnb02 varchar(50),
    Phnb03 char(10),
    Phnb98 smallint,
    Phnb99 char(10),
    CONSTRAINT PK_PhNobatKargah PRIMARY KEY (Phnb01)
);

CREATE TABLE IF NOT EXISTS dbo.PdNobatKargah (
    Pdna01 integer,
    Pdna02 integer,
    Pdna03 integer,
    Pdna04 numeric(18,3),
    Pdna98 smallint,
    Pdna99 char(10),
    CONSTRAINT PK_PdNobatKargah PRIMARY KEY (Pdna01, Pdna02)
);

CREATE TABLE IF NOT EXISTS dbo.PhMoarefiRavankari (
    Phme01 integer,
    Phme02 varchar(50),
    Phme98 smallint,
    Phme99 char(10),
    CONSTRAINT PK_PhMoarefiRavankari PRIMARY KEY (Phme01)
);

CREATE TABLE IF NOT EXISTS dbo.PdMoRaMavad (
    Pdmr01 integer,
    Pdmr02 varchar(50),
    Pdmr98 smallint,
    Pdmr99 char(10),
    CONSTRAINT PK_PdMoRaMavad PRIMARY KEY (Pdmr01)
);

CREATE TABLE IF NOT EXISTS dbo.PdMoRaAbzar (
    Pdmz01 integer,
    Pdmz02 varchar(50),
    Pdmz98 smallint,
    Pdmz99 char(10),
    CONSTRAINT PK_PdMoRaAbzar PRIMARY KEY (Pdmz01)
);

CREATE TABLE IF NOT EXISTS dbo.PdMoRaMaharat (
    Pdmh01 integer,
    Pdmh02 varchar(50),
    Pdmh98 smallint,
    Pdmh99 char(10),
    CONSTRAINT PK_PdMoRaMaharat PRIMARY KEY (Pdmh01)
);

CREATE TABLE IF NOT EXISTS dbo.PhDastoorRavankari (
    Phdt01 integer,
    Phdt02 varchar(50),
    Phdt98 smallint,
    Phdt99 char(10),
    CONSTRAINT PK_PhDastoorRavankari PRIMARY KEY (Phdt01)
);

CREATE TABLE IF NOT EXISTS dbo.PdDrMozooe (
    Pddr01 integer,
    Pddr02 varchar(50),
    Pddr98 smallint,
    Pddr99 char(10),
    CONSTRAINT PK_PdDrMozooe PRIMARY KEY (Pddr01)
);

CREATE TABLE IF NOT EXISTS dbo.PdDrAbzar (
    Pddb01 integer,
    Pddb02 varchar(50),
    Pddb98 smallint,
    Pddb99 char(10),
    CONSTRAINT PK_PdDrAbzar PRIMARY KEY (Pddb01)
);

CREATE TABLE IF NOT EXISTS dbo.PhSabtRavankari (
    Phsr01 integer,
    Phsr02 varchar(50),
    Phsr98 smallint,
    Phsr99 char(10),
    CONSTRAINT PK_PhSabtRavankari PRIMARY KEY (Phsr01)
);

CREATE TABLE IF NOT EXISTS dbo.PdSrMozooe (
    Pdsr01 integer,
    Pdsr02 varchar(50),
    Pdsr98 smallint,
    Pdsr99 char(10),
    CONSTRAINT PK_PdSrMozooe PRIMARY KEY (Pdsr01)
);

CREATE TABLE IF NOT EXISTS dbo.PdSrMavad (
    Pdsm01 integer,
    Pdsm02 varchar(50),
    Pdsm98 smallint,
    Pdsm99 char(10),
    CONSTRAINT PK_PdSrMavad PRIMARY KEY (Pdsm01)
);

CREATE TABLE IF NOT EXISTS dbo.PhMoarefiTamizkari (
    Phmf01 integer,
    Phmf02 varchar(50),
    Phmf98 smallint,
    Phmf99 char(10),
    CONSTRAINT PK_PhMoarefiTamizkari PRIMARY KEY (Phmf01)
);

CREATE TABLE IF NOT EXISTS dbo.PdMoTaMavad (
    Pdmt01 integer,
    Pdmt02 varchar(50),
    Pdmt98 smallint,
    Pdmt99 char(10),
    CONSTRAINT PK_PdMoTaMavad PRIMARY KEY (Pdmt01)
);

CREATE TABLE IF NOT EXISTS dbo.PdMoTaMaharat (
    Pdot01 integer,
    Pdot02 varchar(50),
    Pdot98 smallint,
    Pdot99 char(10),
    CONSTRAINT PK_PdMoTaMaharat PRIMARY KEY (Pdot01)
);

CREATE TABLE IF NOT EXISTS dbo.PdMoTaAbzar (
    Pdoa01 integer,
    Pdoa02 varchar(50),
    Pdoa98 smallint,
    Pdoa99 char(10),
    CONSTRAINT PK_PdMoTaAbzar PRIMARY KEY (Pdoa01)
);

CREATE TABLE IF NOT EXISTS dbo.PhDastoorTamizkari (
    Phdo01 integer,
    Phdo02 varchar(50),
    Phdo98 smallint,
    Phdo99 char(10),
    CONSTRAINT PK_PhDastoorTamizkari PRIMARY KEY (Phdo01)
);

CREATE TABLE IF NOT EXISTS dbo.PdDtMozooe (
    Pddt01 integer,
    Pddt02 varchar(50),
    Pddt98 smallint,
    Pddt99 char(10),
    CONSTRAINT PK_PdDtMozooe PRIMARY KEY (Pddt01)
);

CREATE TABLE IF NOT EXISTS dbo.PdDtAbzar (
    Pddz01 integer,
    Pddz02 varchar(50),
    Pddz98 smallint,
    Pddz99 char(10),
    CONSTRAINT PK_PdDtAbzar PRIMARY KEY (Pddz01)
);

CREATE TABLE IF NOT EXISTS dbo.PhSabtTamizkari (
    Phsm01 integer,
    Phsm02 varchar(50),
    Phsm98 smallint,
    Phsm99 char(10),
    CONSTRAINT PK_PhSabtTamizkari PRIMARY KEY (Phsm01)
);

CREATE TABLE IF NOT EXISTS dbo.PdStMozooe (
    Pdso01 integer,
    Pdso02 varchar(50),
    Pdso98 smallint,
    Pdso99 char(10),
    CONSTRAINT PK_PdStMozooe PRIMARY KEY (Pdso01)
);

CREATE TABLE IF NOT EXISTS dbo.PdStMavad (
    Pdsv01 integer,
    Pdsv02 varchar(50),
    Pdsv98 smallint,
    Pdsv99 char(10),
    CONSTRAINT PK_PdStMavad PRIMARY KEY (Pdsv01)
);

CREATE TABLE IF NOT EXISTS dbo.PKalaMostamal (
    Pkal01 integer,
    Pkal02 varchar(50),
    Pkal98 smallint,
    Pkal99 char(10),
    CONSTRAINT PK_PKalaMostamal PRIMARY KEY (Pkal01)
);

CREATE TABLE IF NOT EXISTS dbo.PhBarkenari (
    Phba01 integer,
    Phba02 varchar(50),
    Phba98 smallint,
    Phba99 char(10),
    CONSTRAINT PK_PhBarkenari PRIMARY KEY (Phba01)
);

CREATE TABLE IF NOT EXISTS dbo.PdBkAjza (
    Pdbk01 integer,
    Pdbk02 varchar(50),
    Pdbk98 smallint,
    Pdbk99 char(10),
    CONSTRAINT PK_PdBkAjza PRIMARY KEY (Pdbk01)
);

CREATE TABLE IF NOT EXISTS dbo.PdBkDalil (
    Pdbd01 integer,
    Pdbd02 varchar(50),
    Pdbd98 smallint,
    Pdbd99 char(10),
    CONSTRAINT PK_PdBkDalil PRIMARY KEY (Pdbd01)
);

CREATE TABLE IF NOT EXISTS dbo.Pdarkhast (
    Pdar01 integer,
    Pdar02 varchar(50),
    Pdar98 smallint,
    Pdar99 char(10),
    CONSTRAINT PK_Pdarkhast PRIMARY KEY (Pdar01)
);

CREATE TABLE IF NOT EXISTS dbo.PhSabegheTamir (
    Phse01 integer,
    Phse02 varchar(50),
    Phse98 smallint,
    Phse99 char(10),
    CONSTRAINT PK_PhSabegheTamir PRIMARY KEY (Phse01)
);

CREATE TABLE IF NOT EXISTS dbo.PdStGhateh (
    Pdsg01 integer,
    Pdsg02 varchar(50),
    Pdsg98 smallint,
    Pdsg99 char(10),
    CONSTRAINT PK_PdStGhateh PRIMARY KEY (Pdsg01)
);

CREATE TABLE IF NOT EXISTS dbo.PdStNiroo (
    Pdsn01 integer,
    Pdsn02 varchar(50),
    Pdsn98 smallint,
    Pdsn99 char(10),
    CONSTRAINT PK_PdStNiroo PRIMARY KEY (Pdsn01)
);

CREATE TABLE IF NOT EXISTS dbo.PdStFaaliat (
    Pdsf01 integer,
    Pdsf02 varchar(50),
    Pdsf98 smallint,
    Pdsf99 char(10),
    CONSTRAINT PK_PdStFaaliat PRIMARY KEY (Pdsf01)
);

CREATE TABLE IF NOT EXISTS dbo.PhGhatehTamir (
    Phgh01 integer,
    Phgh02 varchar(50),
    Phgh98 smallint,
    Phgh99 char(10),
    CONSTRAINT PK_PhGhatehTamir PRIMARY KEY (Phgh01)
);

CREATE TABLE IF NOT EXISTS dbo.PdGtGhateh (
    Pdgt01 integer,
    Pdgt02 varchar(50),
    Pdgt98 smallint,
    Pdgt99 char(10),
    CONSTRAINT PK_PdGtGhateh PRIMARY KEY (Pdgt01)
);

CREATE TABLE IF NOT EXISTS dbo.PdGtNiroo (
    Pdgn01 integer,
    Pdgn02 varchar(50),
    Pdgn98 smallint,
    Pdgn99 char(10),
    CONSTRAINT PK_PdGtNiroo PRIMARY KEY (Pdgn01)
);

CREATE TABLE IF NOT EXISTS dbo.PdGtFaaliat (
    Pdgf01 integer,
    Pdgf02 varchar(50),
    Pdgf98 smallint,
    Pdgf99 char(10),
    CONSTRAINT PK_PdGtFaaliat PRIMARY KEY (Pdgf01)
);

CREATE TABLE IF NOT EXISTS dbo.PdGtAbzar (
    Pdga01 integer,
    Pdga02 varchar(50),
    Pdga98 smallint,
    Pdga99 char(10),
    CONSTRAINT PK_PdGtAbzar PRIMARY KEY (Pdga01)
);

CREATE TABLE IF NOT EXISTS dbo.PhDastoorTamir (
    Phdr01 integer,
    Phdr02 varchar(50),
    Phdr98 smallint,
    Phdr99 char(10),
    CONSTRAINT PK_PhDastoorTamir PRIMARY KEY (Phdr01)
);

CREATE TABLE IF NOT EXISTS dbo.PdDmMavad (
    Pddm01 integer,
    Pddm02 varchar(50),
    Pddm98 smallint,
    Pddm99 char(10),
    CONSTRAINT PK_PdDmMavad PRIMARY KEY (Pddm01)
);

CREATE TABLE IF NOT EXISTS dbo.PdDmNiroo (
    Pddn01 integer,
    Pddn02 varchar(50),
    Pddn98 smallint,
    Pddn99 char(10),
    CONSTRAINT PK_PdDmNiroo PRIMARY KEY (Pddn01)
);

CREATE TABLE IF NOT EXISTS dbo.PdDmAbzar (
    Pdab01 integer,
    Pdab02 varchar(50),
    Pdab98 smallint,
    Pdab99 char(10),
    CONSTRAINT PK_PdDmAbzar PRIMARY KEY (Pdab01)
);

CREATE TABLE IF NOT EXISTS dbo.PdDmFaaliat (
    Pddf01 integer,
    Pddf02 varchar(50),
    Pddf98 smallint,
    Pddf99 char(10),
    CONSTRAINT PK_PdDmFaaliat PRIMARY KEY (Pddf01)
);

CREATE TABLE IF NOT EXISTS dbo.PkTakhir (
    Pktk01 integer,
    Pktk02 varchar(50),
    Pktk98 smallint,
    Pktk99 char(10),
    CONSTRAINT PK_PkTakhir PRIMARY KEY (Pktk01)
);

CREATE TABLE IF NOT EXISTS dbo.PhSabtTamir (
    Phsi01 integer,
    Phsi02 varchar(50),
    Phsi98 smallint,
    Phsi99 char(10),
    CONSTRAINT PK_PhSabtTamir PRIMARY KEY (Phsi01)
);

CREATE TABLE IF NOT EXISTS dbo.PdSmMavad (
    Pdsd01 integer,
    Pdsd02 varchar(50),
    Pdsd98 smallint,
    Pdsd99 char(10),
    CONSTRAINT PK_PdSmMavad PRIMARY KEY (Pdsd01)
);

CREATE TABLE IF NOT EXISTS dbo.PdSmNiroo (
    Pdsi01 integer,
    Pdsi02 varchar(50),
    Pdsi98 smallint,
    Pdsi99 char(10),
    CONSTRAINT PK_PdSmNiroo PRIMARY KEY (Pdsi01)
);

CREATE TABLE IF NOT EXISTS dbo.PdSmFaaliat (
    Pdsl01 integer,
    Pdsl02 varchar(50),
    Pdsl98 smallint,
    Pdsl99 char(10),
    CONSTRAINT PK_PdSmFaaliat PRIMARY KEY (Pdsl01)
);

CREATE TABLE IF NOT EXISTS dbo.PdSmTakhir (
    Pdsk01 integer,
    Pdsk02 varchar(50),
    Pdsk98 smallint,
    Pdsk99 char(10),
    CONSTRAINT PK_PdSmTakhir PRIMARY KEY (Pdsk01)
);

CREATE TABLE IF NOT EXISTS dbo.PhPaymankar (
    Phpa01 integer,
    Phpa02 varchar(50),
    Phpa03 char(10),
    Phpa98 smallint,
    Phpa99 char(10),
    CONSTRAINT PK_PhPaymankar PRIMARY KEY (Phpa01)
);

CREATE TABLE IF NOT EXISTS dbo.PdPaymankar (
    Pdpa01 integer,
    Pdpa02 integer,
    Pdpa03 integer,
    Pdpa04 numeric(18,3),
    Pdpa98 smallint,
    Pdpa99 char(10),
    CONSTRAINT PK_PdPaymankar PRIMARY KEY (Pdpa01, Pdpa02)
);

CREATE TABLE IF NOT EXISTS dbo.PdTamirPaymankar (
    Pdta01 integer,
    Pdta02 varchar(50),
    Pdta98 smallint,
    Pdta99 char(10),
    CONSTRAINT PK_PdTamirPaymankar PRIMARY KEY (Pdta01)
);

CREATE TABLE IF NOT EXISTS dbo.PdTamirPaymankarFaaliat (
    Pdtm01 integer,
    Pdtm02 varchar(50),
    Pdtm98 smallint,
    Pdtm99 char(10),
    CONSTRAINT PK_PdTamirPaymankarFaaliat PRIMARY KEY (Pdtm01)
);

CREATE TABLE IF NOT EXISTS dbo.PZamaem (
    Pzam01 integer,
    Pzam02 varchar(50),
    Pzam98 smallint,
    Pzam99 char(10),
    CONSTRAINT PK_PZamaem PRIMARY KEY (Pzam01)
);

CREATE TABLE IF NOT EXISTS dbo.Tksherkat (
    Tksh01 integer,
    Tksh02 varchar(50),
    Tksh98 smallint,
    Tksh99 char(10),
    CONSTRAINT PK_Tksherkat PRIMARY KEY (Tksh01)
);

CREATE TABLE IF NOT EXISTS dbo.Teraekala (
    Tera01 integer,
    Tera02 varchar(50),
    Tera98 smallint,
    Tera99 char(10),
    CONSTRAINT PK_Teraekala PRIMARY KEY (Tera01)
);

CREATE TABLE IF NOT EXISTS dbo.Tmaghamtaeed (
    Tmag01 integer,
    Tmag02 varchar(50),
    Tmag98 smallint,
    Tmag99 char(10),
    CONSTRAINT PK_Tmaghamtaeed PRIMARY KEY (Tmag01)
);

CREATE TABLE IF NOT EXISTS dbo.Ttazmin (
    Ttaz01 integer,
    Ttaz02 varchar(50),
    Ttaz98 smallint,
    Ttaz99 char(10),
    CONSTRAINT PK_Ttazmin PRIMARY KEY (Ttaz01)
);

CREATE TABLE IF NOT EXISTS dbo.Trooznameh (
    Troo01 integer,
    Troo02 varchar(50),
    Troo98 smallint,
    Troo99 char(10),
    CONSTRAINT PK_Trooznameh PRIMARY KEY (Troo01)
);

CREATE TABLE IF NOT EXISTS dbo.Tnobattahvil (
    Tnob01 integer,
    Tnob02 varchar(50),
    Tnob98 smallint,
    Tnob99 char(10),
    CONSTRAINT PK_Tnobattahvil PRIMARY KEY (Tnob01)
);

CREATE TABLE IF NOT EXISTS dbo.Tkosorgharardad (
    Tkos01 integer,
    Tkos02 varchar(50),
    Tkos98 smallint,
    Tkos99 char(10),
    CONSTRAINT PK_Tkosorgharardad PRIMARY KEY (Tkos01)
);

CREATE TABLE IF NOT EXISTS dbo.Traveshkharid (
    Trav01 integer,
    Trav02 varchar(50),
    Trav98 smallint,
    Trav99 char(10),
    CONSTRAINT PK_Traveshkharid PRIMARY KEY (Trav01)
);

CREATE TABLE IF NOT EXISTS dbo.TtabaghehArz (
    Ttab01 integer,
    Ttab02 varchar(50),
    Ttab98 smallint,
    Ttab99 char(10),
    CONSTRAINT PK_TtabaghehArz PRIMARY KEY (Ttab01)
);

CREATE TABLE IF NOT EXISTS dbo.Tarzesh (
    Tarz01 integer,
    Tarz02 varchar(50),
    Tarz98 smallint,
    Tarz99 char(10),
    CONSTRAINT PK_Tarzesh PRIMARY KEY (Tarz01)
);

CREATE TABLE IF NOT EXISTS dbo.Temtyaz (
    Temt01 integer,
    Temt02 varchar(50),
    Temt98 smallint,
    Temt99 char(10),
    CONSTRAINT PK_Temtyaz PRIMARY KEY (Temt01)
);

CREATE TABLE IF NOT EXISTS dbo.Tezks (
    Tezk01 integer,
    Tezk02 varchar(50),
    Tezk98 smallint,
    Tezk99 char(10),
    CONSTRAINT PK_Tezks PRIMARY KEY (Tezk01)
);

CREATE TABLE IF NOT EXISTS dbo.Tgkhadamat (
    Tgkh01 integer,
    Tgkh02 varchar(50),
    Tgkh98 smallint,
    Tgkh99 char(10),
    CONSTRAINT PK_Tgkhadamat PRIMARY KEY (Tgkh01)
);

CREATE TABLE IF NOT EXISTS dbo.Tgzkhadamat (
    Tgzk01 integer,
    Tgzk02 varchar(50),
    Tgzk98 smallint,
    Tgzk99 char(10),
    CONSTRAINT PK_Tgzkhadamat PRIMARY KEY (Tgzk01)
);

CREATE TABLE IF NOT EXISTS dbo.Tkhadamat (
    Tkha01 integer,
    Tkha02 varchar(50),
    Tkha98 smallint,
    Tkha99 char(10),
    CONSTRAINT PK_Tkhadamat PRIMARY KEY (Tkha01)
);

CREATE TABLE IF NOT EXISTS dbo.Ttamin (
    Ttam01 integer,
    Ttam02 varchar(50),
    Ttam98 smallint,
    Ttam99 char(10),
    CONSTRAINT PK_Ttamin PRIMARY KEY (Ttam01)
);

CREATE TABLE IF NOT EXISTS dbo.ThTabageh (
    Thta01 integer,
    Thta02 varchar(50),
    Thta03 char(10),
    Thta98 smallint,
    Thta99 char(10),
    CONSTRAINT PK_ThTabageh PRIMARY KEY (Thta01)
);

CREATE TABLE IF NOT EXISTS dbo.TdTabageh (
    Tdta01 integer,
    Tdta02 integer,
    Tdta03 integer,
    Tdta04 numeric(18,3),
    Tdta98 smallint,
    Tdta99 char(10),
    CONSTRAINT PK_TdTabageh PRIMARY KEY (Tdta01, Tdta02)
);

CREATE TABLE IF NOT EXISTS dbo.ThArzPersonel (
    Thar01 integer,
    Thar02 varchar(50),
    Thar03 char(10),
    Thar98 smallint,
    Thar99 char(10),
    CONSTRAINT PK_ThArzPersonel PRIMARY KEY (Thar01)
);

CREATE TABLE IF NOT EXISTS dbo.TdArzPersonel (
    Tdar01 integer,
    Tdar02 integer,
    Tdar03 integer,
    Tdar04 numeric(18,3),
    Tdar98 smallint,
    Tdar99 char(10),
    CONSTRAINT PK_TdArzPersonel PRIMARY KEY (Tdar01, Tdar02)
);

CREATE TABLE IF NOT EXISTS dbo.TemtyazArzesh (
    Temy01 integer,
    Temy02 varchar(50),
    Temy98 smallint,
    Temy99 char(10),
    CONSTRAINT PK_TemtyazArzesh PRIMARY KEY (Temy01)
);

CREATE TABLE IF NOT EXISTS dbo.Tharzeshyabi (
    Thaz01 integer,
    Thaz02 varchar(50),
    Thaz03 char(10),
    Thaz98 smallint,
    Thaz99 char(10),
    CONSTRAINT PK_Tharzeshyabi PRIMARY KEY (Thaz01)
);

CREATE TABLE IF NOT EXISTS dbo.Tdarzeshyabi (
    Tdaz01 integer,
    Tdaz02 integer,
    Tdaz03 integer,
    Tdaz04 numeric(18,3),
    Tdaz98 smallint,
    Tdaz99 char(10),
    CONSTRAINT PK_Tdarzeshyabi PRIMARY KEY (Tdaz01, Tdaz02)
);

CREATE TABLE IF NOT EXISTS dbo.Thkomision (
    Thko01 integer,
    Thko02 varchar(50),
    Thko03 char(10),
    Thko98 smallint,
    Thko99 char(10),
    CONSTRAINT PK_Thkomision PRIMARY KEY (Thko01)
);

CREATE TABLE IF NOT EXISTS dbo.Tdkomision (
    Tdko01 integer,
    Tdko02 integer,
    Tdko03 integer,
    Tdko04 numeric(18,3),
    Tdko98 smallint,
    Tdko99 char(10),
    CONSTRAINT PK_Tdkomision PRIMARY KEY (Tdko01, Tdko02)
);

CREATE TABLE IF NOT EXISTS dbo.Thkalagharze (
    Thka01 integer,
    Thka02 varchar(50),
    Thka03 char(10),
    Thka98 smallint,
    Thka99 char(10),
    CONSTRAINT PK_Thkalagharze PRIMARY KEY (Thka01)
);

CREATE TABLE IF NOT EXISTS dbo.Tdkalagharze (
    Tdka01 integer,
    Tdka02 integer,
    Tdka03 integer,
    Tdka04 numeric(18,3),
    Tdka98 smallint,
    Tdka99 char(10),
    CONSTRAINT PK_Tdkalagharze PRIMARY KEY (Tdka01, Tdka02)
);

CREATE TABLE IF NOT EXISTS dbo.Thkhadamaterae (
    Thkh01 integer,
    Thkh02 varchar(50),
    Thkh03 char(10),
    Thkh98 smallint,
    Thkh99 char(10),
    CONSTRAINT PK_Thkhadamaterae PRIMARY KEY (Thkh01)
);

CREATE TABLE IF NOT EXISTS dbo.Tdkhadamaterae (
    Tdkh01 integer,
    Tdkh02 integer,
    Tdkh03 integer,
    Tdkh04 numeric(18,3),
    Tdkh98 smallint,
    Tdkh99 char(10),
    CONSTRAINT PK_Tdkhadamaterae PRIMARY KEY (Tdkh01, Tdkh02)
);

CREATE TABLE IF NOT EXISTS dbo.Thhozetaeed (
    Thho01 integer,
    Thho02 varchar(50),
    Thho03 char(10),
    Thho98 smallint,
    Thho99 char(10),
    CONSTRAINT PK_Thhozetaeed PRIMARY KEY (Thho01)
);

CREATE TABLE IF NOT EXISTS dbo.Tdhozetaeed (
    Tdho01 integer,
    Tdho02 integer,
    Tdho03 integer,
    Tdho04 numeric(18,3),
    Tdho98 smallint,
    Tdho99 char(10),
    CONSTRAINT PK_Tdhozetaeed PRIMARY KEY (Tdho01, Tdho02)
);

CREATE TABLE IF NOT EXISTS dbo.Thhozekhadamat (
    Thhz01 integer,
    Thhz02 varchar(50),
    Thhz03 char(10),
    Thhz98 smallint,
    Thhz99 char(10),
    CONSTRAINT PK_Thhozekhadamat PRIMARY KEY (Thhz01)
);

CREATE TABLE IF NOT EXISTS dbo.Tdhozekhadamat (
    Tdhz01 integer,
    Tdhz02 integer,
    Tdhz03 integer,
    Tdhz04 numeric(18,3),
    Tdhz98 smallint,
    Tdhz99 char(10),
    CONSTRAINT PK_Tdhozekhadamat PRIMARY KEY (Tdhz01, Tdhz02)
);

CREATE TABLE IF NOT EXISTS dbo.Ksahamkind (
    Ksah01 integer,
    Ksah02 varchar(50),
    Ksah98 smallint,
    Ksah99 char(10),
    CONSTRAINT PK_Ksahamkind PRIMARY KEY (Ksah01)
);

CREATE TABLE IF NOT EXISTS dbo.KenteghalKind (
    Kent01 integer,
    Kent02 varchar(50),
    Kent98 smallint,
    Kent99 char(10),
    CONSTRAINT PK_KenteghalKind PRIMARY KEY (Kent01)
);

CREATE TABLE IF NOT EXISTS dbo.Ksherkatkind (
    Kshe01 integer,
    Kshe02 varchar(50),
    Kshe98 smallint,
    Kshe99 char(10),
    CONSTRAINT PK_Ksherkatkind PRIMARY KEY (Kshe01)
);

CREATE TABLE IF NOT EXISTS dbo.Kanavin (
    Kana01 integer,
    Kana02 varchar(50),
    Kana98 smallint,
    Kana99 char(10),
    CONSTRAINT PK_Kanavin PRIMARY KEY (Kana01)
);

CREATE TABLE IF NOT EXISTS dbo.Ktoghifkind (
    Ktog01 integer,
    Ktog02 varchar(50),
    Ktog98 smallint,
    Ktog99 char(10),
    CONSTRAINT PK_Ktoghifkind PRIMARY KEY (Ktog01)
);

CREATE TABLE IF NOT EXISTS dbo.Ktoghif (
    Ktoh01 integer,
    Ktoh02 varchar(50),
    Ktoh98 smallint,
    Ktoh99 char(10),
    CONSTRAINT PK_Ktoghif PRIMARY KEY (Ktoh01)
);

CREATE TABLE IF NOT EXISTS dbo.Kmarajetoghif (
    Kmar01 integer,
    Kmar02 varchar(50),
    Kmar98 smallint,
    Kmar99 char(10),
    CONSTRAINT PK_Kmarajetoghif PRIMARY KEY (Kmar01)
);

CREATE TABLE IF NOT EXISTS dbo.Khesabkind (
    Khes01 integer,
    Khes02 varchar(50),
    Khes98 smallint,
    Khes99 char(10),
    CONSTRAINT PK_Khesabkind PRIMARY KEY (Khes01)
);

CREATE TABLE IF NOT EXISTS dbo.Khmaliat (
    Khma01 integer,
    Khma02 varchar(50),
    Khma03 char(10),
    Khma98 smallint,
    Khma99 char(10),
    CONSTRAINT PK_Khmaliat PRIMARY KEY (Khma01)
);

CREATE TABLE IF NOT EXISTS dbo.Kdmaliat (
    Kdma01 integer,
    Kdma02 integer,
    Kdma03 integer,
    Kdma04 numeric(18,3),
    Kdma98 smallint,
    Kdma99 char(10),
    CONSTRAINT PK_Kdmaliat PRIMARY KEY (Kdma01, Kdma02)
);

CREATE TABLE IF NOT EXISTS dbo.Kshartsherkat (
    Ksha01 integer,
    Ksha02 varchar(50),
    Ksha98 smallint,
    Ksha99 char(10),
    CONSTRAINT PK_Kshartsherkat PRIMARY KEY (Ksha01)
);

CREATE TABLE IF NOT EXISTS dbo.Khsherkatinfo (
    Khsh01 integer,
    Khsh02 varchar(50),
    Khsh03 char(10),
    Khsh98 smallint,
    Khsh99 char(10),
    CONSTRAINT PK_Khsherkatinfo PRIMARY KEY (Khsh01)
);

CREATE TABLE IF NOT EXISTS dbo.Kdsherkatinfo (
    Kdsh01 integer,
    Kdsh02 integer,
    Kdsh03 integer,
    Kdsh04 numeric(18,3),
    Kdsh98 smallint,
    Kdsh99 char(10),
    CONSTRAINT PK_Kdsherkatinfo PRIMARY KEY (Kdsh01, Kdsh02)
);

CREATE TABLE IF NOT EXISTS dbo.Ksahamdar (
    Ksaa01 integer,
    Ksaa02 varchar(50),
    Ksaa98 smallint,
    Ksaa99 char(10),
    CONSTRAINT PK_Ksahamdar PRIMARY KEY (Ksaa01)
);

CREATE TABLE IF NOT EXISTS dbo.Ksahamappendix (
    Ksam01 integer,
    Ksam02 varchar(50),
    Ksam98 smallint,
    Ksam99 char(10),
    CONSTRAINT PK_Ksahamappendix PRIMARY KEY (Ksam01)
);

CREATE TABLE IF NOT EXISTS dbo.Kvakilsahamdar (
    Kvak01 integer,
    Kvak02 varchar(50),
    Kvak98 smallint,
    Kvak99 char(10),
    CONSTRAINT PK_Kvakilsahamdar PRIMARY KEY (Kvak01)
);

CREATE TABLE IF NOT EXISTS dbo.Kvakilscan (
    Kvai01 integer,
    Kvai02 varchar(50),
    Kvai98 smallint,
    Kvai99 char(10),
    CONSTRAINT PK_Kvakilscan PRIMARY KEY (Kvai01)
);

CREATE TABLE IF NOT EXISTS dbo.Khesabsahamdar (
    Khea01 integer,
    Khea02 varchar(50),
    Khea98 smallint,
    Khea99 char(10),
    CONSTRAINT PK_Khesabsahamdar PRIMARY KEY (Khea01)
);

CREATE TABLE IF NOT EXISTS dbo.Kkargozar (
    Kkar01 integer,
    Kkar02 varchar(50),
    Kkar98 smallint,
    Kkar99 char(10),
    CONSTRAINT PK_Kkargozar PRIMARY KEY (Kkar01)
);

CREATE TABLE IF NOT EXISTS dbo.Khavalsahamdar (
    Khav01 integer,
    Khav02 varchar(50),
    Khav03 char(10),
    Khav98 smallint,
    Khav99 char(10),
    CONSTRAINT PK_Khavalsahamdar PRIMARY KEY (Khav01)
);

CREATE TABLE IF NOT EXISTS dbo.Kdavalsahamdar (
    Kdav01 integer,
    Kdav02 integer,
    Kdav03 integer,
    Kdav04 numeric(18,3),
    Kdav98 smallint,
    Kdav99 char(10),
    CONSTRAINT PK_Kdavalsahamdar PRIMARY KEY (Kdav01, Kdav02)
);

CREATE TABLE IF NOT EXISTS dbo.Khenteghalsaham (
    Khen01 integer,
    Khen02 varchar(50),
    Khen03 char(10),
    Khen98 smallint,
    Khen99 char(10),
    CONSTRAINT PK_Khenteghalsaham PRIMARY KEY (Khen01)
);

CREATE TABLE IF NOT EXISTS dbo.Kdenteghalsaham (
    Kden01 integer,
    Kden02 integer,
    Kden03 integer,
    Kden04 numeric(18,3),
    Kden98 smallint,
    Kden99 char(10),
    CONSTRAINT PK_Kdenteghalsaham PRIMARY KEY (Kden01, Kden02)
);

CREATE TABLE IF NOT EXISTS dbo.KhenteghalSahamdar (
    Khet01 integer,
    Khet02 varchar(50),
    Khet03 char(10),
    Khet98 smallint,
    Khet99 char(10),
    CONSTRAINT PK_KhenteghalSahamdar PRIMARY KEY (Khet01)
);

CREATE TABLE IF NOT EXISTS dbo.KdenteghalSahamdar (
    Kdet01 integer,
    Kdet02 integer,
    Kdet03 integer,
    Kdet04 numeric(18,3),
    Kdet98 smallint,
    Kdet99 char(10),
    CONSTRAINT PK_KdenteghalSahamdar PRIMARY KEY (Kdet01, Kdet02)
);

CREATE TABLE IF NOT EXISTS dbo.KhInfoSood (
    Khin01 integer,
    Khin02 varchar(50),
    Khin03 char(10),
    Khin98 smallint,
    Khin99 char(10),
    CONSTRAINT PK_KhInfoSood PRIMARY KEY (Khin01)
);

CREATE TABLE IF NOT EXISTS dbo.KdInfoSood (
    Kdin01 integer,
    Kdin02 integer,
    Kdin03 integer,
    Kdin04 numeric(18,3),
    Kdin98 smallint,
    Kdin99 char(10),
    CONSTRAINT PK_KdInfoSood PRIMARY KEY (Kdin01, Kdin02)
);

CREATE TABLE IF NOT EXISTS dbo.Ktoghifsaham (
    Ktoi01 integer,
    Ktoi02 varchar(50),
    Ktoi98 smallint,
    Ktoi99 char(10),
    CONSTRAINT PK_Ktoghifsaham PRIMARY KEY (Ktoi01)
);

CREATE TABLE IF NOT EXISTS dbo.Kscantoghif (
    Ksca01 integer,
    Ksca02 varchar(50),
    Ksca98 smallint,
    Ksca99 char(10),
    CONSTRAINT PK_Kscantoghif PRIMARY KEY (Ksca01)
);

CREATE TABLE IF NOT EXISTS dbo.Khpazireh (
    Khpa01 integer,
    Khpa02 varchar(50),
    Khpa03 char(10),
    Khpa98 smallint,
    Khpa99 char(10),
    CONSTRAINT PK_Khpazireh PRIMARY KEY (Khpa01)
);

CREATE TABLE IF NOT EXISTS dbo.Kdpazireh (
    Kdpa01 integer,
    Kdpa02 integer,
    Kdpa03 integer,
    Kdpa04 numeric(18,3),
    Kdpa98 smallint,
    Kdpa99 char(10),
    CONSTRAINT PK_Kdpazireh PRIMARY KEY (Kdpa01, Kdpa02)
);

CREATE TABLE IF NOT EXISTS dbo.Kdnaghdi (
    Kdna01 integer,
    Kdna02 varchar(50),
    Kdna98 smallint,
    Kdna99 char(10),
    CONSTRAINT PK_Kdnaghdi PRIMARY KEY (Kdna01)
);

CREATE TABLE IF NOT EXISTS dbo.Kdaghsat (
    Kdag01 integer,
    Kdag02 varchar(50),
    Kdag98 smallint,
    Kdag99 char(10),
    CONSTRAINT PK_Kdaghsat PRIMARY KEY (Kdag01)
);

CREATE TABLE IF NOT EXISTS dbo.KmosavabeOmomi (
    Kmos01 integer,
    Kmos02 varchar(50),
    Kmos98 smallint,
    Kmos99 char(10),
    CONSTRAINT PK_KmosavabeOmomi PRIMARY KEY (Kmos01)
);

CREATE TABLE IF NOT EXISTS dbo.KmosavabeHeiat (
    Kmoa01 integer,
    Kmoa02 varchar(50),
    Kmoa98 smallint,
    Kmoa99 char(10),
    CONSTRAINT PK_KmosavabeHeiat PRIMARY KEY (Kmoa01)
);

CREATE TABLE IF NOT EXISTS dbo.Kafzayeshsarmaye (
    Kafz01 integer,
    Kafz02 varchar(50),
    Kafz98 smallint,
    Kafz99 char(10),
    CONSTRAINT PK_Kafzayeshsarmaye PRIMARY KEY (Kafz01)
);

CREATE TABLE IF NOT EXISTS dbo.Khsarfsaham (
    Khsa01 integer,
    Khsa02 varchar(50),
    Khsa03 char(10),
    Khsa98 smallint,
    Khsa99 char(10),
    CONSTRAINT PK_Khsarfsaham PRIMARY KEY (Khsa01)
);

CREATE TABLE IF NOT EXISTS dbo.Kdsarfsaham (
    Kdsa01 integer,
    Kdsa02 integer,
    Kdsa03 integer,
    Kdsa04 numeric(18,3),
    Kdsa98 smallint,
    Kdsa99 char(10),
    CONSTRAINT PK_Kdsarfsaham PRIMARY KEY (Kdsa01, Kdsa02)
);

CREATE TABLE IF NOT EXISTS dbo.Khenteghalkharid (
    Khee01 integer,
    Khee02 varchar(50),
    Khee03 char(10),
    Khee98 smallint,
    Khee99 char(10),
    CONSTRAINT PK_Khenteghalkharid PRIMARY KEY (Khee01)
);

CREATE TABLE IF NOT EXISTS dbo.Kdenteghalkharid (
    Kdee01 integer,
    Kdee02 integer,
    Kdee03 integer,
    Kdee04 numeric(18,3),
    Kdee98 smallint,
    Kdee99 char(10),
    CONSTRAINT PK_Kdenteghalkharid PRIMARY KEY (Kdee01, Kdee02)
);

CREATE TABLE IF NOT EXISTS dbo.Khtabdilsaham (
    Khta01 integer,
    Khta02 varchar(50),
    Khta03 char(10),
    Khta98 smallint,
    Khta99 char(10),
    CONSTRAINT PK_Khtabdilsaham PRIMARY KEY (Khta01)
);

CREATE TABLE IF NOT EXISTS dbo.Kdtabdilsaham (
    Kdta01 integer,
    Kdta02 integer,
    Kdta03 integer,
    Kdta04 numeric(18,3),
    Kdta98 smallint,
    Kdta99 char(10),
    CONSTRAINT PK_Kdtabdilsaham PRIMARY KEY (Kdta01, Kdta02)
);

CREATE TABLE IF NOT EXISTS dbo.Khdaryaftghest (
    Khda01 integer,
    Khda02 varchar(50),
    Khda03 char(10),
    Khda98 smallint,
    Khda99 char(10),
    CONSTRAINT PK_Khdaryaftghest PRIMARY KEY (Khda01)
);

CREATE TABLE IF NOT EXISTS dbo.Kddaryaftghest (
    Kdda01 integer,
    Kdda02 integer,
    Kdda03 integer,
    Kdda04 numeric(18,3),
    Kdda98 smallint,
    Kdda99 char(10),
    CONSTRAINT PK_Kddaryaftghest PRIMARY KEY (Kdda01, Kdda02)
);

CREATE TABLE IF NOT EXISTS dbo.Kmosavabemajma (
    Kmov01 integer,
    Kmov02 varchar(50),
    Kmov98 smallint,
    Kmov99 char(10),
    CONSTRAINT PK_Kmosavabemajma PRIMARY KEY (Kmov01)
);

CREATE TABLE IF NOT EXISTS dbo.Kcompute (
    Kcom01 integer,
    Kcom02 varchar(50),
    Kcom98 smallint,
    Kcom99 char(10),
    CONSTRAINT PK_Kcompute PRIMARY KEY (Kcom01)
);

CREATE TABLE IF NOT EXISTS dbo.Khpardakhtsood (
    Khpr01 integer,
    Khpr02 varchar(50),
    Khpr03 char(10),
    Khpr98 smallint,
    Khpr99 char(10),
    CONSTRAINT PK_Khpardakhtsood PRIMARY KEY (Khpr01)
);

CREATE TABLE IF NOT EXISTS dbo.Kdpardakhtsood (
    Kdpr01 integer,
    Kdpr02 integer,
    Kdpr03 integer,
    Kdpr04 numeric(18,3),
    Kdpr98 smallint,
    Kdpr99 char(10),
    CONSTRAINT PK_Kdpardakhtsood PRIMARY KEY (Kdpr01, Kdpr02)
);

CREATE TABLE IF NOT EXISTS dbo.Ktaghadomheiat (
    Ktag01 integer,
    Ktag02 varchar(50),
    Ktag98 smallint,
    Ktag99 char(10),
    CONSTRAINT PK_Ktaghadomheiat PRIMARY KEY (Ktag01)
);

CREATE TABLE IF NOT EXISTS dbo.Kmotalebatsahamdar (
    Kmot01 integer,
    Kmot02 varchar(50),
    Kmot98 smallint,
    Kmot99 char(10),
    CONSTRAINT PK_Kmotalebatsahamdar PRIMARY KEY (Kmot01)
);

CREATE TABLE IF NOT EXISTS dbo.Khtaghadomkharid (
    Khtg01 integer,
    Khtg02 varchar(50),
    Khtg03 char(10),
    Khtg98 smallint,
    Khtg99 char(10),
    CONSTRAINT PK_Khtaghadomkharid PRIMARY KEY (Khtg01)
);

CREATE TABLE IF NOT EXISTS dbo.Kdtaghadomkharid (
    Kdtg01 integer,
    Kdtg02 integer,
    Kdtg03 integer,
    Kdtg04 numeric(18,3),
    Kdtg98 smallint,
    Kdtg99 char(10),
    CONSTRAINT PK_Kdtaghadomkharid PRIMARY KEY (Kdtg01, Kdtg02)
);

CREATE TABLE IF NOT EXISTS dbo.Khenteghaltaghadom (
    Kheg01 integer,
    Kheg02 varchar(50),
    Kheg03 char(10),
    Kheg98 smallint,
    Kheg99 char(10),
    CONSTRAINT PK_Khenteghaltaghadom PRIMARY KEY (Kheg01)
);

CREATE TABLE IF NOT EXISTS dbo.Kdenteghaltaghadom (
    Kdeg01 integer,
    Kdeg02 integer,
    Kdeg03 integer,
    Kdeg04 numeric(18,3),
    Kdeg98 smallint,
    Kdeg99 char(10),
    CONSTRAINT PK_Kdenteghaltaghadom PRIMARY KEY (Kdeg01, Kdeg02)
);

CREATE TABLE IF NOT EXISTS dbo.Khtaghadomforosh (
    Khth01 integer,
    Khth02 varchar(50),
    Khth03 char(10),
    Khth98 smallint,
    Khth99 char(10),
    CONSTRAINT PK_Khtaghadomforosh PRIMARY KEY (Khth01)
);

CREATE TABLE IF NOT EXISTS dbo.Kdtaghadomforosh (
    Kdth01 integer,
    Kdth02 integer,
    Kdth03 integer,
    Kdth04 numeric(18,3),
    Kdth98 smallint,
    Kdth99 char(10),
    CONSTRAINT PK_Kdtaghadomforosh PRIMARY KEY (Kdth01, Kdth02)
);

CREATE TABLE IF NOT EXISTS dbo.Khmajma (
    Khmj01 integer,
    Khmj02 varchar(50),
    Khmj03 char(10),
    Khmj98 smallint,
    Khmj99 char(10),
    CONSTRAINT PK_Khmajma PRIMARY KEY (Khmj01)
);

CREATE TABLE IF NOT EXISTS dbo.Kdmajma (
    Kdmj01 integer,
    Kdmj02 integer,
    Kdmj03 integer,
    Kdmj04 numeric(18,3),
    Kdmj98 smallint,
    Kdmj99 char(10),
    CONSTRAINT PK_Kdmajma PRIMARY KEY (Kdmj01, Kdmj02)
);

CREATE TABLE IF NOT EXISTS dbo.AnShiftKari (
    Ansh01 integer,
    Ansh02 varchar(50),
    Ansh98 smallint,
    Ansh99 char(10),
    CONSTRAINT PK_AnShiftKari PRIMARY KEY (Ansh01)
);

CREATE TABLE IF NOT EXISTS dbo.ANSefaresh (
    Anse01 integer,
    Anse02 varchar(50),
    Anse98 smallint,
    Anse99 char(10),
    CONSTRAINT PK_ANSefaresh PRIMARY KEY (Anse01)
);

CREATE TABLE IF NOT EXISTS dbo.AnSanad (
    Ansa01 integer,
    Ansa02 varchar(50),
    Ansa98 smallint,
    Ansa99 char(10),
    CONSTRAINT PK_AnSanad PRIMARY KEY (Ansa01)
);

CREATE TABLE IF NOT EXISTS dbo.ANrang (
    Anra01 integer,
    Anra02 varchar(50),
    Anra98 smallint,
    Anra99 char(10),
    CONSTRAINT PK_ANrang PRIMARY KEY (Anra01)
);

CREATE TABLE IF NOT EXISTS dbo.ANqcNkh (
    Anqc01 integer,
    Anqc02 varchar(50),
    Anqc98 smallint,
    Anqc99 char(10),
    CONSTRAINT PK_ANqcNkh PRIMARY KEY (Anqc01)
);

CREATE TABLE IF NOT EXISTS dbo.ANpareSang (
    Anpa01 integer,
    Anpa02 varchar(50),
    Anpa98 smallint,
    Anpa99 char(10),
    CONSTRAINT PK_ANpareSang PRIMARY KEY (Anpa01)
);

CREATE TABLE IF NOT EXISTS dbo.ANnomrNkh (
    Anno01 integer,
    Anno02 varchar(50),
    Anno98 smallint,
    Anno99 char(10),
    CONSTRAINT PK_ANnomrNkh PRIMARY KEY (Anno01)
);

CREATE TABLE IF NOT EXISTS dbo.ANnoeNkh (
    Anne01 integer,
    Anne02 varchar(50),
    Anne98 smallint,
    Anne99 char(10),
    CONSTRAINT PK_ANnoeNkh PRIMARY KEY (Anne01)
);

CREATE TABLE IF NOT EXISTS dbo.ANlaiNkh (
    Anla01 integer,
    Anla02 varchar(50),
    Anla98 smallint,
    Anla99 char(10),
    CONSTRAINT PK_ANlaiNkh PRIMARY KEY (Anla01)
);

CREATE TABLE IF NOT EXISTS dbo.AnJnsNkh (
    Anjn01 integer,
    Anjn02 varchar(50),
    Anjn98 smallint,
    Anjn99 char(10),
    CONSTRAINT PK_AnJnsNkh PRIMARY KEY (Anjn01)
);

CREATE TABLE IF NOT EXISTS dbo.AnJahtTabNkh (
    Anja01 integer,
    Anja02 varchar(50),
    Anja98 smallint,
    Anja99 char(10),
    CONSTRAINT PK_AnJahtTabNkh PRIMARY KEY (Anja01)
);

CREATE TABLE IF NOT EXISTS dbo.AnIstgah (
    Anis01 integer,
    Anis02 varchar(50),
    Anis98 smallint,
    Anis99 char(10),
    CONSTRAINT PK_AnIstgah PRIMARY KEY (Anis01)
);

CREATE TABLE IF NOT EXISTS dbo.AnFilament (
    Anfi01 integer,
    Anfi02 varchar(50),
    Anfi98 smallint,
    Anfi99 char(10),
    CONSTRAINT PK_AnFilament PRIMARY KEY (Anfi01)
);

CREATE TABLE IF NOT EXISTS dbo.AnEnheraf (
    Anen01 integer,
    Anen02 varchar(50),
    Anen98 smallint,
    Anen99 char(10),
    CONSTRAINT PK_AnEnheraf PRIMARY KEY (Anen01)
);

CREATE TABLE IF NOT EXISTS dbo.AnDokBobin (
    Ando01 integer,
    Ando02 varchar(50),
    Ando98 smallint,
    Ando99 char(10),
    CONSTRAINT PK_AnDokBobin PRIMARY KEY (Ando01)
);

CREATE TABLE IF NOT EXISTS dbo.AnBastebandi (
    Anba01 integer,
    Anba02 varchar(50),
    Anba98 smallint,
    Anba99 char(10),
    CONSTRAINT PK_AnBastebandi PRIMARY KEY (Anba01)
);

CREATE TABLE IF NOT EXISTS dbo.ADevice (
    Adev01 integer,
    Adev02 varchar(50),
    Adev98 smallint,
    Adev99 char(10),
    CONSTRAINT PK_ADevice PRIMARY KEY (Adev01)
);

CREATE TABLE IF NOT EXISTS dbo.GKind (
    Gkin01 smallint,
    CONSTRAINT PK_GKind PRIMARY KEY (Gkin01)
);

CREATE TABLE IF NOT EXISTS dbo.Mhsanad (
    Mhsa01 integer,
    Mhsa02 char(10),
    Mhsa03 varchar(150),
    Mhsa07 smallint,
    Mhsa94 smallint NOT NULL DEFAULT 0,
    Mhsa98 smallint,
    Mhsa99 char(10),
    CONSTRAINT PK_Mhsanad PRIMARY KEY (Mhsa01)
);

CREATE TABLE IF NOT EXISTS dbo.Mdsanad (
    Mdsa01 integer,
    Mdsa02 smallint,
    Mdsa03 smallint,
    Mdsa04 integer,
    Mdsa05 numeric(18,3),
    Mdsa06 numeric(18,3),
    Mdsa07 varchar(250),
    Mdsa08 integer,
    Mdsa09 integer,
    Mdsa98 smallint,
    Mdsa99 char(10),
    CONSTRAINT PK_Mdsanad PRIMARY KEY (Mdsa01, Mdsa08)
);

CREATE TABLE IF NOT EXISTS dbo.Ahhvl (
    Ahhv01 integer,
    Ahhv02 smallint,
    Ahhv03 char(10),
    Ahhv04 smallint,
    Ahhv05 varchar(100),
    Ahhv98 smallint,
    Ahhv99 char(10),
    CONSTRAINT PK_Ahhvl PRIMARY KEY (Ahhv01)
);

CREATE TABLE IF NOT EXISTS dbo.Adhvl (
    Adhv01 integer,
    Adhv02 integer,
    Adhv03 integer,
    Adhv04 numeric(18,3),
    Adhv98 smallint,
    Adhv99 char(10),
    CONSTRAINT PK_Adhvl PRIMARY KEY (Adhv01, Adhv02)
);

CREATE TABLE IF NOT EXISTS dbo.Hcompute (
    Hcom01 smallint,
    Hcom02 integer,
    Hcom03 smallint,
    Hcom05 double precision,
    Hcom06 numeric(18,0),
    Hcom90 char(10),
    Hcom91 char(10),
    Hcom98 smallint,
    Hcom99 char(10),
    CONSTRAINT PK_Hcompute PRIMARY KEY (Hcom01, Hcom02, Hcom03)
);

CREATE TABLE IF NOT EXISTS dbo.Hhokm (
    Hhok01 integer,
    Hhok02 char(10),
    Hhok03 integer,
    Hhok04 char(10),
    Hhok07 smallint,
    Hhok09 smallint,
    Hhok10 smallint,
    Hhok22 char(10),
    Hhok98 smallint,
    Hhok99 char(10),
    CONSTRAINT PK_Hhokm PRIMARY KEY (Hhok01)
);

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
-- link table: centraldb.tatilatsalane
DO $$
BEGIN
    IF to_regclass('centraldb.tatilatsalane') IS NULL THEN
        IMPORT FOREIGN SCHEMA public LIMIT TO (tatilatsalane) FROM SERVER centraldb INTO centraldb;
    END IF;
END
$$;
-- end of link table

-- link table: centraldb.setsystem
DO $$
BEGIN
    IF to_regclass('centraldb.setsystem') IS NULL THEN
        IMPORT FOREIGN SCHEMA public LIMIT TO (setsystem) FROM SERVER centraldb INTO centraldb;
    END IF;
END
$$;
-- end of link table

CREATE OR REPLACE FUNCTION dbo.IsKabiseh(p_year integer) RETURNS boolean
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$
    SELECT ((25 * p_year::bigint + 11) % 33 + 33) % 33 < 8
$$;

-- "YYYY/MM/DD" of a Gregorian day; NULL before 1300/01/01 or after 9999.
CREATE OR REPLACE FUNCTION dbo.MiladiTOShamsi(p_date date) RETURNS text
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE
AS $$
DECLARE
    v_days integer := p_date - date '1921-03-21';
    v_year integer;
    v_length integer;
    v_month integer;
    v_day integer;
BEGIN
    IF v_days < 0 THEN
        RETURN NULL;
    END IF;
    -- 33 years hold 8 leap years: 12053 days.
    v_year := 1300 + (v_days / 12053) * 33;
    v_days := v_days % 12053;
    LOOP
        v_length := CASE WHEN dbo.IsKabiseh(v_year) THEN 366 ELSE 365 END;
        EXIT WHEN v_days < v_length;
        v_days := v_days - v_length;
        v_year := v_year + 1;
    END LOOP;
    IF v_year > 9999 THEN
        RETURN NULL;
    END IF;
    IF v_days < 186 THEN
        v_month := v_days / 31 + 1;
        v_day := v_days % 31 + 1;
    ELSE
        v_month := (v_days - 186) / 30 + 7;
        v_day := (v_days - 186) % 30 + 1;
    END IF;
    RETURN to_char(v_year, 'FM0000') || '/' || to_char(v_month, 'FM00') || '/' || to_char(v_day, 'FM00');
END
$$;

-- The Gregorian day of a Persian "YYYY/MM/DD"; NULL for a text that is not an
-- existing date of 1300 or later.
CREATE OR REPLACE FUNCTION dbo.ShamsiToMiladi(p_date text) RETURNS date
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE
AS $$
DECLARE
    v_year integer;
    v_month integer;
    v_day integer;
    v_length integer;
    v_days integer;
BEGIN
    IF p_date !~ '^[0-9]{4}/[0-9]{2}/[0-9]{2}$' THEN
        RETURN NULL;
    END IF;
    v_year := substr(p_date, 1, 4)::integer;
    v_month := substr(p_date, 6, 2)::integer;
    v_day := substr(p_date, 9, 2)::integer;
    v_length := CASE WHEN v_month <= 6 THEN 31 WHEN v_month <= 11 THEN 30
                     WHEN dbo.IsKabiseh(v_year) THEN 30 ELSE 29 END;
    IF v_year < 1300 OR v_month NOT BETWEEN 1 AND 12 OR v_day NOT BETWEEN 1 AND v_length THEN
        RETURN NULL;
    END IF;
    v_days := (v_year - 1300) * 365 + ((v_year - 1300) / 33) * 8;
    FOR y IN 1300 + ((v_year - 1300) / 33) * 33 .. v_year - 1 LOOP
        IF dbo.IsKabiseh(y) THEN
            v_days := v_days + 1;
        END IF;
    END LOOP;
    v_days := v_days + CASE WHEN v_month <= 6 THEN (v_month - 1) * 31 ELSE 186 + (v_month - 7) * 30 END
              + v_day - 1;
    RETURN date '1921-03-21' + v_days;
END
$$;

-- The value padded on the left to the length; a longer value is kept whole.
CREATE OR REPLACE FUNCTION dbo.PadL(p_value text, p_length integer, p_char text DEFAULT '0') RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE
AS $$
    SELECT CASE WHEN length(p_value) >= p_length THEN p_value ELSE lpad(p_value, p_length, p_char) END
$$;

-- The decree of a person in force on a date: the one with the latest date of
-- effect on or before it (the higher number on the same date); NULL if none.
CREATE OR REPLACE FUNCTION dbo.LastHokm(p_person integer, p_date text) RETURNS integer
LANGUAGE sql STABLE PARALLEL SAFE
AS $$
    SELECT Hhok01 FROM dbo.Hhokm
     WHERE Hhok03 = p_person AND Hhok04 <= p_date
     ORDER BY Hhok04 DESC, Hhok01 DESC
     LIMIT 1
$$;

-- Readers of the link: they run as varskad_link, the one role that reads the
-- link's tables, and call no other code of the period. A restored period
-- gets them again from here, in place of the file's.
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
-- link reader: centraldb.tatilatsalane
DROP FUNCTION IF EXISTS dbo.IsTatilSalane(text);
CREATE FUNCTION dbo.IsTatilSalane(p_date text) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT EXISTS (SELECT 1 FROM centraldb.tatilatsalane WHERE Tts01 = p_date)
$$;
ALTER FUNCTION dbo.IsTatilSalane(text) OWNER TO varskad_link;
GRANT USAGE ON SCHEMA centraldb TO varskad_link;
GRANT SELECT ON centraldb.tatilatsalane TO varskad_link;
-- end of link reader

-- link reader: centraldb.setsystem
-- A setting of a system of the suite (CentralDB.SetSystem); NULL when unset.
DROP FUNCTION IF EXISTS dbo.GetSetSystem(integer, integer);
CREATE FUNCTION dbo.GetSetSystem(p_system integer, p_item integer) RETURNS varchar
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT Sts03 FROM centraldb.setsystem WHERE Sts01 = p_system AND Sts02 = p_item
$$;
ALTER FUNCTION dbo.GetSetSystem(integer, integer) OWNER TO varskad_link;
GRANT USAGE ON SCHEMA centraldb TO varskad_link;
GRANT SELECT ON centraldb.setsystem TO varskad_link;
-- end of link reader

-- A holiday of the suite's calendar (CentralDB.TatilatSalane) or a Friday.
CREATE OR REPLACE FUNCTION dbo.IsTatil(p_date text) RETURNS boolean
LANGUAGE sql STABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT extract(isodow FROM dbo.ShamsiToMiladi(p_date)) = 5
        OR dbo.IsTatilSalane(p_date)
$$;

-- Detail accounts of the second level, and their departments.
CREATE OR REPLACE VIEW dbo.Mrtafsili AS
    SELECT Mrnt02 AS Mrta01, Mrnt03 AS Mrta02, Mrnt98 AS Mrta98, Mrnt99 AS Mrta99
      FROM dbo.Mrntafsili
     WHERE Mrnt01 = 2;

CREATE OR REPLACE VIEW dbo.MdepMrtaf AS
    SELECT Mdrn01 AS Mdmr01, Mdrn03 AS Mdmr02, Mdrn98 AS Mdmr98, Mdrn99 AS Mdmr99
      FROM dbo.MdepMrntaf
     WHERE Mdrn02 = 2;

-- Runs the caller's statement with the caller's own rights, under a lock
-- time-out of 1 ms that ends with the call.
CREATE OR REPLACE PROCEDURE dbo.Rp_StoredProcedure(sqlstring text)
LANGUAGE plpgsql
SECURITY INVOKER
SET lock_timeout = '1ms'
AS $$
BEGIN
    EXECUTE sqlstring;
END
$$;

-- Locks one row of a table of this database for the open transaction: the
-- table name (par0) is an identifier of schema dbo, the key values follow in
-- key order and are bound, never spliced. A busy row fails at once (55P03);
-- locked is false when the row does not exist.
CREATE OR REPLACE PROCEDURE dbo.Lock_Pm(par0 text, par1 text DEFAULT NULL, par2 text DEFAULT NULL,
                                 par3 text DEFAULT NULL, par4 text DEFAULT NULL,
                                 par5 text DEFAULT NULL, INOUT locked boolean DEFAULT NULL)
LANGUAGE plpgsql
SET lock_timeout = '1ms'
AS $$
DECLARE
    v_table text := lower(rtrim(par0));
    v_oid oid := to_regclass(format('%I.%I', 'dbo', lower(rtrim(par0))));
    v_columns text[];
    v_types text[];
    v_where text := '';
BEGIN
    IF v_oid IS NULL THEN
        RAISE EXCEPTION USING ERRCODE = 'undefined_table',
            MESSAGE = format('relation %s does not exist', quote_ident(v_table));
    END IF;
    SELECT array_agg(a.attname::text ORDER BY k.n),
           array_agg(format_type(a.atttypid, a.atttypmod) ORDER BY k.n)
      INTO v_columns, v_types
      FROM pg_index i
     CROSS JOIN LATERAL unnest(i.indkey::smallint[]) WITH ORDINALITY AS k(attnum, n)
      JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum
     WHERE i.indrelid = v_oid AND i.indisprimary;
    IF v_columns IS NULL OR array_length(v_columns, 1) > 5 THEN
        RAISE EXCEPTION USING ERRCODE = 'invalid_parameter_value',
            MESSAGE = format('table %s has no key of at most five columns', quote_ident(v_table));
    END IF;
    FOR i IN 1 .. array_length(v_columns, 1) LOOP
        v_where := v_where || CASE WHEN i > 1 THEN ' AND ' ELSE '' END
                   || format('%I = CAST($%s AS %s)', v_columns[i], i, v_types[i]);
    END LOOP;
    EXECUTE format('SELECT true FROM %I.%I WHERE %s FOR NO KEY UPDATE', 'dbo', v_table, v_where)
        INTO locked USING par1, par2, par3, par4, par5;
    locked := coalesce(locked, false);
END
$$;

-- Locks one row of a table of this database for the open transaction: the
-- table name (par0) is an identifier of schema dbo, the key values follow in
-- key order and are bound, never spliced. A busy row fails at once (55P03);
-- locked is false when the row does not exist.
CREATE OR REPLACE PROCEDURE dbo.Lock_Forosh(par0 text, par1 text DEFAULT NULL, par2 text DEFAULT NULL,
                                 par3 text DEFAULT NULL, par4 text DEFAULT NULL,
                                 par5 text DEFAULT NULL, INOUT locked boolean DEFAULT NULL)
LANGUAGE plpgsql
SET lock_timeout = '1ms'
AS $$
DECLARE
    v_table text := lower(rtrim(par0));
    v_oid oid := to_regclass(format('%I.%I', 'dbo', lower(rtrim(par0))));
    v_columns text[];
    v_types text[];
    v_where text := '';
BEGIN
    IF v_oid IS NULL THEN
        RAISE EXCEPTION USING ERRCODE = 'undefined_table',
            MESSAGE = format('relation %s does not exist', quote_ident(v_table));
    END IF;
    SELECT array_agg(a.attname::text ORDER BY k.n),
           array_agg(format_type(a.atttypid, a.atttypmod) ORDER BY k.n)
      INTO v_columns, v_types
      FROM pg_index i
     CROSS JOIN LATERAL unnest(i.indkey::smallint[]) WITH ORDINALITY AS k(attnum, n)
      JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum
     WHERE i.indrelid = v_oid AND i.indisprimary;
    IF v_columns IS NULL OR array_length(v_columns, 1) > 5 THEN
        RAISE EXCEPTION USING ERRCODE = 'invalid_parameter_value',
            MESSAGE = format('table %s has no key of at most five columns', quote_ident(v_table));
    END IF;
    FOR i IN 1 .. array_length(v_columns, 1) LOOP
        v_where := v_where || CASE WHEN i > 1 THEN ' AND ' ELSE '' END
                   || format('%I = CAST($%s AS %s)', v_columns[i], i, v_types[i]);
    END LOOP;
    EXECUTE format('SELECT true FROM %I.%I WHERE %s FOR NO KEY UPDATE', 'dbo', v_table, v_where)
        INTO locked USING par1, par2, par3, par4, par5;
    locked := coalesce(locked, false);
END
$$;

-- Locks one row of a table of this database for the open transaction: the
-- table name (par0) is an identifier of schema dbo, the key values follow in
-- key order and are bound, never spliced. A busy row fails at once (55P03);
-- locked is false when the row does not exist.
CREATE OR REPLACE PROCEDURE dbo.Lock_Tadarokat(par0 text, par1 text DEFAULT NULL, par2 text DEFAULT NULL,
                                 par3 text DEFAULT NULL, par4 text DEFAULT NULL,
                                 par5 text DEFAULT NULL, INOUT locked boolean DEFAULT NULL)
LANGUAGE plpgsql
SET lock_timeout = '1ms'
AS $$
DECLARE
    v_table text := lower(rtrim(par0));
    v_oid oid := to_regclass(format('%I.%I', 'dbo', lower(rtrim(par0))));
    v_columns text[];
    v_types text[];
    v_where text := '';
BEGIN
    IF v_oid IS NULL THEN
        RAISE EXCEPTION USING ERRCODE = 'undefined_table',
            MESSAGE = format('relation %s does not exist', quote_ident(v_table));
    END IF;
    SELECT array_agg(a.attname::text ORDER BY k.n),
           array_agg(format_type(a.atttypid, a.atttypmod) ORDER BY k.n)
      INTO v_columns, v_types
      FROM pg_index i
     CROSS JOIN LATERAL unnest(i.indkey::smallint[]) WITH ORDINALITY AS k(attnum, n)
      JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum
     WHERE i.indrelid = v_oid AND i.indisprimary;
    IF v_columns IS NULL OR array_length(v_columns, 1) > 5 THEN
        RAISE EXCEPTION USING ERRCODE = 'invalid_parameter_value',
            MESSAGE = format('table %s has no key of at most five columns', quote_ident(v_table));
    END IF;
    FOR i IN 1 .. array_length(v_columns, 1) LOOP
        v_where := v_where || CASE WHEN i > 1 THEN ' AND ' ELSE '' END
                   || format('%I = CAST($%s AS %s)', v_columns[i], i, v_types[i]);
    END LOOP;
    EXECUTE format('SELECT true FROM %I.%I WHERE %s FOR NO KEY UPDATE', 'dbo', v_table, v_where)
        INTO locked USING par1, par2, par3, par4, par5;
    locked := coalesce(locked, false);
END
$$;

-- Locks one row of a table of this database for the open transaction: the
-- table name (par0) is an identifier of schema dbo, the key values follow in
-- key order and are bound, never spliced. A busy row fails at once (55P03);
-- locked is false when the row does not exist.
CREATE OR REPLACE PROCEDURE dbo.Lock_Mali(par0 text, par1 text DEFAULT NULL, par2 text DEFAULT NULL,
                                 par3 text DEFAULT NULL, par4 text DEFAULT NULL,
                                 par5 text DEFAULT NULL, INOUT locked boolean DEFAULT NULL)
LANGUAGE plpgsql
SET lock_timeout = '1ms'
AS $$
DECLARE
    v_table text := lower(rtrim(par0));
    v_oid oid := to_regclass(format('%I.%I', 'dbo', lower(rtrim(par0))));
    v_columns text[];
    v_types text[];
    v_where text := '';
BEGIN
    IF v_oid IS NULL THEN
        RAISE EXCEPTION USING ERRCODE = 'undefined_table',
            MESSAGE = format('relation %s does not exist', quote_ident(v_table));
    END IF;
    SELECT array_agg(a.attname::text ORDER BY k.n),
           array_agg(format_type(a.atttypid, a.atttypmod) ORDER BY k.n)
      INTO v_columns, v_types
      FROM pg_index i
     CROSS JOIN LATERAL unnest(i.indkey::smallint[]) WITH ORDINALITY AS k(attnum, n)
      JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum
     WHERE i.indrelid = v_oid AND i.indisprimary;
    IF v_columns IS NULL OR array_length(v_columns, 1) > 5 THEN
        RAISE EXCEPTION USING ERRCODE = 'invalid_parameter_value',
            MESSAGE = format('table %s has no key of at most five columns', quote_ident(v_table));
    END IF;
    FOR i IN 1 .. array_length(v_columns, 1) LOOP
        v_where := v_where || CASE WHEN i > 1 THEN ' AND ' ELSE '' END
                   || format('%I = CAST($%s AS %s)', v_columns[i], i, v_types[i]);
    END LOOP;
    EXECUTE format('SELECT true FROM %I.%I WHERE %s FOR NO KEY UPDATE', 'dbo', v_table, v_where)
        INTO locked USING par1, par2, par3, par4, par5;
    locked := coalesce(locked, false);
END
$$;

-- Locks one row of a table of this database for the open transaction: the
-- table name (par0) is an identifier of schema dbo, the key values follow in
-- key order and are bound, never spliced. A busy row fails at once (55P03);
-- locked is false when the row does not exist.
CREATE OR REPLACE PROCEDURE dbo.Lock_Kargozini(par0 text, par1 text DEFAULT NULL, par2 text DEFAULT NULL,
                                 par3 text DEFAULT NULL, par4 text DEFAULT NULL,
                                 par5 text DEFAULT NULL, INOUT locked boolean DEFAULT NULL)
LANGUAGE plpgsql
SET lock_timeout = '1ms'
AS $$
DECLARE
    v_table text := lower(rtrim(par0));
    v_oid oid := to_regclass(format('%I.%I', 'dbo', lower(rtrim(par0))));
    v_columns text[];
    v_types text[];
    v_where text := '';
BEGIN
    IF v_oid IS NULL THEN
        RAISE EXCEPTION USING ERRCODE = 'undefined_table',
            MESSAGE = format('relation %s does not exist', quote_ident(v_table));
    END IF;
    SELECT array_agg(a.attname::text ORDER BY k.n),
           array_agg(format_type(a.atttypid, a.atttypmod) ORDER BY k.n)
      INTO v_columns, v_types
      FROM pg_index i
     CROSS JOIN LATERAL unnest(i.indkey::smallint[]) WITH ORDINALITY AS k(attnum, n)
      JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum
     WHERE i.indrelid = v_oid AND i.indisprimary;
    IF v_columns IS NULL OR array_length(v_columns, 1) > 5 THEN
        RAISE EXCEPTION USING ERRCODE = 'invalid_parameter_value',
            MESSAGE = format('table %s has no key of at most five columns', quote_ident(v_table));
    END IF;
    FOR i IN 1 .. array_length(v_columns, 1) LOOP
        v_where := v_where || CASE WHEN i > 1 THEN ' AND ' ELSE '' END
                   || format('%I = CAST($%s AS %s)', v_columns[i], i, v_types[i]);
    END LOOP;
    EXECUTE format('SELECT true FROM %I.%I WHERE %s FOR NO KEY UPDATE', 'dbo', v_table, v_where)
        INTO locked USING par1, par2, par3, par4, par5;
    locked := coalesce(locked, false);
END
$$;

-- Locks one row of a table of this database for the open transaction: the
-- table name (par0) is an identifier of schema dbo, the key values follow in
-- key order and are bound, never spliced. A busy row fails at once (55P03);
-- locked is false when the row does not exist.
CREATE OR REPLACE PROCEDURE dbo.Lock_Sanati(par0 text, par1 text DEFAULT NULL, par2 text DEFAULT NULL,
                                 par3 text DEFAULT NULL, par4 text DEFAULT NULL,
                                 par5 text DEFAULT NULL, INOUT locked boolean DEFAULT NULL)
LANGUAGE plpgsql
SET lock_timeout = '1ms'
AS $$
DECLARE
    v_table text := lower(rtrim(par0));
    v_oid oid := to_regclass(format('%I.%I', 'dbo', lower(rtrim(par0))));
    v_columns text[];
    v_types text[];
    v_where text := '';
BEGIN
    IF v_oid IS NULL THEN
        RAISE EXCEPTION USING ERRCODE = 'undefined_table',
            MESSAGE = format('relation %s does not exist', quote_ident(v_table));
    END IF;
    SELECT array_agg(a.attname::text ORDER BY k.n),
           array_agg(format_type(a.atttypid, a.atttypmod) ORDER BY k.n)
      INTO v_columns, v_types
      FROM pg_index i
     CROSS JOIN LATERAL unnest(i.indkey::smallint[]) WITH ORDINALITY AS k(attnum, n)
      JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum
     WHERE i.indrelid = v_oid AND i.indisprimary;
    IF v_columns IS NULL OR array_length(v_columns, 1) > 5 THEN
        RAISE EXCEPTION USING ERRCODE = 'invalid_parameter_value',
            MESSAGE = format('table %s has no key of at most five columns', quote_ident(v_table));
    END IF;
    FOR i IN 1 .. array_length(v_columns, 1) LOOP
        v_where := v_where || CASE WHEN i > 1 THEN ' AND ' ELSE '' END
                   || format('%I = CAST($%s AS %s)', v_columns[i], i, v_types[i]);
    END LOOP;
    EXECUTE format('SELECT true FROM %I.%I WHERE %s FOR NO KEY UPDATE', 'dbo', v_table, v_where)
        INTO locked USING par1, par2, par3, par4, par5;
    locked := coalesce(locked, false);
END
$$;

-- Locks one row of a table of this database for the open transaction: the
-- table name (par0) is an identifier of schema dbo, the key values follow in
-- key order and are bound, never spliced. A busy row fails at once (55P03);
-- locked is false when the row does not exist.
CREATE OR REPLACE PROCEDURE dbo.Lock_Saham(par0 text, par1 text DEFAULT NULL, par2 text DEFAULT NULL,
                                 par3 text DEFAULT NULL, par4 text DEFAULT NULL,
                                 par5 text DEFAULT NULL, INOUT locked boolean DEFAULT NULL)
LANGUAGE plpgsql
SET lock_timeout = '1ms'
AS $$
DECLARE
    v_table text := lower(rtrim(par0));
    v_oid oid := to_regclass(format('%I.%I', 'dbo', lower(rtrim(par0))));
    v_columns text[];
    v_types text[];
    v_where text := '';
BEGIN
    IF v_oid IS NULL THEN
        RAISE EXCEPTION USING ERRCODE = 'undefined_table',
            MESSAGE = format('relation %s does not exist', quote_ident(v_table));
    END IF;
    SELECT array_agg(a.attname::text ORDER BY k.n),
           array_agg(format_type(a.atttypid, a.atttypmod) ORDER BY k.n)
      INTO v_columns, v_types
      FROM pg_index i
     CROSS JOIN LATERAL unnest(i.indkey::smallint[]) WITH ORDINALITY AS k(attnum, n)
      JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum
     WHERE i.indrelid = v_oid AND i.indisprimary;
    IF v_columns IS NULL OR array_length(v_columns, 1) > 5 THEN
        RAISE EXCEPTION USING ERRCODE = 'invalid_parameter_value',
            MESSAGE = format('table %s has no key of at most five columns', quote_ident(v_table));
    END IF;
    FOR i IN 1 .. array_length(v_columns, 1) LOOP
        v_where := v_where || CASE WHEN i > 1 THEN ' AND ' ELSE '' END
                   || format('%I = CAST($%s AS %s)', v_columns[i], i, v_types[i]);
    END LOOP;
    EXECUTE format('SELECT true FROM %I.%I WHERE %s FOR NO KEY UPDATE', 'dbo', v_table, v_where)
        INTO locked USING par1, par2, par3, par4, par5;
    locked := coalesce(locked, false);
END
$$;

-- Locks one row of a table of this database for the open transaction: the
-- table name (par0) is an identifier of schema dbo, the key values follow in
-- key order and are bound, never spliced. A busy row fails at once (55P03);
-- locked is false when the row does not exist.
CREATE OR REPLACE PROCEDURE dbo.Lock_Sala(par0 text, par1 text DEFAULT NULL, par2 text DEFAULT NULL,
                                 par3 text DEFAULT NULL, par4 text DEFAULT NULL,
                                 par5 text DEFAULT NULL, INOUT locked boolean DEFAULT NULL)
LANGUAGE plpgsql
SET lock_timeout = '1ms'
AS $$
DECLARE
    v_table text := lower(rtrim(par0));
    v_oid oid := to_regclass(format('%I.%I', 'dbo', lower(rtrim(par0))));
    v_columns text[];
    v_types text[];
    v_where text := '';
BEGIN
    IF v_oid IS NULL THEN
        RAISE EXCEPTION USING ERRCODE = 'undefined_table',
            MESSAGE = format('relation %s does not exist', quote_ident(v_table));
    END IF;
    SELECT array_agg(a.attname::text ORDER BY k.n),
           array_agg(format_type(a.atttypid, a.atttypmod) ORDER BY k.n)
      INTO v_columns, v_types
      FROM pg_index i
     CROSS JOIN LATERAL unnest(i.indkey::smallint[]) WITH ORDINALITY AS k(attnum, n)
      JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum
     WHERE i.indrelid = v_oid AND i.indisprimary;
    IF v_columns IS NULL OR array_length(v_columns, 1) > 5 THEN
        RAISE EXCEPTION USING ERRCODE = 'invalid_parameter_value',
            MESSAGE = format('table %s has no key of at most five columns', quote_ident(v_table));
    END IF;
    FOR i IN 1 .. array_length(v_columns, 1) LOOP
        v_where := v_where || CASE WHEN i > 1 THEN ' AND ' ELSE '' END
                   || format('%I = CAST($%s AS %s)', v_columns[i], i, v_types[i]);
    END LOOP;
    EXECUTE format('SELECT true FROM %I.%I WHERE %s FOR NO KEY UPDATE', 'dbo', v_table, v_where)
        INTO locked USING par1, par2, par3, par4, par5;
    locked := coalesce(locked, false);
END
$$;

-- Locks one row of a table of this database for the open transaction: the
-- table name (par0) is an identifier of schema dbo, the key values follow in
-- key order and are bound, never spliced. A busy row fails at once (55P03);
-- locked is false when the row does not exist.
CREATE OR REPLACE PROCEDURE dbo.Lock_Dara(par0 text, par1 text DEFAULT NULL, par2 text DEFAULT NULL,
                                 par3 text DEFAULT NULL, par4 text DEFAULT NULL,
                                 par5 text DEFAULT NULL, INOUT locked boolean DEFAULT NULL)
LANGUAGE plpgsql
SET lock_timeout = '1ms'
AS $$
DECLARE
    v_table text := lower(rtrim(par0));
    v_oid oid := to_regclass(format('%I.%I', 'dbo', lower(rtrim(par0))));
    v_columns text[];
    v_types text[];
    v_where text := '';
BEGIN
    IF v_oid IS NULL THEN
        RAISE EXCEPTION USING ERRCODE = 'undefined_table',
            MESSAGE = format('relation %s does not exist', quote_ident(v_table));
    END IF;
    SELECT array_agg(a.attname::text ORDER BY k.n),
           array_agg(format_type(a.atttypid, a.atttypmod) ORDER BY k.n)
      INTO v_columns, v_types
      FROM pg_index i
     CROSS JOIN LATERAL unnest(i.indkey::smallint[]) WITH ORDINALITY AS k(attnum, n)
      JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum
     WHERE i.indrelid = v_oid AND i.indisprimary;
    IF v_columns IS NULL OR array_length(v_columns, 1) > 5 THEN
        RAISE EXCEPTION USING ERRCODE = 'invalid_parameter_value',
            MESSAGE = format('table %s has no key of at most five columns', quote_ident(v_table));
    END IF;
    FOR i IN 1 .. array_length(v_columns, 1) LOOP
        v_where := v_where || CASE WHEN i > 1 THEN ' AND ' ELSE '' END
                   || format('%I = CAST($%s AS %s)', v_columns[i], i, v_types[i]);
    END LOOP;
    EXECUTE format('SELECT true FROM %I.%I WHERE %s FOR NO KEY UPDATE', 'dbo', v_table, v_where)
        INTO locked USING par1, par2, par3, par4, par5;
    locked := coalesce(locked, false);
END
$$;

-- Locks one row of a table of this database for the open transaction: the
-- table name (par0) is an identifier of schema dbo, the key values follow in
-- key order and are bound, never spliced. A busy row fails at once (55P03);
-- locked is false when the row does not exist.
CREATE OR REPLACE PROCEDURE dbo.Lock_Bank(par0 text, par1 text DEFAULT NULL, par2 text DEFAULT NULL,
                                 par3 text DEFAULT NULL, par4 text DEFAULT NULL,
                                 par5 text DEFAULT NULL, INOUT locked boolean DEFAULT NULL)
LANGUAGE plpgsql
SET lock_timeout = '1ms'
AS $$
DECLARE
    v_table text := lower(rtrim(par0));
    v_oid oid := to_regclass(format('%I.%I', 'dbo', lower(rtrim(par0))));
    v_columns text[];
    v_types text[];
    v_where text := '';
BEGIN
    IF v_oid IS NULL THEN
        RAISE EXCEPTION USING ERRCODE = 'undefined_table',
            MESSAGE = format('relation %s does not exist', quote_ident(v_table));
    END IF;
    SELECT array_agg(a.attname::text ORDER BY k.n),
           array_agg(format_type(a.atttypid, a.atttypmod) ORDER BY k.n)
      INTO v_columns, v_types
      FROM pg_index i
     CROSS JOIN LATERAL unnest(i.indkey::smallint[]) WITH ORDINALITY AS k(attnum, n)
      JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum
     WHERE i.indrelid = v_oid AND i.indisprimary;
    IF v_columns IS NULL OR array_length(v_columns, 1) > 5 THEN
        RAISE EXCEPTION USING ERRCODE = 'invalid_parameter_value',
            MESSAGE = format('table %s has no key of at most five columns', quote_ident(v_table));
    END IF;
    FOR i IN 1 .. array_length(v_columns, 1) LOOP
        v_where := v_where || CASE WHEN i > 1 THEN ' AND ' ELSE '' END
                   || format('%I = CAST($%s AS %s)', v_columns[i], i, v_types[i]);
    END LOOP;
    EXECUTE format('SELECT true FROM %I.%I WHERE %s FOR NO KEY UPDATE', 'dbo', v_table, v_where)
        INTO locked USING par1, par2, par3, par4, par5;
    locked := coalesce(locked, false);
END
$$;

-- Locks one row of a table of this database for the open transaction: the
-- table name (par0) is an identifier of schema dbo, the key values follow in
-- key order and are bound, never spliced. A busy row fails at once (55P03);
-- locked is false when the row does not exist.
CREATE OR REPLACE PROCEDURE dbo.Lock_Soorat(par0 text, par1 text DEFAULT NULL, par2 text DEFAULT NULL,
                                 par3 text DEFAULT NULL, par4 text DEFAULT NULL,
                                 par5 text DEFAULT NULL, INOUT locked boolean DEFAULT NULL)
LANGUAGE plpgsql
SET lock_timeout = '1ms'
AS $$
DECLARE
    v_table text := lower(rtrim(par0));
    v_oid oid := to_regclass(format('%I.%I', 'dbo', lower(rtrim(par0))));
    v_columns text[];
    v_types text[];
    v_where text := '';
BEGIN
    IF v_oid IS NULL THEN
        RAISE EXCEPTION USING ERRCODE = 'undefined_table',
            MESSAGE = format('relation %s does not exist', quote_ident(v_table));
    END IF;
    SELECT array_agg(a.attname::text ORDER BY k.n),
           array_agg(format_type(a.atttypid, a.atttypmod) ORDER BY k.n)
      INTO v_columns, v_types
      FROM pg_index i
     CROSS JOIN LATERAL unnest(i.indkey::smallint[]) WITH ORDINALITY AS k(attnum, n)
      JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum
     WHERE i.indrelid = v_oid AND i.indisprimary;
    IF v_columns IS NULL OR array_length(v_columns, 1) > 5 THEN
        RAISE EXCEPTION USING ERRCODE = 'invalid_parameter_value',
            MESSAGE = format('table %s has no key of at most five columns', quote_ident(v_table));
    END IF;
    FOR i IN 1 .. array_length(v_columns, 1) LOOP
        v_where := v_where || CASE WHEN i > 1 THEN ' AND ' ELSE '' END
                   || format('%I = CAST($%s AS %s)', v_columns[i], i, v_types[i]);
    END LOOP;
    EXECUTE format('SELECT true FROM %I.%I WHERE %s FOR NO KEY UPDATE', 'dbo', v_table, v_where)
        INTO locked USING par1, par2, par3, par4, par5;
    locked := coalesce(locked, false);
END
$$;

-- Locks one row of a table of this database for the open transaction: the
-- table name (par0) is an identifier of schema dbo, the key values follow in
-- key order and are bound, never spliced. A busy row fails at once (55P03);
-- locked is false when the row does not exist.
CREATE OR REPLACE PROCEDURE dbo.Lock_Paymankar(par0 text, par1 text DEFAULT NULL, par2 text DEFAULT NULL,
                                 par3 text DEFAULT NULL, par4 text DEFAULT NULL,
                                 par5 text DEFAULT NULL, INOUT locked boolean DEFAULT NULL)
LANGUAGE plpgsql
SET lock_timeout = '1ms'
AS $$
DECLARE
    v_table text := lower(rtrim(par0));
    v_oid oid := to_regclass(format('%I.%I', 'dbo', lower(rtrim(par0))));
    v_columns text[];
    v_types text[];
    v_where text := '';
BEGIN
    IF v_oid IS NULL THEN
        RAISE EXCEPTION USING ERRCODE = 'undefined_table',
            MESSAGE = format('relation %s does not exist', quote_ident(v_table));
    END IF;
    SELECT array_agg(a.attname::text ORDER BY k.n),
           array_agg(format_type(a.atttypid, a.atttypmod) ORDER BY k.n)
      INTO v_columns, v_types
      FROM pg_index i
     CROSS JOIN LATERAL unnest(i.indkey::smallint[]) WITH ORDINALITY AS k(attnum, n)
      JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum
     WHERE i.indrelid = v_oid AND i.indisprimary;
    IF v_columns IS NULL OR array_length(v_columns, 1) > 5 THEN
        RAISE EXCEPTION USING ERRCODE = 'invalid_parameter_value',
            MESSAGE = format('table %s has no key of at most five columns', quote_ident(v_table));
    END IF;
    FOR i IN 1 .. array_length(v_columns, 1) LOOP
        v_where := v_where || CASE WHEN i > 1 THEN ' AND ' ELSE '' END
                   || format('%I = CAST($%s AS %s)', v_columns[i], i, v_types[i]);
    END LOOP;
    EXECUTE format('SELECT true FROM %I.%I WHERE %s FOR NO KEY UPDATE', 'dbo', v_table, v_where)
        INTO locked USING par1, par2, par3, par4, par5;
    locked := coalesce(locked, false);
END
$$;

-- Locks one row of a table of this database for the open transaction: the
-- table name (par0) is an identifier of schema dbo, the key values follow in
-- key order and are bound, never spliced. A busy row fails at once (55P03);
-- locked is false when the row does not exist.
CREATE OR REPLACE PROCEDURE dbo.Lock_Anbar(par0 text, par1 text DEFAULT NULL, par2 text DEFAULT NULL,
                                 par3 text DEFAULT NULL, par4 text DEFAULT NULL,
                                 par5 text DEFAULT NULL, INOUT locked boolean DEFAULT NULL)
LANGUAGE plpgsql
SET lock_timeout = '1ms'
AS $$
DECLARE
    v_table text := lower(rtrim(par0));
    v_oid oid := to_regclass(format('%I.%I', 'dbo', lower(rtrim(par0))));
    v_columns text[];
    v_types text[];
    v_where text := '';
BEGIN
    IF v_oid IS NULL THEN
        RAISE EXCEPTION USING ERRCODE = 'undefined_table',
            MESSAGE = format('relation %s does not exist', quote_ident(v_table));
    END IF;
    SELECT array_agg(a.attname::text ORDER BY k.n),
           array_agg(format_type(a.atttypid, a.atttypmod) ORDER BY k.n)
      INTO v_columns, v_types
      FROM pg_index i
     CROSS JOIN LATERAL unnest(i.indkey::smallint[]) WITH ORDINALITY AS k(attnum, n)
      JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum
     WHERE i.indrelid = v_oid AND i.indisprimary;
    IF v_columns IS NULL OR array_length(v_columns, 1) > 5 THEN
        RAISE EXCEPTION USING ERRCODE = 'invalid_parameter_value',
            MESSAGE = format('table %s has no key of at most five columns', quote_ident(v_table));
    END IF;
    FOR i IN 1 .. array_length(v_columns, 1) LOOP
        v_where := v_where || CASE WHEN i > 1 THEN ' AND ' ELSE '' END
                   || format('%I = CAST($%s AS %s)', v_columns[i], i, v_types[i]);
    END LOOP;
    EXECUTE format('SELECT true FROM %I.%I WHERE %s FOR NO KEY UPDATE', 'dbo', v_table, v_where)
        INTO locked USING par1, par2, par3, par4, par5;
    locked := coalesce(locked, false);
END
$$;
