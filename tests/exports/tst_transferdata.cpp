// The two exports against the real server: the backup of BackupData
// restored and compared row by row, the text file compared byte for byte
// with a reference that this test writes from the source rows, the ranges,
// and what a failed or refused export leaves behind.
#include "tst_transferdata_support.h"

#include "exports/transferdata.h"
#include "platform/cp1256.h"
#include "recordingmessenger.h"
#include "testserver.h"

#include "base/centraldm.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSqlError>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

#include <csignal>
#include <sys/resource.h>

using namespace Qt::StringLiterals;
using namespace ExportTest;

namespace {

// The period database is filled once in initTestCase and only read afterwards; run() uses it
// unless a test names another. The broken one is created from it after the rows are loaded, so it
// holds the same data apart from the two changes made there.
const QString kPeriodDb = u"Acc02_1"_s;
const QString kBrokenDb = u"Acc02_2"_s;   // a line description over 150, no LastHokm
// Dates are text in year/month/day form with leading zeros, so comparing strings with < and >
// gives calendar order: "1402/09/30" sorts before "1402/12/29". The filters in passes(), inForce()
// and people() rely on this fixed width.
const QString kPeriodStart = u"1402/01/01"_s;
const QString kPeriodEnd = u"1402/12/29"_s;
constexpr int kDocuments = 300;

// Writes an amount as the text file shows it: no trailing zeros after the point, and a slash as
// the decimal mark. "1250.500" becomes "1250/5", "1250.000" becomes "1250", and a null or empty
// amount becomes an empty field.
QString numberText(const QString &plain)
{
    if (plain.isEmpty())
        return {};
    QString t = plain;
    // Zeros are cut only when there is a point; without this test "100" would shrink to "1". The
    // point itself is dropped once nothing is left behind it.
    if (t.contains(u'.')) {
        while (t.endsWith(u'0'))
            t.chop(1);
        if (t.endsWith(u'.'))
            t.chop(1);
    }
    return t.replace(u'.', u'/');
}

// numeric(18,3) text rounded to a whole number, half away from zero.
QString rounded(const QString &plain)
{
    // A null amount becomes a visible marker, so that in the joined rows it can't be mistaken for
    // an empty text or a zero.
    if (plain.isEmpty())
        return u"<null>"_s;
    // The sign is taken off first and put back last, so negative amounts move away from zero as
    // well: "-12.500" gives 12, then 13, then "-13". Without that, adding one to -12 would give
    // -11.
    const bool negative = plain.startsWith(u'-');
    const QString digits = negative ? plain.mid(1) : plain;
    const QStringList parts = digits.split(u'.');
    qint64 whole = parts[0].toLongLong();
    // The first decimal alone decides, which is enough for half-up rounding: "12.499" stays 12 and
    // "12.500" becomes 13. A number without a point has a single part and is left as it is.
    if (parts.size() > 1 && !parts[1].isEmpty() && parts[1][0] >= u'5')
        ++whole;
    return QString::number(negative ? -whole : whole);
}

// Tests isNull() and not isEmpty(): an empty text in the database stays empty, and only a real SQL
// NULL gets the marker. It needs the loader to hand over a null QString for NULL, which the text
// lambda in initTestCase does.
QString orNull(const QString &v)
{
    return v.isNull() ? u"<null>"_s : v;
}

// A period whose Dor04 and Dor05 are the bounds CompleteRange() falls back on, and whose Dor06
// names the database the export reads. Changing Dor06 is how the failure tests send an export to a
// broken or absent database.
TransferPeriod period(const QString &database)
{
    TransferPeriod p;
    p.Dor02 = 1;
    p.Dor03 = u"سال 1402"_s;
    p.Dor04 = kPeriodStart;
    p.Dor05 = kPeriodEnd;
    p.Dor06 = database;
    return p;
}

// Builds a range from positional arguments: two numbers, two dates, then the two flags. The bounds
// count only when their flag is set, so range() alone means everything, while a set flag with
// empty bounds is the case of a ticked range that the user left blank.
TransferRange range(const QString &first = {}, const QString &last = {}, const QString &firstDate = {},
                    const QString &lastDate = {}, bool numbers = false, bool dates = false)
{
    TransferRange r;
    r.numbers = numbers;
    r.firstNumber = first;
    r.lastNumber = last;
    r.dates = dates;
    r.firstDate = firstDate;
    r.lastDate = lastDate;
    return r;
}

// Filled by position in initTestCase from the columns of the Mhsanad query, so the order of the
// fields and the order of that SELECT must change together. A state of zero or below keeps the
// document out of both exports.
struct Document
{
    int number = 0;
    QString date, description;
    QString kind;
    int state = 0;
};

// Also filled by position from its query. Debit and credit stay the text the server printed, so no
// binary rounding comes between the source and the expected output; a null string stands for SQL
// NULL.
struct Line
{
    QString number, kol, moin, taf, rtaf, description, debit, credit;
};

// The financial source rows, read once.
struct FinancialRows
{
    QList<Document> documents;               // by number
    QMap<int, QList<Line>> lines;            // by document, in line order
    // Code to title. The keys of moin are "kol/moin", put together by the query that loads it,
    // because the same moin code may stand under more than one kol. Looking up an unknown code
    // gives an empty title, not an error.
    QMap<QString, QString> kol, moin, taf, rtaf;

    // Both filters apply together and both include their ends. The range must already have gone
    // through CompleteRange(): an empty last number would read as 0 and reject every positive
    // document number. With a first number of 500 and a last of 20 nothing passes, which is the
    // NoData case.
    bool passes(const Document &d, const TransferRange &r) const
    {
        if (d.state <= 0)
            return false;
        if (r.numbers && (d.number < r.firstNumber.toInt() || d.number > r.lastNumber.toInt()))
            return false;
        if (r.dates && (d.date < r.firstDate || d.date > r.lastDate))
            return false;
        return true;
    }

    // Writes the whole expected text file for a completed range. lineCount gets the number of data
    // lines without the header, the figure that the export reports as its row count.
    QByteArray text(const TransferRange &r, int *lineCount) const
    {
        // The empty entry at index 0 lets the kind code serve as the index. Codes outside 1 to 4
        // get an empty title, through the range test below.
        static const QStringList kinds = {QString(), u"افتتاحيه"_s, u"اختتاميه"_s, u"موقت"_s, u"عادي"_s};
        QStringList out = {u"شماره سند;تاريخ سند;كد نوع سند;شرح نوع سند;شرح كلي سند;شماره رديف سند;"
                           "شرح رديف سند;كد حساب كل;شرح حساب كل;كد حساب معين;شرح حساب معين;كد حساب تفصيلي;"
                           "شرح حساب تفصيلي;كد حساب تفصيلي2;شرح حساب تفصيلي2;مبلغ بدهكار;مبلغ بستانكار"_s};
        *lineCount = 0;
        for (const Document &d : documents) {
            if (!passes(d, r))
                continue;
            const int k = d.kind.toInt();
            // The document's own five fields are repeated at the start of each of its lines.
            const QString head = QString::number(d.number) + u';' + d.date + u';' + d.kind + u';'
                                 + (k >= 1 && k <= 4 ? kinds[k] : QString()) + u';' + d.description + u';';
            // A copy, so that a blank line can be added without touching the source rows. A
            // document without lines still gives one record, with its own fields filled and the
            // line fields empty; sanad() gives no row for such a document.
            QList<Line> ls = lines.value(d.number);
            if (ls.isEmpty())
                ls << Line{};
            for (const Line &l : ls) {
                // Each field, the last one included, is followed by a semicolon, so a record ends
                // in one while the header does not. The byte comparison depends on this
                // difference.
                out << head + l.number + u';' + l.description + u';' + l.kol + u';' + kol.value(l.kol) + u';'
                           + l.moin + u';' + moin.value(l.kol + u'/' + l.moin) + u';' + l.taf + u';'
                           + taf.value(l.taf) + u';' + l.rtaf + u';' + rtaf.value(l.rtaf) + u';'
                           + numberText(l.debit) + u';' + numberText(l.credit) + u';';
                ++*lineCount;
            }
        }
        // Records are parted by CR LF and the file closes with two of them, which leaves one blank
        // line at the end. Encoding is the last step, so the comparison is made on the bytes of
        // the file and not on decoded text.
        return Cp1256::encode(QString(out.join(u"\r\n"_s) + u"\r\n\r\n"_s));
    }

