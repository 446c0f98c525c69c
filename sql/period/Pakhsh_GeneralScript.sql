-- Pakhsh_GeneralScript: distribution (system 140), run for every period database.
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

CREATE TABLE IF NOT EXISTS dbo.F_Motamem (
    Fmoa01 integer,
    Fmoa02 varchar(50),
    Fmoa98 smallint,
    Fmoa99 char(10),
    CONSTRAINT PK_F_Motamem PRIMARY KEY (Fmoa01)
);

CREATE TABLE IF NOT EXISTS dbo.F_TaKala (
    Ftaa01 integer,
    Ftaa02 varchar(50),
    Ftaa98 smallint,
    Ftaa99 char(10),
    CONSTRAINT PK_F_TaKala PRIMARY KEY (Ftaa01)
);

CREATE TABLE IF NOT EXISTS dbo.F_Job (
    Fjob01 integer,
    Fjob02 varchar(50),
    Fjob98 smallint,
    Fjob99 char(10),
    CONSTRAINT PK_F_Job PRIMARY KEY (Fjob01)
);

CREATE TABLE IF NOT EXISTS dbo.F_ZarfiatVasayet (
    Fzar01 integer,
    Fzar02 varchar(50),
    Fzar98 smallint,
    Fzar99 char(10),
    CONSTRAINT PK_F_ZarfiatVasayet PRIMARY KEY (Fzar01)
);

CREATE TABLE IF NOT EXISTS dbo.F_Location (
    Floc01 integer,
    Floc02 varchar(50),
    Floc98 smallint,
    Floc99 char(10),
    CONSTRAINT PK_F_Location PRIMARY KEY (Floc01)
);

CREATE TABLE IF NOT EXISTS dbo.F_Path (
    Fpat01 integer,
    Fpat02 varchar(50),
    Fpat98 smallint,
    Fpat99 char(10),
    CONSTRAINT PK_F_Path PRIMARY KEY (Fpat01)
);

CREATE TABLE IF NOT EXISTS dbo.F_hTarhKala (
    Fhtr01 integer,
    Fhtr02 varchar(50),
    Fhtr98 smallint,
    Fhtr99 char(10),
    CONSTRAINT PK_F_hTarhKala PRIMARY KEY (Fhtr01)
);

CREATE TABLE IF NOT EXISTS dbo.F_GKala (
    Fgkl01 integer,
    Fgkl02 varchar(50),
    Fgkl98 smallint,
    Fgkl99 char(10),
    CONSTRAINT PK_F_GKala PRIMARY KEY (Fgkl01)
);

CREATE TABLE IF NOT EXISTS dbo.F_GzKala (
    Fgza01 integer,
    Fgza02 varchar(50),
    Fgza98 smallint,
    Fgza99 char(10),
    CONSTRAINT PK_F_GzKala PRIMARY KEY (Fgza01)
);

CREATE TABLE IF NOT EXISTS dbo.F_Property (
    Fpre01 integer,
    Fpre02 varchar(50),
    Fpre98 smallint,
    Fpre99 char(10),
    CONSTRAINT PK_F_Property PRIMARY KEY (Fpre01)
);

CREATE TABLE IF NOT EXISTS dbo.F_Kala (
    Fkaa01 integer,
    Fkaa02 varchar(50),
    Fkaa98 smallint,
    Fkaa99 char(10),
    CONSTRAINT PK_F_Kala PRIMARY KEY (Fkaa01)
);

CREATE TABLE IF NOT EXISTS dbo.F_PropKala (
    Fprk01 integer,
    Fprk02 varchar(50),
    Fprk98 smallint,
    Fprk99 char(10),
    CONSTRAINT PK_F_PropKala PRIMARY KEY (Fprk01)
);

CREATE TABLE IF NOT EXISTS dbo.F_Package (
    Fpac01 integer,
    Fpac02 varchar(50),
    Fpac98 smallint,
    Fpac99 char(10),
    CONSTRAINT PK_F_Package PRIMARY KEY (Fpac01)
);

CREATE TABLE IF NOT EXISTS dbo.F_KalaPackage (
    Fkap01 integer,
    Fkap02 varchar(50),
    Fkap98 smallint,
    Fkap99 char(10),
    CONSTRAINT PK_F_KalaPackage PRIMARY KEY (Fkap01)
);

CREATE TABLE IF NOT EXISTS dbo.F_AdvKala (
    Fadv01 integer,
    Fadv02 varchar(50),
    Fadv98 smallint,
    Fadv99 char(10),
    CONSTRAINT PK_F_AdvKala PRIMARY KEY (Fadv01)
);

CREATE TABLE IF NOT EXISTS dbo.F_hBranch (
    Fhbr01 integer,
    Fhbr02 varchar(50),
    Fhbr03 char(10),
    Fhbr98 smallint,
    Fhbr99 char(10),
    CONSTRAINT PK_F_hBranch PRIMARY KEY (Fhbr01)
);

CREATE TABLE IF NOT EXISTS dbo.F_dBranchLoc (
    Fdbr01 integer,
    Fdbr02 integer,
    Fdbr03 integer,
    Fdbr04 numeric(18,3),
    Fdbr98 smallint,
    Fdbr99 char(10),
    CONSTRAINT PK_F_dBranchLoc PRIMARY KEY (Fdbr01, Fdbr02)
);

