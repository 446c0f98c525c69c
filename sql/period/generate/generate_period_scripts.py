#!/usr/bin/env python3
"""Writes the period database scripts sql/period/<Script>.sql.

The scripts are generated from the table lists and object templates in this
file; the generated SQL is what is committed and compiled into the program
(written byte for byte to "Dr.sql" when a period database is built). Change
this file, run it, and commit both:

    python3 sql/period/generate/generate_period_scripts.py           # write
    python3 sql/period/generate/generate_period_scripts.py --check   # compare only

Conventions of the suite's data design kept here: every object lives in schema
dbo; names are unquoted, so they fold to lower case and every reader finds them
whatever case it writes; a table's columns are its four-letter prefix plus a
two-digit ordinal; 98 is the code of the user who last wrote the row (smallint)
and 99 the Persian date of that write (char(10)); amounts are numeric(18,3),
dates "YYYY/MM/DD" in char(10). Tables use CREATE TABLE IF NOT EXISTS and
routines CREATE OR REPLACE, so a script may follow another that made the same
object.
"""

import itertools
import re
import sys
from pathlib import Path

OUT_DIR = Path(__file__).resolve().parent.parent

# ---------------------------------------------------------------------------
# Tables carried from one period to the next, grouped by the script that makes
# them. The names keep the spelling of the carry-over lists; several differ in
# case from each other, which the folding of unquoted names absorbs.
# ---------------------------------------------------------------------------

SECRETARIAT = """
    ICity IEbtal IOnvan ISemat ISubject IPost ICenter IhSendRec IdSendRec IArchive IPArchive
    IActivity IActUsers IActCenters ITablo IArcSub IBaySub ITabArc IArchiveBank IAZamaemEL
""".split()

SYSTEM310 = """
    SsanadMahsol SsanadKarDarJaryan SsanadMavad SsanadSarbar SsanadKar Smachine Soperator
    Skeifiat Skstop Skzaiat Sktashim Shtashim Sdtashim Staskhedmat Shprocess Sdprocess Sdbom
""".split()

STEP_1 = """
    Gkeshvar Gostan Gcity Garz Gzarz Gvahed Gsvahed Gsharh Gonvan GtsanadMaster Gtsanad
    GtsanadFilter Gtarh Grang Gomor Gomcity GKindAppendix
""".split()

STEP_2 = """
    Msath Mtgroup Minform Mpayvast Mkgroup Mkol Mmoin Mtafsili Mrntafsili MKindTafHesab
    Mtakmil Mstaf Mgtaf Mdeptaf MdepMrntaf Mcombine Mdcombin Mtabagheh MhHesab MdHesab
    MHesabHeris MhesabAria
""".split()

STEP_3 = """
    RDakType Rdakeh RTahsildar Rorgan Rhozeh RHesabDaramad
""".split()

STEP_4 = """
    CRanandeh CSyman CMoghavematBoton CPaimaneh CHbom CDbom CHnerkh CDnerkh
""".split()

STEP_6 = """
    Afaliat Adarkh Amotam Aanbar Azanbar AanbarUser Agkala Agzkala Aproperty Azproperty
    Ahpattern Adpattern Akala Apropkala Amaster AmasterBarcode Amaliat AmaliatKala
    AkindHesab Aebtal
""".split()

STEP_7 = """
    Bnbank Bsbank Bhadbank Bvouch Bgvajh Btarhcheck BMozo BMozoTashkhis Btarhcheckvagozari
""".split()

STEP_8 = """
    Fgkala Fgzkala Fproperty FzProperty Fkala Fpropkala Ftakala Fezks FezksMosh FezksGroup
    FezksKala FPishDaryaft FPishDaryaftMosh Fmotam Fmtahvil Fhmosavab Fdmosavab FdmosavabTaf
    FAccountKind Fhtarhfactor Fdtarhfactor FhEtebar FdEtebar FdEtebarMande FhEnteghal
    FdEnteghal FactorMenuBasic FactorMenuSetting FactormenuPrints FactorMenuPrintKala
    FactormenuPrintGroup FactormenuPrintzGroup FactormenuPos FactormenuScales Fitem
    Fhmohaseb Fdmohaseb Fhkalaprice Fdkalaprice
""".split()

STEP_9 = """
    Hhmaliat Hdmaliat Hmohaseb Hmazaya HmohasebEzaf HmohasebDarman Hkasr Hhgroh Hdgroh
    Htahsil HEstekhdam Hghaibat Hmadrak Hsemat Hnezam HCountry Horgan Hdin Hjazbniroo
    HmahalTavalod HhJadvalMozd HdJadvalMozd Hpost Hcenter Hmoghararat HhokmSharh Hmaharat
    HshobehTamin HbimehHavades HhozehMaliat Hkhedmat HtakmilPersonel HperAppendix
    HtakmilPersonelHesab HhtarhMaster Hhtarhlist Hdtarhlist HhtarhFile HdtarhFile
    HdtarhFileRiz HdtarhFileRec HdtarhFileTatabogh Hhgarardad Hdgarardad Hhtarifmamooriat
    Hdtarifmamooriat HhCartSaat HdCartSaat HhSaghfEzafehkari HdSaghfEzafehkari HhMashmool
    HdMashmool
""".split()