    // The expected rows of dbo.Sanad, in the column order San01 to San11 of the query in
    // financialExport(). It differs from text() in three ways: amounts are rounded to whole
    // numbers, nulls are marked, and a document without lines gives nothing.
    QStringList sanad(const TransferRange &r) const
    {
        QStringList out;
        for (const Document &d : documents) {
            if (!passes(d, r))
                continue;
            for (const Line &l : lines.value(d.number)) {
                out << QStringList{QString::number(d.number), d.date, l.number, orNull(l.kol), orNull(l.moin),
                                   orNull(l.taf), orNull(l.rtaf), orNull(l.description), rounded(l.debit),
                                   rounded(l.credit), d.kind}
                           .join(u'|');
            }
        }
        return out;
    }
};

// The personnel source rows, read once.
struct PersonnelRows
{
    struct Person
    {
        QStringList values; // Htak01, Htak08, Htak10, Htak11, Htak12, Htak13, Htak14, Htak17, Htak18
        QString first, family;
    };
    // Filled by position from the Hhokm query. The start date is text and compares as such; the
    // number is kept because it settles ties between decrees that start on the same day.
    struct Decree
    {
        int number = 0, person = 0;
        QString from, unit, kind, level, appointed;
    };
    // One pay line with the first and last day it covers. The amount is a whole number in 64 bits,
    // so sums over many lines stay exact; only the hours are a double.
    struct Pay
    {
        int person = 0, code = 0;
        double hours = 0;
        qint64 amount = 0;
        QString from, to;
    };
    // Keyed by the number and not by its text, so that people() can look a person up by the
    // integer code a pay line carries.
    QMap<int, Person> persons;
    QList<Decree> decrees;
    QList<Pay> pay;
    QMap<QString, QString> madrak, tahsil, nezam, semat, khedmat, estekhdam;

    // The decree in force: the latest start on or before the date, the
    // higher number on the same date.
    const Decree *inForce(int person, const QString &date) const
    {
        const Decree *best = nullptr;
        // The whole list is scanned, so the decrees may be loaded in any order. The result points
        // into the list, which must therefore not change while it is in use.
        for (const Decree &d : decrees) {
            if (d.person != person || d.from > date)
                continue;
            // Say decree 5 starts on 1401/05/01, and 8 and 9 both start on 1402/02/01. For
            // 1402/03/31 the answer is 9, for 1402/01/31 it is 5, and for a day before the first
            // start it is null.
            if (!best || d.from > best->from || (d.from == best->from && d.number > best->number))
                best = &d;
        }
        return best;
    }

    // An empty optional means that no pay line of that group was found, which is not the same as a
    // sum of zero: the text file shows nothing against "0", and the table shows null against 0.
    // Entry 3 of amount stays empty, because that group is summed in hours instead.
    struct Sums
    {
        std::optional<qint64> amount[12];
        std::optional<double> hours;
    };

    // Persons in code order with their decree and sums.
    QList<std::tuple<const Person *, const Decree *, Sums>> people(const TransferRange &r) const
    {
        // Pay codes by group. The position matters: groups 0 to 11 are the columns Pers17 to
        // Pers28 in turn. Groups 3 and 4 list the same codes on purpose, one to add up the hours
        // and the other the amounts of the same pay lines.
        static const QList<QList<int>> codes = {
            {303}, {100, 103}, {305}, {101, 102, 111, 112}, {101, 102, 111, 112}, {107, 108, 117},
            {105, 600, 601}, {201, 202, 211, 212}, {500, 501, 502, 503, 508, 510, 511, 512, 513, 518},
            {208, 209, 210}, {504, 505, 507}, {200}};
        // One date decides the decree for the whole export: the end of the chosen date range, or
        // the end of the period when no dates are chosen. The same person can thus show a
        // different decree in the first and in the second quarter.
        const QString reference = r.dates ? r.lastDate : kPeriodEnd;
        QMap<int, Sums> sums;
        QMap<int, const Decree *> chosen;
        // The loop runs over pay lines and not over persons, so a person with no pay line in the
        // range does not appear at all.
        for (const Pay &p : pay) {
            // A pay line counts only when its whole span lies in the range. One running from
            // 1402/03/15 to 1402/04/14 belongs to neither the first nor the second quarter.
            if (r.dates && (p.from < r.firstDate || p.to > r.lastDate))
                continue;
            // Without a decree in force on the reference date the pay line is dropped, and with it
            // the person, since the same test fails for each of their lines.
            const Decree *d = inForce(p.person, reference);
            if (!d)
                continue;
            // The reference date is fixed for the call, so later lines of the same person store
            // the same decree again.
            chosen[p.person] = d;
            // The entry is created before the codes are looked at. A person whose pay lines match
            // no group therefore still gets a row, with every sum empty.
            Sums &s = sums[p.person];
            // There is no early exit after a match, because a code may belong to two groups: a
            // line with code 101 adds its hours to group 3 and its amount to group 4.
            for (int i = 0; i < 12; ++i) {
                if (!codes[i].contains(p.code))
                    continue;
                // value_or(0) turns an empty sum into a number on the first match, so a group
                // stays empty only if nothing ever matched it.
                if (i == 3)
                    s.hours = s.hours.value_or(0) + p.hours;
                else
                    s.amount[i] = s.amount[i].value_or(0) + p.amount;
            }
        }
        // The map of sums is sorted by person code, which gives the output its order. The tuples
        // point at the stored persons and decrees; constFind() is used because value() would
        // return a temporary copy whose address could not be kept.
        QList<std::tuple<const Person *, const Decree *, Sums>> out;
        for (auto it = sums.cbegin(); it != sums.cend(); ++it)
            out.append({&*persons.constFind(it.key()), chosen[it.key()], it.value()});
        return out;
    }

    // A sum of zero prints "0", while a group without pay lines leaves the field empty.
    static QString amount(const std::optional<qint64> &v) { return v ? QString::number(*v) : QString(); }
    // Fifteen significant digits hide the binary noise of adding doubles: 0.1 + 0.2 prints as 0.3.
    // This format also leaves out trailing zeros, so 12.50 hours become "12/5".
    static QString hoursText(const std::optional<double> &v)
    {
        return v ? QString::number(*v, 'g', 15).replace(u'.', u'/') : QString();
    }