CREATE TABLE IF NOT EXISTS dbo.F_dBranchAnbar (
    Fdba01 integer,
    Fdba02 integer,
    Fdba03 integer,
    Fdba04 numeric(18,3),
    Fdba98 smallint,
    Fdba99 char(10),
    CONSTRAINT PK_F_dBranchAnbar PRIMARY KEY (Fdba01, Fdba02)
);

CREATE TABLE IF NOT EXISTS dbo.F_dBranchUser (
    Fdbn01 integer,
    Fdbn02 integer,
    Fdbn03 integer,
    Fdbn04 numeric(18,3),
    Fdbn98 smallint,
    Fdbn99 char(10),
    CONSTRAINT PK_F_dBranchUser PRIMARY KEY (Fdbn01, Fdbn02)
);

CREATE TABLE IF NOT EXISTS dbo.F_dtBranchUser (
    Fdtb01 integer,
    Fdtb02 varchar(50),
    Fdtb98 smallint,
    Fdtb99 char(10),
    CONSTRAINT PK_F_dtBranchUser PRIMARY KEY (Fdtb01)
);

CREATE TABLE IF NOT EXISTS dbo.F_dtBranchMenu (
    Fdtr01 integer,
    Fdtr02 varchar(50),
    Fdtr98 smallint,
    Fdtr99 char(10),
    CONSTRAINT PK_F_dtBranchMenu PRIMARY KEY (Fdtr01)
);

CREATE TABLE IF NOT EXISTS dbo.F_dBranchShobePay (
    Fdbc01 integer,
    Fdbc02 integer,
    Fdbc03 integer,
    Fdbc04 numeric(18,3),
    Fdbc98 smallint,
    Fdbc99 char(10),
    CONSTRAINT PK_F_dBranchShobePay PRIMARY KEY (Fdbc01, Fdbc02)
);

CREATE TABLE IF NOT EXISTS dbo.F_Visitor (
    Fvis01 integer,
    Fvis02 varchar(50),
    Fvis98 smallint,
    Fvis99 char(10),
    CONSTRAINT PK_F_Visitor PRIMARY KEY (Fvis01)
);

CREATE TABLE IF NOT EXISTS dbo.F_hMoshtari (
    Fhmh01 integer,
    Fhmh02 varchar(50),
    Fhmh03 char(10),
    Fhmh98 smallint,
    Fhmh99 char(10),
    CONSTRAINT PK_F_hMoshtari PRIMARY KEY (Fhmh01)
);

CREATE TABLE IF NOT EXISTS dbo.F_dMoshtariJob (
    Fdmh01 integer,
    Fdmh02 integer,
    Fdmh03 integer,
    Fdmh04 numeric(18,3),
    Fdmh98 smallint,
    Fdmh99 char(10),
    CONSTRAINT PK_F_dMoshtariJob PRIMARY KEY (Fdmh01, Fdmh02)
);

CREATE TABLE IF NOT EXISTS dbo.F_dMoshtariZamaem (
    Fdmr01 integer,
    Fdmr02 integer,
    Fdmr03 integer,
    Fdmr04 numeric(18,3),
    Fdmr98 smallint,
    Fdmr99 char(10),
    CONSTRAINT PK_F_dMoshtariZamaem PRIMARY KEY (Fdmr01, Fdmr02)
);

CREATE TABLE IF NOT EXISTS dbo.F_dMoshtariTozi (
    Fdmi01 integer,
    Fdmi02 integer,
    Fdmi03 integer,
    Fdmi04 numeric(18,3),
    Fdmi98 smallint,
    Fdmi99 char(10),
    CONSTRAINT PK_F_dMoshtariTozi PRIMARY KEY (Fdmi01, Fdmi02)
);

CREATE TABLE IF NOT EXISTS dbo.F_dVisitor (
    Fdvi01 integer,
    Fdvi02 varchar(50),
    Fdvi98 smallint,
    Fdvi99 char(10),
    CONSTRAINT PK_F_dVisitor PRIMARY KEY (Fdvi01)
);

CREATE TABLE IF NOT EXISTS dbo.F_dAdvKala (
    Fdad01 integer,
    Fdad02 varchar(50),
    Fdad98 smallint,
    Fdad99 char(10),
    CONSTRAINT PK_F_dAdvKala PRIMARY KEY (Fdad01)
);

CREATE TABLE IF NOT EXISTS dbo.F_dTazmin (
    Fdtz01 integer,
    Fdtz02 varchar(50),
    Fdtz98 smallint,
    Fdtz99 char(10),
    CONSTRAINT PK_F_dTazmin PRIMARY KEY (Fdtz01)
);

CREATE TABLE IF NOT EXISTS dbo.F_hLocation (
    Fhlo01 integer,
    Fhlo02 varchar(50),
    Fhlo03 char(10),
    Fhlo98 smallint,
    Fhlo99 char(10),
    CONSTRAINT PK_F_hLocation PRIMARY KEY (Fhlo01)
);

CREATE TABLE IF NOT EXISTS dbo.F_dLocation (
    Fdlo01 integer,
    Fdlo02 integer,
    Fdlo03 integer,
    Fdlo04 numeric(18,3),
    Fdlo98 smallint,
    Fdlo99 char(10),
    CONSTRAINT PK_F_dLocation PRIMARY KEY (Fdlo01, Fdlo02)
);

CREATE TABLE IF NOT EXISTS dbo.F_hMoze (
    Fhmz01 integer,
    Fhmz02 varchar(50),
    Fhmz03 char(10),
    Fhmz98 smallint,
    Fhmz99 char(10),
    CONSTRAINT PK_F_hMoze PRIMARY KEY (Fhmz01)
);