STEP_10 = """
    Hdormitory Hmohaseb Hhmaliat Hdmaliat Hmazaya Hkasr Hhgroh Hdgroh Htahsil HEstekhdam
    Hghaibat Hmadrak Hsemat Hnezam HCountry Horgan Hdin Hjazbniroo HmahalTavalod
    HhJadvalMozd HdJadvalMozd Hpost Hcenter Hmoghararat HhokmSharh Hmaharat HshobehTamin
    HbimehHavades HhozehMaliat Hkhedmat HtakmilPersonel HtakmilPersonelHesab HperAppendix
    HhtarhMaster Hhtarhlist Hdtarhlist Hhgarardad Hdgarardad Hhtarifmamooriat
    Hdtarifmamooriat HhCartSaat HdCartSaat HhSaghfEzafehkari HdSaghfEzafehkari HhMashmool
    HdMashmool Hmanategh Hmtahsil Hnobat Hservice Hkhatemekar HsayerShoghl Htanbih Htashvigh
    HsavabeghKharej HsavabeghTahsil Hdorehamoozesh Hhamoozesh Hdamoozesh HamoozeshKhedmat
    HsavabeghAmoozesh HhMasir HdMasir Htransport Hturn HhAyabZahab HdAyabZahab
    HgarardadAppendix Hemtyaz Harzesh HtabagehArz HhArzPersonel HdArzPersonel HemtyazArzesh
    HhTabageh HdTabageh HhArzeshyabi HdArzeshyabi HhTakafol HdTakafol HtakafolAppendix
    HtakmilInfo Hdsemat
""".split()

STEP_11 = """
    Dhsetdara Ddsetdara Dhmakan Ddmakan Dgrdara
""".split()

STEP_12 = """
    Skartrij SkartrijSize Sbazras Smolahezat Sshekast Seslahat
""".split()

STEP_13 = """
    SM_Skcontrol SM_Samaliat SM_Sabzar SM_Stabzar SM_Skshift SM_Skmachine SM_Smachine
    SM_Smzarfiat SM_Shmarhaleh SM_Sdmarhaleh SM_Sdamaliat SM_SdAmaliatOperator SM_Sdacontrol
    SM_Sdmcontrol SM_Sdmabzar SM_Smappendix P_Maharat P_GhalebKind P_JensGhaleb P_AbzarKind
    P_JensAbzar P_Kargah P_Taid P_Eslah P_Estefadeh P_Sazandeh P_MEsteghrar P_GMachine
    P_GZMachine P_Machine P_MachineNiroo S_Group S_Type S_Property S_GrohGhateh S_GrohMahsol
    S_GrohMahsolProp S_Abkari S_Farayand S_Marahel S_Anbaresh S_Jens S_Sakht S_Barresi
    S_Masol S_Eraeh S_Mozo S_Aza P_hGhaleb P_dGhaleb P_dGhalebTaid P_habzar P_dAbzarNiroo
    P_dAbzarEslah S_Mavad S_Ghateh S_GhatehMavad S_hGhatehMachine S_dGhatehMachine
    S_hGhatehNiroo S_dGhatehNiroo S_hGhatehAbzar S_dGhatehAbzar S_hMahsol S_dMahsol
    S_dMahsolProp S_hMahsolMachine S_dMahsolMachine S_hMahsolNiroo S_dMahsolNiroo
    S_hMahsolAbzar S_dMahsolAbzar S_hEqualPiece S_dEqualPiece S_Tree S_hGhatehGhaleb
    S_dGhatehGhaleb S_hCommission S_dCommissionAza S_dcommissionSayerMozo
    S_dcommissionSayerMasol S_dCommissionGhateh S_dCommissionMahsol S_dCommissionMozo
    S_dCommissionMasol S_dcommissionGhaleb S_dcommissionGhalebGhateh S_dcommissionGhalebMozo
    S_dCommissionGhalebMasol S_dcommissionAbzar S_dcommissionAbzarMozo
    S_dcommissionAbzarMasol S_hNemoneh S_dNemoneh P_dGhalebSavabegh P_dAbzarSavabegh
    P_SodorGhaleb P_SodorAbzar
""".split()

STEP_14 = """
    T_PaymankarCapacity T_Tavaghofat T_AdamTatbigh T_Operator T_Skill T_Manager T_Sign
""".split()

STEP_15 = """
    ShAnalyze SdAnalyze SMasol SJarimeh
""".split()

STEP_16 = """
    SkDarajeMahsol SkHalateMahsol SkMachine SkAbzar SkEnergy SkMaharat SkZayeat SkTashim
    SkStop ShEnergyMachine SdEnergyMachine ShStop SdStop Stasirniroo ShMarhale SdMniroo
    SdMmachine SdMabzar SdMmarkaz ShBom SdBomDaraje SdBomMavad SdBomPack SdBomAbzar Smahiat
    ShTashimSayer SdTashimSayerKala SdTashimSayerHesab ShTashimKhadamat SdTashimKhadamat
    ShFirstTashim SdFtHesab SdFtMarakez STashimMarhale ShTajmi SdTajmi ShZarfiat SdZarfiat
""".split()

STEP_17 = """
    PAbzarBazrasi PAbzarKalibre PAbzarRavankari PAbzarTamizkari PKaroftadegi PKEnergy
    PKAbzar PKStop PKFaaliatSakht PKFaaliat PKTatilat PKMaharat PMozooeRavankari
    PMozooeBazrasi PMozooeTamizkari PMozooeKalibre PProje PMEsteghrar PRaveshRavankari
    PRaveshTamizkari PMavadTamizkari PMavadRavankari PKVahed PhSazandeh PdSazandeh PGMachine
    PGzMachine PhMachine PdMachine PTaghvimMachine Pniroo PhMoarefiBazrasi PdMoBaAbzar
    PdMoBaMaharat PhNhazine PdNhazine PhNfaal PdNfaal PhNolaviat PdNolaviat
    PhAmalkardMAchine PdAmalkardJoz PdAmalkardMachine PdAmalkardStop PhDastoorBazrasi
    PdDastoorBazrasi PhSabtBazrasi PdSabtBazrasi PhMoarefiKalibre PdMoKaAbzar PdMoKaMaharat
    PhDastoorKalibre PdDastoorKalibre PhSabtKalibre PdSabtKalibre PdNbazrasi PdNtamizkari
    PdNkalibre PdNravankari PhEnergyMachine PkNobat PhNobatKargah PdNobatKargah
    PhMoarefiRavankari PdMoRaMavad PdMoRaAbzar PdMoRaMaharat PhDastoorRavankari PdDrMozooe
    PdDrAbzar PhSabtRavankari PdSrMozooe PdSrMavad PhMoarefiTamizkari PdMoTaMavad
    PdMoTaMaharat PdMoTaAbzar PhDastoorTamizkari PdDtMozooe PdDtAbzar PhSabtTamizkari
    PdStMozooe PdStMavad PKalaMostamal PhBarkenari PdBkAjza PdBkDalil Pdarkhast
    PhSabegheTamir PdStGhateh PdStNiroo PdStFaaliat PhGhatehTamir PdGtGhateh PdGtNiroo
    PdGtFaaliat PdGtAbzar PhDastoorTamir PdDmMavad PdDmNiroo PdDmAbzar PdDmFaaliat PkTakhir
    PhSabtTamir PdSmMavad PdSmNiroo PdSmFaaliat PdSmTakhir PhPaymankar PdPaymankar
    PdTamirPaymankar PdTamirPaymankarFaaliat PZamaem
""".split()

