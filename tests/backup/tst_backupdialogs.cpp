// The settings dialogs shared by the scheduled backup and the server jobs.
#include "recordingmessenger.h"
#include "testserver.h"

#include "backup/backupmachine.h"
#include "backup/gui/fmerrfile.h"
#include "backup/gui/fmlistbackup.h"
#include "backup/gui/fmlistdoreh.h"
#include "backup/gui/fmsetbackfile.h"
#include "backup/gui/fmshowerr.h"
#include "backup/gui/fmtimer.h"
#include "backup/netsend.h"
#include "base/centraldm.h"
#include "base/curuser.h"
#include "widgets/dateedit.h"
#include "widgets/fmlist.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Queues fn to run once a dialog of type T is modal. Call it before the statement that opens the
// dialog: exec() blocks, and the zero-delay timer fires inside its nested event loop. fn has to
// close the dialog, or the blocked call does not return. The lambda keeps a copy of fn, but locals
// that fn captures by reference must outlive that blocked call.
template<typename T, typename Fn>
void whenModal(Fn fn)
{
    QTimer::singleShot(0, qApp, [fn] {
        // Keeps processing events until the active modal widget is a T. On timeout the macro
        // returns from this lambda only, so fn is reached only after a match.
        QTRY_VERIFY(qobject_cast<T *>(QApplication::activeModalWidget()) != nullptr);
        fn(qobject_cast<T *>(QApplication::activeModalWidget()));
    });
}

// Looks the control up by object name and type through the whole widget tree. The result is null
// when either differs. Callers use it without a check, so the warning has to come first to put the
// missing control's name in the log.
template<typename T>
T *child(QWidget *w, const QString &name)
{
    T *c = w->findChild<T *>(name);
    if (!c)
        qWarning("no control %s", qPrintable(name));
    return c;
}

} // namespace

// Qt Test runs the slots in declaration order: initTestCase() once, then init() and cleanup()
// around each test and around each row of a data-driven one. The seeded users and periods last for
// the whole run, while the backup and notice tables start empty every time.
class TestBackupDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void timerControlsFollowEachOther();
    void timerValuesSurviveCancelAndRoundTrip_data();
    void timerValuesSurviveCancelAndRoundTrip();
    void errFileDialog();
    void showErrPagesAndEmailCheck();
    void showErrAddsAndRemovesUsers();
    void listDorehFindsNameInAnyCase();
    void listBackupListsOneKind();
    void setBackFileReturnsFolder();

private:
    // Runs SQL on CentralDB through the test server, apart from the connection the dialogs use.
    // Returns false on failure, so callers wrap it in QVERIFY.
    bool exec(const QString &sql);

    QTemporaryDir m_root;
    // Declared before m_dm, which is constructed with it. Members are destroyed in reverse order,
    // so the messenger outlives the data module.
    RecordingMessenger m_messenger;
    // Rebuilt by init() for each test. The global CentralDm points at this object without owning
    // it.
    std::unique_ptr<TCentralDm> m_dm;
};

void TestBackupDialogs::initTestCase()
{
    REQUIRE_TEST_SERVER();
    QVERIFY(TestServer::instance().writeProgramFolder(m_root.path()));
    // Inserted once and not removed by init(), so later tests can rely on keys 11 and 12. The user
    // picker test chooses 12 and expects the name from Use03 and the address from Use11.
    QVERIFY(exec(u"INSERT INTO Users (Use01, Use02, Use03, Use09, Use11) VALUES "
                 "(11, 'رضايي', 'رضا', 'reza', '192.168.1.11'), (12, 'احمدي', 'علي', 'ali', '192.168.1.12')"_s));
    // Three rows, the count the period list is expected to show. The mixed case of Acc04_1 matters
    // to the test that looks it up in lower case.
    QVERIFY(exec(u"INSERT INTO Doreh (Dor01, Dor02, Dor03, Dor04, Dor05, Dor06) VALUES "
                 "(101, 1, 'دوره يك', '1403/01/01', '1403/12/29', 'Acc03_1'), "
                 "(101, 2, 'دوره دو', '1404/01/01', '1404/12/29', 'Acc04_1'), "
                 "(201, 1, 'دبيرخانه', '1403/01/01', '1403/12/29', 'Dab03_1')"_s));
}