    // The expected personnel file, one line for each entry of people(). The header is compared
    // byte for byte like the rest, so its wording has to stay exactly what the export writes, and
    // its columns have to match the order of the fields below.
    QByteArray text(const TransferRange &r, int *lineCount) const
    {
        QStringList out = {
            u"كد پرسنلي;نام;نام خانوادگي;تاريخ تولد;كد جنسيت;شرح جنسيت;كد تاهل;شرح تاهل;تعداد افراد تحت تكفل;"
            "كد مدرك تخصيلي;شرح مدرك تحصيلي;كد رشته تحصيلي;شرخ رشته تحصيلي;نام دانشگاه;كد دانشگاه;كد سطح سازماني;"
            "شرح سطح سازماني;كد واحد خدمتي;شرح واحد خدمتي;تاريخ انتصاب آخرين سمت;كد نوع استخدام;شرح نوع استخدام;"
            "تاريخ استخدام;وضعيت گواهي گزينش;وضعيت گواهي سوء پيشينه;وضعيت نظام وظيفه;مدت خدمت وظيفه;"
            "كد معافيت نظام وظيفه;نوع معافيت نظام وظيفه;جمع حقوق و مزاياي پرداختي;جمع حقوق و مزاياي مستمر ماهيانه;"
            "خالص حقوق و مزاياي پرداختي;ساعت اضافه كار;مبلغ اضافه كار;مبلغ فوق العاده ماموريت;مبلغ پاداش و بهرهوري;"
            "مبلغ ساير پرداختهاي غير مستمر;كسورات بيمه حقوق سهم پرسنل;بيمه حقوق سهم كارفرما;"
            "كسورات بيمه عمر سهم پرسنل;بيمه عمر سهم كارفرما;كسورات بيمه تكميلي درمان سهم پرسنل;"
            "بيمه تكميلي درمان سهم كارفرما;كسورات ماليات حقوق"_s};
        *lineCount = 0;
        for (const auto &[person, decree, s] : people(r)) {
            const QStringList &v = person->values;
            // The code is turned into a number once for the title: 0, 1 and 2 have one, and other
            // values leave it empty. The code column itself still shows the stored text.
            const int marital = v[5].toInt();
            // The fields that are a single space, and the spaces set before some values, are part
            // of the expected bytes and not layout; trimming one makes the comparison fail. Fields
            // given as an empty QString() are columns that the export leaves blank.
            const QStringList fields = {
                v[0], person->first, person->family, v[1], v[7], v[7] == u"0"_s ? u"مرد"_s : u"زن"_s, v[5],
                marital == 0 ? u"مجرد"_s : marital == 1 ? u"متاهل"_s : marital == 2 ? u"معيل"_s : QString(),
                v[6], v[3], madrak.value(v[3]), v[4], tahsil.value(v[4]), QString(), u" "_s,
                u" "_s + decree->level, semat.value(decree->level), decree->unit, khedmat.value(decree->unit),
                decree->appointed, decree->kind, estekhdam.value(decree->kind), v[8], QString(), u" "_s,
                u" "_s + nezam.value(v[2]), QString(), u" "_s, u" "_s, u" "_s + amount(s.amount[0]),
                amount(s.amount[1]), amount(s.amount[2]), hoursText(s.hours), amount(s.amount[4]),
                amount(s.amount[5]), QString(), u" "_s + amount(s.amount[6]), amount(s.amount[7]),
                amount(s.amount[8]), QString(), u" "_s, u" "_s + amount(s.amount[9]), amount(s.amount[10]),
                amount(s.amount[11])};
            // Fields are joined, so a personnel record has no semicolon at its end, unlike a
            // financial one.
            out << fields.join(u';');
            ++*lineCount;
        }
        return Cp1256::encode(QString(out.join(u"\r\n"_s) + u"\r\n\r\n"_s));
    }

    // The expected rows of dbo.Personel, built from the same people() as the text file but holding
    // codes in place of titles. Sixteen fixed values come first, for Pers01 to Pers16, followed by
    // the twelve sums.
    QStringList personel(const TransferRange &r) const
    {
        QStringList out;
        for (const auto &[person, decree, s] : people(r)) {
            const QStringList &v = person->values;
            QStringList row = {v[0], person->first, person->family, v[1], v[7], v[5], v[6], v[3], v[4], u"0"_s,
                               decree->level, decree->unit, decree->appointed, decree->kind, v[8], v[2]};
            // Hours are printed with exactly five decimals, because the query casts the column to
            // text and such text keeps its trailing zeros: 12.5 hours are expected as "12.50000".
            // Empty groups become the null marker.
            for (int i = 0; i < 12; ++i) {
                if (i == 3)
                    row << (s.hours ? QString::number(*s.hours, 'f', 5) : u"<null>"_s);
                else
                    row << (s.amount[i] ? QString::number(*s.amount[i]) : u"<null>"_s);
            }
            out << row.join(u'|');
        }
        return out;
    }
};

// Turns a two-column query into a map from code to title. The split is at the last bar, so a title
// must not contain one. Should a code come twice, the later row wins.
QMap<QString, QString> titles(const QSqlDatabase &db, const QString &sql)
{
    QMap<QString, QString> map;
    for (const QString &row : rows(db, sql)) {
        const qsizetype bar = row.lastIndexOf(u'|');
        map.insert(row.left(bar), row.mid(bar + 1));
    }
    return map;
}

} // namespace

// Qt Test calls initTestCase first, then the slots in the order declared, each with its _data slot
// before it, and cleanupTestCase last. The source rows in the members are loaded once and only
// read later, but the server and BackupData are shared by all the tests, so each one has to leave
// them as the next expects them.
class TestTransferData : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void completeRange();
    void financialExport_data();
    void financialExport();
    void personnelExport_data();
    void personnelExport();
    void backupHoldsNoLinkAndLeavesNothingOnTheServer();
    void failedExportLeavesNothingBehind_data();
    void failedExportLeavesNothingBehind();
    void secondExportIsRefusedWhileOneHoldsBackupData();
    void textFileIsPrivateAndNeverFollowsALink_data();
    void textFileIsPrivateAndNeverFollowsALink();
    void fullDiskIsSaidInPersian();
    void leftLinkRightsAreRevokedAtTheNextStart();
    void encoderMapsPersianLettersAsTheProgramDoes();

private:
    // Takes the range as a user would leave it and completes it itself; a test that builds an
    // expectation has to complete the same range on its own.
    TransferResult run(TransferContent content, TransferKind kind, const TransferRange &r, const QString &file,
                       const QString &database = kPeriodDb);
    void checkNothingLeftOnServer(const QString &database);

    // Removed with its contents when the object goes. File names in it are used again by several
    // data rows, which is why the tests delete the file before an export.
    QTemporaryDir m_dir;
    QSqlDatabase m_source;
    FinancialRows m_fin;
    PersonnelRows m_pers;
};