STEP_18 = """
    Tksherkat Teraekala Tmaghamtaeed Ttazmin Trooznameh Tnobattahvil Tkosorgharardad
    Traveshkharid TtabaghehArz Tarzesh Temtyaz Tezks Tgkhadamat Tgzkhadamat Tkhadamat Ttamin
    ThTabageh TdTabageh ThArzPersonel TdArzPersonel TemtyazArzesh Tharzeshyabi Tdarzeshyabi
    Thkomision Tdkomision Thkalagharze Tdkalagharze Thkhadamaterae Tdkhadamaterae
    Thhozetaeed Tdhozetaeed Thhozekhadamat Tdhozekhadamat
""".split()

STEP_19 = """
    Bnbank Bsbank Bvouch Ksahamkind KenteghalKind Ksherkatkind Kanavin Ktoghifkind Ktoghif
    Kmarajetoghif Khesabkind Khmaliat Kdmaliat Kshartsherkat Khsherkatinfo Kdsherkatinfo
    Ksahamdar Ksahamappendix Kvakilsahamdar Kvakilscan Khesabsahamdar Kkargozar
    Khavalsahamdar Kdavalsahamdar Khenteghalsaham Kdenteghalsaham KhenteghalSahamdar
    KdenteghalSahamdar KhInfoSood KdInfoSood Ktoghifsaham Kscantoghif Khpazireh Kdpazireh
    Kdnaghdi Kdaghsat KmosavabeOmomi KmosavabeHeiat Kafzayeshsarmaye Khsarfsaham Kdsarfsaham
    Khenteghalkharid Kdenteghalkharid Khtabdilsaham Kdtabdilsaham Khdaryaftghest
    Kddaryaftghest Kmosavabemajma Kcompute Khpardakhtsood Kdpardakhtsood Ktaghadomheiat
    Kmotalebatsahamdar Khtaghadomkharid Kdtaghadomkharid Khenteghaltaghadom
    Kdenteghaltaghadom Khtaghadomforosh Kdtaghadomforosh Khmajma Kdmajma
""".split()

STEP_20 = """
    F_Motamem F_TaKala F_Job F_ZarfiatVasayet F_Location F_Path F_hTarhKala F_GKala F_GzKala
    F_Property F_Kala F_PropKala F_Package F_KalaPackage F_AdvKala F_hBranch F_dBranchLoc
    F_dBranchAnbar F_dBranchUser F_dtBranchUser F_dtBranchMenu F_dBranchShobePay F_Visitor
    F_hMoshtari F_dMoshtariJob F_dMoshtariZamaem F_dMoshtariTozi F_dVisitor F_dAdvKala
    F_dTazmin F_hLocation F_dLocation F_hMoze F_dMoze F_hGroup F_dGroup F_hGroupCenter
    F_dGroupCenter F_dGroupCenterBranch F_dGroupCenterUser F_TakhfifCondition F_Ezks
    F_hKalaTakhfif F_dKalaTakhfif F_dKalaTakhfifGroup F_dKalaTakhfifGroupCenter
    F_dKalaTakhfifTarkib F_dKalaTakhfifRange F_dKalaTakhfifReward F_hMosavab F_dMosavab
    F_dMosavabTaf F_dMosavabBranch F_dMosavabGroup F_hAmalkard F_dAmalkard
""".split()

STEP_21 = """
    RCompanySpecification RCompanyAccounts RDocuments
""".split()

STEP_22 = """
    R_CarType R_Color R_InsuranceType R_Equipments R_Post R_Regions R_Services R_hService
    R_dService R_hPersonnel R_dPersonnel R_hStation R_dStation R_CarOwner R_hCarDefine
    R_dCarDefine R_hMosavabeh R_dMosavabeh
""".split()

STEP_23 = """
    AnShiftKari ANSefaresh AnSanad ANrang ANqcNkh ANpareSang ANnomrNkh ANnoeNkh ANlaiNkh
    AnJnsNkh AnJahtTabNkh AnIstgah AnFilament AnEnheraf AnDokBobin AnBastebandi ADevice
""".split()

# The base financial script holds every financial-family table of the lists
# except those that the extension scripts own.
TULMERIN_TABLES = STEP_8[-5:]
MALI_LISTED = (STEP_1 + STEP_2 + STEP_6 + STEP_7 + STEP_8[:-5] + STEP_9 + STEP_10 + STEP_11
               + STEP_12 + STEP_15 + STEP_16 + STEP_17 + STEP_18 + STEP_19 + STEP_23)
# Production engineering (parts, products, moulds, tools) and its contractors.
ULVERETH_TABLES = STEP_13 + STEP_14