void TestBackupDialogs::init()
{
    // Tests check both the last message and that there was none, so messages from an earlier test
    // must not remain.
    m_messenger.clear();
    CurUser = TCurUser();
    CurUser.AppPath = m_root.path() + u'/';
    CurUser.ServerLogin = TestServer::instance().login();
    CurUser.ServerPassword = TestServer::instance().password();
    m_dm = std::make_unique<TCentralDm>(m_messenger);
    QVERIFY(m_dm->ConnectCentralDb());
    QVERIFY(m_dm->RunSqlConfig());
    // Set only after the connection and configuration succeeded, because a failing QVERIFY returns
    // from init() before this line.
    CentralDm = m_dm.get();
    // Tests insert rows with fixed keys and compare exact row counts, so leftovers from an earlier
    // test would break them.
    QVERIFY(exec(u"DELETE FROM NetSend; DELETE FROM CBbackupMachine"_s));
}

void TestBackupDialogs::cleanup()
{
    // The global is cleared before its object is destroyed, so it does not dangle between tests.
    CentralDm = nullptr;
    m_dm.reset();
}

bool TestBackupDialogs::exec(const QString &sql)
{
    QString out;
    const bool ok = TestServer::instance().psql(u"CentralDB"_s, sql, &out);
    if (!ok)
        qWarning("%s", qPrintable(out));
    return ok;
}

void TestBackupDialogs::timerControlsFollowEachOther()
{
    TFMTimer dialog;
    dialog.show();
    auto *hour = child<QCheckBox>(&dialog, u"CHBHour"_s);
    auto *count = child<QSpinBox>(&dialog, u"SPHour"_s);
    auto *unit = child<QComboBox>(&dialog, u"CMBHourMin"_s);
    auto *end = child<QLineEdit>(&dialog, u"TimeEnd"_s);
    // The count, unit and end time belong to the repeat option and stay disabled until its box is
    // ticked.
    QVERIFY(!count->isEnabled() && !unit->isEnabled() && !end->isEnabled());
    hour->setChecked(true);
    QVERIFY(count->isEnabled() && unit->isEnabled() && end->isEnabled());

    // Minutes allow 1 to 60, hours 1 to 24.
    QCOMPARE(count->maximum(), 60);
    unit->setCurrentIndex(1);
    QCOMPARE(count->maximum(), 24);
    // QSpinBox clamps to its range, so 99 becomes 24. This shows the hour limit applies to values
    // as well as to the reported maximum.
    count->setValue(99);
    QCOMPARE(count->value(), 24);
    unit->setCurrentIndex(0);
    QCOMPARE(count->maximum(), 60);
    QCOMPARE(count->minimum(), 1);

    // Pages are compared by object name, so the spelling in the list below must match the form's
    // exactly.
    auto *pages = child<QStackedWidget>(&dialog, u"Notebook1"_s);
    // Daily comes last, after Monthly, so its check proves that the dialog switches back to that
    // page.
    const struct
    {
        QString radio;
        QString page;
    } choices[] = {{u"RadioWeekly"_s, u"Weekly"_s}, {u"RadioMonthly"_s, u"Mounthly"_s}, {u"RadioDaily"_s, u"Daily"_s}};
    for (const auto &choice : choices) {
        QTest::mouseClick(child<QRadioButton>(&dialog, choice.radio), Qt::LeftButton);
        QCOMPARE(pages->currentWidget()->objectName(), choice.page);
    }
}