CREATE TABLE IF NOT EXISTS dbo.F_dMoze (
    Fdmz01 integer,
    Fdmz02 integer,
    Fdmz03 integer,
    Fdmz04 numeric(18,3),
    Fdmz98 smallint,
    Fdmz99 char(10),
    CONSTRAINT PK_F_dMoze PRIMARY KEY (Fdmz01, Fdmz02)
);

CREATE TABLE IF NOT EXISTS dbo.F_hGroup (
    Fhgr01 integer,
    Fhgr02 varchar(50),
    Fhgr03 char(10),
    Fhgr98 smallint,
    Fhgr99 char(10),
    CONSTRAINT PK_F_hGroup PRIMARY KEY (Fhgr01)
);

CREATE TABLE IF NOT EXISTS dbo.F_dGroup (
    Fdgr01 integer,
    Fdgr02 integer,
    Fdgr03 integer,
    Fdgr04 numeric(18,3),
    Fdgr98 smallint,
    Fdgr99 char(10),
    CONSTRAINT PK_F_dGroup PRIMARY KEY (Fdgr01, Fdgr02)
);

CREATE TABLE IF NOT EXISTS dbo.F_hGroupCenter (
    Fhgo01 integer,
    Fhgo02 varchar(50),
    Fhgo03 char(10),
    Fhgo98 smallint,
    Fhgo99 char(10),
    CONSTRAINT PK_F_hGroupCenter PRIMARY KEY (Fhgo01)
);

CREATE TABLE IF NOT EXISTS dbo.F_dGroupCenter (
    Fdgo01 integer,
    Fdgo02 integer,
    Fdgo03 integer,
    Fdgo04 numeric(18,3),
    Fdgo98 smallint,
    Fdgo99 char(10),
    CONSTRAINT PK_F_dGroupCenter PRIMARY KEY (Fdgo01, Fdgo02)
);

CREATE TABLE IF NOT EXISTS dbo.F_dGroupCenterBranch (
    Fdgu01 integer,
    Fdgu02 integer,
    Fdgu03 integer,
    Fdgu04 numeric(18,3),
    Fdgu98 smallint,
    Fdgu99 char(10),
    CONSTRAINT PK_F_dGroupCenterBranch PRIMARY KEY (Fdgu01, Fdgu02)
);

CREATE TABLE IF NOT EXISTS dbo.F_dGroupCenterUser (
    Fdgp01 integer,
    Fdgp02 integer,
    Fdgp03 integer,
    Fdgp04 numeric(18,3),
    Fdgp98 smallint,
    Fdgp99 char(10),
    CONSTRAINT PK_F_dGroupCenterUser PRIMARY KEY (Fdgp01, Fdgp02)
);

CREATE TABLE IF NOT EXISTS dbo.F_TakhfifCondition (
    Ftkc01 integer,
    Ftkc02 varchar(50),
    Ftkc03 char(10),
    Ftkc98 smallint,
    Ftkc99 char(10),
    CONSTRAINT PK_F_TakhfifCondition PRIMARY KEY (Ftkc01)
);

CREATE TABLE IF NOT EXISTS dbo.F_Ezks (
    Fezk01 integer,
    Fezk02 varchar(50),
    Fezk27 smallint,
    Fezk98 smallint,
    Fezk99 char(10),
    CONSTRAINT PK_F_Ezks PRIMARY KEY (Fezk01)
);

CREATE TABLE IF NOT EXISTS dbo.F_hKalaTakhfif (
    Fhka01 integer,
    Fhka02 varchar(50),
    Fhka03 char(10),
    Fhka04 smallint,
    Fhka32 integer,
    Fhka38 integer,
    Fhka98 smallint,
    Fhka99 char(10),
    CONSTRAINT PK_F_hKalaTakhfif PRIMARY KEY (Fhka01)
);

CREATE TABLE IF NOT EXISTS dbo.F_dKalaTakhfif (
    Fdka01 integer,
    Fdka02 integer,
    Fdka03 integer,
    Fdka04 numeric(18,3),
    Fdka98 smallint,
    Fdka99 char(10),
    CONSTRAINT PK_F_dKalaTakhfif PRIMARY KEY (Fdka01, Fdka02)
);

CREATE TABLE IF NOT EXISTS dbo.F_dKalaTakhfifGroup (
    Fdkg01 integer,
    Fdkg02 integer,
    Fdkg03 integer,
    Fdkg04 numeric(18,3),
    Fdkg98 smallint,
    Fdkg99 char(10),
    CONSTRAINT PK_F_dKalaTakhfifGroup PRIMARY KEY (Fdkg01, Fdkg02)
);

CREATE TABLE IF NOT EXISTS dbo.F_dKalaTakhfifGroupCenter (
    Fdkc01 integer,
    Fdkc02 integer,
    Fdkc03 integer,
    Fdkc04 numeric(18,3),
    Fdkc98 smallint,
    Fdkc99 char(10),
    CONSTRAINT PK_F_dKalaTakhfifGroupCenter PRIMARY KEY (Fdkc01, Fdkc02)
);

CREATE TABLE IF NOT EXISTS dbo.F_dKalaTakhfifTarkib (
    Fdkt01 integer,
    Fdkt02 integer,
    Fdkt03 integer,
    Fdkt04 numeric(18,3),
    Fdkt98 smallint,
    Fdkt99 char(10),
    CONSTRAINT PK_F_dKalaTakhfifTarkib PRIMARY KEY (Fdkt01, Fdkt02)
);