# The distribution script also holds the offer details that follow F_Ezks and
# the stock documents that its triggers watch.
EZKS_DETAILS = """
    F_dEzksBranch F_hEzksKala F_dEzksKala F_hEzksMoshtari F_dEzksMoshtari F_hEzksGroup
    F_dEzksGroup
""".split()
DISTRIBUTION_DOCUMENTS = """
    F_hSodor F_dSodor F_hSefareshSeller F_dSefareshSeller F_hfactor F_dfactor F_hBarSodor
    F_dBarSodor F_hEslahSefaresh
""".split()

# Tables of scripts whose content nothing in the program reads: a small,
# plausible set so that each script builds what it is for.
HYDROLIC_TABLES = "SKindHydrolic ShTamirHydrolic SdTamirHydrolic".split()
ROZNAMEH_EXTRA = "RhVosool RdVosool".split()
COSTCONTROL_TABLES = "SZ_Project SZ_hCost SZ_dCost".split()
PACKING_TABLES = "A_PackKind A_hPacking A_dPacking".split()
VELMORISK_TABLES = "B_Tarh B_Barname B_Fasl B_Faaliat".split()
BOODJEH_TABLES = "B_Fasl B_hBoodjeh B_dBoodjeh".split()
CONTROLDAM_TABLES = "MsDam MsNejad MsGalleh MshVaksan MsdVaksan".split()
USKAVELD_EXTRA = "JhBudjeh JdBudjeh".split()
MALI_EXTRA = "GKind FactormenuPrints Mhsanad Mdsanad Ahhvl Adhvl Hcompute Hhokm".split()


# ---------------------------------------------------------------------------
# Table definitions
# ---------------------------------------------------------------------------

class Table:
    def __init__(self, name, prefix, columns, key):
        self.name = name
        self.prefix = prefix
        self.columns = columns  # [(column, type and constraints)]
        self.key = key          # [column]

    def col(self, ordinal):
        return self.prefix + ordinal


AUDIT = [("98", "smallint"), ("99", "char(10)")]


def table(name, prefix, columns, key, audit=True):
    cols = columns + (AUDIT if audit else [])
    return Table(name, prefix, [(prefix + o, t) for o, t in cols], [prefix + k for k in key])


def detail(name, prefix, extra=()):
    """A document line: header key, line number, then its own columns."""
    return table(name, prefix, [("01", "integer"), ("02", "integer"), ("03", "integer"),
                                ("04", "numeric(18,3)")] + list(extra), ["01", "02"])


AMOUNT = "numeric(18,3) NOT NULL DEFAULT 0"
FLAG = "smallint NOT NULL DEFAULT 0"
TITLE = "varchar(50)"
DATE = "char(10)"