// Each row gives the frequency to choose and the values expected in the stored row. Frequency 0, 1
// or 2 means daily, weekly or monthly and also indexes the radio button array in the test.
void TestBackupDialogs::timerValuesSurviveCancelAndRoundTrip_data()
{
    QTest::addColumn<int>("frequency");
    QTest::addColumn<QList<QString>>("days");   // weekday boxes ticked
    QTest::addColumn<int>("mask");              // CBbm15 expected, -1 for NULL
    QTest::addColumn<int>("monthDay");          // CBbm16 expected, -1 for NULL
    // The 3 in the name is no column: the test body types it into the daily interval box for every
    // row.
    QTest::newRow("daily every 3") << 0 << QList<QString>{} << -1 << -1;
    // The mask adds one bit for each ticked day: 17 is 16 + 1, and in the next row 96 is 64 + 32.
    QTest::newRow("weekly Sunday and Thursday") << 1 << QList<QString>{u"Sun"_s, u"Ther"_s} << 17 << -1;
    QTest::newRow("weekly Saturday and Friday") << 1 << QList<QString>{u"Satr"_s, u"Fri"_s} << 96 << -1;
    QTest::newRow("monthly on day 31") << 2 << QList<QString>{} << -1 << 31;
}

// Follows one set of values from the controls to TimerValues, into a BackupMachineRow, through the
// database and back into a second dialog. Comparing at each stage shows where a value was lost.
void TestBackupDialogs::timerValuesSurviveCancelAndRoundTrip()
{
    QFETCH(int, frequency);
    QFETCH(QList<QString>, days);
    QFETCH(int, mask);
    QFETCH(int, monthDay);

    TFMTimer dialog;
    dialog.reset();
    // The user types into the dialog and leaves it with "انصراف".
    whenModal<TFMTimer>([&](TFMTimer *d) {
        child<QLineEdit>(d, u"EDTimeName"_s)->setText(u"شبانه"_s);
        child<QCheckBox>(d, u"CHBEnable"_s)->setChecked(true);
        const QString radios[] = {u"RadioDaily"_s, u"RadioWeekly"_s, u"RadioMonthly"_s};
        QTest::mouseClick(child<QRadioButton>(d, radios[frequency]), Qt::LeftButton);
        // The intervals and the month day are filled in whatever the frequency, with different
        // numbers. The stored row must therefore pick the one that belongs to the chosen frequency
        // and leave the others out.
        child<QSpinBox>(d, u"SPDailyNum"_s)->setValue(3);
        child<QSpinBox>(d, u"SPWeekNum"_s)->setValue(2);
        child<QSpinBox>(d, u"SPMounDay"_s)->setValue(31);
        child<QSpinBox>(d, u"SPMonNum"_s)->setValue(4);
        for (const QString &day : days)
            child<QCheckBox>(d, day)->setChecked(true);
        child<QLineEdit>(d, u"TimeBegin"_s)->setText(u"22:15:00"_s);
        child<QCheckBox>(d, u"CHBHour"_s)->setChecked(true);
        child<QComboBox>(d, u"CMBHourMin"_s)->setCurrentIndex(1);
        child<QSpinBox>(d, u"SPHour"_s)->setValue(2);
        child<QLineEdit>(d, u"TimeEnd"_s)->setText(u"23:30:00"_s);
        child<TDateEdit>(d, u"DateBegin"_s)->setDate(u"1403/01/01"_s);
        QTest::mouseClick(child<QPushButton>(d, u"BitBtn15"_s), Qt::LeftButton);
    });
    // The button rejects the dialog, yet the values read afterwards are the typed ones: cancelling
    // does not restore the earlier contents.
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));

    const TimerValues v = dialog.values();
    QCOMPARE(v.name, u"شبانه"_s);
    QVERIFY(v.enabled);
    QCOMPARE(v.frequency, frequency);
    QCOMPARE(v.timeBegin, u"22:15:00"_s);
    QCOMPARE(v.timeEnd, u"23:30:00"_s);
    QCOMPARE(v.dateBegin, u"1403/01/01"_s);
    // No end date was typed. QCOMPARE treats a null and an empty QString as equal, so either
    // passes.
    QCOMPARE(v.dateEnd, QString());
    QVERIFY(v.repeat);
    QCOMPARE(v.repeatCount, 2);
    QCOMPARE(v.repeatUnit, 1);

    // Stored and read back, the row gives the same dialog.
    BackupMachineRow row;
    v.writeTo(row);
    // Optional columns are compared through -1, which stands for NULL in the data table.
    QCOMPARE(row.CBbm15.value_or(-1), mask);
    QCOMPARE(row.CBbm16.value_or(-1), monthDay);
    // One column holds the interval for all three frequencies: 3 for daily, 2 for weekly, 4 for
    // monthly.
    QCOMPARE(row.CBbm14.value_or(-1), frequency == 0 ? 3 : frequency == 1 ? 2 : 4);
    QVERIFY(BackupMachine::insertRow(m_dm->CentralAdoConnection(), row));
    // init() emptied the table before this data row, so the row inserted above is the only one
    // there to read.
    const auto stored = BackupMachine::readTaskRow(m_dm->CentralAdoConnection());
    QVERIFY(stored);
    QCOMPARE(stored->CBbm17, u"22:15:00"_s);
    QCOMPARE(stored->CBbm22.value_or(-1), 2);

    // A separate dialog is used so that contents left in the first one cannot hide a value that
    // failed to come back.
    TFMTimer again;
    again.reset();
    again.setValues(TimerValues::readFrom(*stored));
    const TimerValues w = again.values();
    QCOMPARE(w.frequency, frequency);
    // A NULL mask reads back as 0, meaning no weekday ticked, so -1 in the data table is mapped to
    // 0 here.
    QCOMPARE(w.weekMask, mask < 0 ? 0 : mask);
    QCOMPARE(w.name, v.name);
    QCOMPARE(w.timeBegin, v.timeBegin);
    QCOMPARE(w.repeatCount, 2);
    QCOMPARE(w.repeatUnit, 1);
    // The page index equals the frequency number, so loading a row must also turn to the matching
    // page.
    QCOMPARE(child<QStackedWidget>(&again, u"Notebook1"_s)->currentIndex(), frequency);

    // reset() empties what the settings window empties before loading a row.
    again.reset();
    const TimerValues e = again.values();
    QVERIFY(e.name.isEmpty() && e.timeBegin.isEmpty() && e.timeEnd.isEmpty() && e.dateBegin.isEmpty());
    QVERIFY(!e.repeat);
    QCOMPARE(e.weekMask, 0);
    // Intervals go back to 1 rather than 0, unlike the weekday mask.
    QCOMPARE(e.dailyEvery, 1);
    QCOMPARE(e.monthlyEvery, 1);
}

