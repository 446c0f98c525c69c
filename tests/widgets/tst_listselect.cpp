/*
 * Tests the pick lists at two levels against rows of its own in the test server's central
 * database. initTestCase() connects the data module and inserts the rows; lists() and
 * badRequestsFail() then call RunListQuery() directly, and the picker tests drive the TFmList
 * dialog with keys and clicks while ListSelect() waits for a choice. The tests after the setup
 * only read, so they share the rows. They also share one messenger that records messages, which
 * has to be empty while lists load normally and to hold one message after a failed query.
 */
#include "recordingmessenger.h"
#include "testserver.h"

#include "base/centraldm.h"
#include "widgets/fmlist.h"
#include "base/listquery.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// The system number that the menu, period and user tool rows are filed under; one period is filed
// under System + 1 to show that lists keep to their own system.
constexpr int System = 900;

// Texts as another program may have stored them: Persian ye and Persian digits.
const QString PersianYeName = u"مهد\u06CC"_s;
const QString PersianDigitsTitle = u"دوره \u06F1\u06F4\u06F0\u06F2"_s;

// Binds the values by position, so they must come in the order of the question marks. A failure is
// printed with its SQL and returned as false, so that the caller's QVERIFY stops the setup.
bool exec(QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

// Collects the first column, the code, in the order the server returns it, so comparing lists
// checks the ORDER BY too. It uses the query up: a second call on the same query would find no
// more rows.
QList<int> codes(QSqlQuery &q)
{
    QList<int> result;
    while (q.next())
        result.append(q.value(0).toInt());
    return result;
}

} // namespace

class TestListSelect : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void lists_data();
    void lists();
    void badRequestsFail_data();
    void badRequestsFail();
    void pickerReturnsTheChosenCode_data();
    void pickerReturnsTheChosenCode();
    void pickerShowsQueryErrors();

private:
    // Declared before m_dm, which is built with a reference to it, so that it is destroyed after
    // the data module.
    RecordingMessenger m_messenger;
    std::unique_ptr<TCentralDm> m_dm;
};

void TestListSelect::initTestCase()
{
    REQUIRE_TEST_SERVER();
    m_dm = std::make_unique<TCentralDm>(m_messenger);
    QVERIFY(m_dm->ConnectCentralDb(TestServer::instance().params()));

    QSqlDatabase db = TestServer::instance().connect(u"fixture"_s);
    QVERIFY(db.isOpen());
    // Inserted out of key order: the lists must order them.
    const QString users = u"INSERT INTO Users (Use01, Use02, Use03) VALUES (?, ?, ?)"_s;
    QVERIFY(exec(db, users, {5, u"نوري"_s, PersianYeName}));
    QVERIFY(exec(db, users, {4, u"كريمي"_s, u"رضا"_s}));
    QVERIFY(exec(db, users, {3, u"Smith"_s, u"John"_s}));
    QVERIFY(exec(db, users, {2, u"احمدي"_s, u"مريم"_s}));
    QVERIFY(exec(db, users, {1, u"رضايي"_s, u"علي"_s}));

    const QString menu = u"INSERT INTO Menues (Mns01, Mns02, Mns03, Mns04) VALUES (?, ?, ?, ?)"_s;
    // Each row is system, code, kind and title. The titles come in near pairs so that a wrong
    // match shows: 6 has a backslash where 7 has none, 3 has a real underscore where 4 has an x,
    // and 8 has Persian digits where 9 has ASCII ones.
    const QList<QVariantList> menus{
        {System, 9, 1, u"دوره 1403"_s},        {System, 8, 1, PersianDigitsTitle},
        {System, 7, 1, u"مسير C:Data"_s},      {System, 6, 1, u"مسير C:\\Data"_s},
        {System, 5, 2, u"تعريف كالا"_s},       {System, 4, 1, u"گزارش axb"_s},
        {System, 3, 1, u"گزارش a_b"_s},        {System, 2, 1, u"50% تخفيف"_s},
        {System, 1, 1, u"تعريف كاربران"_s},
    };
    for (const QVariantList &row : menus)
        QVERIFY(exec(db, menu, row));

    const QString period = u"INSERT INTO Doreh (Dor01, Dor02, Dor03) VALUES (?, ?, ?)"_s;
    QVERIFY(exec(db, period, {System + 1, 1, u"دوره ديگر"_s}));
    QVERIFY(exec(db, period, {System, 2, u"دوره مالي 1402"_s}));
    QVERIFY(exec(db, period, {System, 1, u"دوره مالي 1401"_s}));

    QVERIFY(exec(db, u"INSERT INTO UserSys (Uss01, Uss02) VALUES (?, ?)"_s, {System, 1}));
    const QString tool = u"INSERT INTO UserTool (Utl01, Utl02, Utl03, Utl04) VALUES (?, ?, ?, ?)"_s;
    // System, user, menu code and menu kind: user 1 has menu 5 of kind 2 and menus 2 and 1 of kind
    // 1.
    QVERIFY(exec(db, tool, {System, 1, 5, 2}));
    QVERIFY(exec(db, tool, {System, 1, 2, 1}));
    QVERIFY(exec(db, tool, {System, 1, 1, 1}));
}