EXPLICIT = [
    # Filled with 1 to 50 by the creation when empty.
    table("GKind", "Gkin", [("01", "smallint")], ["01"], audit=False),
    # Levels of the detail accounts; tinyint in the suite's design.
    table("Msath", "Msat", [("01", "smallint CHECK (Msat01 BETWEEN 0 AND 255)"), ("02", "varchar(30)")],
          ["01"], audit=False),
    # Invoice print layouts; the carry-over keeps their key values.
    table("FactormenuPrints", "Fmpr",
          [("01", "integer GENERATED BY DEFAULT AS IDENTITY"), ("02", "varchar(50)"),
           ("03", "varchar(50)"), ("04", "boolean"), ("05", "smallint CHECK (Fmpr05 BETWEEN 0 AND 255)"),
           ("06", "integer"), ("07", "boolean")], ["01"]),

    # Chart of accounts and documents.
    table("Mkol", "Mkol", [("01", "smallint"), ("02", "smallint"), ("03", TITLE)], ["02"]),
    table("Mmoin", "Mmoi", [("01", "smallint"), ("02", "smallint"), ("03", TITLE)], ["01", "02"]),
    table("Mtafsili", "Mtaf", [("01", "integer"), ("02", TITLE), ("03", "smallint")]
          + [("%02d" % n, AMOUNT) for n in range(32, 38)] + [("95", FLAG)], ["01"]),
    # Detail accounts of every further level (Msath); level 2 is Mrtafsili.
    table("Mrntafsili", "Mrnt", [("01", "smallint"), ("02", "integer"), ("03", TITLE)], ["01", "02"]),
    table("MdepMrntaf", "Mdrn", [("01", "integer"), ("02", "smallint"), ("03", "integer")],
          ["01", "02", "03"]),
    table("Mhsanad", "Mhsa", [("01", "integer"), ("02", DATE), ("03", "varchar(150)"),
                              ("07", "smallint"), ("94", FLAG)], ["01"]),
    table("Mdsanad", "Mdsa", [("01", "integer"), ("02", "smallint"), ("03", "smallint"),
                              ("04", "integer"), ("05", "numeric(18,3)"), ("06", "numeric(18,3)"),
                              ("07", "varchar(250)"), ("08", "integer"), ("09", "integer")],
          ["01", "08"]),

    # Warehouse: the stock of an item in a store, and the receipts and issues.
    table("Amaster", "Amas", [("01", "smallint"), ("02", "integer"), ("13", AMOUNT), ("14", AMOUNT)],
          ["01", "02"]),
    table("Ahhvl", "Ahhv", [("01", "integer"), ("02", "smallint"), ("03", DATE),
                            ("04", "smallint"), ("05", "varchar(100)")], ["01"]),
    detail("Adhvl", "Adhv"),

    # Personnel and pay.
    table("HhMashmool", "Hhms", [("01", "integer"), ("02", DATE), ("03", TITLE)], ["01"]),
    table("HdMashmool", "Hdms", [("01", "integer"), ("02", "smallint"), ("08", FLAG)], ["01", "02"]),
    table("HtakmilPersonel", "Htak",
          [("01", "integer"), ("08", DATE), ("10", "smallint"), ("11", "smallint"), ("12", "smallint"),
           ("13", "smallint"), ("14", "smallint"), ("17", "smallint"), ("18", DATE)], ["01"]),
    table("Mtakmil", "Mtak", [("01", "integer"), ("02", "varchar(80)"), ("03", TITLE)], ["01"]),
    # Decrees: 02 issue date, 04 the date from which the decree is in force.
    table("Hhokm", "Hhok", [("01", "integer"), ("02", DATE), ("03", "integer"), ("04", DATE),
                            ("07", "smallint"), ("09", "smallint"), ("10", "smallint"), ("22", DATE)],
          ["01"]),
    # Computed pay: one line per month, person and pay code.
    table("Hcompute", "Hcom", [("01", "smallint"), ("02", "integer"), ("03", "smallint"),
                               ("05", "double precision"), ("06", "numeric(18,0)"), ("90", DATE),
                               ("91", DATE)], ["01", "02", "03"]),
    table("Hmadrak", "Hmad", [("01", "smallint"), ("02", TITLE)], ["01"]),
    table("Htahsil", "Htah", [("01", "smallint"), ("02", TITLE)], ["01"]),
    table("Hnezam", "Hnez", [("01", "smallint"), ("02", TITLE)], ["01"]),
    table("Hsemat", "Hsem", [("01", "smallint"), ("02", TITLE)], ["01"]),
    table("Hkhedmat", "Hkhe", [("01", "smallint"), ("02", TITLE)], ["01"]),
    table("HEstekhdam", "Hest", [("01", "smallint"), ("02", TITLE)], ["01"]),

    # Distribution: the tables whose carry-over is filtered by date or by header.
    table("F_hMosavab", "Fhmo", [("01", "integer"), ("02", TITLE), ("03", DATE), ("04", "smallint"),
                                 ("05", DATE)], ["01"]),
    detail("F_dMosavab", "Fdmo"),
    detail("F_dMosavabTaf", "Fdmt"),
    detail("F_dMosavabBranch", "Fdmb"),
    detail("F_dMosavabGroup", "Fdmg"),
    table("F_TakhfifCondition", "Ftkc", [("01", "integer"), ("02", TITLE), ("03", DATE)], ["01"]),
    table("F_hKalaTakhfif", "Fhka", [("01", "integer"), ("02", TITLE), ("03", DATE), ("04", "smallint"),
                                     ("32", "integer"), ("38", "integer")], ["01"]),
    detail("F_dKalaTakhfif", "Fdka"),
    detail("F_dKalaTakhfifGroup", "Fdkg"),
    detail("F_dKalaTakhfifGroupCenter", "Fdkc"),
    detail("F_dKalaTakhfifTarkib", "Fdkt"),
    detail("F_dKalaTakhfifRange", "Fdkr"),
    detail("F_dKalaTakhfifReward", "Fdkw"),
    table("F_Ezks", "Fezk", [("01", "integer"), ("02", TITLE), ("27", "smallint")], ["01"]),
    table("F_dEzksBranch", "Fdeb", [("01", "integer"), ("02", "smallint")], ["01", "02"]),
    table("F_hEzksKala", "Fhek", [("01", "integer"), ("02", "integer"), ("03", TITLE)], ["01", "02"]),
    table("F_dEzksKala", "Fdek", [("01", "integer"), ("02", "integer"), ("03", "integer"),
                                  ("04", "numeric(18,3)")], ["01", "02", "03"]),
    table("F_hEzksMoshtari", "Fhem", [("01", "integer"), ("02", "integer"), ("03", TITLE)], ["01", "02"]),
    table("F_dEzksMoshtari", "Fdem", [("01", "integer"), ("02", "integer"), ("03", "integer"),
                                      ("04", "numeric(18,3)")], ["01", "02", "03"]),
    table("F_hEzksGroup", "Fheg", [("01", "integer"), ("02", "integer"), ("03", TITLE)], ["01", "02"]),
    table("F_dEzksGroup", "Fdeg", [("01", "integer"), ("02", "integer"), ("03", "integer"),
                                   ("04", "numeric(18,3)")], ["01", "02", "03"]),

    # Distribution documents that move stock. Headers: 02 store, 03 date.
    # F_hSodor 04: 1 receipt, 2 issue. F_hSefareshSeller 04: 0 open, 1 invoiced.
    # F_hfactor 04: 1 sale, 2 return. F_hBarSodor 04: the store loaded into.
    table("F_hSodor", "Fhso", [("01", "integer"), ("02", "smallint"), ("03", DATE), ("04", "smallint"),
                               ("05", "varchar(100)")], ["01"]),
    detail("F_dSodor", "Fdso"),
    table("F_hSefareshSeller", "Fhss", [("01", "integer"), ("02", "smallint"), ("03", DATE),
                                        ("04", FLAG), ("05", "integer")], ["01"]),
    detail("F_dSefareshSeller", "Fdss"),
    table("F_hfactor", "Fhfa", [("01", "integer"), ("02", "smallint"), ("03", DATE), ("04", "smallint"),
                                ("05", "integer")], ["01"]),
    detail("F_dfactor", "Fdfa", [("05", "numeric(18,3)")]),
    table("F_hBarSodor", "Fhbs", [("01", "integer"), ("02", "smallint"), ("03", DATE),
                                  ("04", "smallint")], ["01"]),
    detail("F_dBarSodor", "Fdbs"),
    # Corrections of a seller's order, numbered per order.
    table("F_hEslahSefaresh", "Fhes", [("01", "integer"), ("02", "integer"), ("03", DATE),
                                       ("04", "varchar(100)")], ["01", "02"]),

    # Secretariat letters.
    table("ILetters", "Ilet", [("01", "integer"), ("02", DATE), ("03", "varchar(250)"), ("04", "smallint"),
                               ("05", "varchar(30)")], ["01"]),

    # Budget activities and the plan, programme and chapter they belong to.
    table("B_Faaliat", "Bfaa", [("01", "integer"), ("02", "varchar(100)"), ("03", "integer"),
                                ("04", "integer"), ("05", "integer"), ("06", AMOUNT)], ["01"]),
]

