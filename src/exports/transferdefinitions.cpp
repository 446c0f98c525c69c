// The tables, statements and text layouts of the two exports.
#include "exports/transferdata.h"

using namespace Qt::StringLiterals;

namespace {

// A filter's values: bound as parameters of an ordinary statement, or, for
// the COPY of the text file (which takes no parameters), bound to
// set_config() first and read back with current_setting().
class FilterValues
{
public:
    // The mode is fixed at construction and decides which list fills up: values() for
    // placeholders, settings() for the COPY. The other list stays empty, so one object serves one
    // statement text.
    explicit FilterValues(bool forCopy) : m_forCopy(forCopy) {}

    // Returns the SQL text that stands for the value and stores the value on the side. As a
    // placeholder it is a bare "?", tied to its value by position alone, and name and type go
    // unused. For the COPY, first_number with type integer gives
    // current_setting('varskad.first_number')::integer, which may be repeated or moved in the text
    // because it is found by name.
    QString value(const QString &name, const QVariant &value, const QString &type)
    {
        if (!m_forCopy) {
            m_values << value;
            return u"?"_s;
        }
        // PostgreSQL accepts a setting it does not know only under a dotted name, hence the
        // prefix. The name goes into the SQL unquoted, so it has to be a plain fixed word; the
        // user's value stays out of the text.
        const QString setting = u"varskad."_s + name;
        // Settings hold text, so a number is stored as its digits and the cast in the returned
        // expression turns it back.
        m_settings.append({setting, value.toString()});
        return u"current_setting('%1')::%2"_s.arg(setting, type);
    }
    QVariantList values() const { return m_values; }
    QList<QPair<QString, QString>> settings() const { return m_settings; }

private:
    bool m_forCopy;
    QVariantList m_values;
    QList<QPair<QString, QString>> m_settings;
};

// A number in the database's text form with the program's decimal separator
// "/": no trailing zeros of the scale, no grouping.
QString numberText(const QString &column)
{
    // 1200.50 becomes 1200/5 and 1500.00 becomes 1500. trim_scale() exists for numeric but not for
    // double precision, so a float column must go through floatText() instead. NULL stays NULL.
    return u"replace(trim_scale(%1)::text, '.', '/')"_s.arg(column);
}

// A float (extra_float_digits 0 on the connection: 15 significant digits).
QString floatText(const QString &column)
{
    // A float's text has no padding zeros to trim: 7.5 becomes 7/5. The parentheses let an
    // expression be passed as well as a column name.
    return u"replace((%1)::text, '.', '/')"_s.arg(column);
}

// ---------------------------------------------------------------- financial

const QStringList MaliTitles = {
    u"شماره سند"_s,      u"تاريخ سند"_s,      u"كد نوع سند"_s,       u"شرح نوع سند"_s,
    u"شرح كلي سند"_s,    u"شماره رديف سند"_s, u"شرح رديف سند"_s,     u"كد حساب كل"_s,
    u"شرح حساب كل"_s,    u"كد حساب معين"_s,   u"شرح حساب معين"_s,    u"كد حساب تفصيلي"_s,
    u"شرح حساب تفصيلي"_s, u"كد حساب تفصيلي2"_s, u"شرح حساب تفصيلي2"_s, u"مبلغ بدهكار"_s,
    u"مبلغ بستانكار"_s,
};

// The texts repeat the NoeSanad rows in MaliDefinition(), so a change to one belongs in both.
// Without an ELSE, any other code yields NULL, which concat() writes as an empty field.
const QString KindCase = u"CASE h.Mhsa07 WHEN 1 THEN 'افتتاحيه' WHEN 2 THEN 'اختتاميه'"
                         " WHEN 3 THEN 'موقت' WHEN 4 THEN 'عادي' END"_s;

// Serves both exports of the documents, so they select by the same conditions. It relies on the
// alias h for the document header table. With neither range set, the condition on Mhsa94 is all
// that remains; with both set, a document must satisfy both.
QString documentFilter(const TransferRange &range, FilterValues &values)
{
    // One value at a time: the order of binding is the order of the text.
    QString where = u"h.Mhsa94 > 0"_s;
    // Both ends of the range are included. C++ does not fix which operand of a + chain is
    // evaluated first, so joining the two statements could store the last number ahead of the
    // first and swap the placeholders' values.
    if (range.numbers) {
        where += u" AND h.Mhsa01 BETWEEN "_s + values.value(u"first_number"_s, range.firstNumber.toInt(), u"integer"_s);
        where += u" AND "_s + values.value(u"last_number"_s, range.lastNumber.toInt(), u"integer"_s);
    }
    if (range.dates) {
        where += u" AND h.Mhsa02 BETWEEN "_s + values.value(u"first_date"_s, range.firstDate, u"text"_s);
        where += u" AND "_s + values.value(u"last_date"_s, range.lastDate, u"text"_s);
    }
    return where;
}

// ---------------------------------------------------------------- personnel

const QStringList SalaTitles = {
    u"كد پرسنلي"_s,
    u"نام"_s,
    u"نام خانوادگي"_s,
    u"تاريخ تولد"_s,
    u"كد جنسيت"_s,
    u"شرح جنسيت"_s,
    u"كد تاهل"_s,
    u"شرح تاهل"_s,
    u"تعداد افراد تحت تكفل"_s,
    u"كد مدرك تخصيلي"_s,
    u"شرح مدرك تحصيلي"_s,
    u"كد رشته تحصيلي"_s,
    u"شرخ رشته تحصيلي"_s,
    u"نام دانشگاه"_s,
    u"كد دانشگاه"_s,
    u"كد سطح سازماني"_s,
    u"شرح سطح سازماني"_s,
    u"كد واحد خدمتي"_s,
    u"شرح واحد خدمتي"_s,
    u"تاريخ انتصاب آخرين سمت"_s,
    u"كد نوع استخدام"_s,
    u"شرح نوع استخدام"_s,
    u"تاريخ استخدام"_s,
    u"وضعيت گواهي گزينش"_s,
    u"وضعيت گواهي سوء پيشينه"_s,
    u"وضعيت نظام وظيفه"_s,
    u"مدت خدمت وظيفه"_s,
    u"كد معافيت نظام وظيفه"_s,
    u"نوع معافيت نظام وظيفه"_s,
    u"جمع حقوق و مزاياي پرداختي"_s,
    u"جمع حقوق و مزاياي مستمر ماهيانه"_s,
    u"خالص حقوق و مزاياي پرداختي"_s,
    u"ساعت اضافه كار"_s,
    u"مبلغ اضافه كار"_s,
    u"مبلغ فوق العاده ماموريت"_s,
    u"مبلغ پاداش و بهرهوري"_s,
    u"مبلغ ساير پرداختهاي غير مستمر"_s,
    u"كسورات بيمه حقوق سهم پرسنل"_s,
    u"بيمه حقوق سهم كارفرما"_s,
    u"كسورات بيمه عمر سهم پرسنل"_s,
    u"بيمه عمر سهم كارفرما"_s,
    u"كسورات بيمه تكميلي درمان سهم پرسنل"_s,
    u"بيمه تكميلي درمان سهم كارفرما"_s,
    u"كسورات ماليات حقوق"_s,
};

// The column is what gets added up, the codes are the ready inside of an SQL IN list, and the name
// becomes the alias by which SalaDefinition() picks the sum in its text layout. Renaming one means
// changing that layout too.
struct PaySum
{
    const char *name;
    const char *column;
    const char *codes;
};

// The twelve sums, in the order of Pers17 to Pers28.
constexpr PaySum PaySums[] = {
    {"TotalHoghogh", "Hcom06", "303"},
    {"TotalHoghoghMazaya", "Hcom06", "100, 103"},
    {"KhalesHoghogh", "Hcom06", "305"},
    {"SaatEzaf", "Hcom05", "101, 102, 111, 112"},
    {"MabEzaf", "Hcom06", "101, 102, 111, 112"},
    {"MabMamooriat", "Hcom06", "107, 108, 117"},
    {"MabSayer", "Hcom06", "105, 600, 601"},
    {"BimehKargar", "Hcom06", "201, 202, 211, 212"},
    {"BimehSazeman", "Hcom06", "500, 501, 502, 503, 508, 510, 511, 512, 513, 518"},
    {"DarmanKargar", "Hcom06", "208, 209, 210"},
    {"DarmanSazeman", "Hcom06", "504, 505, 507"},
    {"Maliat", "Hcom06", "200"},
};

// The row for Maliat becomes sum(CASE WHEN Hcom03 IN (200) THEN Hcom06 END) AS Maliat. A person
// without a matching row gets NULL, not 0. Codes may feed several sums: 101 counts in SaatEzaf
// through Hcom05 and in MabEzaf through Hcom06.
QString paySums()
{
    QStringList sums;
    for (const PaySum &s : PaySums) {
        sums << u"sum(CASE WHEN Hcom03 IN (%1) THEN %2 END) AS %3"_s.arg(
            QLatin1StringView(s.codes), QLatin1StringView(s.column), QLatin1StringView(s.name));
    }
    return sums.join(u", "_s);
}

// The person query after its select list. `value` gives the expression of a
// filter value (a placeholder or a setting).
QString personQueryBody(const TransferRange &range, const QString &periodEnd,
                        const std::function<QString(const QString &, const QString &)> &value)
{
    QString where;
    QString reference;
    if (range.dates) {
        // The first date is requested before the last, which makes them values 1 and 2 for a
        // caller that numbers them.
        const QString first = value(u"first_date"_s, range.firstDate);
        // The last date is requested once but used twice, as the upper limit and as the argument
        // of LastHokm. That works because callers return expressions that can be repeated, which a
        // bare "?" could not be. The two-argument arg() below fills both places at once; chained
        // calls would take the "%1" inside an inserted "%1$L" for a place of their own.
        reference = value(u"last_date"_s, range.lastDate);
        where = u"Hcom90 >= %1 AND Hcom91 <= %2 AND "_s.arg(first, reference);
    } else {
        // Without a date range the Hcompute rows are not limited by date; the period's end merely
        // tells LastHokm which date to look from.
        reference = value(u"period_end"_s, periodEnd);
    }
    where += u"Hhok01 = dbo.LastHokm(Hcom02, %1)"_s.arg(reference);
    // Any plain column that a caller selects must also stand in the GROUP BY at the end, or the
    // server rejects the query. The condition on LastHokm is in the WHERE, so a person without a
    // matching Hhokm row drops out despite the outer join.
    return u" FROM dbo.Hcompute"
           " LEFT OUTER JOIN dbo.HtakmilPersonel ON Htak01 = Hcom02"
           " LEFT OUTER JOIN dbo.Mtakmil ON Mtak01 = Htak01"
           " LEFT OUTER JOIN dbo.Hmadrak ON Hmad01 = Htak11"
           " LEFT OUTER JOIN dbo.Htahsil ON Htah01 = Htak12"
           " LEFT OUTER JOIN dbo.Hnezam ON Hnez01 = Htak10"
           " LEFT OUTER JOIN dbo.Hhokm ON Hhok03 = Hcom02"
           " LEFT OUTER JOIN dbo.Hsemat ON Hsem01 = Hhok10"
           " LEFT OUTER JOIN dbo.Hkhedmat ON Hkhe01 = Hhok07"
           " LEFT OUTER JOIN dbo.HEstekhdam ON Hest01 = Hhok09"
           " WHERE "_s
           + where
           + u" GROUP BY Htak01, Mtak03, Mtak02, Htak08, Htak17, Htak13, Htak14, Htak11, Hmad02, Htak12, Htah02,"
             " Hhok10, Hsem02, Hhok07, Hkhe02, Hhok22, Hhok09, Hest02, Htak18, Htak10, Hnez02"_s;
}

} // namespace