CREATE TABLE IF NOT EXISTS dbo.F_dKalaTakhfifRange (
    Fdkr01 integer,
    Fdkr02 integer,
    Fdkr03 integer,
    Fdkr04 numeric(18,3),
    Fdkr98 smallint,
    Fdkr99 char(10),
    CONSTRAINT PK_F_dKalaTakhfifRange PRIMARY KEY (Fdkr01, Fdkr02)
);

CREATE TABLE IF NOT EXISTS dbo.F_dKalaTakhfifReward (
    Fdkw01 integer,
    Fdkw02 integer,
    Fdkw03 integer,
    Fdkw04 numeric(18,3),
    Fdkw98 smallint,
    Fdkw99 char(10),
    CONSTRAINT PK_F_dKalaTakhfifReward PRIMARY KEY (Fdkw01, Fdkw02)
);

CREATE TABLE IF NOT EXISTS dbo.F_hMosavab (
    Fhmo01 integer,
    Fhmo02 varchar(50),
    Fhmo03 char(10),
    Fhmo04 smallint,
    Fhmo05 char(10),
    Fhmo98 smallint,
    Fhmo99 char(10),
    CONSTRAINT PK_F_hMosavab PRIMARY KEY (Fhmo01)
);

CREATE TABLE IF NOT EXISTS dbo.F_dMosavab (
    Fdmo01 integer,
    Fdmo02 integer,
    Fdmo03 integer,
    Fdmo04 numeric(18,3),
    Fdmo98 smallint,
    Fdmo99 char(10),
    CONSTRAINT PK_F_dMosavab PRIMARY KEY (Fdmo01, Fdmo02)
);

CREATE TABLE IF NOT EXISTS dbo.F_dMosavabTaf (
    Fdmt01 integer,
    Fdmt02 integer,
    Fdmt03 integer,
    Fdmt04 numeric(18,3),
    Fdmt98 smallint,
    Fdmt99 char(10),
    CONSTRAINT PK_F_dMosavabTaf PRIMARY KEY (Fdmt01, Fdmt02)
);

CREATE TABLE IF NOT EXISTS dbo.F_dMosavabBranch (
    Fdmb01 integer,
    Fdmb02 integer,
    Fdmb03 integer,
    Fdmb04 numeric(18,3),
    Fdmb98 smallint,
    Fdmb99 char(10),
    CONSTRAINT PK_F_dMosavabBranch PRIMARY KEY (Fdmb01, Fdmb02)
);

CREATE TABLE IF NOT EXISTS dbo.F_dMosavabGroup (
    Fdmg01 integer,
    Fdmg02 integer,
    Fdmg03 integer,
    Fdmg04 numeric(18,3),
    Fdmg98 smallint,
    Fdmg99 char(10),
    CONSTRAINT PK_F_dMosavabGroup PRIMARY KEY (Fdmg01, Fdmg02)
);

CREATE TABLE IF NOT EXISTS dbo.F_hAmalkard (
    Fham01 integer,
    Fham02 varchar(50),
    Fham03 char(10),
    Fham98 smallint,
    Fham99 char(10),
    CONSTRAINT PK_F_hAmalkard PRIMARY KEY (Fham01)
);

CREATE TABLE IF NOT EXISTS dbo.F_dAmalkard (
    Fdam01 integer,
    Fdam02 integer,
    Fdam03 integer,
    Fdam04 numeric(18,3),
    Fdam98 smallint,
    Fdam99 char(10),
    CONSTRAINT PK_F_dAmalkard PRIMARY KEY (Fdam01, Fdam02)
);

CREATE TABLE IF NOT EXISTS dbo.F_dEzksBranch (
    Fdeb01 integer,
    Fdeb02 smallint,
    Fdeb98 smallint,
    Fdeb99 char(10),
    CONSTRAINT PK_F_dEzksBranch PRIMARY KEY (Fdeb01, Fdeb02)
);

CREATE TABLE IF NOT EXISTS dbo.F_hEzksKala (
    Fhek01 integer,
    Fhek02 integer,
    Fhek03 varchar(50),
    Fhek98 smallint,
    Fhek99 char(10),
    CONSTRAINT PK_F_hEzksKala PRIMARY KEY (Fhek01, Fhek02)
);

CREATE TABLE IF NOT EXISTS dbo.F_dEzksKala (
    Fdek01 integer,
    Fdek02 integer,
    Fdek03 integer,
    Fdek04 numeric(18,3),
    Fdek98 smallint,
    Fdek99 char(10),
    CONSTRAINT PK_F_dEzksKala PRIMARY KEY (Fdek01, Fdek02, Fdek03)
);

CREATE TABLE IF NOT EXISTS dbo.F_hEzksMoshtari (
    Fhem01 integer,
    Fhem02 integer,
    Fhem03 varchar(50),
    Fhem98 smallint,
    Fhem99 char(10),
    CONSTRAINT PK_F_hEzksMoshtari PRIMARY KEY (Fhem01, Fhem02)
);

CREATE TABLE IF NOT EXISTS dbo.F_dEzksMoshtari (
    Fdem01 integer,
    Fdem02 integer,
    Fdem03 integer,
    Fdem04 numeric(18,3),
    Fdem98 smallint,
    Fdem99 char(10),
    CONSTRAINT PK_F_dEzksMoshtari PRIMARY KEY (Fdem01, Fdem02, Fdem03)
);