EXPLICIT_BY_NAME = {t.name.lower(): t for t in EXPLICIT}
# Column prefixes that views and other tables already stand for.
RESERVED_PREFIXES = {t.prefix.lower() for t in EXPLICIT} | {"mrta", "mdmr"}


def hd_split(name):
    """(head, marker, tail) where marker is the h/d of a header/detail name."""
    if "_" in name:
        head, rest = name.split("_", 1)
        head += "_"
        if len(rest) > 1 and rest[0] in "hd":
            return head, rest[0], rest[1:]
        if len(rest) > 2 and rest[0].isupper() and rest[1] in "hd":
            return head + rest[0], rest[1], rest[2:]
        return None
    if len(name) > 2 and name[1] in "hd":
        return name[0], name[1], name[2:]
    return None


class Registry:
    """One definition per table name (compared without case) across all scripts."""

    def __init__(self, all_names):
        self.used = set(RESERVED_PREFIXES)
        self.tables = {}
        self.split = {}
        for n in all_names:
            s = hd_split(n)
            if s:
                self.split.setdefault((s[0].lower(), s[1]), []).append(s[2].lower())

    def kind(self, name):
        s = hd_split(name)
        if not s:
            return "base"
        head, marker, tail = s[0].lower(), s[1], s[2].lower()
        other = "d" if marker == "h" else "h"
        for t in self.split.get((head, other), []):
            # A line table carries its header's name, sometimes with more after it.
            if marker == "d" and len(t) >= 3 and tail.startswith(t):
                return "detail"
            if marker == "h" and len(tail) >= 3 and t.startswith(tail):
                return "header"
        return "base"

    def prefix(self, name):
        letters = name.replace("_", "")
        first, rest = letters[0].upper(), letters[1:].lower()
        for size in (3, 4):
            for combo in itertools.combinations(rest, size):
                candidate = first + "".join(combo)
                if candidate.lower() not in self.used:
                    self.used.add(candidate.lower())
                    return candidate
        raise SystemExit("no column prefix left for " + name)

    def get(self, name):
        key = name.lower()
        if key not in self.tables:
            if key in EXPLICIT_BY_NAME:
                self.tables[key] = EXPLICIT_BY_NAME[key]
            else:
                p = self.prefix(name)
                k = self.kind(name)
                if k == "detail":
                    self.tables[key] = detail(name, p)
                elif k == "header":
                    self.tables[key] = table(name, p, [("01", "integer"), ("02", TITLE), ("03", DATE)], ["01"])
                else:
                    self.tables[key] = table(name, p, [("01", "integer"), ("02", TITLE)], ["01"])
        return self.tables[key]


def create_table(t, spelling):
    width = max(len(c) for c, _ in t.columns)
    lines = ["    %-*s %s," % (width, c, typ) for c, typ in t.columns]
    lines.append("    CONSTRAINT PK_%s PRIMARY KEY (%s)" % (spelling, ", ".join(t.key)))
    return "CREATE TABLE IF NOT EXISTS dbo.%s (\n%s\n);\n" % (spelling, "\n".join(lines))


# ---------------------------------------------------------------------------
# Routines
# ---------------------------------------------------------------------------

PREAMBLE = """\
-- {name}: {purpose}
-- Generated by sql/period/generate/generate_period_scripts.py; edit that file,
-- not this one.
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
"""

# The link to CentralDB: foreign tables in schema centraldb, read as the
# read-only role zolta_link over the server's own socket, admitted by the
# server's peer rule. No password is stored. The server is found from the
# settings of the server that runs this script; creation code may re-point it
# with ALTER SERVER centraldb OPTIONS (SET host '...', SET port '...').
# keep_connections off closes the link when each transaction ends, so it never
# keeps CentralDB in use.
LINK = """\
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
"""


def link(tables):
    parts = [LINK]
    for t in tables:
        parts.append("""\
DO $$
BEGIN
    IF to_regclass('centraldb.{t}') IS NULL THEN
        IMPORT FOREIGN SCHEMA public LIMIT TO ({t}) FROM SERVER centraldb INTO centraldb;
    END IF;
END
$$;
""".format(t=t))
    return "\n".join(parts)


def lock_procedure(name):
    return """\
-- Locks one row of a table of this database for the open transaction: the
-- table name (par0) is an identifier of schema dbo, the key values follow in
-- key order and are bound, never spliced. A busy row fails at once (55P03);
-- locked is false when the row does not exist.
CREATE OR REPLACE PROCEDURE dbo.{name}(par0 text, par1 text DEFAULT NULL, par2 text DEFAULT NULL,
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
""".format(name=name)


RP_STORED_PROCEDURE = """\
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
"""

# The calendar of the suite: Solar Hijri with the 33-year leap rule,
# 1300/01/01 = 21 March 1921, the same rule as the program's own.
CALENDAR = """\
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
"""

MALI_ROUTINES = """\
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

-- A holiday of the suite's calendar (CentralDB.TatilatSalane) or a Friday.
CREATE OR REPLACE FUNCTION dbo.IsTatil(p_date text) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT extract(isodow FROM dbo.ShamsiToMiladi(p_date)) = 5
        OR EXISTS (SELECT 1 FROM centraldb.tatilatsalane WHERE Tts01 = p_date)
$$;

-- A setting of a system of the suite (CentralDB.SetSystem); NULL when unset.
CREATE OR REPLACE FUNCTION dbo.GetSetSystem(p_system integer, p_item integer) RETURNS varchar
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT Sts03 FROM centraldb.setsystem WHERE Sts01 = p_system AND Sts02 = p_item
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
"""