void TestListSelect::cleanupTestCase()
{
    // Does nothing when the pointer is still empty, as it is if the setup stopped before creating
    // the data module.
    m_dm.reset();
}

void TestListSelect::lists_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("p1");
    QTest::addColumn<int>("p2");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QList<int>>("expected");

    const QString U = u"UserTB"_s, M = u"SysMenu"_s, D = u"SysDoreh"_s, T = u"Usertool"_s;
    QTest::newRow("users: empty filter lists all, by code") << U << 0 << 0 << QString() << QString() << QList<int>{1, 2, 3, 4, 5};
    QTest::newRow("users: letter case ignored") << U << 0 << 0 << QString() << u"SMITH"_s << QList<int>{3};
    // Matches the family name of user 1 and the first name of user 4, so both columns must be
    // searched.
    QTest::newRow("users: family or first name") << U << 0 << 0 << QString() << u"رضا"_s << QList<int>{1, 4};
    QTest::newRow("users: first name alone") << U << 0 << 0 << QString() << u"john"_s << QList<int>{3};
    QTest::newRow("users: typed Persian ye finds Arabic ye") << U << 0 << 0 << QString() << u"رضا\u06CC\u06CC"_s << QList<int>{1};
    QTest::newRow("users: typed Arabic ye finds stored Persian ye") << U << 0 << 0 << QString() << u"مهدي"_s << QList<int>{5};

    QTest::newRow("menus: kind and system") << M << System << 1 << QString() << QString() << QList<int>{1, 2, 3, 4, 6, 7, 8, 9};
    QTest::newRow("menus: other kind") << M << System << 2 << QString() << u"تعريف"_s << QList<int>{5};
    QTest::newRow("menus: words in the order typed") << M << System << 1 << QString() << u"تعريف كاربران"_s << QList<int>{1};
    QTest::newRow("menus: words out of order") << M << System << 1 << QString() << u"كاربران تعريف"_s << QList<int>{};
    // A blank stands for any run of characters, so the two word beginnings match as long as they
    // come in this order. The row above has the same words reversed and finds nothing.
    QTest::newRow("menus: blank is a wildcard") << M << System << 1 << QString() << u"تعر كار"_s << QList<int>{1};
    QTest::newRow("menus: percent is a wildcard") << M << System << 1 << QString() << u"50%تخ"_s << QList<int>{2};
    QTest::newRow("menus: percent alone") << M << System << 1 << QString() << u"%"_s << QList<int>{1, 2, 3, 4, 6, 7, 8, 9};
    QTest::newRow("menus: underscore is any character") << M << System << 1 << QString() << u"a_b"_s << QList<int>{3, 4};
    QTest::newRow("menus: backslash is a character") << M << System << 1 << QString() << u"\\"_s << QList<int>{6};
    // The C++ literal holds one backslash. If the pattern match took it as an escape character,
    // the filter would mean "C:D" and find menu 7 instead of 6.
    QTest::newRow("menus: backslash escapes nothing") << M << System << 1 << QString() << u"C:\\D"_s << QList<int>{6};
    QTest::newRow("menus: Persian digits typed") << M << System << 1 << QString() << u"\u06F1\u06F4\u06F0\u06F2"_s << QList<int>{8};
    QTest::newRow("menus: ASCII digits find Persian digits") << M << System << 1 << QString() << u"1402"_s << QList<int>{8};
    QTest::newRow("menus: Arabic-Indic digits typed") << M << System << 1 << QString() << u"\u0661\u0664\u0660\u0663"_s << QList<int>{9};

    QTest::newRow("periods of a system") << D << System << 0 << QString() << QString() << QList<int>{1, 2};
    QTest::newRow("periods: two words") << D << System << 0 << QString() << u"مالي 1402"_s << QList<int>{2};
    // The word does occur in a period, but in one of System + 1, so the list for System must stay
    // empty.
    QTest::newRow("periods: none") << D << System << 0 << QString() << u"ديگر"_s << QList<int>{};

    // For this kind p1 is the system, p2 the user, and the title carries the menu kind as text.
    QTest::newRow("user's menus of a kind") << T << System << 1 << u"1"_s << QString() << QList<int>{1, 2};
    QTest::newRow("user's menus of another kind") << T << System << 1 << u"2"_s << QString() << QList<int>{5};
    QTest::newRow("user's menus filtered") << T << System << 1 << u"1"_s << u"تعريف"_s << QList<int>{1};
    QTest::newRow("menus of another user") << T << System << 2 << u"1"_s << QString() << QList<int>{};
}