void TestTransferData::initTestCase()
{
    REQUIRE_TEST_SERVER();
    QVERIFY(m_dir.isValid());
    QString error;
    QVERIFY2(makePeriodDatabase(kPeriodDb, &error), qPrintable(error));
    // The whole fixture is loaded before the broken database is created from this one and before
    // any source row is read.
    QVERIFY2(TestServer::instance().psql(kPeriodDb, financialRowsSql(kDocuments) + personnelRowsSql(), &error),
             qPrintable(error));
    QVERIFY2(CarryOverTest::createDatabase(kBrokenDb, &error, kPeriodDb), qPrintable(error));
    // One database serves two failures. The text of 151 characters, one over the limit, stops the
    // financial backup, and the dropped function stops both personnel exports.
    QVERIFY2(TestServer::instance().psql(kBrokenDb,
                                         u"UPDATE dbo.Mdsanad SET Mdsa07 = repeat('ا', 151) WHERE Mdsa01 = 2;"
                                         " DROP FUNCTION dbo.LastHokm(integer, text);"_s,
                                         &error),
             qPrintable(error));

    m_source = TestServer::instance().connect(u"source"_s, kPeriodDb);
    QVERIFY(m_source.isOpen());
    // The order matters: text() and sanad() walk the documents as they were loaded and expect them
    // sorted by number.
    for (const QString &row : rows(m_source, u"SELECT Mhsa01, Mhsa02, Mhsa03, Mhsa07, Mhsa94 FROM dbo.Mhsanad"
                                              " ORDER BY Mhsa01"_s)) {
        const QStringList v = row.split(u'|');
        QCOMPARE(v.size(), 5); // no "|" in the fixture's texts
        m_fin.documents << Document{v[0].toInt(), v[1], v[2], v[3], v[4].toInt()};
    }
    // Read through a query of its own and not through rows(), because the lines need real nulls.
    // The amounts are cast to text on the server, so that their decimals arrive unchanged.
    QSqlQuery q(m_source);
    QVERIFY(q.exec(u"SELECT Mdsa01, Mdsa08, Mdsa02, Mdsa03, Mdsa04, Mdsa09, Mdsa07, Mdsa05::text, Mdsa06::text"
                   " FROM dbo.Mdsanad ORDER BY Mdsa01, Mdsa08"_s));
    while (q.next()) {
        // Returns a null QString for SQL NULL, which orNull() and rounded() later tell apart from
        // an empty text.
        const auto text = [&q](int i) { return q.isNull(i) ? QString() : q.value(i).toString(); };
        m_fin.lines[q.value(0).toInt()] << Line{text(1), text(2), text(3), text(4), text(5), text(6), text(7), text(8)};
    }
    m_fin.kol = titles(m_source, u"SELECT Mkol02, Mkol03 FROM dbo.Mkol"_s);
    // The key is built in the same "kol/moin" form that text() uses for its lookup; a change to
    // one has to be made to the other.
    m_fin.moin = titles(m_source, u"SELECT Mmoi01 || '/' || Mmoi02, Mmoi03 FROM dbo.Mmoin"_s);
    m_fin.taf = titles(m_source, u"SELECT Mtaf01, Mtaf02 FROM dbo.Mtafsili"_s);
    m_fin.rtaf = titles(m_source, u"SELECT Mrta01, Mrta02 FROM dbo.Mrtafsili"_s);

    // The first nine columns fill Person::values in the order noted at its declaration, and the
    // other code picks them by index: v[5] is Htak13, for example. The two name columns come from
    // the joined table.
    QVERIFY(q.exec(u"SELECT t.Htak01, t.Htak08, t.Htak10, t.Htak11, t.Htak12, t.Htak13, t.Htak14, t.Htak17,"
                   " t.Htak18, m.Mtak03, m.Mtak02 FROM dbo.HtakmilPersonel t JOIN dbo.Mtakmil m ON m.Mtak01 = t.Htak01"_s));
    while (q.next()) {
        PersonnelRows::Person p;
        for (int i = 0; i < 9; ++i)
            p.values << q.value(i).toString();
        p.first = q.value(9).toString();
        p.family = q.value(10).toString();
        m_pers.persons.insert(q.value(0).toInt(), p);
    }
    QVERIFY(q.exec(u"SELECT Hhok01, Hhok03, Hhok04, Hhok07, Hhok09, Hhok10, Hhok22 FROM dbo.Hhokm"_s));
    while (q.next()) {
        m_pers.decrees << PersonnelRows::Decree{q.value(0).toInt(),    q.value(1).toInt(),    q.value(2).toString(),
                                                q.value(3).toString(), q.value(4).toString(), q.value(5).toString(),
                                                q.value(6).toString()};
    }
    // The amount travels as text and is parsed to 64 bits, so it never passes through a double.
    // toLongLong() gives 0 for a text with a decimal point, so the column has to hold whole
    // numbers.
    QVERIFY(q.exec(u"SELECT Hcom02, Hcom03, Hcom05, Hcom06::text, Hcom90, Hcom91 FROM dbo.Hcompute"_s));
    while (q.next()) {
        m_pers.pay << PersonnelRows::Pay{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toDouble(),
                                         q.value(3).toString().toLongLong(), q.value(4).toString(),
                                         q.value(5).toString()};
    }
    m_pers.madrak = titles(m_source, u"SELECT Hmad01, Hmad02 FROM dbo.Hmadrak"_s);
    m_pers.tahsil = titles(m_source, u"SELECT Htah01, Htah02 FROM dbo.Htahsil"_s);
    m_pers.nezam = titles(m_source, u"SELECT Hnez01, Hnez02 FROM dbo.Hnezam"_s);
    m_pers.semat = titles(m_source, u"SELECT Hsem01, Hsem02 FROM dbo.Hsemat"_s);
    m_pers.khedmat = titles(m_source, u"SELECT Hkhe01, Hkhe02 FROM dbo.Hkhedmat"_s);
    m_pers.estekhdam = titles(m_source, u"SELECT Hest01, Hest02 FROM dbo.HEstekhdam"_s);
    // Guards the personnel tests against passing on an empty fixture. The count also matters
    // because personnelExport() names persons 39 and 40 as the two who must be absent.
    QVERIFY(m_pers.persons.size() == 40 && !m_pers.pay.isEmpty());
}

void TestTransferData::cleanupTestCase()
{
    // The member is a handle on the connection, so it is emptied first; Qt expects no handle in
    // use when a connection is removed.
    m_source = QSqlDatabase();
    Pg::close(u"source"_s);
}

// Runs one export from start to end with a fresh TransferData. The database is chosen through the
// period alone; the connection parameters are the same for each call.
TransferResult TestTransferData::run(TransferContent content, TransferKind kind, const TransferRange &r,
                                     const QString &file, const QString &database)
{
    TransferRequest request;
    request.content = content;
    request.kind = kind;
    request.period = period(database);
    request.range = CompleteRange(r, request.period);
    request.fileName = file;
    return TransferData(TestServer::instance().params()).run(request);
}

void TestTransferData::completeRange()
{
    const TransferPeriod p = period(kPeriodDb);
    // With both flags set, each blank bound is filled on its own: the numbers become 1 and 99999
    // and the first date becomes the period's start, while the last date that was given is kept.
    TransferRange r = CompleteRange(range({}, {}, {}, u"1402/03/31"_s, true, true), p);
    QCOMPARE(r.firstNumber, u"1"_s);
    QCOMPARE(r.lastNumber, u"99999"_s);
    QCOMPARE(r.firstDate, kPeriodStart);
    QCOMPARE(r.lastDate, u"1402/03/31"_s);
    // A half-typed date counts as blank. "1402/0" is replaced by the start of the period and not
    // compared as text.
    r = CompleteRange(range({}, {}, u"1402/0"_s, {}, false, true), p);
    QCOMPARE(r.firstDate, kPeriodStart);
    QCOMPARE(r.lastDate, kPeriodEnd);
    // Unticked ranges stay as they are.
    r = CompleteRange(range({}, {}, {}, {}), p);
    QCOMPARE(r.firstNumber, QString());
}

