/*
 * Lays down, as constant tables, which tables are carried into a new period for each main system,
 * in which order, and with which columns reset afterwards. Steps expands the compact rows into
 * Step lists once and keeps them for the life of the program; Walk goes through one of these lists
 * and leaves out the steps whose system, profile or flag condition does not hold. CarriedTables
 * reduces such a walk to the tables it copies, and DistributionFilter supplies the join and
 * condition for the tables that go over only in part. No SQL runs here: the filter texts still
 * hold their {...} placeholders and :start, which have to be filled in before use. Row order
 * carries meaning throughout, since flags, resets and filters all rely on what came earlier.
 */
#include "periods/carryoverlists.h"

#include "periods/periodscripts.h"

using namespace Qt::StringLiterals;

namespace CarryOverLists {

namespace {

namespace Profile = PeriodScripts::Profile;

// One line of a list as written below; expanded into a Step.
struct Row
{
    // The default action makes an empty row a gauge step; advance() relies on this.
    Action action = Action::Advance;
    // Long lists are written as adjacent literals that the compiler joins, so each piece but the
    // last must end in a space; otherwise the last name of one line and the first of the next
    // become a single unknown table.
    const char *names = "";   // Copy: tables, space separated; Reset: the table
    // 0 sets no condition. Any other number lets the row through only when Walk's `systems`
    // contains it.
    int system = 0;
    // 0 fits every customer; otherwise the number must equal the customer profile given to Walk.
    // It is tested in addition to `system`, so a row with both needs both.
    int profile = 0;
    // The row is dropped when an earlier row of the same walk has raised this flag. A raise placed
    // further down has no effect on it.
    Flag unless = Flag::None;
    CopyKind copy = CopyKind::Plain;
    // Read by Walk only for SetFlag rows; elsewhere it stays None.
    Flag flag = Flag::None;
    const char *zero = "";    // Reset: columns set to 0
    const char *start = "";   // Reset: columns set to the new period's start date
};

// Builds a plain copy row. The optional conditions are combined: the row of Fitem, with 104 and
// Profile::Tulmerin, is walked only where system 104 is present and the profile matches as well.
constexpr Row copy(const char *tables, int system = 0, int profile = 0, Flag unless = Flag::None)
{
    // The members are filled by position, here and in the other builders, so a new member in the
    // middle of Row would shift the values; one added at the end simply takes its default.
    return {Action::Copy, tables, system, profile, unless, CopyKind::Plain};
}

// The kind applies to the whole row, so a table that needs another kind gets a row of its own.
// That is why the list of system 104 is split around FactormenuPrints: three rows keep the tables
// in sequence while only the middle one has the Identity kind.
constexpr Row copyWith(CopyKind kind, const char *tables, int system)
{
    return {Action::Copy, tables, system, 0, Flag::None, kind};
}

// Names one table whose columns are changed after the copy, so the row has to stand below the copy
// row of that table and carry the same conditions. Either column list may be empty: HhMashmool
// only gets a start date, HdMashmool only a zero.
constexpr Row reset(const char *table, const char *zero, const char *start, int system = 0,
                    Flag unless = Flag::None)
{
    return {Action::Reset, table, system, 0, unless, CopyKind::Plain, Flag::None, zero, start};
}

// The flag is raised only if the row itself passes the system test. raise(Flag::Bank, 103)
// therefore does nothing where 103 is absent, and the rows marked `unless` Bank stay in the walk.
constexpr Row raise(Flag flag, int system)
{
    return {Action::SetFlag, "", system, 0, Flag::None, CopyKind::Plain, flag};
}

// Has no condition, so a list yields the same number of gauge steps whatever systems are present:
// 19 for system 101, even when most of its copy rows are left out. Adding or removing one changes
// the total the gauge runs to.
constexpr Row advance()
{
    return {};
}

// The financial family. The order of the rows, and of the tables in each,
// is the order in which the statements run.
constexpr Row kSystem101[] = {
    copy("Gkeshvar Gostan Gcity Garz Gzarz Gvahed Gsvahed Gsharh Gonvan GtsanadMaster Gtsanad GtsanadFilter "
         "Gtarh Grang Gomor Gomcity GKindAppendix"),
    advance(),
    copy("Msath Mtgroup Minform Mpayvast Mkgroup Mkol Mmoin Mtafsili Mrntafsili MKindTafHesab Mtakmil Mstaf "
         "Mgtaf Mdeptaf MdepMrntaf Mcombine Mdcombin Mtabagheh MhHesab MdHesab MHesabHeris MhesabAria"),
    copy("RDakType Rdakeh RTahsildar Rorgan Rhozeh RHesabDaramad",
         0, Profile::Roznameh),
    copy("CRanandeh CSyman CMoghavematBoton CPaimaneh CHbom CDbom CHnerkh CDnerkh",
         0, Profile::Pirolund),
    advance(),
    reset("Mtafsili", "Mtaf32 Mtaf33 Mtaf34 Mtaf35 Mtaf36 Mtaf37 Mtaf95", ""),

    copy("Afaliat Adarkh Amotam Aanbar Azanbar AanbarUser Agkala Agzkala Aproperty Azproperty Ahpattern "
         "Adpattern Akala Apropkala Amaster AmasterBarcode Amaliat AmaliatKala AkindHesab Aebtal",
         102),
    reset("Amaster", "Amas13 Amas14", "", 102),
    advance(),

    raise(Flag::Bank, 103),
    copy("Bnbank Bsbank Bhadbank Bvouch Bgvajh Btarhcheck BMozo BMozoTashkhis Btarhcheckvagozari",
         103),
    advance(),

    copy("Fgkala Fgzkala Fproperty FzProperty Fkala Fpropkala Ftakala Fezks FezksMosh FezksGroup FezksKala "
         "FPishDaryaft FPishDaryaftMosh Fmotam Fmtahvil Fhmosavab Fdmosavab FdmosavabTaf FAccountKind "
         "Fhtarhfactor Fdtarhfactor FhEtebar FdEtebar FdEtebarMande FhEnteghal FdEnteghal FactorMenuBasic "
         "FactorMenuSetting",
         104),
    copyWith(CopyKind::Identity, "FactormenuPrints", 104),
    copy("FactorMenuPrintKala FactormenuPrintGroup FactormenuPrintzGroup FactormenuPos FactormenuScales",
         104),
    copy("Fitem Fhmohaseb Fdmohaseb Fhkalaprice Fdkalaprice",
         104, Profile::Tulmerin),
    advance(),

    raise(Flag::Personnel, 105),
    copy("Hhmaliat Hdmaliat Hmohaseb Hmazaya HmohasebEzaf HmohasebDarman Hkasr Hhgroh Hdgroh Htahsil "
         "HEstekhdam Hghaibat Hmadrak Hsemat Hnezam HCountry Horgan Hdin Hjazbniroo HmahalTavalod "
         "HhJadvalMozd HdJadvalMozd Hpost Hcenter Hmoghararat HhokmSharh Hmaharat HshobehTamin HbimehHavades "
         "HhozehMaliat Hkhedmat HtakmilPersonel HperAppendix HtakmilPersonelHesab HhtarhMaster Hhtarhlist "
         "Hdtarhlist HhtarhFile HdtarhFile HdtarhFileRiz HdtarhFileRec HdtarhFileTatabogh Hhgarardad "
         "Hdgarardad Hhtarifmamooriat Hdtarifmamooriat HhCartSaat HdCartSaat HhSaghfEzafehkari "
         "HdSaghfEzafehkari HhMashmool HdMashmool",
         105),
    reset("HhMashmool", "", "Hhms02", 105),
    reset("HdMashmool", "Hdms08", "", 105),
    advance(),

    // Without the personnel system, the dormitory system brings the shared
    // personnel tables itself.
    copy("Hdormitory", 132),
    copy("Hmohaseb Hhmaliat Hdmaliat Hmazaya Hkasr Hhgroh Hdgroh Htahsil HEstekhdam Hghaibat Hmadrak Hsemat "
         "Hnezam HCountry Horgan Hdin Hjazbniroo HmahalTavalod HhJadvalMozd HdJadvalMozd Hpost Hcenter "
         "Hmoghararat HhokmSharh Hmaharat HshobehTamin HbimehHavades HhozehMaliat Hkhedmat HtakmilPersonel "
         "HtakmilPersonelHesab HperAppendix HhtarhMaster Hhtarhlist Hdtarhlist Hhgarardad Hdgarardad "
         "Hhtarifmamooriat Hdtarifmamooriat HhCartSaat HdCartSaat HhSaghfEzafehkari HdSaghfEzafehkari "
         "HhMashmool HdMashmool",
         132, 0, Flag::Personnel),
    reset("HhMashmool", "", "Hhms02", 132, Flag::Personnel),
    reset("HdMashmool", "Hdms08", "", 132, Flag::Personnel),
    copy("Hmanategh Hmtahsil Hnobat Hservice Hkhatemekar HsayerShoghl Htanbih Htashvigh HsavabeghKharej "
         "HsavabeghTahsil Hdorehamoozesh Hhamoozesh Hdamoozesh HamoozeshKhedmat HsavabeghAmoozesh HhMasir "
         "HdMasir Htransport Hturn HhAyabZahab HdAyabZahab HgarardadAppendix Hemtyaz Harzesh HtabagehArz "
         "HhArzPersonel HdArzPersonel HemtyazArzesh HhTabageh HdTabageh HhArzeshyabi HdArzeshyabi HhTakafol "
         "HdTakafol HtakafolAppendix HtakmilInfo Hdsemat",
         132),
    advance(),

    copy("Dhsetdara Ddsetdara Dhmakan Ddmakan Dgrdara",
         106),
    advance(),
    copy("Skartrij SkartrijSize Sbazras Smolahezat Sshekast Seslahat",
         113),
    advance(),
    copy("SM_Skcontrol SM_Samaliat SM_Sabzar SM_Stabzar SM_Skshift SM_Skmachine SM_Smachine SM_Smzarfiat "
         "SM_Shmarhaleh SM_Sdmarhaleh SM_Sdamaliat SM_SdAmaliatOperator SM_Sdacontrol SM_Sdmcontrol "
         "SM_Sdmabzar SM_Smappendix P_Maharat P_GhalebKind P_JensGhaleb P_AbzarKind P_JensAbzar P_Kargah "
         "P_Taid P_Eslah P_Estefadeh P_Sazandeh P_MEsteghrar P_GMachine P_GZMachine P_Machine P_MachineNiroo "
         "S_Group S_Type S_Property S_GrohGhateh S_GrohMahsol S_GrohMahsolProp S_Abkari S_Farayand S_Marahel "
         "S_Anbaresh S_Jens S_Sakht S_Barresi S_Masol S_Eraeh S_Mozo S_Aza P_hGhaleb P_dGhaleb P_dGhalebTaid "
         "P_habzar P_dAbzarNiroo P_dAbzarEslah S_Mavad S_Ghateh S_GhatehMavad S_hGhatehMachine "
         "S_dGhatehMachine S_hGhatehNiroo S_dGhatehNiroo S_hGhatehAbzar S_dGhatehAbzar S_hMahsol S_dMahsol "
         "S_dMahsolProp S_hMahsolMachine S_dMahsolMachine S_hMahsolNiroo S_dMahsolNiroo S_hMahsolAbzar "
         "S_dMahsolAbzar S_hEqualPiece S_dEqualPiece S_Tree S_hGhatehGhaleb S_dGhatehGhaleb S_hCommission "
         "S_dCommissionAza S_dcommissionSayerMozo S_dcommissionSayerMasol S_dCommissionGhateh "
         "S_dCommissionMahsol S_dCommissionMozo S_dCommissionMasol S_dcommissionGhaleb "
         "S_dcommissionGhalebGhateh S_dcommissionGhalebMozo S_dCommissionGhalebMasol S_dcommissionAbzar "
         "S_dcommissionAbzarMozo S_dcommissionAbzarMasol S_hNemoneh S_dNemoneh P_dGhalebSavabegh "
         "P_dAbzarSavabegh P_SodorGhaleb P_SodorAbzar",
         107),
    advance(),
    copy("T_PaymankarCapacity T_Tavaghofat T_AdamTatbigh T_Operator T_Skill T_Manager T_Sign",
         109),
    advance(),
    copy("ShAnalyze SdAnalyze SMasol SJarimeh",
         111),
    advance(),
    copy("SkDarajeMahsol SkHalateMahsol SkMachine SkAbzar SkEnergy SkMaharat SkZayeat SkTashim SkStop "
         "ShEnergyMachine SdEnergyMachine ShStop SdStop Stasirniroo ShMarhale SdMniroo SdMmachine SdMabzar "
         "SdMmarkaz ShBom SdBomDaraje SdBomMavad SdBomPack SdBomAbzar Smahiat ShTashimSayer "
         "SdTashimSayerKala SdTashimSayerHesab ShTashimKhadamat SdTashimKhadamat ShFirstTashim SdFtHesab "
         "SdFtMarakez STashimMarhale ShTajmi SdTajmi ShZarfiat SdZarfiat",
         115),
    advance(),
    copy("PAbzarBazrasi PAbzarKalibre PAbzarRavankari PAbzarTamizkari PKaroftadegi PKEnergy PKAbzar PKStop "
         "PKFaaliatSakht PKFaaliat PKTatilat PKMaharat PMozooeRavankari PMozooeBazrasi PMozooeTamizkari "
         "PMozooeKalibre PProje PMEsteghrar PRaveshRavankari PRaveshTamizkari PMavadTamizkari "
         "PMavadRavankari PKVahed PhSazandeh PdSazandeh PGMachine PGzMachine PhMachine PdMachine "
         "PTaghvimMachine Pniroo PhMoarefiBazrasi PdMoBaAbzar PdMoBaMaharat PhNhazine PdNhazine PhNfaal "
         "PdNfaal PhNolaviat PdNolaviat PhAmalkardMAchine PdAmalkardJoz PdAmalkardMachine PdAmalkardStop "
         "PhDastoorBazrasi PdDastoorBazrasi PhSabtBazrasi PdSabtBazrasi PhMoarefiKalibre PdMoKaAbzar "
         "PdMoKaMaharat PhDastoorKalibre PdDastoorKalibre PhSabtKalibre PdSabtKalibre PdNbazrasi "
         "PdNtamizkari PdNkalibre PdNravankari PhEnergyMachine PkNobat PhNobatKargah PdNobatKargah "
         "PhMoarefiRavankari PdMoRaMavad PdMoRaAbzar PdMoRaMaharat PhDastoorRavankari PdDrMozooe PdDrAbzar "
         "PhSabtRavankari PdSrMozooe PdSrMavad PhMoarefiTamizkari PdMoTaMavad PdMoTaMaharat PdMoTaAbzar "
         "PhDastoorTamizkari PdDtMozooe PdDtAbzar PhSabtTamizkari PdStMozooe PdStMavad PKalaMostamal "
         "PhBarkenari PdBkAjza PdBkDalil Pdarkhast PhSabegheTamir PdStGhateh PdStNiroo PdStFaaliat "
         "PhGhatehTamir PdGtGhateh PdGtNiroo PdGtFaaliat PdGtAbzar PhDastoorTamir PdDmMavad PdDmNiroo "
         "PdDmAbzar PdDmFaaliat PkTakhir PhSabtTamir PdSmMavad PdSmNiroo PdSmFaaliat PdSmTakhir PhPaymankar "
         "PdPaymankar PdTamirPaymankar PdTamirPaymankarFaaliat PZamaem",
         112),
    advance(),
    copy("Tksherkat Teraekala Tmaghamtaeed Ttazmin Trooznameh Tnobattahvil Tkosorgharardad Traveshkharid "
         "TtabaghehArz Tarzesh Temtyaz Tezks Tgkhadamat Tgzkhadamat Tkhadamat Ttamin ThTabageh TdTabageh "
         "ThArzPersonel TdArzPersonel TemtyazArzesh Tharzeshyabi Tdarzeshyabi Thkomision Tdkomision "
         "Thkalagharze Tdkalagharze Thkhadamaterae Tdkhadamaterae Thhozetaeed Tdhozetaeed Thhozekhadamat "
         "Tdhozekhadamat",
         120),
    advance(),

    // The bank tables the share system needs, unless the bank system
    // brought them already.
    copy("Bnbank Bsbank Bvouch",
         175, 0, Flag::Bank),
    copy("Ksahamkind KenteghalKind Ksherkatkind Kanavin Ktoghifkind Ktoghif Kmarajetoghif Khesabkind "
         "Khmaliat Kdmaliat Kshartsherkat Khsherkatinfo Kdsherkatinfo Ksahamdar Ksahamappendix "
         "Kvakilsahamdar Kvakilscan Khesabsahamdar Kkargozar Khavalsahamdar Kdavalsahamdar Khenteghalsaham "
         "Kdenteghalsaham KhenteghalSahamdar KdenteghalSahamdar KhInfoSood KdInfoSood Ktoghifsaham "
         "Kscantoghif Khpazireh Kdpazireh Kdnaghdi Kdaghsat KmosavabeOmomi KmosavabeHeiat Kafzayeshsarmaye "
         "Khsarfsaham Kdsarfsaham Khenteghalkharid Kdenteghalkharid Khtabdilsaham Kdtabdilsaham "
         "Khdaryaftghest Kddaryaftghest Kmosavabemajma Kcompute Khpardakhtsood Kdpardakhtsood Ktaghadomheiat "
         "Kmotalebatsahamdar Khtaghadomkharid Kdtaghadomkharid Khenteghaltaghadom Kdenteghaltaghadom "
         "Khtaghadomforosh Kdtaghadomforosh Khmajma Kdmajma",
         175),
    advance(),

    // Headers come before their details, F_TakhfifCondition before F_Ezks
    // and F_hKalaTakhfif: the filters of the details read the headers that
    // already stand in the new database.
    copyWith(CopyKind::Distribution, "F_Motamem F_TaKala F_Job F_ZarfiatVasayet F_Location F_Path "
                                     "F_hTarhKala F_GKala F_GzKala F_Property F_Kala F_PropKala F_Package "
                                     "F_KalaPackage F_AdvKala F_hBranch F_dBranchLoc F_dBranchAnbar "
                                     "F_dBranchUser F_dtBranchUser F_dtBranchMenu F_dBranchShobePay "
                                     "F_Visitor F_hMoshtari F_dMoshtariJob F_dMoshtariZamaem F_dMoshtariTozi "
                                     "F_dVisitor F_dAdvKala F_dTazmin F_hLocation F_dLocation F_hMoze "
                                     "F_dMoze F_hGroup F_dGroup F_hGroupCenter F_dGroupCenter "
                                     "F_dGroupCenterBranch F_dGroupCenterUser F_TakhfifCondition F_Ezks "
                                     "F_hKalaTakhfif F_dKalaTakhfif F_dKalaTakhfifGroup "
                                     "F_dKalaTakhfifGroupCenter F_dKalaTakhfifTarkib F_dKalaTakhfifRange "
                                     "F_dKalaTakhfifReward F_hMosavab F_dMosavab F_dMosavabTaf "
                                     "F_dMosavabBranch F_dMosavabGroup F_hAmalkard F_dAmalkard",
                                     140),
    advance(),

    copy("RCompanySpecification RCompanyAccounts RDocuments",
         123),
    advance(),
    // No gauge step after this block.
    copy("R_CarType R_Color R_InsuranceType R_Equipments R_Post R_Regions R_Services R_hService R_dService "
         "R_hPersonnel R_dPersonnel R_hStation R_dStation R_CarOwner R_hCarDefine R_dCarDefine R_hMosavabeh "
         "R_dMosavabeh",
         117),
    copy("AnShiftKari ANSefaresh AnSanad ANrang ANqcNkh ANpareSang ANnomrNkh ANnoeNkh ANlaiNkh AnJnsNkh "
         "AnJahtTabNkh AnIstgah AnFilament AnEnheraf AnDokBobin AnBastebandi ADevice",
         304),
    advance(),
};

// The three systems with a single list: the gauge steps stand where the
// bulk-load switch and its switch back stood.
constexpr Row kSystem201[] = {
    advance(),
    copy("ICity IEbtal IOnvan ISemat ISubject IPost ICenter IhSendRec IdSendRec IArchive IPArchive IActivity "
         "IActUsers IActCenters ITablo IArcSub IBaySub ITabArc IArchiveBank IAZamaemEL"),
    advance(),
    advance(),
};

// No row has a condition, so the walk is the same four steps for every installation: a gauge step,
// the copy of 19 tables, and two more gauge steps.
constexpr Row kSystem301[] = {
    advance(),
    copy("Arzyabi Payarz Vouch Masraf Faliat Vahed Omor Omcity Ashkhas Madeh Projeh Bezef Mkharid FmKharid "
         "Sbank Anbar Zanbar Bkala Tarh"),
    advance(),
    advance(),
};

// Also free of conditions: 17 tables in one copy row among three gauge steps, whatever systems and
// profile are passed to Walk.
constexpr Row kSystem310[] = {
    advance(),
    copy("SsanadMahsol SsanadKarDarJaryan SsanadMavad SsanadSarbar SsanadKar Smachine Soperator Skeifiat "
         "Skstop Skzaiat Sktashim Shtashim Sdtashim Staskhedmat Shprocess Sdprocess Sdbom"),
    advance(),
    advance(),
};

// A detail row goes over only when its header already stands in the new
// database; a discount only with a condition still in force.
const Filter kFilters[] = {
    {u"F_hMosavab"_s, {}, u"coalesce(s.{Fhmo04}, 0) = 0 OR s.{Fhmo05} >= :start"_s, {}},
    {u"F_dMosavab"_s, u"INNER JOIN {new F_hMosavab} h ON (h.{Fhmo01} = s.{Fdmo01})"_s, {}, {}},
    {u"F_dMosavabTaf"_s, u"INNER JOIN {new F_hMosavab} h ON (h.{Fhmo01} = s.{Fdmt01})"_s, {}, {}},
    {u"F_dMosavabBranch"_s, u"INNER JOIN {new F_hMosavab} h ON (h.{Fhmo01} = s.{Fdmb01})"_s, {}, {}},
    {u"F_dMosavabGroup"_s, u"INNER JOIN {new F_hMosavab} h ON (h.{Fhmo01} = s.{Fdmg01})"_s, {}, {}},
    // At most one condition: the newest still in force.
    {u"F_TakhfifCondition"_s, {}, u"s.{Ftkc03} >= :start"_s, u"ORDER BY s.{Ftkc01} DESC LIMIT 1"_s},
    {u"F_hKalaTakhfif"_s, u"INNER JOIN {new F_TakhfifCondition} c ON (c.{Ftkc01} = s.{Fhka38})"_s,
     u"coalesce(s.{Fhka04}, 0) = 1 AND s.{Fhka03} >= :start"_s, {}},
    {u"F_dKalaTakhfif"_s, u"INNER JOIN {new F_hKalaTakhfif} h ON (h.{Fhka01} = s.{Fdka01})"_s, {}, {}},
    {u"F_dKalaTakhfifGroup"_s, u"INNER JOIN {new F_hKalaTakhfif} h ON (h.{Fhka01} = s.{Fdkg01})"_s, {}, {}},
    {u"F_dKalaTakhfifGroupCenter"_s, u"INNER JOIN {new F_hKalaTakhfif} h ON (h.{Fhka01} = s.{Fdkc01})"_s, {},
     {}},
    {u"F_dKalaTakhfifTarkib"_s, u"INNER JOIN {new F_hKalaTakhfif} h ON (h.{Fhka01} = s.{Fdkt01})"_s, {}, {}},
    {u"F_dKalaTakhfifRange"_s, u"INNER JOIN {new F_hKalaTakhfif} h ON (h.{Fhka01} = s.{Fdkr01})"_s, {}, {}},
    {u"F_dKalaTakhfifReward"_s, u"INNER JOIN {new F_hKalaTakhfif} h ON (h.{Fhka01} = s.{Fdkw01})"_s, {}, {}},
    // Offers without a discount flag, and flagged offers that a discount
    // still in force names.
    {u"F_Ezks"_s, {},
     u"coalesce(s.{Fezk27}, 0) = 0 OR EXISTS (SELECT 1 FROM {old F_hKalaTakhfif} k"
     " INNER JOIN {new F_TakhfifCondition} c ON (c.{Ftkc01} = k.{Fhka38})"
     " WHERE k.{Fhka32} = s.{Fezk01} AND coalesce(k.{Fhka04}, 0) = 1 AND k.{Fhka03} >= :start)"_s,
     {}},
};

// An empty text gives an empty list, not a list with one empty name, because empty parts are
// skipped; double spaces are harmless for the same reason. "Amas13 Amas14" becomes two entries.
QStringList words(const char *text)
{
    return QString::fromLatin1(text).split(u' ', Qt::SkipEmptyParts);
}

// The array is taken by reference so that its length N is deduced; a row added to a table is
// picked up without a count to maintain.
template <std::size_t N>
QList<Step> expand(const Row (&rows)[N])
{
    QList<Step> steps;
    steps.reserve(qsizetype(N));
    for (const Row &row : rows) {
        // A fresh Step for each row, so nothing of the previous row remains in members that this
        // row leaves at their defaults.
        Step step;
        step.action = row.action;
        step.system = row.system;
        step.profile = row.profile;
        step.unless = row.unless;
        step.copy = row.copy;
        step.flag = row.flag;
        // Filled for Copy and Reset alike, with a single name for Reset, and empty for gauge and
        // flag steps. Code that reads `tables` must look at the action first.
        step.tables = words(row.names);
        step.zeroColumns = words(row.zero);
        step.startColumns = words(row.start);
        steps << step;
    }
    return steps;
}

} // namespace

// Returns a reference to a list that lives until the program ends, which is what allows Walk to
// hand out pointers to single steps. The lists are const and are not rebuilt, so these pointers
// stay valid between calls.
const QList<Step> &Steps(int system)
{
    // The first call expands all four lists, whichever system is asked for; later calls only
    // select one. Initialisation of local statics is thread-safe in C++.
    static const QList<Step> s101 = expand(kSystem101);
    static const QList<Step> s201 = expand(kSystem201);
    static const QList<Step> s301 = expand(kSystem301);
    static const QList<Step> s310 = expand(kSystem310);
    // A static empty list, so that an unknown system can also be answered by reference without
    // returning a dangling temporary.
    static const QList<Step> none;
    switch (system) {
    case 101:
        return s101;
    case 201:
        return s201;
    case 301:
        return s301;
    case 310:
        return s310;
    default:
        // Any other system number gets no steps, hence an empty walk and no carried tables, rather
        // than an error.
        return none;
    }
}

// Decides in a single pass, from top to bottom, which steps apply to an installation. With systems
// 103 and 175 the bank flag is raised early and the later row of Bnbank, Bsbank and Bvouch for 175
// is dropped; with 175 alone the raise is skipped and that row brings the three tables. The result
// points into the lists of Steps and owns nothing.
QList<const Step *> Walk(int system, const QList<int> &systems, int customerProfile)
{
    const QList<Step> &steps = Steps(system);
    QList<const Step *> walked;
    walked.reserve(steps.size());
    bool bank = false;
    bool personnel = false;
    // Flag::None matches neither case and gives false, so rows without an `unless` are not held
    // back.
    const auto raised = [&](Flag flag) {
        return (flag == Flag::Bank && bank) || (flag == Flag::Personnel && personnel);
    };
    for (const Step &step : steps) {
        // Tested before the flags are touched: a SetFlag row of an absent system must not count as
        // raised.
        if (step.system != 0 && !systems.contains(step.system))
            continue;
        if (step.profile != 0 && step.profile != customerProfile)
            continue;
        // Uses the flags as they stand at this point of the pass. With 105 and 132 both present,
        // the shared personnel tables and their two resets are dropped from the block of 132,
        // because the 105 block has already supplied them.
        if (raised(step.unless))
            continue;
        if (step.action == Action::SetFlag) {
            // A flag once raised stays up for the rest of the walk; the `||` keeps a later raise
            // of the other flag from clearing it.
            bank = bank || step.flag == Flag::Bank;
            personnel = personnel || step.flag == Flag::Personnel;
        }
        // SetFlag steps are included in the result too, although their work is done here; whoever
        // runs the walk will meet them and has nothing to copy for them.
        walked << &step;
    }
    return walked;
}

// Takes a finished walk, not a system number, so the conditions are already applied. The order of
// the walk and of the names within each row is kept, and repeated names are not removed; the
// `unless` rows are what keep a table such as Hpost from being listed by both 105 and 132.
QStringList CarriedTables(const QList<const Step *> &walk)
{
    QStringList tables;
    for (const Step *step : walk) {
        // Reset steps also hold a table name. Without this test Amaster, which is copied and then
        // reset, would be listed twice.
        if (step->action == Action::Copy)
            tables += step->tables;
    }
    return tables;
}

// Returns null for a table with no row in kFilters, such as F_Kala, so the result must be checked
// before use. The pointer refers to a static entry and must not be deleted. The filters build on
// each other: if conditions 5 and 7 are in force, only 7 is selected, so a discount tied to 5
// finds no match in the new database, and its detail rows then find no header.
const Filter *DistributionFilter(const QString &table)
{
    // An exact, case-sensitive comparison; the name must be spelled as in the copy list. Every
    // table in kFilters belongs to the Distribution row of system 140.
    for (const Filter &filter : kFilters) {
        if (filter.table == table)
            return &filter;
    }
    return nullptr;
}

// Puts the name, exactly as it is passed in, between the brackets of a Persian text saying that
// data is being transferred. The name is not checked against the lists.
QString TableLabel(const QString &table)
{
    return u"انتقال اطلاعات (جدول "_s + table + u" )"_s;
}

} // namespace CarryOverLists