void TestBackupDialogs::errFileDialog()
{
    TFmErrFile dialog;
    // The error file dialog is given a pointer to this one, so it has to exist while the notice
    // button is clicked below.
    TFmShowErr notice(*m_dm);
    notice.setPageVisible(1, false);
    notice.setPageVisible(2, false);
    dialog.setNoticeDialog(&notice);
    // Replaces the file chooser with a function returning a fixed path, so no file dialog opens
    // and blocks the test.
    dialog.setFileChooser([](QWidget *, const QString &) { return u"/var/log/zolta/err.txt"_s; });
    dialog.show();
    auto *box = child<QCheckBox>(&dialog, u"CHBDelete"_s);
    QVERIFY(!child<QSpinBox>(&dialog, u"SPDate"_s)->isEnabled());
    box->setChecked(true);
    QVERIFY(child<QSpinBox>(&dialog, u"SPDate"_s)->isEnabled());
    QVERIFY(child<QComboBox>(&dialog, u"CMBDate"_s)->isEnabled());
    // The click takes its path from the function set above and puts it in both the edit and its
    // tooltip.
    QTest::mouseClick(child<QToolButton>(&dialog, u"SpeedButton1"_s), Qt::LeftButton);
    QCOMPARE(child<QLineEdit>(&dialog, u"EDAddress"_s)->text(), u"/var/log/zolta/err.txt"_s);
    QCOMPARE(child<QLineEdit>(&dialog, u"EDAddress"_s)->toolTip(), u"/var/log/zolta/err.txt"_s);

    // "اعلام وضعيت" opens the notice dialog.
    bool shown = false;
    whenModal<TFmShowErr>([&](TFmShowErr *d) {
        shown = true;
        d->accept();
    });
    // This click blocks until the queued callback accepts the notice dialog, so the captured flag
    // is already set when it is checked.
    QTest::mouseClick(child<QPushButton>(&dialog, u"BitBtn3"_s), Qt::LeftButton);
    QVERIFY(shown);

    child<QSpinBox>(&dialog, u"SPDate"_s)->setValue(2);
    child<QComboBox>(&dialog, u"CMBDate"_s)->setCurrentIndex(1);
    ErrFileValues v = dialog.values();
    QCOMPARE(v.path, u"/var/log/zolta/err.txt"_s);
    QVERIFY(v.deleteOld);
    QCOMPARE(v.age, 2);
    QCOMPARE(v.unit, 1);
    BackupMachineRow row;
    // The same row is written twice. The first call stores age 2; the second, with deletion off,
    // must reset both columns to NULL instead of leaving the old values.
    v.writeTo(row);
    QCOMPARE(row.CBbm26.value_or(-1), 2);
    v.deleteOld = false;
    v.writeTo(row);
    QVERIFY(!row.CBbm26 && !row.CBbm27);
}