void TestTransferData::financialExport_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<TransferRange>("range");
    QTest::addColumn<int>("outcome");
    const TransferRange all = range();
    const TransferRange numbers = range(u"2"_s, u"150"_s, {}, {}, true);
    const TransferRange dates = range({}, {}, u"1402/02/01"_s, u"1402/06/30"_s, false, true);
    const TransferRange both = range(u"3"_s, u"200"_s, u"1402/03/01"_s, u"1402/09/30"_s, true, true);
    // Flag set, both bounds blank: completed to 1 and 99999, so data is expected, unlike the
    // reversed range two lines below.
    const TransferRange emptyNumbers = range({}, {}, {}, {}, true);
    const TransferRange openStart = range({}, {}, {}, u"1402/03/05"_s, false, true);
    const TransferRange reversed = range(u"500"_s, u"20"_s, {}, {}, true);
    // The same ranges run for both kinds of output, so the backup and the text file are held to
    // the same selection of documents.
    for (const int kind : {int(TransferKind::SqlServer), int(TransferKind::Csv)}) {
        const char *k = kind == int(TransferKind::Csv) ? "text" : "backup";
        QTest::addRow("%s, every document", k) << kind << all << int(TransferResult::Done);
        QTest::addRow("%s, numbers 2-150", k) << kind << numbers << int(TransferResult::Done);
        QTest::addRow("%s, dates", k) << kind << dates << int(TransferResult::Done);
        QTest::addRow("%s, numbers and dates", k) << kind << both << int(TransferResult::Done);
        QTest::addRow("%s, emptied numbers", k) << kind << emptyNumbers << int(TransferResult::Done);
        QTest::addRow("%s, from the period's start", k) << kind << openStart << int(TransferResult::Done);
        QTest::addRow("%s, first number above last", k) << kind << reversed << int(TransferResult::NoData);
    }
}

void TestTransferData::financialExport()
{
    QFETCH(int, kind);
    QFETCH(TransferRange, range);
    QFETCH(int, outcome);
    // The expectation needs the completed range, while run() is given the raw one and completes it
    // itself.
    const TransferRange completed = CompleteRange(range, period(kPeriodDb));
    const QString file = m_dir.filePath(kind == int(TransferKind::Csv) ? u"mali.csv"_s : u"mali.dat"_s);
    // A file left by an earlier data row would make the existence checks below meaningless.
    QFile::remove(file);

    const TransferResult result = run(TransferContent::Mali, TransferKind(kind), range, file);
    QVERIFY2(result.outcome == outcome, qPrintable(u"outcome %1: %2"_s.arg(result.outcome).arg(result.error)));
    if (outcome == TransferResult::NoData) {
        QVERIFY(!QFile::exists(file));
        return;
    }
    QVERIFY(QFile::exists(file));
    if (kind == int(TransferKind::Csv)) {
        int lines = 0;
        const QByteArray expected = m_fin.text(completed, &lines);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray actual = f.readAll();
        // Only on a mismatch are the files split into lines, so that the first differing line can
        // be shown decoded and not as raw bytes. If all common lines agree, one file has more
        // lines than the other and the size comparison fails.
        if (actual != expected) {
            const QList<QByteArray> a = actual.split('\n');
            const QList<QByteArray> e = expected.split('\n');
            for (int i = 0; i < qMin(a.size(), e.size()); ++i)
                QVERIFY2(a[i] == e[i], qPrintable(u"line %1:\n%2\n%3"_s.arg(i + 1).arg(Cp1256::decode(a[i]),
                                                                                       Cp1256::decode(e[i]))));
            QCOMPARE(a.size(), e.size());
        }
        QCOMPARE(result.rows, qint64(lines));
        return;
    }

    QString error;
    QVERIFY2(restoreInto(file, u"MaliRestored"_s, &error), qPrintable(error));
    QSqlDatabase restored = TestServer::instance().connect(u"restored"_s, u"MaliRestored"_s);
    QVERIFY(restored.isOpen());
    // A failing QCOMPARE returns from the lambda only. The test is then marked as failed but goes
    // on, so several differing tables can show up in one run.
    const auto compare = [&](const QString &sql, const QStringList &expected) {
        const QStringList actual = rows(restored, sql);
        QCOMPARE(actual, expected);
    };
    compare(u"SELECT Kol01, Kol02 FROM dbo.Kol ORDER BY 1"_s,
            rows(m_source, u"SELECT Mkol02, Mkol03 FROM dbo.Mkol ORDER BY 1"_s));
    compare(u"SELECT Moin01, Moin02, Moin03 FROM dbo.Moin ORDER BY 1, 2"_s,
            rows(m_source, u"SELECT Mmoi01, Mmoi02, Mmoi03 FROM dbo.Mmoin ORDER BY 1, 2"_s));
    compare(u"SELECT Taf01, Taf02 FROM dbo.Tafsili ORDER BY 1"_s, {u"100|شركت الف"_s, u"101|آقاي كريمی"_s});
    compare(u"SELECT Rtaf01, Rtaf02 FROM dbo.Rtafsili ORDER BY 1"_s, {u"500|پروژه شمالي"_s, u"501|پروژه جنوبي"_s});
    compare(u"SELECT Noe01, Noe02 FROM dbo.NoeSanad ORDER BY 1"_s,
            {u"1|افتتاحيه"_s, u"2|اختتاميه"_s, u"3|موقت"_s, u"4|عادي"_s});
    const QStringList sanad = m_fin.sanad(completed);
    // Sorted by document and line, the order in which sanad() produces its rows. The amounts are
    // cast to text to match the strings of rounded().
    compare(u"SELECT San01, San02, San03, San04, San05, San06, San07, San08, San09::text, San10::text, San11"
            " FROM dbo.Sanad ORDER BY San01, San03"_s,
            sanad);
    QCOMPARE(result.rows, qint64(sanad.size()));
    // The handle is dropped and the connection closed because the next data row opens another
    // under the same name.
    restored = QSqlDatabase();
    Pg::close(u"restored"_s);
}

void TestTransferData::personnelExport_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<TransferRange>("range");
    QTest::addColumn<int>("outcome");
    const TransferRange all = range();
    // The two quarters differ in more than their pay lines: the last date also picks the decree,
    // so each quarter checks inForce() with another reference date.
    const TransferRange spring = range({}, {}, u"1402/01/01"_s, u"1402/03/31"_s, false, true);
    const TransferRange summer = range({}, {}, u"1402/04/01"_s, u"1402/06/31"_s, false, true);
    // Lies wholly before the period, so no pay line falls in it and the export has to report that
    // there is no data.
    const TransferRange none = range({}, {}, u"1401/01/01"_s, u"1401/12/29"_s, false, true);
    for (const int kind : {int(TransferKind::SqlServer), int(TransferKind::Csv)}) {
        const char *k = kind == int(TransferKind::Csv) ? "text" : "backup";
        QTest::addRow("%s, the whole period", k) << kind << all << int(TransferResult::Done);
        QTest::addRow("%s, first quarter", k) << kind << spring << int(TransferResult::Done);
        QTest::addRow("%s, second quarter", k) << kind << summer << int(TransferResult::Done);
        QTest::addRow("%s, no pay line", k) << kind << none << int(TransferResult::NoData);
    }
}

