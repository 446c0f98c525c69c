/*
 * Hands out fixed lists of table names as string lists, with one function for each family of
 * scripts or system. Each of those functions passes a single long literal to a shared splitter,
 * which turns it into one entry per name. No state is kept between calls: a call builds a new list
 * that belongs to the caller, and the functions can be called in any order. Nothing here reads a
 * database, so a list changes only when its literal is edited. Being inline, the functions can be
 * included in more than one source file without clashing at link time.
 */
#pragma once

// The tables that a new period carries over from the one before, by the script
// that must create them. Names keep the spelling of the carry-over lists.

#include <QString>
#include <QStringList>

namespace PeriodTables {

// Turns a literal of names into a list, in the order written. A name must be free of spaces, since
// a space is what ends it, and must keep to Latin-1 characters. A null or empty text gives an
// empty list. Repeated names stay repeated, because nothing here removes duplicates.
inline QStringList words(const char *text)
{
    // Skipping empty parts makes extra spaces harmless: Fitem, two spaces, Fhmohaseb and a closing
    // space give two entries, where keeping empty parts would add two blank names.
    return QString::fromLatin1(text).split(u' ', Qt::SkipEmptyParts);
}

// The financial family's base script (every guarded block of the list too).
inline QStringList financialTables()
{
    // The compiler joins the pieces into one literal, so the space that ends a piece is what parts
    // its last name from the first name of the next. Without the one after Gtsanad the list would
    // hold GtsanadGtsanadFilter, and both real names would be gone. The last piece needs no such
    // space until another is added below it. Some names stand twice, among them Hmohaseb, Hkasr
    // and Bnbank, so the size of the list is larger than its number of distinct tables, and a
    // caller that counts entries must allow for that.
    return words(
        "Gkeshvar Gostan Gcity Garz Gzarz Gvahed Gsvahed Gsharh Gonvan GtsanadMaster Gtsanad "
        "GtsanadFilter Gtarh Grang Gomor Gomcity GKindAppendix Msath Mtgroup Minform Mpayvast Mkgroup "
        "Mkol Mmoin Mtafsili Mrntafsili MKindTafHesab Mtakmil Mstaf Mgtaf Mdeptaf MdepMrntaf Mcombine "
        "Mdcombin Mtabagheh MhHesab MdHesab MHesabHeris MhesabAria Afaliat Adarkh Amotam Aanbar "
        "Azanbar AanbarUser Agkala Agzkala Aproperty Azproperty Ahpattern Adpattern Akala Apropkala "
        "Amaster AmasterBarcode Amaliat AmaliatKala AkindHesab Aebtal Bnbank Bsbank Bhadbank Bvouch "
        "Bgvajh Btarhcheck BMozo BMozoTashkhis Btarhcheckvagozari Fgkala Fgzkala Fproperty FzProperty "
        "Fkala Fpropkala Ftakala Fezks FezksMosh FezksGroup FezksKala FPishDaryaft FPishDaryaftMosh "
        "Fmotam Fmtahvil Fhmosavab Fdmosavab FdmosavabTaf FAccountKind Fhtarhfactor Fdtarhfactor "
        "FhEtebar FdEtebar FdEtebarMande FhEnteghal FdEnteghal FactorMenuBasic FactorMenuSetting "
        "FactormenuPrints FactorMenuPrintKala FactormenuPrintGroup FactormenuPrintzGroup "
        "FactormenuPos FactormenuScales Hhmaliat Hdmaliat Hmohaseb Hmazaya HmohasebEzaf "
        "HmohasebDarman Hkasr Hhgroh Hdgroh Htahsil HEstekhdam Hghaibat Hmadrak Hsemat Hnezam "
        "HCountry Horgan Hdin Hjazbniroo HmahalTavalod HhJadvalMozd HdJadvalMozd Hpost Hcenter "
        "Hmoghararat HhokmSharh Hmaharat HshobehTamin HbimehHavades HhozehMaliat Hkhedmat "
        "HtakmilPersonel HperAppendix HtakmilPersonelHesab HhtarhMaster Hhtarhlist Hdtarhlist "
        "HhtarhFile HdtarhFile HdtarhFileRiz HdtarhFileRec HdtarhFileTatabogh Hhgarardad Hdgarardad "
        "Hhtarifmamooriat Hdtarifmamooriat HhCartSaat HdCartSaat HhSaghfEzafehkari HdSaghfEzafehkari "
        "HhMashmool HdMashmool Hdormitory Hmohaseb Hhmaliat Hdmaliat Hmazaya Hkasr Hhgroh Hdgroh "
        "Htahsil HEstekhdam Hghaibat Hmadrak Hsemat Hnezam HCountry Horgan Hdin Hjazbniroo "
        "HmahalTavalod HhJadvalMozd HdJadvalMozd Hpost Hcenter Hmoghararat HhokmSharh Hmaharat "
        "HshobehTamin HbimehHavades HhozehMaliat Hkhedmat HtakmilPersonel HtakmilPersonelHesab "
        "HperAppendix HhtarhMaster Hhtarhlist Hdtarhlist Hhgarardad Hdgarardad Hhtarifmamooriat "
        "Hdtarifmamooriat HhCartSaat HdCartSaat HhSaghfEzafehkari HdSaghfEzafehkari HhMashmool "
        "HdMashmool Hmanategh Hmtahsil Hnobat Hservice Hkhatemekar HsayerShoghl Htanbih Htashvigh "
        "HsavabeghKharej HsavabeghTahsil Hdorehamoozesh Hhamoozesh Hdamoozesh HamoozeshKhedmat "
        "HsavabeghAmoozesh HhMasir HdMasir Htransport Hturn HhAyabZahab HdAyabZahab HgarardadAppendix "
        "Hemtyaz Harzesh HtabagehArz HhArzPersonel HdArzPersonel HemtyazArzesh HhTabageh HdTabageh "
        "HhArzeshyabi HdArzeshyabi HhTakafol HdTakafol HtakafolAppendix HtakmilInfo Hdsemat Dhsetdara "
        "Ddsetdara Dhmakan Ddmakan Dgrdara Skartrij SkartrijSize Sbazras Smolahezat Sshekast Seslahat "
        "ShAnalyze SdAnalyze SMasol SJarimeh SkDarajeMahsol SkHalateMahsol SkMachine SkAbzar SkEnergy "
        "SkMaharat SkZayeat SkTashim SkStop ShEnergyMachine SdEnergyMachine ShStop SdStop Stasirniroo "
        "ShMarhale SdMniroo SdMmachine SdMabzar SdMmarkaz ShBom SdBomDaraje SdBomMavad SdBomPack "
        "SdBomAbzar Smahiat ShTashimSayer SdTashimSayerKala SdTashimSayerHesab ShTashimKhadamat "
        "SdTashimKhadamat ShFirstTashim SdFtHesab SdFtMarakez STashimMarhale ShTajmi SdTajmi "
        "ShZarfiat SdZarfiat PAbzarBazrasi PAbzarKalibre PAbzarRavankari PAbzarTamizkari PKaroftadegi "
        "PKEnergy PKAbzar PKStop PKFaaliatSakht PKFaaliat PKTatilat PKMaharat PMozooeRavankari "
        "PMozooeBazrasi PMozooeTamizkari PMozooeKalibre PProje PMEsteghrar PRaveshRavankari "
        "PRaveshTamizkari PMavadTamizkari PMavadRavankari PKVahed PhSazandeh PdSazandeh PGMachine "
        "PGzMachine PhMachine PdMachine PTaghvimMachine Pniroo PhMoarefiBazrasi PdMoBaAbzar "
        "PdMoBaMaharat PhNhazine PdNhazine PhNfaal PdNfaal PhNolaviat PdNolaviat PhAmalkardMAchine "
        "PdAmalkardJoz PdAmalkardMachine PdAmalkardStop PhDastoorBazrasi PdDastoorBazrasi "
        "PhSabtBazrasi PdSabtBazrasi PhMoarefiKalibre PdMoKaAbzar PdMoKaMaharat PhDastoorKalibre "
        "PdDastoorKalibre PhSabtKalibre PdSabtKalibre PdNbazrasi PdNtamizkari PdNkalibre PdNravankari "
        "PhEnergyMachine PkNobat PhNobatKargah PdNobatKargah PhMoarefiRavankari PdMoRaMavad "
        "PdMoRaAbzar PdMoRaMaharat PhDastoorRavankari PdDrMozooe PdDrAbzar PhSabtRavankari PdSrMozooe "
        "PdSrMavad PhMoarefiTamizkari PdMoTaMavad PdMoTaMaharat PdMoTaAbzar PhDastoorTamizkari "
        "PdDtMozooe PdDtAbzar PhSabtTamizkari PdStMozooe PdStMavad PKalaMostamal PhBarkenari PdBkAjza "
        "PdBkDalil Pdarkhast PhSabegheTamir PdStGhateh PdStNiroo PdStFaaliat PhGhatehTamir PdGtGhateh "
        "PdGtNiroo PdGtFaaliat PdGtAbzar PhDastoorTamir PdDmMavad PdDmNiroo PdDmAbzar PdDmFaaliat "
        "PkTakhir PhSabtTamir PdSmMavad PdSmNiroo PdSmFaaliat PdSmTakhir PhPaymankar PdPaymankar "
        "PdTamirPaymankar PdTamirPaymankarFaaliat PZamaem Tksherkat Teraekala Tmaghamtaeed Ttazmin "
        "Trooznameh Tnobattahvil Tkosorgharardad Traveshkharid TtabaghehArz Tarzesh Temtyaz Tezks "
        "Tgkhadamat Tgzkhadamat Tkhadamat Ttamin ThTabageh TdTabageh ThArzPersonel TdArzPersonel "
        "TemtyazArzesh Tharzeshyabi Tdarzeshyabi Thkomision Tdkomision Thkalagharze Tdkalagharze "
        "Thkhadamaterae Tdkhadamaterae Thhozetaeed Tdhozetaeed Thhozekhadamat Tdhozekhadamat Bnbank "
        "Bsbank Bvouch Ksahamkind KenteghalKind Ksherkatkind Kanavin Ktoghifkind Ktoghif "
        "Kmarajetoghif Khesabkind Khmaliat Kdmaliat Kshartsherkat Khsherkatinfo Kdsherkatinfo "
        "Ksahamdar Ksahamappendix Kvakilsahamdar Kvakilscan Khesabsahamdar Kkargozar Khavalsahamdar "
        "Kdavalsahamdar Khenteghalsaham Kdenteghalsaham KhenteghalSahamdar KdenteghalSahamdar "
        "KhInfoSood KdInfoSood Ktoghifsaham Kscantoghif Khpazireh Kdpazireh Kdnaghdi Kdaghsat "
        "KmosavabeOmomi KmosavabeHeiat Kafzayeshsarmaye Khsarfsaham Kdsarfsaham Khenteghalkharid "
        "Kdenteghalkharid Khtabdilsaham Kdtabdilsaham Khdaryaftghest Kddaryaftghest Kmosavabemajma "
        "Kcompute Khpardakhtsood Kdpardakhtsood Ktaghadomheiat Kmotalebatsahamdar Khtaghadomkharid "
        "Kdtaghadomkharid Khenteghaltaghadom Kdenteghaltaghadom Khtaghadomforosh Kdtaghadomforosh "
        "Khmajma Kdmajma AnShiftKari ANSefaresh AnSanad ANrang ANqcNkh ANpareSang ANnomrNkh ANnoeNkh "
        "ANlaiNkh AnJnsNkh AnJahtTabNkh AnIstgah AnFilament AnEnheraf AnDokBobin AnBastebandi ADevice"
    );
}

// Sales tables of the Tulmerin extension.
inline QStringList tulmerinTables()
{
    // Gives five names. Fhmohaseb and Fdmohaseb, like Fhkalaprice and Fdkalaprice, differ in one
    // letter and are separate entries. None of the five is in the financial list, so a check of
    // that list alone does not cover them.
    return words(
        "Fitem Fhmohaseb Fdmohaseb Fhkalaprice Fdkalaprice"
    );
}

// Newspaper distribution extension.
inline QStringList roznamehTables()
{
    // Gives six names, which begin with the same R as those of orderTables and carReceptionTables.
    // The first letter therefore does not tell which list a table belongs to; the whole name has
    // to be looked up.
    return words(
        "RDakType Rdakeh RTahsildar Rorgan Rhozeh RHesabDaramad"
    );
}

// Concrete production extension.
inline QStringList pirolundTables()
{
    // Gives eight names from a single piece that ends without a space. A second piece added under
    // it would need one after CDnerkh first, or its opening name would be joined to that one.
    return words(
        "CRanandeh CSyman CMoghavematBoton CPaimaneh CHbom CDbom CHnerkh CDnerkh"
    );
}

// Production engineering extension (systems 107 and 109).
inline QStringList ulverethTables()
{
    // The prefixes SM_, P_, S_ and T_ do not form closed blocks: P_ names come back after the S_
    // names have begun. Case varies between neighbours too, as in S_dcommissionGhalebMozo and
    // S_dCommissionGhalebMasol, and tidying it would break an exact comparison with the spelling
    // the list follows. Compare whole names, since SM_Smachine also contains the Smachine of
    // system310Tables.
    return words(
        "SM_Skcontrol SM_Samaliat SM_Sabzar SM_Stabzar SM_Skshift SM_Skmachine SM_Smachine "
        "SM_Smzarfiat SM_Shmarhaleh SM_Sdmarhaleh SM_Sdamaliat SM_SdAmaliatOperator SM_Sdacontrol "
        "SM_Sdmcontrol SM_Sdmabzar SM_Smappendix P_Maharat P_GhalebKind P_JensGhaleb P_AbzarKind "
        "P_JensAbzar P_Kargah P_Taid P_Eslah P_Estefadeh P_Sazandeh P_MEsteghrar P_GMachine "
        "P_GZMachine P_Machine P_MachineNiroo S_Group S_Type S_Property S_GrohGhateh S_GrohMahsol "
        "S_GrohMahsolProp S_Abkari S_Farayand S_Marahel S_Anbaresh S_Jens S_Sakht S_Barresi S_Masol "
        "S_Eraeh S_Mozo S_Aza P_hGhaleb P_dGhaleb P_dGhalebTaid P_habzar P_dAbzarNiroo P_dAbzarEslah "
        "S_Mavad S_Ghateh S_GhatehMavad S_hGhatehMachine S_dGhatehMachine S_hGhatehNiroo "
        "S_dGhatehNiroo S_hGhatehAbzar S_dGhatehAbzar S_hMahsol S_dMahsol S_dMahsolProp "
        "S_hMahsolMachine S_dMahsolMachine S_hMahsolNiroo S_dMahsolNiroo S_hMahsolAbzar "
        "S_dMahsolAbzar S_hEqualPiece S_dEqualPiece S_Tree S_hGhatehGhaleb S_dGhatehGhaleb "
        "S_hCommission S_dCommissionAza S_dcommissionSayerMozo S_dcommissionSayerMasol "
        "S_dCommissionGhateh S_dCommissionMahsol S_dCommissionMozo S_dCommissionMasol "
        "S_dcommissionGhaleb S_dcommissionGhalebGhateh S_dcommissionGhalebMozo "
        "S_dCommissionGhalebMasol S_dcommissionAbzar S_dcommissionAbzarMozo S_dcommissionAbzarMasol "
        "S_hNemoneh S_dNemoneh P_dGhalebSavabegh P_dAbzarSavabegh P_SodorGhaleb P_SodorAbzar "
        "T_PaymankarCapacity T_Tavaghofat T_AdamTatbigh T_Operator T_Skill T_Manager T_Sign"
    );
}

// Distribution, every period database.
inline QStringList distributionTables()
{
    // The underscore keeps these apart from names of the financial list: F_Kala here and Fkala
    // there are two entries, and so are F_hMosavab and Fhmosavab. A comparison that dropped
    // underscores and case would merge them.
    return words(
        "F_Motamem F_TaKala F_Job F_ZarfiatVasayet F_Location F_Path F_hTarhKala F_GKala F_GzKala "
        "F_Property F_Kala F_PropKala F_Package F_KalaPackage F_AdvKala F_hBranch F_dBranchLoc "
        "F_dBranchAnbar F_dBranchUser F_dtBranchUser F_dtBranchMenu F_dBranchShobePay F_Visitor "
        "F_hMoshtari F_dMoshtariJob F_dMoshtariZamaem F_dMoshtariTozi F_dVisitor F_dAdvKala F_dTazmin "
        "F_hLocation F_dLocation F_hMoze F_dMoze F_hGroup F_dGroup F_hGroupCenter F_dGroupCenter "
        "F_dGroupCenterBranch F_dGroupCenterUser F_TakhfifCondition F_Ezks F_hKalaTakhfif "
        "F_dKalaTakhfif F_dKalaTakhfifGroup F_dKalaTakhfifGroupCenter F_dKalaTakhfifTarkib "
        "F_dKalaTakhfifRange F_dKalaTakhfifReward F_hMosavab F_dMosavab F_dMosavabTaf "
        "F_dMosavabBranch F_dMosavabGroup F_hAmalkard F_dAmalkard"
    );
}

// Order registration (system 123).
inline QStringList orderTables()
{
    // Gives three names. None of them is in roznamehTables, although both lists put a bare R in
    // front, so joining the two makes nine entries without a repeat.
    return words(
        "RCompanySpecification RCompanyAccounts RDocuments"
    );
}

// Car reception, every period database.
inline QStringList carReceptionTables()
{
    // Gives eighteen names. R_Services, R_hService and R_dService are three entries, not spellings
    // of one. Without the space that closes the first piece, R_hService and R_dService would fuse
    // into one name and the count would fall to seventeen.
    return words(
        "R_CarType R_Color R_InsuranceType R_Equipments R_Post R_Regions R_Services R_hService "
        "R_dService R_hPersonnel R_dPersonnel R_hStation R_dStation R_CarOwner R_hCarDefine "
        "R_dCarDefine R_hMosavabeh R_dMosavabeh"
    );
}

// Secretariat (system 201).
inline QStringList secretariatTables()
{
    // Gives twenty names. ICity is also the table that the periods window test fills and carries
    // over for system 201, so a change of that name has to be made there as well. IArchive is the
    // start of IArchiveBank, which is another reason to match whole names.
    return words(
        "ICity IEbtal IOnvan ISemat ISubject IPost ICenter IhSendRec IdSendRec IArchive IPArchive "
        "IActivity IActUsers IActCenters ITablo IArcSub IBaySub ITabArc IArchiveBank IAZamaemEL"
    );
}

// Budget and costing (system 310).
inline QStringList system310Tables()
{
    // Gives seventeen names. Skstop and Sktashim differ from SkStop and SkTashim of the financial
    // list in case alone, so the two lists overlap in these names once case is folded, and stay
    // distinct as long as it is kept.
    return words(
        "SsanadMahsol SsanadKarDarJaryan SsanadMavad SsanadSarbar SsanadKar Smachine Soperator "
        "Skeifiat Skstop Skzaiat Sktashim Shtashim Sdtashim Staskhedmat Shprocess Sdprocess Sdbom"
    );
}

// System 301: no script creates these.
inline QStringList system301Tables()
{
    // Gives nineteen names. As no script makes them, a check of what the scripts created has to
    // leave this list out. Some are the tail of longer names in other lists, as Vahed is of
    // PKVahed and Anbar of F_dBranchAnbar, so a search for part of a name would find false
    // matches.
    return words(
        "Arzyabi Payarz Vouch Masraf Faliat Vahed Omor Omcity Ashkhas Madeh Projeh Bezef Mkharid "
        "FmKharid Sbank Anbar Zanbar Bkala Tarh"
    );
}

} // namespace PeriodTables