// Uses one dialog class in two configurations. The tab buttons are checked after show(), since
// isVisible() is false for children of a hidden window.
void TestBackupDialogs::showErrPagesAndEmailCheck()
{
    {
        // The server-job window: pages 1 and 2, no users page.
        TFmShowErr dialog(*m_dm);
        dialog.show();
        QVERIFY(child<QPushButton>(&dialog, u"TabButton1"_s)->isVisible());
        QVERIFY(child<QPushButton>(&dialog, u"TabButton2"_s)->isVisible());
        QVERIFY(!child<QPushButton>(&dialog, u"TabButton3"_s)->isVisible());
        QCOMPARE(child<QStackedWidget>(&dialog, u"PageControl1"_s)->currentIndex(), 0);

        // An address without "@" keeps the dialog open with the message.
        QTest::mouseClick(child<QPushButton>(&dialog, u"TabButton2"_s), Qt::LeftButton);
        child<QLineEdit>(&dialog, u"EDEmail"_s)->setText(u"admin.example.com"_s);
        // The check happens in accept() itself, so calling it directly tests the same rule without
        // needing the button.
        dialog.accept();
        QVERIFY(dialog.isVisible());
        QCOMPARE(m_messenger.last().caption, u"خطا"_s);
        QCOMPARE(m_messenger.last().text, u"آدرس ايميل معتبر نمي باشد!"_s);
        // The second tab was clicked before accepting, so index 0 shows that the refusal turned
        // back to the first page.
        QCOMPARE(child<QStackedWidget>(&dialog, u"PageControl1"_s)->currentIndex(), 0);
        child<QLineEdit>(&dialog, u"EDEmail"_s)->setText(u"admin@example.com"_s);
        dialog.accept();
        QVERIFY(!dialog.isVisible());
        child<QLineEdit>(&dialog, u"EDEmail"_s)->clear();
        dialog.show();
        dialog.reject();
        QVERIFY(!dialog.isVisible());
        // Levels count from 0 and the radio buttons from 1, so level 2 checks EM3.
        dialog.setEmailLevel(2);
        dialog.setComputerLevel(3);
        QCOMPARE(dialog.emailLevel(), 2);
        QVERIFY(child<QRadioButton>(&dialog, u"EM3"_s)->isChecked());
        QCOMPARE(dialog.computerLevel(), 3);
    }
    {
        // The scheduled backup: only the users page.
        TFmShowErr dialog(*m_dm);
        dialog.setPageVisible(1, false);
        dialog.setPageVisible(2, false);
        dialog.show();
        QVERIFY(!child<QPushButton>(&dialog, u"TabButton1"_s)->isVisible());
        QVERIFY(!child<QPushButton>(&dialog, u"TabButton2"_s)->isVisible());
        QVERIFY(child<QPushButton>(&dialog, u"TabButton3"_s)->isVisible());
        // setPageVisible() counts pages from 1 and the stacked widget from 0. With pages 1 and 2
        // hidden, the remaining third page is index 2.
        QCOMPARE(child<QStackedWidget>(&dialog, u"PageControl1"_s)->currentIndex(), 2);
        QCOMPARE(dialog.usersLevel(), 0);
        QTest::mouseClick(child<QRadioButton>(&dialog, u"NT14"_s), Qt::LeftButton);
        QCOMPARE(dialog.usersLevel(), 3);
    }
}