// Describes the same documents in two forms: tables filled from the src schema, with placeholders
// for the filter, and a text query on dbo, with settings for it. The filter is therefore rendered
// twice, through two separate FilterValues.
TransferDefinition MaliDefinition(const TransferRange &range)
{
    TransferDefinition d;
    d.sourceObjects = {u"mkol"_s, u"mmoin"_s, u"mtafsili"_s, u"mrtafsili"_s, u"mhsanad"_s, u"mdsanad"_s};
    // Sanad's key is the document number with the row number, so a repeated pair makes the main
    // insert fail. A text longer than its varchar also fails instead of being cut.
    d.createTables = {
        u"CREATE TABLE dbo.Kol (Kol01 smallint PRIMARY KEY, Kol02 varchar(50))"_s,
        u"CREATE TABLE dbo.Moin (Moin01 smallint, Moin02 smallint, Moin03 varchar(50),"
        " CONSTRAINT Moin_PK PRIMARY KEY (Moin01, Moin02))"_s,
        u"CREATE TABLE dbo.Tafsili (Taf01 integer PRIMARY KEY, Taf02 varchar(50))"_s,
        u"CREATE TABLE dbo.Rtafsili (Rtaf01 integer PRIMARY KEY, Rtaf02 varchar(50))"_s,
        u"CREATE TABLE dbo.NoeSanad (Noe01 smallint PRIMARY KEY, Noe02 varchar(50))"_s,
        u"CREATE TABLE dbo.Sanad (San01 integer, San02 char(10), San03 smallint, San04 smallint,"
        " San05 smallint, San06 integer, San07 integer, San08 varchar(150), San09 numeric(18,0),"
        " San10 numeric(18,0), San11 smallint, CONSTRAINT Sanad_PK PRIMARY KEY (San01, San03))"_s,
    };
    d.copySteps = {
        u"INSERT INTO dbo.Kol (Kol01, Kol02) SELECT Mkol02, Mkol03 FROM src.Mkol"_s,
        u"INSERT INTO dbo.Moin (Moin01, Moin02, Moin03) SELECT Mmoi01, Mmoi02, Mmoi03 FROM src.Mmoin"_s,
        u"INSERT INTO dbo.Tafsili (Taf01, Taf02) SELECT Mtaf01, Mtaf02 FROM src.Mtafsili"_s,
        u"INSERT INTO dbo.RTafsili (Rtaf01, Rtaf02) SELECT Mrta01, Mrta02 FROM src.Mrtafsili"_s,
    };
    d.fixedRows = {
        u"INSERT INTO dbo.NoeSanad VALUES (1, 'افتتاحيه'), (2, 'اختتاميه'), (3, 'موقت'), (4, 'عادي')"_s,
    };

    FilterValues bound(false);
    // The two column lists pair by position and are not in source order: San06 takes Mdsa04, San07
    // takes Mdsa09 and San08 takes Mdsa07. The inner join leaves out a document without rows,
    // whereas the outer join of the text query gives it a line with empty row fields.
    d.mainInsert = u"INSERT INTO dbo.Sanad (San01, San02, San03, San04, San05, San06, San07, San08, San09, San10, San11)"
                   " SELECT h.Mhsa01, h.Mhsa02, d.Mdsa08, d.Mdsa02, d.Mdsa03, d.Mdsa04, d.Mdsa09, d.Mdsa07,"
                   " d.Mdsa05, d.Mdsa06, h.Mhsa07"
                   " FROM src.Mhsanad h JOIN src.Mdsanad d ON d.Mdsa01 = h.Mhsa01 WHERE "_s
                   + documentFilter(range, bound);
    // Read after the statement is built, since documentFilter() fills the list while writing the
    // text.
    d.mainValues = bound.values();

    // Each of the 17 values is followed by ";".
    const QStringList fields = {
        u"h.Mhsa01"_s, u"h.Mhsa02"_s, u"h.Mhsa07"_s, KindCase, u"h.Mhsa03"_s, u"d.Mdsa08"_s, u"d.Mdsa07"_s,
        u"d.Mdsa02"_s, u"k.Mkol03"_s, u"d.Mdsa03"_s, u"m.Mmoi03"_s, u"d.Mdsa04"_s, u"t.Mtaf02"_s,
        u"d.Mdsa09"_s, u"r.Mrta02"_s, numberText(u"d.Mdsa05"_s), numberText(u"d.Mdsa06"_s),
    };
    FilterValues settings(true);
    d.header = MaliTitles.join(u';');
    // concat() treats NULL as empty, so a missing account title leaves its field blank and the
    // later fields in place; with the || operator one NULL would blank the whole line.
    d.textQuery = u"SELECT concat("_s + fields.join(u", ';', "_s)
                  + u", ';') FROM dbo.Mhsanad h"
                    " LEFT OUTER JOIN dbo.Mdsanad d ON d.Mdsa01 = h.Mhsa01"
                    " LEFT OUTER JOIN dbo.Mkol k ON k.Mkol02 = d.Mdsa02"
                    " LEFT OUTER JOIN dbo.Mmoin m ON m.Mmoi01 = d.Mdsa02 AND m.Mmoi02 = d.Mdsa03"
                    " LEFT OUTER JOIN dbo.Mtafsili t ON t.Mtaf01 = d.Mdsa04"
                    " LEFT OUTER JOIN dbo.Mrtafsili r ON r.Mrta01 = d.Mdsa09"
                    " WHERE "_s
                  + documentFilter(range, settings) + u" ORDER BY h.Mhsa01, d.Mdsa08"_s;
    d.textSettings = settings.settings();
    return d;
}