void TestTransferData::personnelExport()
{
    QFETCH(int, kind);
    QFETCH(TransferRange, range);
    QFETCH(int, outcome);
    const TransferRange completed = CompleteRange(range, period(kPeriodDb));
    const QString file = m_dir.filePath(kind == int(TransferKind::Csv) ? u"sala.csv"_s : u"sala.dat"_s);
    QFile::remove(file);

    const TransferResult result = run(TransferContent::Sala, TransferKind(kind), range, file);
    QVERIFY2(result.outcome == outcome, qPrintable(u"outcome %1: %2"_s.arg(result.outcome).arg(result.error)));
    if (outcome == TransferResult::NoData) {
        QVERIFY(!QFile::exists(file));
        return;
    }
    // The same list that text() and personel() are built from, so this check on the expectation
    // holds for both kinds of output.
    const auto people = m_pers.people(completed);
    // Persons 39 (no decree in force) and 40 (no decree) are never there.
    for (const auto &[person, decree, sums] : people)
        QVERIFY(person->values[0].toInt() < 39);
    if (kind == int(TransferKind::Csv)) {
        int lines = 0;
        const QByteArray expected = m_pers.text(completed, &lines);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray actual = f.readAll();
        if (actual != expected) {
            const QList<QByteArray> a = actual.split('\n');
            const QList<QByteArray> e = expected.split('\n');
            for (int i = 0; i < qMin(a.size(), e.size()); ++i)
                QVERIFY2(a[i] == e[i], qPrintable(u"line %1:\n%2\n%3"_s.arg(i + 1).arg(Cp1256::decode(a[i]),
                                                                                       Cp1256::decode(e[i]))));
            QCOMPARE(a.size(), e.size());
        }
        QCOMPARE(result.rows, qint64(lines));
        return;
    }

    QString error;
    QVERIFY2(restoreInto(file, u"SalaRestored"_s, &error), qPrintable(error));
    QSqlDatabase restored = TestServer::instance().connect(u"restored"_s, u"SalaRestored"_s);
    QVERIFY(restored.isOpen());
    const auto compare = [&](const QString &sql, const QStringList &expected) {
        const QStringList actual = rows(restored, sql);
        QCOMPARE(actual, expected);
    };
    compare(u"SELECT * FROM dbo.Jensiat ORDER BY 1"_s, {u"1|مرد"_s, u"2|زن"_s});
    compare(u"SELECT * FROM dbo.Taahol ORDER BY 1"_s, {u"1|مجرد"_s, u"2|متاهل"_s, u"3|معيل"_s});
    // The lookup tables are compared with the whole source table, whatever the date range: the
    // range limits the persons exported, not the codes.
    compare(u"SELECT * FROM dbo.Madrak ORDER BY 1"_s, rows(m_source, u"SELECT Hmad01, Hmad02 FROM dbo.Hmadrak ORDER BY 1"_s));
    compare(u"SELECT * FROM dbo.Semat ORDER BY 1"_s, rows(m_source, u"SELECT Hsem01, Hsem02 FROM dbo.Hsemat ORDER BY 1"_s));
    compare(u"SELECT * FROM dbo.Khedmat ORDER BY 1"_s, rows(m_source, u"SELECT Hkhe01, Hkhe02 FROM dbo.Hkhedmat ORDER BY 1"_s));
    compare(u"SELECT * FROM dbo.Estekhdam ORDER BY 1"_s,
            rows(m_source, u"SELECT Hest01, Hest02 FROM dbo.HEstekhdam ORDER BY 1"_s));
    compare(u"SELECT * FROM dbo.Tahsil ORDER BY 1"_s, rows(m_source, u"SELECT Htah01, Htah02 FROM dbo.Htahsil ORDER BY 1"_s));
    compare(u"SELECT * FROM dbo.Nezam ORDER BY 1"_s, rows(m_source, u"SELECT Hnez01, Hnez02 FROM dbo.Hnezam ORDER BY 1"_s));
    QStringList columns;
    // Builds the names Pers01 to Pers28 with two digits. From Pers17 on, where the sums begin, the
    // columns are cast to text so that they compare with the strings personel() makes.
    for (int i = 1; i <= 28; ++i)
        columns << (i >= 17 ? u"Pers%1::text"_s : u"Pers%1"_s).arg(i, 2, 10, QChar(u'0'));
    const QStringList expected = m_pers.personel(completed);
    compare(u"SELECT "_s + columns.join(u", "_s) + u" FROM dbo.Personel ORDER BY Pers01"_s, expected);
    QCOMPARE(result.rows, qint64(expected.size()));
    restored = QSqlDatabase();
    Pg::close(u"restored"_s);
}

// The file handed out and the server keep no link, grant, extension or
// session of the export.
void TestTransferData::backupHoldsNoLinkAndLeavesNothingOnTheServer()
{
    for (const TransferContent content : {TransferContent::Mali, TransferContent::Sala}) {
        const QString file = m_dir.filePath(u"clean.dat"_s);
        QFile::remove(file);
        const TransferResult result = run(content, TransferKind::SqlServer, range(), file);
        QVERIFY2(result.outcome == TransferResult::Done, qPrintable(result.error));
        QString list;
        // With -l the tool lists the contents of the backup in place of its SQL. Object kinds such
        // as SERVER or EXTENSION would show there, and "src" catches the schema that
        // checkNothingLeftOnServer() also looks for.
        QVERIFY2(backupScript(file, &list, {u"-l"_s}), qPrintable(list));
        for (const QString &word : {u"SERVER"_s, u"USER MAPPING"_s, u"EXTENSION"_s, u"FOREIGN"_s, u"src"_s})
            QVERIFY2(!list.contains(word), qPrintable(word + u" in:\n"_s + list));
        QString script;
        QVERIFY(backupScript(file, &script));
        QVERIFY(!script.contains(u"zolta_link"_s));
        // Compared without regard to case, so a PASSWORD clause in SQL is found as well.
        QVERIFY(!script.contains(u"password"_s, Qt::CaseInsensitive));
        checkNothingLeftOnServer(kPeriodDb);
    }
}

// The checks are QVERIFY and QCOMPARE inside a helper: a failure leaves this method and marks the
// test as failed, but the caller carries on.
void TestTransferData::checkNothingLeftOnServer(const QString &database)
{
    QString out;
    TestServer &server = TestServer::instance();
    // No read right of the link role on the period's tables, schema or function.
    QVERIFY(server.psql(database,
                        u"SELECT count(*) FROM pg_class c WHERE c.relnamespace = 'dbo'::regnamespace"
                        " AND has_table_privilege('zolta_link', c.oid, 'SELECT')"_s,
                        &out));
    // has_table_privilege() reports the effective right, so one that the role holds through PUBLIC
    // or through another role would be counted too, not just a direct grant.
    QCOMPARE(out.trimmed(), u"0"_s);
    QVERIFY(server.psql(database, u"SELECT has_schema_privilege('zolta_link', 'dbo', 'USAGE')"_s, &out));
    QCOMPARE(out.trimmed(), u"f"_s);
    // No link object in BackupData, when it exists.
    QVERIFY(server.psql(u"postgres"_s, u"SELECT count(*) FROM pg_database WHERE datname = 'BackupData'"_s, &out));
    // The database exists only after a backup export, so its absence is accepted; querying it then
    // would fail for the wrong reason.
    if (out.trimmed() == u"1"_s) {
        QVERIFY(server.psql(u"BackupData"_s,
                            u"SELECT (SELECT count(*) FROM pg_foreign_server) + (SELECT count(*) FROM pg_user_mappings)"
                            " + (SELECT count(*) FROM pg_extension WHERE extname IN ('postgres_fdw', 'dblink'))"
                            " + (SELECT count(*) FROM pg_namespace WHERE nspname = 'src')"_s,
                            &out));
        QCOMPARE(out.trimmed(), u"0"_s);
    }
    // No login of the export: it went with whatever the period's code did to it.
    QVERIFY(server.psql(u"postgres"_s, u"SELECT count(*) FROM pg_roles WHERE rolname LIKE 'varskad\\_op\\_%'"_s, &out));
    // The pattern above escapes its underscores because a bare one matches any single character in
    // LIKE. The text "\\_" in the source reaches the server as "\_".
    QCOMPARE(out.trimmed(), u"0"_s);
    // No session of the export.
    QVERIFY(server.psql(u"postgres"_s,
                        u"SELECT count(*) FROM pg_stat_activity WHERE application_name LIKE 'varskad-export%'"_s,
                        &out));
    QCOMPARE(out.trimmed(), u"0"_s);
}