MSG_NEGATIVE = "موجودي كالا منفي مي شود."
MSG_NEGATIVE_LATER = "موجودي كالا در برگه هاي ديگر منفي مي شود."

DISTRIBUTION_ROUTINES = """\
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

-- Stock control of a user: the view right of menu item 171 (kind 4) of
-- system 140 in CentralDB. Runs as the script's owner, so users of the period
-- database need no access to the link.
CREATE OR REPLACE FUNCTION dbo.F_KontrolMojodi(p_user integer) RETURNS boolean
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
            RAISE EXCEPTION USING ERRCODE = 'raise_exception', MESSAGE = '@NEGATIVE@';
        END IF;
        RETURN;
    END IF;
    FOR v_day IN SELECT * FROM dbo.F_MojodiDates(p_kala, p_anbar, p_tarikh) LOOP
        IF dbo.F_CalcMojodi(p_kala, p_anbar, v_day) < 0 THEN
            IF dbo.F_KontrolMojodi(p_user) THEN
                RAISE EXCEPTION USING ERRCODE = 'raise_exception', MESSAGE = '@NEGATIVE_LATER@';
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
""".replace("@NEGATIVE_LATER@", MSG_NEGATIVE_LATER).replace("@NEGATIVE@", MSG_NEGATIVE)

# (line table, prefix, header table, header prefix, store columns of the header)
STOCK_TABLES = {
    "F_dSodor": ("Fdso", "F_hSodor", "Fhso", ["02"]),
    "F_dSefareshSeller": ("Fdss", "F_hSefareshSeller", "Fhss", ["02"]),
    "F_dfactor": ("Fdfa", "F_hfactor", "Fhfa", ["02"]),
    # A load leaves one store and enters another: both are checked.
    "F_dBarSodor": ("Fdbs", "F_hBarSodor", "Fhbs", ["02", "04"]),
}
STOCK_TRIGGERS = [
    ("F_dSodor", "Update"), ("F_dSodor", "Insert"),
    ("F_dSefareshSeller", "Update"), ("F_dSefareshSeller", "Insert"),
    ("F_dfactor", "Update"), ("F_dfactor", "Insert"), ("F_dfactor", "Delete"),
    ("F_dBarSodor", "Update"), ("F_dBarSodor", "Delete"),
]


def stock_trigger(tbl, op):
    p, header, hp, stores = STOCK_TABLES[tbl]

    def check(row, user_row):
        return "\n".join(
            "    PERFORM dbo.F_CheckMojodi({row}.{p}03, h.{hp}{s}, h.{hp}03, {user}.{p}98)\n"
            "       FROM dbo.{header} h WHERE h.{hp}01 = {row}.{p}01;".format(
                row=row, user=user_row, p=p, hp=hp, s=s, header=header)
            for s in stores)

    if op == "Insert":
        body = check("NEW", "NEW")
    elif op == "Delete":
        body = check("OLD", "OLD")
    else:
        body = (check("NEW", "NEW")
                + "\n    IF (OLD.{p}01, OLD.{p}03) IS DISTINCT FROM (NEW.{p}01, NEW.{p}03) THEN\n".format(p=p)
                + "\n".join("    " + line for line in check("OLD", "NEW").split("\n"))
                + "\n    END IF;")
    name = "%s_%s" % (tbl, op)
    return """\
CREATE OR REPLACE FUNCTION dbo.{name}() RETURNS trigger
LANGUAGE plpgsql
AS $$
BEGIN
{body}
    RETURN NULL;
END
$$;
CREATE OR REPLACE TRIGGER {name} AFTER {upper} ON dbo.{tbl}
    FOR EACH ROW EXECUTE FUNCTION dbo.{name}();
""".format(name=name, body=body, upper=op.upper(), tbl=tbl)


DABIR_ROUTINES = """\
-- Registers a letter; a NULL number takes the next free one.
CREATE OR REPLACE PROCEDURE dbo.Insert_Letters(INOUT p_letter integer, p_date text, p_subject text,
                                               p_kind integer, p_number text, p_user integer,
                                               p_user_date text)
LANGUAGE plpgsql
AS $$
BEGIN
    IF p_letter IS NULL THEN
        SELECT coalesce(max(Ilet01), 0) + 1 INTO p_letter FROM dbo.ILetters;
    END IF;
    INSERT INTO dbo.ILetters (Ilet01, Ilet02, Ilet03, Ilet04, Ilet05, Ilet98, Ilet99)
    VALUES (p_letter, p_date, p_subject, p_kind, p_number, p_user, p_user_date);
END
$$;

CREATE OR REPLACE PROCEDURE dbo.Update_Letters(p_letter integer, p_date text, p_subject text,
                                               p_kind integer, p_number text, p_user integer,
                                               p_user_date text)
LANGUAGE plpgsql
AS $$
BEGIN
    UPDATE dbo.ILetters
       SET Ilet02 = p_date, Ilet03 = p_subject, Ilet04 = p_kind, Ilet05 = p_number,
           Ilet98 = p_user, Ilet99 = p_user_date
     WHERE Ilet01 = p_letter;
    IF NOT FOUND THEN
        RAISE EXCEPTION USING ERRCODE = 'no_data_found', MESSAGE = 'ركورد وجود ندارد.';
    END IF;
END
$$;

CREATE OR REPLACE PROCEDURE dbo.Delete_Letters(p_letter integer)
LANGUAGE plpgsql
AS $$
BEGIN
    DELETE FROM dbo.ILetters WHERE Ilet01 = p_letter;
    IF NOT FOUND THEN
        RAISE EXCEPTION USING ERRCODE = 'no_data_found', MESSAGE = 'ركورد وجود ندارد.';
    END IF;
END
$$;
"""