void TestBackupDialogs::showErrAddsAndRemovesUsers()
{
    // Two rows that differ in CBbm33. Added users must come under key 7, the row with 1, and not
    // under 8.
    QVERIFY(exec(u"INSERT INTO CBbackupMachine (CBbm01, CBbm02, CBbm33) VALUES (7, 'task', 1), (8, 'job', 0)"_s));
    TFmShowErr dialog(*m_dm);
    dialog.setPageVisible(1, false);
    dialog.setPageVisible(2, false);
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QCOMPARE(dialog.users()->rowCount(), 0);

    // F2 opens the user picker; the chosen user joins under the task's key,
    // twice when chosen twice.
    for (int round = 0; round < 2; ++round) {
        whenModal<TFmList>([](TFmList *picker) {
            auto *grid = picker->findChild<QTableView *>(u"ListDBGrd"_s);
            // Waits for the two seeded users to be listed before the search for key 12 in column 0
            // begins.
            QTRY_VERIFY(grid->model()->rowCount() >= 2);
            int row = 0;
            while (row < grid->model()->rowCount() && grid->model()->index(row, 0).data().toInt() != 12)
                ++row;
            grid->setCurrentIndex(grid->model()->index(row, 0));
            picker->findChild<QAction *>(u"SelectAction"_s)->trigger();
        });
        // The shortcut is compared and the action triggered separately, so the test does not
        // depend on a key press reaching the window.
        QAction *add = dialog.findChild<QAction *>(u"Action1"_s);
        QCOMPARE(add->shortcut(), QKeySequence(Qt::Key_F2));
        add->trigger();
        QTRY_COMPARE(dialog.users()->rowCount(), round + 1);
    }
    QCOMPARE(dialog.users()->index(0, 0).data().toInt(), 7);
    QCOMPARE(dialog.users()->index(0, 1).data().toInt(), 12);
    QCOMPARE(dialog.users()->index(0, 2).data().toString(), u"علي"_s);
    // The address list keeps duplicates too: a user chosen twice gives the same address twice.
    QCOMPARE(NetSendList::addresses(m_dm->CentralAdoConnection()),
             QStringList({u"192.168.1.12"_s, u"192.168.1.12"_s}));

    // A cancelled picker adds nobody.
    whenModal<TFmList>([](TFmList *picker) { picker->reject(); });
    QTest::mouseClick(child<QPushButton>(&dialog, u"BitBtn2"_s), Qt::LeftButton);
    QCOMPARE(dialog.users()->rowCount(), 2);

    // "حذف كاربر" removes the current row's user under its key, asking nothing.
    QVERIFY(exec(u"INSERT INTO NetSend VALUES (3, 11)"_s));
    // The extra row was inserted behind the dialog's back, so the list must be read again before
    // it shows 2 + 1 = 3 rows.
    dialog.refreshUsers();
    QCOMPARE(dialog.users()->rowCount(), 3);
    auto *grid = child<QTableView>(&dialog, u"DBGrid1"_s);
    grid->setCurrentIndex(dialog.users()->index(0, 1));
    QTest::mouseClick(child<QPushButton>(&dialog, u"BitBtn3"_s), Qt::LeftButton);
    // Deletion goes by key and user, not by grid row. Both copies of user 12 under key 7 vanish
    // together, 3 - 2 = 1, and user 11 under key 3 stays.
    QCOMPARE(dialog.users()->rowCount(), 1);
    QCOMPARE(dialog.users()->index(0, 1).data().toInt(), 11);
    QVERIFY(m_messenger.isEmpty());
}