TransferDefinition SalaDefinition(const TransferRange &range, const QString &periodEnd)
{
    TransferDefinition d;
    d.sourceObjects = {u"hcompute"_s, u"htakmilpersonel"_s, u"mtakmil"_s, u"hmadrak"_s, u"htahsil"_s,
                       u"hnezam"_s, u"hhokm"_s, u"hsemat"_s, u"hkhedmat"_s, u"hestekhdam"_s};
    d.sourceFunctions = {u"dbo.lasthokm(integer, text)"_s};
    d.needsDblink = true;
    // title("Madrak", "Madr") gives dbo.Madrak with the key Madr01 and the text Madr02.
    const auto title = [](const QString &table, const QString &prefix) {
        return u"CREATE TABLE dbo.%1 (%2 integer PRIMARY KEY, %3 varchar(50))"_s.arg(table, prefix + u"01"_s,
                                                                                   prefix + u"02"_s);
    };
    // The columns are appended in number order, 4 + 8 + 4 + 12 = 28. The types list further down
    // follows the same grouping and has to change with it.
    QStringList personel = {u"Pers01 integer PRIMARY KEY"_s, u"Pers02 varchar(50)"_s, u"Pers03 varchar(50)"_s,
                            u"Pers04 char(10)"_s};
    for (int i = 5; i <= 12; ++i)
        personel << u"Pers%1 smallint"_s.arg(i, 2, 10, QChar(u'0'));
    personel << u"Pers13 char(10)"_s << u"Pers14 smallint"_s << u"Pers15 char(10)"_s << u"Pers16 smallint"_s;
    // Pers20 receives SaatEzaf, the fourth sum, and keeps five decimals. The other sums are
    // rounded to whole numbers on insert, while the text file shows their decimals.
    for (int i = 17; i <= 28; ++i)
        personel << u"Pers%1 numeric(18,%2)"_s.arg(i).arg(i == 20 ? 5 : 0);
    d.createTables = {
        u"CREATE TABLE dbo.Jensiat (Jens01 smallint PRIMARY KEY, Jens02 varchar(50))"_s,
        u"CREATE TABLE dbo.Taahol (Thol01 smallint PRIMARY KEY, Thol02 varchar(50))"_s,
        title(u"Madrak"_s, u"Madr"_s),
        title(u"Semat"_s, u"Semt"_s),
        title(u"Khedmat"_s, u"Khed"_s),
        title(u"Estekhdam"_s, u"Estd"_s),
        title(u"Tahsil"_s, u"Tahs"_s),
        title(u"Nezam"_s, u"Nezm"_s),
        u"CREATE TABLE dbo.Personel ("_s + personel.join(u", "_s) + u')',
    };
    d.copySteps = {
        u"INSERT INTO dbo.Madrak (Madr01, Madr02) SELECT Hmad01, Hmad02 FROM src.Hmadrak"_s,
        u"INSERT INTO dbo.Semat (Semt01, Semt02) SELECT Hsem01, Hsem02 FROM src.HSemat"_s,
        u"INSERT INTO dbo.Khedmat (Khed01, Khed02) SELECT Hkhe01, Hkhe02 FROM src.Hkhedmat"_s,
        u"INSERT INTO dbo.Estekhdam (Estd01, Estd02) SELECT Hest01, Hest02 FROM src.Hestekhdam"_s,
        u"INSERT INTO dbo.Tahsil (Tahs01, Tahs02) SELECT Htah01, Htah02 FROM src.Htahsil"_s,
        u"INSERT INTO dbo.Nezam (Nezm01, Nezm02) SELECT Hnez01, Hnez02 FROM src.Hnezam"_s,
    };
    d.fixedRows = {
        u"INSERT INTO dbo.Jensiat VALUES (1, 'مرد'), (2, 'زن')"_s,
        u"INSERT INTO dbo.Taahol VALUES (1, 'مجرد'), (2, 'متاهل'), (3, 'معيل')"_s,
    };

    // The person query runs in the period database (it calls LastHokm there)
    // through dblink. Its text is made by the server: format() quotes the
    // bound dates into it.
    QVariantList formatValues;
    // Selects 16 plain values and the 12 sums, matched to Pers01 to Pers28 by position; the
    // constant 0 fills Pers10. The text passes through format(), so a literal percent sign added
    // here or in the shared helpers would have to be doubled.
    const QString remote
        = u"SELECT Htak01, Mtak03, Mtak02, Htak08, Htak17, Htak13, Htak14, Htak11, Htak12, 0, Hhok10, Hhok07,"
          " Hhok22, Hhok09, Htak18, Htak10, "_s
          + paySums() + personQueryBody(range, periodEnd, [&](const QString &, const QString &v) {
                formatValues << v;
                // For the first value arg() replaces the "%1" inside "%%1$L" and leaves "%1$L",
                // which format() reads as its first argument, written as a quoted literal.
                return u"%%1$L"_s.arg(formatValues.size());
            });
    QStringList columns;
    QStringList types = {u"integer"_s, u"text"_s, u"text"_s, u"text"_s};
    for (int i = 5; i <= 12; ++i)
        types << u"smallint"_s;
    types << u"text"_s << u"smallint"_s << u"text"_s << u"smallint"_s;
    for (int i = 17; i <= 28; ++i)
        types << (i == 20 ? u"double precision"_s : u"numeric"_s);
    QStringList insertColumns;
    // dblink() returns untyped records, so the query must name and type the result itself. One
    // loop builds both lists to keep them in step; 5 gives "Pers05" and "Pers05 smallint".
    for (int i = 1; i <= 28; ++i) {
        const QString name = u"Pers%1"_s.arg(i, 2, 10, QChar(u'0'));
        insertColumns << name;
        columns << name + u' ' + types[i - 1];
    }
    // One placeholder for each value gathered while remote was built: two with a date range, one
    // without. The cast is needed because format() accepts any type, so the server could not work
    // out the type of a bare parameter.
    QStringList placeholders;
    for (qsizetype i = 0; i < formatValues.size(); ++i)
        placeholders << u"?::text"_s;
    // Joined with + because remote contains marks such as "%1$L" that arg() would replace.
    // %SERVER% stays in the finished text as a mark for dblink's connection argument.
    d.mainInsert = u"INSERT INTO dbo.Personel ("_s + insertColumns.join(u", "_s) + u") SELECT * FROM dblink("_s
                   + u"%SERVER%"_s + u", format("_s + Pg::quoteLiteral(remote) + u", "_s + placeholders.join(u", "_s)
                   + u")) AS p("_s + columns.join(u", "_s) + u')';
    d.mainValues = formatValues;

    // 44 fields joined by ";"; the columns without a source follow the fixed
    // pattern: empty, then single blanks, and the next value after a blank.
    const QString blank = u"' '"_s;
    // An entry such as "' ', Hhok10" is one field but two arguments of concat(), so the list still
    // has one entry per title. PostgreSQL normally allows 100 arguments in a call, and this one
    // uses 92: 44 entries, 5 second values and 43 separators. A few more columns would need the
    // call split.
    const QStringList fields = {
        u"Htak01"_s,
        u"Mtak03"_s,
        u"Mtak02"_s,
        u"Htak08"_s,
        u"Htak17"_s,
        u"CASE Htak17 WHEN 0 THEN 'مرد' ELSE 'زن' END"_s,
        u"Htak13"_s,
        u"CASE Htak13 WHEN 0 THEN 'مجرد' WHEN 1 THEN 'متاهل' WHEN 2 THEN 'معيل' END"_s,
        u"Htak14"_s,
        u"Htak11"_s,
        u"Hmad02"_s,
        u"Htak12"_s,
        u"Htah02"_s,
        u"''"_s,
        blank,
        blank + u", Hhok10"_s,
        u"Hsem02"_s,
        u"Hhok07"_s,
        u"Hkhe02"_s,
        u"Hhok22"_s,
        u"Hhok09"_s,
        u"Hest02"_s,
        u"Htak18"_s,
        u"''"_s,
        blank,
        blank + u", Hnez02"_s,
        u"''"_s,
        blank,
        blank,
        blank + u", "_s + numberText(u"TotalHoghogh"_s),
        numberText(u"TotalHoghoghMazaya"_s),
        numberText(u"KhalesHoghogh"_s),
        floatText(u"SaatEzaf"_s),
        numberText(u"MabEzaf"_s),
        numberText(u"MabMamooriat"_s),
        u"''"_s,
        blank + u", "_s + numberText(u"MabSayer"_s),
        numberText(u"BimehKargar"_s),
        numberText(u"BimehSazeman"_s),
        u"''"_s,
        blank,
        blank + u", "_s + numberText(u"DarmanKargar"_s),
        numberText(u"DarmanSazeman"_s),
        numberText(u"Maliat"_s),
    };
    // Checked in debug builds only; a field too many or too few would shift the values under the
    // wrong titles.
    Q_ASSERT(fields.size() == SalaTitles.size());
    FilterValues settings(true);
    d.header = SalaTitles.join(u';');
    // The sums are computed in the inner query because an alias such as TotalHoghogh cannot be
    // used in an expression of the select list that defines it.
    d.textQuery = u"SELECT concat("_s + fields.join(u", ';', "_s)
                  + u") FROM (SELECT Htak01, Mtak03, Mtak02, Htak08, Htak17, Htak13, Htak14, Htak11, Hmad02, Htak12,"
                    " Htah02, Hhok10, Hsem02, Hhok07, Hkhe02, Hhok22, Hhok09, Hest02, Htak18, Htak10, Hnez02, "_s
                  + paySums()
                  + personQueryBody(range, periodEnd,
                                    [&](const QString &name, const QString &v) {
                                        // Cast to text to suit LastHokm, whose second parameter is
                                        // text.
                                        return settings.value(name, v, u"text"_s);
                                    })
                  + u") p ORDER BY Htak01"_s;
    d.textSettings = settings.settings();
    return d;
}