void TestListSelect::lists()
{
    QFETCH(QString, kind);
    QFETCH(int, p1);
    QFETCH(int, p2);
    QFETCH(QString, title);
    QFETCH(QString, filter);
    QFETCH(QList<int>, expected);

    QSqlError error;
    QSqlQuery q = RunListQuery(m_dm->CentralAdoConnection(), {kind, p1, p2, title}, filter, &error);
    // Checked before reading, because a query that failed would give an empty list and so pass the
    // rows that expect none.
    QVERIFY2(q.isActive(), qPrintable(error.text()));
    QCOMPARE(codes(q), expected);
}

void TestListSelect::badRequestsFail_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    QTest::newRow("unknown kind") << u"Nothing"_s << QString();
    QTest::newRow("menu kind not a number") << u"Usertool"_s << u"1; DROP TABLE Users"_s;
}

void TestListSelect::badRequestsFail()
{
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QSqlError error;
    QSqlQuery q = RunListQuery(m_dm->CentralAdoConnection(), {kind, System, 1, title}, QString(), &error);
    QVERIFY(!q.isActive());
    QVERIFY(error.isValid());
    // Whatever the title text contains, the request must be refused before it reaches the tables:
    // the five users of the setup are still there.
    QSqlQuery count(m_dm->CentralAdoConnection());
    QVERIFY(count.exec(u"SELECT count(*) FROM Users"_s) && count.next());
    QCOMPARE(count.value(0).toInt(), 5);
}

void TestListSelect::pickerReturnsTheChosenCode_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("expected");

    QTest::newRow("Enter in the grid") << u"UserTB"_s << u"smith"_s << u"enter"_s << u"عنوان كاربر"_s << 3;
    QTest::newRow("Ctrl+T") << u"SysMenu"_s << u"a_b"_s << u"ctrl+t"_s << u"عنوان منو"_s << 3;
    QTest::newRow("OK button takes the first row") << u"SysDoreh"_s << QString() << u"ok"_s << u"عنوان دوره"_s << 1;
    QTest::newRow("double click") << u"UserTB"_s << u"رضا"_s << u"double click"_s << u"عنوان كاربر"_s << 1;
    // The filter leaves users 1 and 4 with the first one current, so Down moves to 4, while the
    // double click on the first row above gives 1.
    QTest::newRow("Down, then Enter") << u"UserTB"_s << u"رضا"_s << u"down enter"_s << u"عنوان كاربر"_s << 4;
    // Leaving without a choice gives code 0, and so does choosing when the filter has left no
    // rows.
    QTest::newRow("Escape") << u"UserTB"_s << u"smith"_s << u"escape"_s << u"عنوان كاربر"_s << 0;
    QTest::newRow("Ctrl+Q") << u"UserTB"_s << u"smith"_s << u"ctrl+q"_s << u"عنوان كاربر"_s << 0;
    QTest::newRow("choosing in an empty list") << u"UserTB"_s << u"zzz"_s << u"enter"_s << u"عنوان كاربر"_s << 0;
}