void TestBackupDialogs::listDorehFindsNameInAnyCase()
{
    TFMListDoreh dialog(*m_dm);
    dialog.setPreferredDatabase(u"acc04_1"_s);
    // The starting values differ from the expected ones and from each other, so the comparisons
    // fail if the callback never ran.
    int lastColumn = -1, gridLength = 0, gridWidth = -1;
    whenModal<TFMListDoreh>([&](TFMListDoreh *d) {
        auto *grid = d->findChild<QTableView *>(u"DBGrid1"_s);
        QHeaderView *header = grid->horizontalHeader();
        // logicalIndex() turns a position on screen into a model column. The header's sections
        // were moved, so model column 0 is the one shown last.
        lastColumn = header->logicalIndex(header->count() - 1);
        gridLength = header->length();
        gridWidth = grid->viewport()->width();
        QVERIFY(grid->currentIndex().isValid());
        // Emitting the signal on the row the dialog opened at accepts it, so the result proves
        // that the preferred name was found.
        emit grid->doubleClicked(grid->currentIndex());
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    // The name comes back in its stored spelling, not as the lower-case text that was searched
    // for.
    QCOMPARE(dialog.chosenDatabase(), u"Acc04_1"_s);
    // The last column, the database name after the moves, fills the grid.
    QCOMPARE(lastColumn, 0);
    QCOMPARE(gridLength, gridWidth);
    QCOMPARE(dialog.model()->rowCount(), 3);
    QCOMPARE(dialog.model()->headerData(0, Qt::Horizontal).toString(), u"نام بانك اطلاعاتي"_s);

    // Esc cancels.
    whenModal<TFMListDoreh>([](TFMListDoreh *d) { QTest::keyClick(d, Qt::Key_Escape); });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
}

void TestBackupDialogs::listBackupListsOneKind()
{
    // CBbm33 is the row kind: two rows have 0 and one has 1, which gives the two row counts
    // checked below.
    QVERIFY(exec(u"INSERT INTO CBbackupMachine (CBbm01, CBbm02, CBbm04, CBbm09, CBbm17, CBbm33, CBbm34) VALUES "
                 "(1, 'Shabaneh', '/srv/a/', 'BAK', '22:00:00', 0, 1), "
                 "(2, 'Rozaneh', '/srv/b/', 'DAT', '08:00:00', 0, 0), "
                 "(3, 'Task', '', 'BAK', '08:00:00', 1, 0)"_s));
    TFMListBackup dialog(*m_dm);
    dialog.setRowKind(0);
    // Upper case on purpose: the stored name is Rozaneh, and the match must ignore case.
    dialog.setPreferredName(u"ROZANEH"_s);
    QString shownPath;
    whenModal<TFMListBackup>([&](TFMListBackup *d) {
        auto *grid = d->findChild<QTableView *>(u"DBGrid1"_s);
        shownPath = grid->model()->index(grid->currentIndex().row(), 3).data().toString(); // CBbm04
        QTest::mouseClick(d->findChild<QPushButton *>(u"BitBtn3"_s), Qt::LeftButton);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(dialog.model()->rowCount(), 2);
    // Paths read left to right in the right-to-left grid.
    QCOMPARE(shownPath, QString(QChar(0x2066) + u"/srv/b/"_s + QChar(0x2069)));
    // The isolate characters around the path exist only in the grid's display text. The chosen row
    // must carry the plain path.
    const BackupMachineRow row = dialog.chosenRow();
    QCOMPARE(row.CBbm01, 2);
    QCOMPARE(row.CBbm02, u"Rozaneh"_s); // without the padding of char(30)
    QCOMPARE(row.CBbm04, u"/srv/b/"_s);
    QCOMPARE(row.CBbm09, u"DAT"_s);
    QCOMPARE(dialog.chosenRecord().value(u"exist"_s).toString(), u"0"_s);
    QCOMPARE(dialog.chosenRecord().count(), 34);

    // Without a name to start on, the first row is the current one.
    dialog.setRowKind(1);
    dialog.setPreferredName(QString());
    int currentRow = -1;
    whenModal<TFMListBackup>([&](TFMListBackup *d) {
        currentRow = d->findChild<QTableView *>(u"DBGrid1"_s)->currentIndex().row();
        d->accept();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(currentRow, 0);
    QCOMPARE(dialog.model()->rowCount(), 1);
    QCOMPARE(dialog.chosenRow().CBbm02, u"Task"_s);
}

void TestBackupDialogs::setBackFileReturnsFolder()
{
    QTemporaryDir dir;
    // The space checks that such a path survives unchanged. The name also sorts after the a00 to
    // a79 folders created later.
    const QString folder = QDir(dir.path()).filePath(u"back up"_s);
    QVERIFY(QDir().mkpath(folder));
    TFmSetBackFile dialog;
    dialog.setDirectory(folder);
    QCOMPARE(dialog.selectedDirectory(), folder);
    // Neither trailing folder exists, so the selection falls back to the nearest existing one
    // above them.
    dialog.setDirectory(folder + u"/missing/deeper"_s);
    QCOMPARE(dialog.selectedDirectory(), folder);

    // Shown, a fresh chooser opens at that folder: the folders above it
    // opened out, the folder current and in sight once its folder's
    // listing, read and sorted in the background, has put the many folders
    // that sort before it above it.
    for (int i = 0; i < 80; ++i)
        QVERIFY(QDir(dir.path()).mkdir(u"a%1"_s.arg(i, 2, 10, QLatin1Char('0'))));
    TFmSetBackFile fresh;
    auto *tree = fresh.findChild<QTreeView *>(u"DirectoryListBox1"_s);
    const auto *dirs = qobject_cast<const QFileSystemModel *>(tree->model());
    QVERIFY(dirs);
    // The spy is connected before setDirectory() starts any loading, so an early signal is not
    // missed.
    QSignalSpy loaded(dirs, &QFileSystemModel::directoryLoaded);
    fresh.setDirectory(folder);
    fresh.show();
    // The signal is emitted per folder, and folders higher up may load first, so the recorded
    // paths are searched for this one.
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(loaded.cbegin(), loaded.cend(),
                                         [&](const QList<QVariant> &args) { return args.value(0) == dir.path(); }),
                             20000);
    const QString first = QDir(dir.path()).filePath(u"a00"_s);
    // Loading and sorting finish separately. Row 0 for a00 shows that the order is in place before
    // the position is judged.
    QTRY_VERIFY_WITH_TIMEOUT(dirs->index(first).row() == 0, 20000); // sorted
    // True only when the folder is current, each folder above it is expanded and its whole
    // rectangle lies inside the viewport. A row that is current but scrolled out of view fails.
    const auto inSight = [&] {
        const QModelIndex current = tree->currentIndex();
        if (dirs->filePath(current) != folder)
            return false;
        for (QModelIndex parent = current.parent(); parent.isValid() && parent != tree->rootIndex();
             parent = parent.parent()) {
            if (!tree->isExpanded(parent))
                return false;
        }
        return tree->viewport()->rect().contains(tree->visualRect(current));
    };
    // Polled because the tree may still be scrolling to the row after the sort has finished.
    QTRY_VERIFY_WITH_TIMEOUT(inSight(), 20000);
    fresh.hide();

    whenModal<TFmSetBackFile>([](TFmSetBackFile *d) {
        QTest::mouseClick(d->findChild<QPushButton *>(u"BitBtn15"_s), Qt::LeftButton);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
}

// Supplies main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestBackupDialogs)
#include "tst_backupdialogs.moc"
