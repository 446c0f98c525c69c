#pragma once

// A financial period database for the export tests and the export benchmark:
// built by the compiled-in scripts, filled with hand-made edge rows and
// generated rows in every table the exports read.

#include "../periods/tst_carryover_support.h"

#include "periods/periodscripts.h"
#include "platform/pgconnection.h"

#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

namespace ExportTest {

using namespace Qt::StringLiterals;

// Builds an empty period database of system 101.
inline bool makePeriodDatabase(const QString &name, QString *error)
{
    return CarryOverTest::createDatabase(name, error)
           && CarryOverTest::runScripts(name, PeriodScripts::RunOrder(101, 0, {101}), error);
}

// Hand-made rows: a ";" and a line break in descriptions, the Persian ye and
// keheh, Persian digits, accounts that do not exist, a document without
// lines, one outside the filter (Mhsa94 0), a kind without a text, amounts
// with and without a fraction, a negative one. Then `documents` generated
// documents of three lines each.
inline QString financialRowsSql(int documents)
{
    return uR"(
INSERT INTO dbo.Mkol (Mkol01, Mkol02, Mkol03) VALUES
  (1, 1, 'صندوق'), (1, 2, 'بانكها; جاري'), (1, 3, 'هزینه‌های عمومی ک');
INSERT INTO dbo.Mmoin (Mmoi01, Mmoi02, Mmoi03) VALUES
  (1, 1, 'موجودي نقد'), (1, 2, 'تنخواه گردان'), (2, 1, 'بانك ملی'), (3, 1, 'حقوق و دستمزد'), (3, 2, 'اجاره');
INSERT INTO dbo.Mtafsili (Mtaf01, Mtaf02, Mtaf03) VALUES (100, 'شركت الف', 1), (101, 'آقاي كريمی', 1);
INSERT INTO dbo.Mrntafsili (Mrnt01, Mrnt02, Mrnt03) VALUES
  (2, 500, 'پروژه شمالي'), (2, 501, 'پروژه جنوبي'), (3, 500, 'سطح سه');
INSERT INTO dbo.Mhsanad (Mhsa01, Mhsa02, Mhsa03, Mhsa07, Mhsa94) VALUES
  (1, '1402/01/01', 'سند افتتاحيه', 1, 1),
  (2, '1402/02/10', 'خريد; نقدي', 4, 1),
  (3, '1402/03/05', E'شرح\r\nدو خطي', 3, 1),
  (4, '1402/04/20', 'سند بدون رديف', 4, 1),
  (5, '1402/05/01', 'سند ابطال شده', 4, 0),
  (6, '1402/12/29', 'اختتاميه', 2, 1),
  (7, '1402/06/15', 'نوع ديگر ۱۲', 9, 1);
INSERT INTO dbo.Mdsanad (Mdsa01, Mdsa08, Mdsa02, Mdsa03, Mdsa04, Mdsa09, Mdsa07, Mdsa05, Mdsa06) VALUES
  (1, 1, 1, 1, 100, 500, 'افتتاح صندوق', 1234.5, 0),
  (1, 2, 2, 1, 101, NULL, 'بانك ملی', 0, 1234.5),
  (2, 1, 3, 1, NULL, 501, 'خريد كالا; فوري', 1000.000, 0),
  (2, 2, 1, 2, 999, 777, 'حساب ناموجود', 0, 1000),
  (3, 1, 9, 9, 100, 500, 'رديف', 0.125, NULL),
  (5, 1, 1, 1, 100, 500, 'ابطال', 10, 10),
  (6, 1, 1, 1, 100, 500, 'ختم حساب', -250.75, 0),
  (7, 1, 3, 2, 101, 501, 'ک ی', 5, 5);
INSERT INTO dbo.Mhsanad (Mhsa01, Mhsa02, Mhsa03, Mhsa07, Mhsa94)
SELECT g, '1402/' || lpad((1 + g % 12)::text, 2, '0') || '/' || lpad((1 + g % 28)::text, 2, '0'),
       'سند شماره ' || g || ' ی', 1 + g % 4, CASE WHEN g % 17 = 0 THEN 0 ELSE 1 END
  FROM generate_series(100, 99 + %1) g;
INSERT INTO dbo.Mdsanad (Mdsa01, Mdsa08, Mdsa02, Mdsa03, Mdsa04, Mdsa09, Mdsa07, Mdsa05, Mdsa06)
SELECT g, l, 1 + (g + l) % 3, 1 + l % 2, 100 + g % 2, 500 + l % 2, 'رديف ' || l || ' سند ' || g,
       ((g * 13 + l) % 1000) / 8.0, ((g * 7 + l) % 100)::numeric
  FROM generate_series(100, 99 + %1) g, generate_series(1, 3) l;
)"_s.arg(documents);
}