void TestListSelect::pickerReturnsTheChosenCode()
{
    QFETCH(QString, kind);
    QFETCH(QString, filter);
    QFETCH(QString, how);
    QFETCH(QString, caption);
    QFETCH(int, expected);

    TFmList picker(*m_dm);
    auto *edit = picker.findChild<QLineEdit *>(u"Edit1"_s);
    auto *grid = picker.findChild<QTableView *>(u"ListDBGrd"_s);
    auto *label = picker.findChild<QLabel *>(u"Label2"_s);
    QVERIFY(edit && grid && label);
    QString shownCaption;
    bool closedByTheKey = false;
    // Queued before ListSelect(), which returns only after the dialog closes; the lambda runs
    // inside the dialog's event loop and plays the user.
    QTimer::singleShot(0, &picker, [&] {
        // Shortcuts reach only the active window.
        if (!QTest::qWaitForWindowActive(&picker)) {
            picker.reject();
            return;
        }
        shownCaption = label->text();
        // Nothing waits between the filter and the key or click, so the list has to be filtered by
        // then. With "smith" only user 3 is left.
        edit->setText(filter);
        if (how == u"enter"_s) {
            QTest::keyClick(grid, Qt::Key_Return);
        } else if (how == u"down enter"_s) {
            grid->setFocus();
            QTest::keyClick(grid, Qt::Key_Down);
            QTest::keyClick(grid, Qt::Key_Enter);
        } else if (how == u"ctrl+t"_s) {
            QTest::keyClick(edit, Qt::Key_T, Qt::ControlModifier);
        } else if (how == u"ctrl+q"_s) {
            QTest::keyClick(edit, Qt::Key_Q, Qt::ControlModifier);
        } else if (how == u"escape"_s) {
            QTest::keyClick(edit, Qt::Key_Escape);
        } else if (how == u"ok"_s) {
            picker.findChild<QPushButton *>(u"BitBtn2"_s)->click();
        } else if (how == u"double click"_s) {
            const QRect cell = grid->visualRect(grid->model()->index(0, 1));
            // visualRect() gives viewport coordinates, so the click goes to the viewport and not
            // to the view around it.
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        }
        // Noted before the fallback below, which closes a dialog that ignored the key. Without the
        // fallback ListSelect() would never return; without the flag a dialog closed by it would
        // look like a proper cancel with code 0.
        closedByTheKey = !picker.isVisible();
        if (picker.isVisible())
            picker.reject();
    });
    const int code = picker.ListSelect(kind, System, QString(), 1);
    QVERIFY(closedByTheKey);
    QCOMPARE(shownCaption, caption);
    QCOMPARE(code, expected);
    QVERIFY(m_messenger.isEmpty());
}

void TestListSelect::pickerShowsQueryErrors()
{
    // Messages left by an earlier test would spoil the count of one below; the clear at the end
    // does the same for whatever runs later.
    m_messenger.clear();
    TFmList picker(*m_dm);
    // Starts at -1 so that the check for 0 rows fails if the timer never ran.
    int rows = -1;
    QTimer::singleShot(0, &picker, [&] {
        rows = picker.findChild<QTableView *>(u"ListDBGrd"_s)->model()->rowCount();
        picker.reject();
    });
    // The third argument is the title, here the menu kind, and "x" is not a number. The dialog
    // still opens, with an empty list, and tells of the error once.
    QCOMPARE(picker.ListSelect(u"Usertool"_s, System, u"x"_s, 1), 0);
    QCOMPARE(rows, 0);
    QCOMPARE(m_messenger.count(), 1);
    QCOMPARE(m_messenger.last().caption, u"خطا"_s);
    m_messenger.clear();
}

QTEST_MAIN(TestListSelect)
#include "tst_listselect.moc"