void TestTransferData::failedExportLeavesNothingBehind_data()
{
    QTest::addColumn<int>("content");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("database");
    QTest::addColumn<bool>("longPath");
    const int mali = int(TransferContent::Mali);
    const int sala = int(TransferContent::Sala);
    const int backup = int(TransferKind::SqlServer);
    const int text = int(TransferKind::Csv);
    QTest::newRow("backup, description over 150") << mali << backup << kBrokenDb << false;
    QTest::newRow("backup, no LastHokm") << sala << backup << kBrokenDb << false;
    // No such database is created in these tests, so the export fails before it can read a row.
    QTest::newRow("backup, missing period database") << mali << backup << u"Acc02_9"_s << false;
    QTest::newRow("backup refused by Db_Backup_Restore") << mali << backup << kPeriodDb << true;
    QTest::newRow("text, no LastHokm") << sala << text << kBrokenDb << false;
    QTest::newRow("text, missing period database") << mali << text << u"Acc02_9"_s << false;
}

void TestTransferData::failedExportLeavesNothingBehind()
{
    QFETCH(int, content);
    QFETCH(int, kind);
    QFETCH(QString, database);
    QFETCH(bool, longPath);
    // A folder of its own, so that the listing below shows exactly what this export left there.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A path over the procedure's 150 characters: @Result says it failed.
    QString folder = dir.path();
    if (longPath) {
        // The single folder name of 150 characters pushes the full path over the limit, yet stays
        // within the 255 that common file systems allow for one name.
        folder += u'/' + QString(150, u'x');
        QVERIFY(QDir().mkpath(folder));
    }
    const QString file = folder + u"/out.dat"_s;
    {
        // The inner block closes the file before the export starts, so the old bytes are on disk
        // and the export meets a finished file.
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("older file");
    }
    const TransferResult result = run(TransferContent(content), TransferKind(kind), range(), file, database);
    QVERIFY2(result.outcome == TransferResult::Failed, qPrintable(u"outcome %1"_s.arg(result.outcome)));
    QVERIFY(!result.error.isEmpty());
    QFile old(file);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("older file"));
    // Hidden files are listed too, so a temporary file left under a dotted name would be noticed.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{u"out.dat"_s});
    // The absent database can't be asked about rights, so the check is left out for it.
    if (database != u"Acc02_9"_s)
        checkNothingLeftOnServer(database);

    // A folder that does not exist: no file anywhere.
    const QString missing = dir.filePath(u"missing/out.dat"_s);
    // This run uses the intact period database, so the absent folder is the one thing that can
    // make it fail.
    QCOMPARE(run(TransferContent(content), TransferKind(kind), range(), missing).outcome, TransferResult::Failed);
    QVERIFY(!QFile::exists(missing));
}

void TestTransferData::textFileIsPrivateAndNeverFollowsALink_data()
{
    QTest::addColumn<int>("content");
    QTest::newRow("financial") << int(TransferContent::Mali);
    QTest::newRow("personnel") << int(TransferContent::Sala);
}

// The text holds financial or personnel data: only its owner reads it, and a
// link planted at its name in a shared folder (to a file that only the
// program's account may change) is replaced, never written through.
void TestTransferData::textFileIsPrivateAndNeverFollowsALink()
{
    QFETCH(int, content);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString victim = dir.filePath(u"victim"_s);
    {
        QFile f(victim);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("private, keep");
    }
    QVERIFY(QFile::setPermissions(victim, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const QString shared = dir.filePath(u"shared"_s);
    QVERIFY(QDir().mkpath(shared));
    const QString file = QDir(shared).filePath(u"out.csv"_s);
    // The first argument is the target: out.csv becomes a link that points at the victim file.
    QVERIFY(QFile::link(victim, file));

    const TransferResult result = run(TransferContent(content), TransferKind::Csv, range(), file);
    QVERIFY2(result.outcome == TransferResult::Done, qPrintable(u"outcome %1: %2"_s.arg(result.outcome).arg(result.error)));
    QFile kept(victim);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("private, keep"));
    QVERIFY(!QFileInfo(file).isSymLink());
    QVERIFY(QFileInfo(file).size() > 0);
    // On Unix Qt reports the rights of the current user next to those of the owner. The user bits
    // are masked out, and what is left has to be read and write for the owner alone, with nothing
    // for group or others.
    QCOMPARE(QFile::permissions(file) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // QDir::System is added because Qt lists broken links only under that filter.
    QCOMPARE(QDir(shared).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{u"out.csv"_s});

    // A link in the folder's place, in a folder that others can write, is
    // refused, and nothing is written where it points.
    const QString open = dir.filePath(u"open"_s);
    QVERIFY(QDir().mkpath(open));
    QVERIFY(QFile::setPermissions(open, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                            | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther
                                            | QFileDevice::ExeOther));
    const QString linked = QDir(open).filePath(u"linked"_s);
    // A link named "linked" in the open folder leads to the shared one, so a write through
    // linked/other.csv would land in shared.
    QVERIFY(QFile::link(shared, linked));
    const TransferResult refused = run(TransferContent(content), TransferKind::Csv, range(), linked + u"/other.csv"_s);
    QCOMPARE(refused.outcome, TransferResult::Failed);
    // The message has to name the path of the link, so that the user can see which folder was
    // refused.
    QVERIFY2(refused.error.contains(linked), qPrintable(refused.error));
    QVERIFY(!QFile::exists(QDir(shared).filePath(u"other.csv"_s)));
}

void TestTransferData::secondExportIsRefusedWhileOneHoldsBackupData()
{
    // A second session takes the advisory lock that the backup export needs and stands in for
    // another export at work. The lock belongs to this session, so it lasts until the connection
    // closes.
    QSqlDatabase holder = TestServer::instance().connect(u"holder"_s);
    QVERIFY(holder.isOpen());
    QSqlQuery q(holder);
    q.prepare(u"SELECT pg_advisory_lock(?)"_s);
    q.addBindValue(BackupDataLockKey());
    QVERIFY(q.exec());
    const QString file = m_dir.filePath(u"busy.dat"_s);
    QFile::remove(file);
    QCOMPARE(run(TransferContent::Mali, TransferKind::SqlServer, range(), file).outcome, TransferResult::Busy);
    QVERIFY(!QFile::exists(file));
    // The text output never touches BackupData.
    const QString text = m_dir.filePath(u"busy.csv"_s);
    QCOMPARE(run(TransferContent::Mali, TransferKind::Csv, range(), text).outcome, TransferResult::Done);
    // Closing the connection ends the session, and PostgreSQL then frees its advisory lock. The
    // same export that was refused above can now run.
    q.finish();
    holder = QSqlDatabase();
    Pg::close(u"holder"_s);
    QCOMPARE(run(TransferContent::Mali, TransferKind::SqlServer, range(), file).outcome, TransferResult::Done);
}

void TestTransferData::encoderMapsPersianLettersAsTheProgramDoes()
{
    // The Persian ye becomes the Arabic ye, keheh stays, Persian digits are
    // digits; a character outside the code page is the one replacement.
    const QString text = u"کی ۱۲ يك; €✓"_s;
    // appendUtf8() returns false when something had to be replaced, here the check mark. The euro
    // sign has a place of its own in the code page and comes out as byte 0x80.
    QByteArray fast;
    QVERIFY(!Cp1256::appendUtf8(fast, text.toUtf8()));
    QCOMPARE(fast, Cp1256::encode(text));
    QCOMPARE(fast, QByteArray("\x98\xED 12 \xED\xDF; \x80?"));
    QByteArray broken;
    // 0xD9 opens a two-byte sequence that never gets its second byte, and 0xFF is no UTF-8 at all;
    // each gives one question mark. The literal is split before "b" because the hex escape would
    // otherwise take that letter as another digit.
    QVERIFY(!Cp1256::appendUtf8(broken, QByteArray(QByteArray("a\xD9") + QByteArray("\xFF" "b"))));
    QCOMPARE(broken, QByteArray("a??b"));
    // Long runs of ASCII between other characters, at every offset.
    for (int lead = 0; lead < 9; ++lead) {
        // As lead goes from 0 to 8, the leading and the trailing digits together stay 17 long, so
        // the Arabic words move through nine starting offsets while the text keeps its length.
        const QString mixed = QString(lead, u'x') + u"1402/01/15;123456789;حساب كل;"_s + QString(17 - lead, u'7') + u"ی"_s;
        QByteArray out("head");
        // The output starts with "head" to check that the bytes are appended after what is there.
        // True means that each character, the final Persian ye included, had a place in the code
        // page.
        QVERIFY(Cp1256::appendUtf8(out, mixed.toUtf8()));
        QCOMPARE(out, QByteArray("head") + Cp1256::encode(mixed));
    }
}

// A folder made full (a file-size limit on this process, as a full disk
// fails a write): the export's message says so in Persian, the older file
// stays, nothing half-written is left, and the next export succeeds.
void TestTransferData::fullDiskIsSaidInPersian()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(u"out.txt"_s);
    {
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("older file");
    }
    rlimit before{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &before) == 0);
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error code, as a write to a full disk does.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit full = before;
    // Only the soft limit is lowered; the hard one stays, so the process may raise its limit again
    // afterwards. The file of all documents is far larger than 4096 bytes.
    full.rlim_cur = 4096;
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &full) == 0);
    // The result is kept and the limit and signal handler are put back before the first check. A
    // failing QCOMPARE returns at once and would otherwise leave the limit on for the tests that
    // follow.
    const TransferResult result = run(TransferContent::Mali, TransferKind::Csv, range(), file);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    QCOMPARE(result.outcome, TransferResult::Failed);
    const QString shown = TransferFailureText(result);
    QVERIFY2(shown.startsWith(u"آماده سازي فايل انتقالي مقدور نمي باشد."_s) && shown.contains(u"ديسك پر است"_s)
                 && !shown.contains(u"Unknown error"_s),
             qPrintable(shown));
    QFile old(file);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("older file"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"out.txt"_s});
    // The same export to the same name now succeeds, so the failed attempt left nothing that
    // blocks the next one.
    QCOMPARE(run(TransferContent::Mali, TransferKind::Csv, range(), file).outcome, TransferResult::Done);
}