// Persons 1 to 40 with particulars and names; two decrees for most (one in
// force from the start, one from the fourth month for even persons), person
// 39 only a decree that starts after the period, person 40 none. Pay lines
// per month of the sum codes and one code outside them; persons whose number
// is a multiple of 5 have no overtime; person 1 has an overtime line across
// two months.
inline QString personnelRowsSql()
{
    return uR"(
INSERT INTO dbo.Hmadrak VALUES (1, 'ديپلم'), (2, 'ليسانس');
INSERT INTO dbo.Htahsil VALUES (1, 'حسابداري'), (2, 'كامپيوتر ی');
INSERT INTO dbo.Hnezam VALUES (0, 'معاف'), (1, 'پايان خدمت');
INSERT INTO dbo.Hsemat VALUES (1, 'كارشناس'), (2, 'مدير');
INSERT INTO dbo.Hkhedmat VALUES (10, 'مالي'), (20, 'اداري');
INSERT INTO dbo.HEstekhdam VALUES (1, 'رسمي'), (2, 'قراردادي');
INSERT INTO dbo.HtakmilPersonel (Htak01, Htak08, Htak10, Htak11, Htak12, Htak13, Htak14, Htak17, Htak18)
SELECT g, '1360/01/' || lpad((1 + g % 28)::text, 2, '0'), g % 2, CASE WHEN g = 5 THEN 7 ELSE 1 + g % 2 END,
       1 + g % 2, g % 4, g % 3, g % 2, '1390/07/01'
  FROM generate_series(1, 40) g;
INSERT INTO dbo.Mtakmil (Mtak01, Mtak02, Mtak03)
SELECT g, 'خانواده ی ' || g, 'نام ' || g FROM generate_series(1, 40) g;
INSERT INTO dbo.Hhokm (Hhok01, Hhok02, Hhok03, Hhok04, Hhok07, Hhok09, Hhok10, Hhok22)
SELECT g * 10 + 1, '1401/12/20', g, '1402/01/01', 10, 1, 1, '1401/06/01' FROM generate_series(1, 38) g;
INSERT INTO dbo.Hhokm (Hhok01, Hhok02, Hhok03, Hhok04, Hhok07, Hhok09, Hhok10, Hhok22)
SELECT g * 10 + 2, '1402/03/20', g, '1402/04/01', 20, 2, 2, '1402/04/01' FROM generate_series(2, 38, 2) g;
INSERT INTO dbo.Hhokm (Hhok01, Hhok02, Hhok03, Hhok04, Hhok07, Hhok09, Hhok10, Hhok22)
VALUES (391, '1402/12/01', 39, '1403/01/01', 10, 1, 1, '1403/01/01');
INSERT INTO dbo.Hcompute (Hcom01, Hcom02, Hcom03, Hcom05, Hcom06, Hcom90, Hcom91)
SELECT m, g, c, CASE WHEN c IN (101, 102, 111, 112) THEN (g % 7) + 0.5 ELSE 0 END, g * 1000 + c + m,
       '1402/' || lpad(m::text, 2, '0') || '/01', '1402/' || lpad(m::text, 2, '0') || '/29'
  FROM generate_series(1, 40) g, generate_series(1, 12) m,
       unnest(ARRAY[303, 100, 103, 305, 101, 111, 107, 117, 105, 600, 201, 500, 518, 208, 504, 200, 999]) c
 WHERE NOT (g % 5 = 0 AND c IN (101, 111));
INSERT INTO dbo.Hcompute (Hcom01, Hcom02, Hcom03, Hcom05, Hcom06, Hcom90, Hcom91)
VALUES (13, 1, 102, 4.25, 777, '1402/03/15', '1402/04/14');
)"_s;
}

// Rows of a query as "a|b|c" texts (NULL as "<null>"), in the query's order.
inline QStringList rows(const QSqlDatabase &db, const QString &sql, QString *error = nullptr)
{
    QStringList out;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(sql)) {
        if (error)
            *error = q.lastError().text();
        return {u"<error: "_s + q.lastError().text() + u'>'};
    }
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < q.record().count(); ++i)
            values << (q.isNull(i) ? u"<null>"_s : q.value(i).toString());
        out << values.join(u'|');
    }
    return out;
}

// The SQL script of a backup file (pg_restore writes it without a server).
inline bool backupScript(const QString &file, QString *script, QStringList arguments = {})
{
    QProcess p;
    arguments << u"-f"_s << u"-"_s << file;
    p.start(TestServer::pgTool(u"pg_restore"_s), arguments);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *script = QString::fromUtf8(p.readAllStandardError());
        return false;
    }
    *script = QString::fromUtf8(p.readAllStandardOutput());
    return true;
}

// Restores a backup file into a new database of that name.
inline bool restoreInto(const QString &file, const QString &database, QString *error)
{
    QString script;
    if (!backupScript(file, &script, {u"--no-owner"_s})) {
        *error = script;
        return false;
    }
    CarryOverTest::dropDatabase(database);
    return CarryOverTest::createDatabase(database, error) && TestServer::instance().psql(database, script, error);
}

} // namespace ExportTest