CREATE TABLE IF NOT EXISTS dbo.F_hEzksGroup (
    Fheg01 integer,
    Fheg02 integer,
    Fheg03 varchar(50),
    Fheg98 smallint,
    Fheg99 char(10),
    CONSTRAINT PK_F_hEzksGroup PRIMARY KEY (Fheg01, Fheg02)
);

CREATE TABLE IF NOT EXISTS dbo.F_dEzksGroup (
    Fdeg01 integer,
    Fdeg02 integer,
    Fdeg03 integer,
    Fdeg04 numeric(18,3),
    Fdeg98 smallint,
    Fdeg99 char(10),
    CONSTRAINT PK_F_dEzksGroup PRIMARY KEY (Fdeg01, Fdeg02, Fdeg03)
);

CREATE TABLE IF NOT EXISTS dbo.F_hSodor (
    Fhso01 integer,
    Fhso02 smallint,
    Fhso03 char(10),
    Fhso04 smallint,
    Fhso05 varchar(100),
    Fhso98 smallint,
    Fhso99 char(10),
    CONSTRAINT PK_F_hSodor PRIMARY KEY (Fhso01)
);

CREATE TABLE IF NOT EXISTS dbo.F_dSodor (
    Fdso01 integer,
    Fdso02 integer,
    Fdso03 integer,
    Fdso04 numeric(18,3),
    Fdso98 smallint,
    Fdso99 char(10),
    CONSTRAINT PK_F_dSodor PRIMARY KEY (Fdso01, Fdso02)
);

CREATE TABLE IF NOT EXISTS dbo.F_hSefareshSeller (
    Fhss01 integer,
    Fhss02 smallint,
    Fhss03 char(10),
    Fhss04 smallint NOT NULL DEFAULT 0,
    Fhss05 integer,
    Fhss98 smallint,
    Fhss99 char(10),
    CONSTRAINT PK_F_hSefareshSeller PRIMARY KEY (Fhss01)
);

CREATE TABLE IF NOT EXISTS dbo.F_dSefareshSeller (
    Fdss01 integer,
    Fdss02 integer,
    Fdss03 integer,
    Fdss04 numeric(18,3),
    Fdss98 smallint,
    Fdss99 char(10),
    CONSTRAINT PK_F_dSefareshSeller PRIMARY KEY (Fdss01, Fdss02)
);

CREATE TABLE IF NOT EXISTS dbo.F_hfactor (
    Fhfa01 integer,
    Fhfa02 smallint,
    Fhfa03 char(10),
    Fhfa04 smallint,
    Fhfa05 integer,
    Fhfa98 smallint,
    Fhfa99 char(10),
    CONSTRAINT PK_F_hfactor PRIMARY KEY (Fhfa01)
);

CREATE TABLE IF NOT EXISTS dbo.F_dfactor (
    Fdfa01 integer,
    Fdfa02 integer,
    Fdfa03 integer,
    Fdfa04 numeric(18,3),
    Fdfa05 numeric(18,3),
    Fdfa98 smallint,
    Fdfa99 char(10),
    CONSTRAINT PK_F_dfactor PRIMARY KEY (Fdfa01, Fdfa02)
);

CREATE TABLE IF NOT EXISTS dbo.F_hBarSodor (
    Fhbs01 integer,
    Fhbs02 smallint,
    Fhbs03 char(10),
    Fhbs04 smallint,
    Fhbs98 smallint,
    Fhbs99 char(10),
    CONSTRAINT PK_F_hBarSodor PRIMARY KEY (Fhbs01)
);

CREATE TABLE IF NOT EXISTS dbo.F_dBarSodor (
    Fdbs01 integer,
    Fdbs02 integer,
    Fdbs03 integer,
    Fdbs04 numeric(18,3),
    Fdbs98 smallint,
    Fdbs99 char(10),
    CONSTRAINT PK_F_dBarSodor PRIMARY KEY (Fdbs01, Fdbs02)
);