// Rights an export gave the link role and could not take back (the export
// killed, the server restarted) are in the journal: the next start of the
// program revokes them, and an export records its own before granting them.
void TestTransferData::leftLinkRightsAreRevokedAtTheNextStart()
{
    TestServer &server = TestServer::instance();
    QString out;
    // Counts one for each table privilege granted to the role, plus one if it may use the schema.
    // Rights on functions are not in this number and are checked separately at the end.
    const auto linkRights = [&] {
        server.psql(kPeriodDb,
                    u"SELECT (SELECT count(*) FROM information_schema.role_table_grants WHERE grantee = 'zolta_link')"
                    " + (SELECT count(*) FROM pg_namespace WHERE nspname = 'dbo'"
                    " AND has_schema_privilege('zolta_link', oid, 'USAGE'))"_s,
                    &out);
        return out.trimmed().toInt();
    };
    QCOMPARE(linkRights(), 0);
    // An export records its grants before it makes them, and closes them.
    const auto journal = [&] {
        // Gives "open/total" for this database: "0/4" would mean four recorded exports, none with
        // rights still open.
        server.psql(u"CentralDB"_s,
                    u"SELECT count(*) FILTER (WHERE state = 'granted') || '/' || count(*)"
                    " FROM msdb.link_grant WHERE database_name = %1"_s.arg(Pg::quoteLiteral(kPeriodDb)),
                    &out);
        return out.trimmed();
    };
    const int rowsBefore = journal().section(u'/', 1).toInt();
    QTemporaryDir dir;
    QCOMPARE(run(TransferContent::Sala, TransferKind::Csv, range(), dir.filePath(u"p.txt"_s)).outcome,
             TransferResult::Done);
    // The export has to add exactly one row and close it: with a total of 3 before, "0/4" is
    // expected.
    QCOMPARE(journal(), u"0/%1"_s.arg(rowsBefore + 1));
    QCOMPARE(linkRights(), 0);

    // What a killed export leaves: its journal row and the rights it made.
    QVERIFY2(server.psql(u"CentralDB"_s,
                        u"INSERT INTO msdb.link_grant (database_name, role_name, schema_usage, table_names, function_names)"
                        " VALUES (%1, 'zolta_link', true, '{mkol,mmoin}', '{\"dbo.lasthokm(integer,text)\"}')"_s.arg(
                            Pg::quoteLiteral(kPeriodDb)),
                        &out),
             qPrintable(out));
    // These grants match the journal row above object by object. The recovery has only that row to
    // tell it what to revoke, so a name in one and not in the other would spoil the test.
    QVERIFY2(server.psql(kPeriodDb,
                         u"GRANT USAGE ON SCHEMA dbo TO zolta_link; GRANT SELECT ON dbo.mkol, dbo.mmoin TO zolta_link;"
                         " GRANT EXECUTE ON FUNCTION dbo.lasthokm(integer, text) TO zolta_link"_s,
                         &out),
             qPrintable(out));
    // Two tables and the schema. The function grant is real but is not part of this count.
    QCOMPARE(linkRights(), 3);
    RecordingMessenger messenger;
    TCentralDm dm(messenger);
    // Recovery comes after the connection, as at a program start, since the journal it reads lies
    // in the central database.
    QVERIFY(dm.ConnectCentralDb(server.params()));
    dm.RecoverInterruptedWork();
    QCOMPARE(linkRights(), 0);
    QVERIFY(server.psql(kPeriodDb, u"SELECT count(*) FROM pg_proc WHERE proname = 'lasthokm'"
                                   " AND array_to_string(proacl, ',') LIKE '%zolta_link%'"_s,
                        &out));
    // A function whose access list is null has no explicit grants; the comparison then yields null
    // and the function is not counted, which is the right answer here.
    QCOMPARE(out.trimmed(), u"0"_s);
    // Asked for all databases and not just this one: after recovery no row may still be marked as
    // granted.
    QVERIFY(server.psql(u"CentralDB"_s, u"SELECT count(*) FROM msdb.link_grant WHERE state = 'granted'"_s, &out));
    QCOMPARE(out.trimmed(), u"0"_s);
}

QTEST_GUILESS_MAIN(TestTransferData)
#include "tst_transferdata.moc"