CALCVALUE_ROUTINES = """\
-- The periods of the suite, for cost reports that compare periods.
CREATE OR REPLACE VIEW dbo.VwCalcValueDoreh AS
    SELECT Dor01, Dor02, Dor03, Dor04, Dor05, Dor06 FROM centraldb.doreh;
"""


def velmorisk_views(reg):
    a = reg.get("B_Faaliat")
    parts = []
    for view, tbl, col in (("VWActTarh", "B_Tarh", "03"), ("VWActBarname", "B_Barname", "04"),
                           ("VWActFasl", "B_Fasl", "05")):
        t = reg.get(tbl)
        parts.append("""\
CREATE OR REPLACE VIEW dbo.{view} AS
    SELECT a.{a1}, a.{a2}, a.{a6}, t.{t1}, t.{t2}
      FROM dbo.B_Faaliat a JOIN dbo.{tbl} t ON t.{t1} = a.{ac};
""".format(view=view, tbl=tbl, a1=a.col("01"), a2=a.col("02"), a6=a.col("06"), ac=a.col(col),
           t1=t.col("01"), t2=t.col("02")))
    return "\n".join(parts)


# ---------------------------------------------------------------------------
# The scripts
# ---------------------------------------------------------------------------

LOCKS_MALI = ["Lock_Pm", "Lock_Forosh", "Lock_Tadarokat", "Lock_Mali", "Lock_Kargozini", "Lock_Sanati",
              "Lock_Saham", "Lock_Sala", "Lock_Dara", "Lock_Bank", "Lock_Soorat", "Lock_Paymankar",
              "Lock_Anbar"]

# (name, purpose, tables, pieces); a piece is SQL text or a function of the registry.
SCRIPTS = [
    ("ScriptMali", "base script of the financial family (system 101).",
     MALI_LISTED + MALI_EXTRA,
     [link(["tatilatsalane", "setsystem"]), CALENDAR, MALI_ROUTINES, RP_STORED_PROCEDURE]
     + [lock_procedure(n) for n in LOCKS_MALI]),
    ("DabirScript", "base script of the secretariat (system 201).",
     SECRETARIAT + ["ILetters"],
     [CALENDAR, RP_STORED_PROCEDURE, lock_procedure("Lock_Andicator"), DABIR_ROUTINES]),
    ("UskaveldScript", "base script of system 310 (budget and costing).",
     SYSTEM310 + USKAVELD_EXTRA,
     [lock_procedure("Lock_Budjeh"), lock_procedure("Lock_Sanat"), RP_STORED_PROCEDURE]),
    ("Pakhsh_GeneralScript", "distribution (system 140), run for every period database.",
     STEP_20 + EZKS_DETAILS + DISTRIBUTION_DOCUMENTS,
     [link(["usertool"]), DISTRIBUTION_ROUTINES] + [stock_trigger(t, op) for t, op in STOCK_TRIGGERS]),
    ("Pakhsh_QuorveshScript", None, [], []),
    ("CarReceptionScript", "car reception (system 117), run for every period database.", STEP_22, []),
    ("SabteSefareshScript", "order registration (system 123).", STEP_21, []),
    ("CalcValueScript", "cost calculation (system 150).", [], [link(["doreh"]), CALCVALUE_ROUTINES]),
    ("TulmerinScript", "sales extension of the financial family.", TULMERIN_TABLES,
     [lock_procedure("Lock_Forosh")]),
    ("HydrolicScript", "repair extension of the financial family.", HYDROLIC_TABLES,
     [lock_procedure("Lock_Sanat")]),
    ("RoznamehScript", "newspaper distribution extension of the financial family.",
     STEP_3 + ROZNAMEH_EXTRA, [lock_procedure("Lock_Vosool")]),
    ("UlverethScript", "production engineering extension of the financial family.", ULVERETH_TABLES, []),
    ("PirolundScript", "concrete production extension of the financial family.", STEP_4, []),
    ("CostControlScript", "cost control extension of the financial family.", COSTCONTROL_TABLES, []),
    ("PackingScript", "packing extension of the financial family.", PACKING_TABLES, []),
    ("BoodjehVelmoriskScript", "budget extension of the financial family.", VELMORISK_TABLES,
     [velmorisk_views]),
    ("BoodjehScript", "budget extension of the financial family.", BOODJEH_TABLES, []),
    ("ControlDamScript", "livestock control extension of the financial family.", CONTROLDAM_TABLES, []),
]


def unique(names):
    seen, out = set(), []
    for n in names:
        if n.lower() not in seen:
            seen.add(n.lower())
            out.append(n)
    return out


def render():
    all_names = [n for _, _, tables, _ in SCRIPTS for n in tables]
    reg = Registry(all_names)
    # Prefixes are handed out in script order, so a script's columns do not
    # change when a later script gains a table.
    for n in all_names:
        reg.get(n)
    files = {}
    for name, purpose, tables, pieces in SCRIPTS:
        if purpose is None:
            files[name] = ""  # this distribution variant creates nothing
            continue
        parts = [PREAMBLE.format(name=name, purpose=purpose)]
        for n in unique(tables):
            parts.append(create_table(reg.get(n), n))
        for piece in pieces:
            parts.append(piece(reg) if callable(piece) else piece)
        files[name] = "\n".join(parts)
    return files


def main():
    check = "--check" in sys.argv[1:]
    stale = []
    for name, text in render().items():
        path = OUT_DIR / (name + ".sql")
        data = text.encode("utf-8")
        if check:
            if not path.exists() or path.read_bytes() != data:
                stale.append(path.name)
        else:
            path.write_bytes(data)
    if stale:
        print("out of date: " + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