CREATE TABLE IF NOT EXISTS dbo.F_hEslahSefaresh (
    Fhes01 integer,
    Fhes02 integer,
    Fhes03 char(10),
    Fhes04 varchar(100),
    Fhes98 smallint,
    Fhes99 char(10),
    CONSTRAINT PK_F_hEslahSefaresh PRIMARY KEY (Fhes01, Fhes02)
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
-- link table: centraldb.usertool
DO $$
BEGIN
    IF to_regclass('centraldb.usertool') IS NULL THEN
        IMPORT FOREIGN SCHEMA public LIMIT TO (usertool) FROM SERVER centraldb INTO centraldb;
    END IF;
END
$$;
-- end of link table

-- Stock of an item in a store at the end of a day: warehouse receipts and
-- issues (when the warehouse tables are in this database), distribution
-- receipts and issues, invoices (returns add), open sellers' orders and loads
-- moved from one store to another.
CREATE OR REPLACE FUNCTION dbo.F_CalcMojodi(p_kala integer, p_anbar integer, p_tarikh text)
RETURNS numeric(18,3)
LANGUAGE plpgsql STABLE
AS $$
DECLARE
    v_stock numeric(18,3) := 0;
    v_warehouse numeric(18,3);
BEGIN
    IF to_regclass('dbo.adhvl') IS NOT NULL AND to_regclass('dbo.ahhvl') IS NOT NULL THEN
        EXECUTE 'SELECT sum(CASE h.Ahhv04 WHEN 1 THEN d.Adhv04 ELSE -d.Adhv04 END)
                   FROM dbo.Adhvl d JOIN dbo.Ahhvl h ON h.Ahhv01 = d.Adhv01
                  WHERE d.Adhv03 = $1 AND h.Ahhv02 = $2 AND h.Ahhv03 <= $3'
            INTO v_warehouse USING p_kala, p_anbar, p_tarikh;
        v_stock := coalesce(v_warehouse, 0);
    END IF;
    RETURN v_stock
        + coalesce((SELECT sum(CASE h.Fhso04 WHEN 1 THEN d.Fdso04 ELSE -d.Fdso04 END)
                      FROM dbo.F_dSodor d JOIN dbo.F_hSodor h ON h.Fhso01 = d.Fdso01
                     WHERE d.Fdso03 = p_kala AND h.Fhso02 = p_anbar AND h.Fhso03 <= p_tarikh), 0)
        - coalesce((SELECT sum(CASE h.Fhfa04 WHEN 2 THEN -d.Fdfa04 ELSE d.Fdfa04 END)
                      FROM dbo.F_dfactor d JOIN dbo.F_hfactor h ON h.Fhfa01 = d.Fdfa01
                     WHERE d.Fdfa03 = p_kala AND h.Fhfa02 = p_anbar AND h.Fhfa03 <= p_tarikh), 0)
        - coalesce((SELECT sum(d.Fdss04)
                      FROM dbo.F_dSefareshSeller d JOIN dbo.F_hSefareshSeller h ON h.Fhss01 = d.Fdss01
                     WHERE d.Fdss03 = p_kala AND h.Fhss02 = p_anbar AND h.Fhss03 <= p_tarikh
                       AND h.Fhss04 = 0), 0)
        - coalesce((SELECT sum(d.Fdbs04)
                      FROM dbo.F_dBarSodor d JOIN dbo.F_hBarSodor h ON h.Fhbs01 = d.Fdbs01
                     WHERE d.Fdbs03 = p_kala AND h.Fhbs02 = p_anbar AND h.Fhbs03 <= p_tarikh), 0)
        + coalesce((SELECT sum(d.Fdbs04)
                      FROM dbo.F_dBarSodor d JOIN dbo.F_hBarSodor h ON h.Fhbs01 = d.Fdbs01
                     WHERE d.Fdbs03 = p_kala AND h.Fhbs04 = p_anbar AND h.Fhbs03 <= p_tarikh), 0);
END
$$;

-- Days after the given one on which a document moves the item in the store.
CREATE OR REPLACE FUNCTION dbo.F_MojodiDates(p_kala integer, p_anbar integer, p_after text)
RETURNS SETOF text
LANGUAGE plpgsql STABLE
AS $$
DECLARE
    v_sql text := 'SELECT h.Fhso03 FROM dbo.F_dSodor d JOIN dbo.F_hSodor h ON h.Fhso01 = d.Fdso01
                    WHERE d.Fdso03 = $1 AND h.Fhso02 = $2 AND h.Fhso03 > $3
                   UNION SELECT h.Fhfa03 FROM dbo.F_dfactor d JOIN dbo.F_hfactor h ON h.Fhfa01 = d.Fdfa01
                    WHERE d.Fdfa03 = $1 AND h.Fhfa02 = $2 AND h.Fhfa03 > $3
                   UNION SELECT h.Fhss03 FROM dbo.F_dSefareshSeller d
                     JOIN dbo.F_hSefareshSeller h ON h.Fhss01 = d.Fdss01
                    WHERE d.Fdss03 = $1 AND h.Fhss02 = $2 AND h.Fhss03 > $3
                   UNION SELECT h.Fhbs03 FROM dbo.F_dBarSodor d JOIN dbo.F_hBarSodor h ON h.Fhbs01 = d.Fdbs01
                    WHERE d.Fdbs03 = $1 AND $2 IN (h.Fhbs02, h.Fhbs04) AND h.Fhbs03 > $3';
BEGIN
    IF to_regclass('dbo.adhvl') IS NOT NULL AND to_regclass('dbo.ahhvl') IS NOT NULL THEN
        v_sql := v_sql || '
                   UNION SELECT h.Ahhv03 FROM dbo.Adhvl d JOIN dbo.Ahhvl h ON h.Ahhv01 = d.Adhv01
                    WHERE d.Adhv03 = $1 AND h.Ahhv02 = $2 AND h.Ahhv03 > $3';
    END IF;
    RETURN QUERY EXECUTE 'SELECT rtrim(x) FROM (' || v_sql || ') s(x) ORDER BY 1'
        USING p_kala, p_anbar, p_after;
END
$$;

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
-- link reader: centraldb.usertool
-- Stock control of a user: the view right of menu item 171 (kind 4) of
-- system 140 in CentralDB. Runs as varskad_link, the one role that reads the
-- link's tables, so users of the period database need no access to the link;
-- it calls no other code of the period, and a restored period gets it again
-- from here, in place of the file's.
DROP FUNCTION IF EXISTS dbo.F_KontrolMojodi(integer);
CREATE FUNCTION dbo.F_KontrolMojodi(p_user integer) RETURNS boolean
LANGUAGE plpgsql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    -- rightcode(140, user, 171, view) with the system and menu part folded
    -- into one constant; held in 16 bits, as the suite always held it.
    v_code smallint;
    v_right integer;
BEGIN
    IF p_user IS NULL THEN
        RETURN false;
    END IF;
    v_code := 15876 + p_user;
    SELECT Utl05 INTO v_right
      FROM centraldb.usertool
     WHERE Utl01 = 140 AND Utl02 = p_user AND Utl03 = 171 AND Utl04 = 4;
    RETURN coalesce(v_right = v_code, false);
END
$$;
ALTER FUNCTION dbo.F_KontrolMojodi(integer) OWNER TO varskad_link;
GRANT USAGE ON SCHEMA centraldb TO varskad_link;
GRANT SELECT ON centraldb.usertool TO varskad_link;
-- end of link reader

-- Refuses a change that leaves the item's stock in the store negative on the
-- document's day, or on the day of any later document, when stock control is
-- on for the user who wrote the row.
CREATE OR REPLACE FUNCTION dbo.F_CheckMojodi(p_kala integer, p_anbar integer, p_tarikh text,
                                             p_user integer) RETURNS void
LANGUAGE plpgsql
AS $$
DECLARE
    v_day text;
BEGIN
    IF p_kala IS NULL OR p_anbar IS NULL OR p_tarikh IS NULL THEN
        RETURN;
    END IF;
    IF dbo.F_CalcMojodi(p_kala, p_anbar, p_tarikh) < 0 THEN
        IF dbo.F_KontrolMojodi(p_user) THEN
            RAISE EXCEPTION USING ERRCODE = 'raise_exception', MESSAGE = 'موجودي كالا منفي مي شود.';
        END IF;
        RETURN;
    END IF;
    FOR v_day IN SELECT * FROM dbo.F_MojodiDates(p_kala, p_anbar, p_tarikh) LOOP
        IF dbo.F_CalcMojodi(p_kala, p_anbar, v_day) < 0 THEN
            IF dbo.F_KontrolMojodi(p_user) THEN
                RAISE EXCEPTION USING ERRCODE = 'raise_exception', MESSAGE = 'موجودي كالا در برگه هاي ديگر منفي مي شود.';
            END IF;
            RETURN;
        END IF;
    END LOOP;
END
$$;

-- The latest correction number of a seller's order, 0 before the first.
CREATE OR REPLACE FUNCTION dbo.Last_Eslah_Sefaresh(p_sefaresh integer) RETURNS integer
LANGUAGE sql STABLE PARALLEL SAFE
AS $$
    SELECT coalesce(max(Fhes02), 0) FROM dbo.F_hEslahSefaresh WHERE Fhes01 = p_sefaresh
$$;

CREATE OR REPLACE FUNCTION dbo.F_dSodor_Update() RETURNS trigger
LANGUAGE plpgsql
AS $$
BEGIN
    PERFORM dbo.F_CheckMojodi(NEW.Fdso03, h.Fhso02, h.Fhso03, NEW.Fdso98)
       FROM dbo.F_hSodor h WHERE h.Fhso01 = NEW.Fdso01;
    IF (OLD.Fdso01, OLD.Fdso03) IS DISTINCT FROM (NEW.Fdso01, NEW.Fdso03) THEN
        PERFORM dbo.F_CheckMojodi(OLD.Fdso03, h.Fhso02, h.Fhso03, NEW.Fdso98)
           FROM dbo.F_hSodor h WHERE h.Fhso01 = OLD.Fdso01;
    END IF;
    RETURN NULL;
END
$$;
CREATE OR REPLACE TRIGGER F_dSodor_Update AFTER UPDATE ON dbo.F_dSodor
    FOR EACH ROW EXECUTE FUNCTION dbo.F_dSodor_Update();

CREATE OR REPLACE FUNCTION dbo.F_dSodor_Insert() RETURNS trigger
LANGUAGE plpgsql
AS $$
BEGIN
    PERFORM dbo.F_CheckMojodi(NEW.Fdso03, h.Fhso02, h.Fhso03, NEW.Fdso98)
       FROM dbo.F_hSodor h WHERE h.Fhso01 = NEW.Fdso01;
    RETURN NULL;
END
$$;
CREATE OR REPLACE TRIGGER F_dSodor_Insert AFTER INSERT ON dbo.F_dSodor
    FOR EACH ROW EXECUTE FUNCTION dbo.F_dSodor_Insert();

CREATE OR REPLACE FUNCTION dbo.F_dSefareshSeller_Update() RETURNS trigger
LANGUAGE plpgsql
AS $$
BEGIN
    PERFORM dbo.F_CheckMojodi(NEW.Fdss03, h.Fhss02, h.Fhss03, NEW.Fdss98)
       FROM dbo.F_hSefareshSeller h WHERE h.Fhss01 = NEW.Fdss01;
    IF (OLD.Fdss01, OLD.Fdss03) IS DISTINCT FROM (NEW.Fdss01, NEW.Fdss03) THEN
        PERFORM dbo.F_CheckMojodi(OLD.Fdss03, h.Fhss02, h.Fhss03, NEW.Fdss98)
           FROM dbo.F_hSefareshSeller h WHERE h.Fhss01 = OLD.Fdss01;
    END IF;
    RETURN NULL;
END
$$;
CREATE OR REPLACE TRIGGER F_dSefareshSeller_Update AFTER UPDATE ON dbo.F_dSefareshSeller
    FOR EACH ROW EXECUTE FUNCTION dbo.F_dSefareshSeller_Update();

CREATE OR REPLACE FUNCTION dbo.F_dSefareshSeller_Insert() RETURNS trigger
LANGUAGE plpgsql
AS $$
BEGIN
    PERFORM dbo.F_CheckMojodi(NEW.Fdss03, h.Fhss02, h.Fhss03, NEW.Fdss98)
       FROM dbo.F_hSefareshSeller h WHERE h.Fhss01 = NEW.Fdss01;
    RETURN NULL;
END
$$;
CREATE OR REPLACE TRIGGER F_dSefareshSeller_Insert AFTER INSERT ON dbo.F_dSefareshSeller
    FOR EACH ROW EXECUTE FUNCTION dbo.F_dSefareshSeller_Insert();

CREATE OR REPLACE FUNCTION dbo.F_dfactor_Update() RETURNS trigger
LANGUAGE plpgsql
AS $$
BEGIN
    PERFORM dbo.F_CheckMojodi(NEW.Fdfa03, h.Fhfa02, h.Fhfa03, NEW.Fdfa98)
       FROM dbo.F_hfactor h WHERE h.Fhfa01 = NEW.Fdfa01;
    IF (OLD.Fdfa01, OLD.Fdfa03) IS DISTINCT FROM (NEW.Fdfa01, NEW.Fdfa03) THEN
        PERFORM dbo.F_CheckMojodi(OLD.Fdfa03, h.Fhfa02, h.Fhfa03, NEW.Fdfa98)
           FROM dbo.F_hfactor h WHERE h.Fhfa01 = OLD.Fdfa01;
    END IF;
    RETURN NULL;
END
$$;
CREATE OR REPLACE TRIGGER F_dfactor_Update AFTER UPDATE ON dbo.F_dfactor
    FOR EACH ROW EXECUTE FUNCTION dbo.F_dfactor_Update();

CREATE OR REPLACE FUNCTION dbo.F_dfactor_Insert() RETURNS trigger
LANGUAGE plpgsql
AS $$
BEGIN
    PERFORM dbo.F_CheckMojodi(NEW.Fdfa03, h.Fhfa02, h.Fhfa03, NEW.Fdfa98)
       FROM dbo.F_hfactor h WHERE h.Fhfa01 = NEW.Fdfa01;
    RETURN NULL;
END
$$;
CREATE OR REPLACE TRIGGER F_dfactor_Insert AFTER INSERT ON dbo.F_dfactor
    FOR EACH ROW EXECUTE FUNCTION dbo.F_dfactor_Insert();

CREATE OR REPLACE FUNCTION dbo.F_dfactor_Delete() RETURNS trigger
LANGUAGE plpgsql
AS $$
BEGIN
    PERFORM dbo.F_CheckMojodi(OLD.Fdfa03, h.Fhfa02, h.Fhfa03, OLD.Fdfa98)
       FROM dbo.F_hfactor h WHERE h.Fhfa01 = OLD.Fdfa01;
    RETURN NULL;
END
$$;
CREATE OR REPLACE TRIGGER F_dfactor_Delete AFTER DELETE ON dbo.F_dfactor
    FOR EACH ROW EXECUTE FUNCTION dbo.F_dfactor_Delete();

CREATE OR REPLACE FUNCTION dbo.F_dBarSodor_Update() RETURNS trigger
LANGUAGE plpgsql
AS $$
BEGIN
    PERFORM dbo.F_CheckMojodi(NEW.Fdbs03, h.Fhbs02, h.Fhbs03, NEW.Fdbs98)
       FROM dbo.F_hBarSodor h WHERE h.Fhbs01 = NEW.Fdbs01;
    PERFORM dbo.F_CheckMojodi(NEW.Fdbs03, h.Fhbs04, h.Fhbs03, NEW.Fdbs98)
       FROM dbo.F_hBarSodor h WHERE h.Fhbs01 = NEW.Fdbs01;
    IF (OLD.Fdbs01, OLD.Fdbs03) IS DISTINCT FROM (NEW.Fdbs01, NEW.Fdbs03) THEN
        PERFORM dbo.F_CheckMojodi(OLD.Fdbs03, h.Fhbs02, h.Fhbs03, NEW.Fdbs98)
           FROM dbo.F_hBarSodor h WHERE h.Fhbs01 = OLD.Fdbs01;
        PERFORM dbo.F_CheckMojodi(OLD.Fdbs03, h.Fhbs04, h.Fhbs03, NEW.Fdbs98)
           FROM dbo.F_hBarSodor h WHERE h.Fhbs01 = OLD.Fdbs01;
    END IF;
    RETURN NULL;
END
$$;
CREATE OR REPLACE TRIGGER F_dBarSodor_Update AFTER UPDATE ON dbo.F_dBarSodor
    FOR EACH ROW EXECUTE FUNCTION dbo.F_dBarSodor_Update();

CREATE OR REPLACE FUNCTION dbo.F_dBarSodor_Delete() RETURNS trigger
LANGUAGE plpgsql
AS $$
BEGIN
    PERFORM dbo.F_CheckMojodi(OLD.Fdbs03, h.Fhbs02, h.Fhbs03, OLD.Fdbs98)
       FROM dbo.F_hBarSodor h WHERE h.Fhbs01 = OLD.Fdbs01;
    PERFORM dbo.F_CheckMojodi(OLD.Fdbs03, h.Fhbs04, h.Fhbs03, OLD.Fdbs98)
       FROM dbo.F_hBarSodor h WHERE h.Fhbs01 = OLD.Fdbs01;
    RETURN NULL;
END
$$;
CREATE OR REPLACE TRIGGER F_dBarSodor_Delete AFTER DELETE ON dbo.F_dBarSodor
    FOR EACH ROW EXECUTE FUNCTION dbo.F_dBarSodor_Delete();
