// The periods window and the folder change dialog, offscreen, against the
// real server and the real creation.
#include "recordingmessenger.h"
#include "testserver.h"
#include "tst_carryover_support.h"
#include "tst_periodcreation_support.h"

#include "periods/doreheditor.h"
#include "periods/gui/changedatabasepathfm.h"
#include "periods/gui/newdorehfm.h"
#include "periods/carryoverlists.h"
#include "periods/periodscripts.h"
#include "periods/periodtexts.h"
#include "base/centraldm.h"
#include "base/curuser.h"
#include "widgets/dateedit.h"
#include "widgets/fmlist.h"
#include "widgets/fmprogress.h"
#include "widgets/help2fm.h"
#include "base/menurights.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Sends each character as the text of a key event with no key code of its own, so Persian letters
// arrive as readily as Latin ones. The events go straight to the given widget, whether or not it
// has the focus.
void typeText(QWidget *widget, const QString &text)
{
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// A key on the window, made active again first (a closed dialog may have
// left no window active offscreen).
void press(QWidget *window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    window->activateWindow();
    // A window that stays inactive is reported but does not stop the key. The check that follows
    // then fails with this line in the log to explain it.
    if (!QTest::qWaitForWindowActive(window))
        qWarning("the window is not active");
    QTest::keyClick(window, key, modifiers);
}

// Replaces the text the way a user would, by select, Backspace and typing. A plain setText would
// not emit textEdited, which is the signal that tells user input from a change made by code. An
// empty text just clears the field, which closingSavesFirst relies on.
void replaceText(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    typeText(edit, text);
}

// Runs `step` on the next modal dialog of type T once it is up (looked for
// until it comes, for at most about twenty seconds).
template <typename T>
void whenModal(std::function<void(T *)> step)
{
    // Allocated on the heap because it has to outlive this call: the caller arms it first and then
    // does what opens the dialog, and the timer fires inside the dialog's own event loop. Arming
    // it after a blocking call would be too late.
    auto *timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, tries, step] {
        if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
            // Stopped before the step runs, since the step may process events and must not be
            // entered a second time. The deletion is deferred because this code is running from
            // the timer's own signal.
            timer->stop();
            timer->deleteLater();
            step(dialog);
        } else if (++*tries > 1000) {
            // Gives up on the 1001st look without a dialog, about 20 seconds at one look each 20
            // ms. The step has not run then, so a caller notices through the flags that its step
            // should have set.
            timer->stop();
            timer->deleteLater();
            qWarning("no modal dialog came up");
        }
    });
    timer->start(20);
}

} // namespace

// Drives one window per test through keys, clicks and signals, and checks the outcome in the
// widgets, the recorded messages and the server. Qt runs the slots in the order declared, and that
// order matters: the tests share one server and the two periods of system 101, and
// newPeriodShowsModalProgress counts on system 301 having no period yet, while
// carryOverFromTheWindow adds more. A test that changes a row of system 101 puts it back.
class TestPeriodsWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void opensOnTheFirstSystem();
    void decimalControlsFollowTheSetting();
    void newPeriodShowsModalProgress();
    void longWorkPaintsAndTakesNoInput();
    void refusedCheckFocusesItsField();
    void refusedFolderSaysWhyEveryTime();
    void rightsEndActionsSilently();
    void otherSystemSavesThePendingEditFirst();
    void closingSavesFirst();
    void deleteAsksTwice();
    void folderChangeDialog();
    void helpAndSearch();
    void carryOverFromTheWindow();

private:
    std::unique_ptr<TNewDorehFm> openWindow();
    template <typename T>
    T *child(QWidget *w, const char *name)
    {
        T *c = w->findChild<T *>(QString::fromLatin1(name));
        if (!c)
            qWarning("no %s", name);
        return c;
    }
    QSqlQuery exec(const QString &sql, const QVariantList &values = {});
    QStringList gridTexts(TNewDorehFm *w);

    QTemporaryDir m_app;
    ServerFolders m_folders;
    QString m_data;
    RecordingMessenger m_messenger;
    RecordingRunner m_runner;
    FixedClock m_clock;
    std::unique_ptr<TCentralDm> m_dm;
    // A connection apart from the one the window works through. PostgreSQL does not show it
    // uncommitted rows, so a value read here proves that the save was committed.
    QSqlDatabase m_other;
};

void TestPeriodsWindow::initTestCase()
{
    REQUIRE_TEST_SERVER();
    QVERIFY(m_folders.isValid());
    QVERIFY(TestServer::instance().writeProgramFolder(m_app.path()));
    m_data = m_folders.make(u"data"_s);
    m_other = TestServer::instance().connect(u"other"_s);
    CurUser = TCurUser();
    CurUser.AppPath = m_app.path() + u'/';
    CurUser.OutPutPath = m_app.filePath(u"OutPut"_s);
    CurUser.ServerLogin = TestServer::instance().login();
    CurUser.ServerPassword = TestServer::instance().password();
    CurUser.UserCode = 5;
    CurUser.LoginDate = u"1402/03/11"_s;
    m_dm = std::make_unique<TCentralDm>(m_messenger);
    // A plain pointer to the module that m_dm owns; it must not be used once m_dm is reset.
    CentralDm = m_dm.get();
    QVERIFY(m_dm->ConnectCentralDb());

    // Periods of the financial system without databases of their own.
    exec(u"INSERT INTO Doreh (Dor01, Dor02, Dor03, Dor04, Dor05, Dor06, Dor07, Dor12) VALUES "
         "(101, 1, 'سال 1400', '1400/01/01', '1400/12/29', 'Acc00_1', ?, 0), "
         "(101, 2, 'سال 1401', '1401/01/01', '1401/12/29', 'Acc01_2', ?, 1)"_s,
         {m_data, m_data});
}

void TestPeriodsWindow::init()
{
    m_messenger.clear();
    m_runner.started.clear();
    // Zeroed so that opensOnTheFirstSystem can tell that the window itself sets it to 2.
    CurMenu = 0;
    // Grants every right again, which undoes what rightsEndActionsSilently takes away.
    for (auto &rights : CurUser.Rights)
        rights = {1, 1, 1, 1};
    // Puts the installation settings back, so that the DecimalAmounts switched on by one test does
    // not reach the next.
    CurInstallation() = ShownInstallation();
}

void TestPeriodsWindow::cleanup()
{
    // A failed check returns from its test at once and may leave an insert or edit open. Ending
    // the transaction here keeps it out of the next test.
    m_dm->RollBackADODataBase();
}

void TestPeriodsWindow::cleanupTestCase()
{
    // Cleared before the module is destroyed, so the global never points at a dead object.
    CentralDm = nullptr;
    m_dm.reset();
}

// Runs one statement on the test's own connection, binding the values to the question marks in
// order. A failure is only logged, and the query is returned all the same, so callers that need a
// row check next() themselves.
QSqlQuery TestPeriodsWindow::exec(const QString &sql, const QVariantList &values)
{
    QSqlQuery q(m_other);
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    return q;
}

// Opens a window whose messages and program starts are recorded instead of carried out, and waits
// until it is shown and active. The wait for activation matters because QApplication::focusWidget,
// which several tests compare, is null while no window of the program is active. The caller owns
// the window, so it can still be asked for its state after it has closed.
std::unique_ptr<TNewDorehFm> TestPeriodsWindow::openWindow()
{
    auto window = std::make_unique<TNewDorehFm>(m_messenger, m_runner, nullptr, &m_clock);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        qWarning("the window did not show");
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get()))
        qWarning("the window did not become active");
    return window;
}

// Reads the first column of the grid from the model, row by row, so that the order of the periods
// is compared along with their names.
QStringList TestPeriodsWindow::gridTexts(TNewDorehFm *w)
{
    QStringList texts;
    QAbstractItemModel *model = child<QTableView>(w, "DBGridDor03")->model();
    for (int r = 0; r < model->rowCount(); ++r)
        texts << model->index(r, 0).data().toString();
    return texts;
}

void TestPeriodsWindow::opensOnTheFirstSystem()
{
    auto w = openWindow();
    QCOMPARE(w->windowTitle(), PeriodTexts::Caption);
    QCOMPARE(CurMenu, 2);
    QCOMPARE(w->ServerVersion(), 150);
    // The order checked here is what the other tests build on when they pick a system by index: 0
    // is 101, 1 is 201, 2 is 301 and 3 is 310.
    auto *systems = child<QComboBox>(w.get(), "DBLSys05");
    QStringList shown;
    for (int i = 0; i < systems->count(); ++i)
        shown << systems->itemData(i).toString();
    QCOMPARE(shown, (QStringList{u"101"_s, u"201"_s, u"301"_s, u"310"_s}));
    QCOMPARE(systems->currentIndex(), 0);
    QCOMPARE(gridTexts(w.get()), (QStringList{u"سال 1400"_s, u"سال 1401"_s}));
    QCOMPARE(child<QTableView>(w.get(), "DBGridDor03")->model()->headerData(0, Qt::Horizontal).toString(),
             PeriodTexts::GridTitle);

    // Browsing: the fields of the current period, the fixed ones locked.
    QCOMPARE(child<QLineEdit>(w.get(), "DBDor03")->text(), u"سال 1400"_s);
    QCOMPARE(child<TDBDateEdit>(w.get(), "DBDor04")->Date(), u"1400/01/01"_s);
    QVERIFY(!child<QLineEdit>(w.get(), "DBDor02")->isEnabled());
    QVERIFY(!child<QLineEdit>(w.get(), "DBDor06")->isEnabled());
    // The folder field is read-only rather than disabled, unlike the number and the database name
    // above, and the button that changes the folder stays usable while browsing.
    QVERIFY(child<QLineEdit>(w.get(), "DBDor07")->isReadOnly());
    QVERIFY(!child<QToolButton>(w.get(), "Dor07BitBtn")->isEnabled());
    QVERIFY(!child<QFrame>(w.get(), "EntPanel")->isEnabled());
    QVERIFY(child<QPushButton>(w.get(), "PathNameBitBtn")->isEnabled());

    // Moving shows the next row, its read-only box too.
    QTest::keyClick(w.get(), Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(child<QLineEdit>(w.get(), "DBDor06")->text(), u"Acc01_2"_s);
    QVERIFY(child<QCheckBox>(w.get(), "DBCheckBox1")->isChecked());

    // Another system shows its own periods.
    systems->setCurrentIndex(3);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user. It is
    // emitted by hand, here and in the other tests, to stand for that choice.
    emit systems->activated(3);
    // System 310 has no periods at this point; deleteAsksTwice adds its own later.
    QVERIFY(gridTexts(w.get()).isEmpty());
    QCOMPARE(w->editor()->system(), 310);
}

void TestPeriodsWindow::decimalControlsFollowTheSetting()
{
    {
        auto w = openWindow();
        QVERIFY(!child<QCheckBox>(w.get(), "FloatingCB")->isVisible());
        QVERIFY(!child<QComboBox>(w.get(), "DBComboBoxCurrency")->isVisible());
        // F5 begins a new period. The controls must stay hidden in that mode too, not just while
        // browsing.
        QTest::keyClick(w.get(), Qt::Key_F5);
        QVERIFY(!child<QCheckBox>(w.get(), "FloatingCB")->isVisible());
        w->editor()->cancel();
    }
    // Switched on before the second window is opened; the first one is already gone with its
    // block.
    CurInstallation().DecimalAmounts = true;
    auto w = openWindow();
    auto *floating = child<QCheckBox>(w.get(), "FloatingCB");
    auto *currency = child<QComboBox>(w.get(), "DBComboBoxCurrency");
    QVERIFY(floating->isVisible());
    QVERIFY(!floating->isEnabled());
    QVERIFY(!currency->isVisible());
    QCOMPARE(currency->count(), 10);
    QCOMPARE(currency->itemText(9), u"يورو"_s);

    QTest::keyClick(w.get(), Qt::Key_F5);
    QVERIFY(floating->isEnabled());
    floating->click();
    QVERIFY(currency->isVisible());
    QVERIFY(currency->isEnabled());
    QCOMPARE(w->editor()->value(u"Dor19"_s).toInt(), 1);

    // Decimal amounts need a currency.
    replaceText(child<QLineEdit>(w.get(), "DBDor03"), u"اعشاري"_s);
    replaceText(child<QLineEdit>(w.get(), "DBDor07"), m_data);
    // Ctrl+Space saves. Name and folder are filled in beforehand so that the missing currency is
    // the check that refuses.
    QTest::keyClick(w.get(), Qt::Key_Space, Qt::ControlModifier);
    QCOMPARE(m_messenger.last().text, PeriodTexts::MsgNoCurrency);
    QCOMPARE(QApplication::focusWidget(), currency);

    currency->setCurrentIndex(1);
    emit currency->activated(1);
    // The stored value is not the index: the entry at index 1 is saved as 2.
    QCOMPARE(w->editor()->value(u"Dor20"_s).toInt(), 2);
    // Drops the new row, so nothing of it is saved, and the currency list hides again as the
    // window returns to a period without decimal amounts.
    w->editor()->cancel();
    QVERIFY(!currency->isVisible());
}

void TestPeriodsWindow::newPeriodShowsModalProgress()
{
    auto w = openWindow();
    auto *systems = child<QComboBox>(w.get(), "DBLSys05");
    systems->setCurrentIndex(2);
    emit systems->activated(2); // 301: no base script, a quick build

    QTest::keyClick(w.get(), Qt::Key_F5);
    auto *database = child<QLineEdit>(w.get(), "DBDor06");
    QVERIFY(database->isEnabled());
    QCOMPARE(QApplication::focusWidget(), database);
    QCOMPARE(child<QLineEdit>(w.get(), "DBDor02")->text(), u"1"_s);
    // The suggested name follows the pattern of Acc01_2, which belongs to period 2 of 1401: a
    // two-digit year, an underscore and the period number, here 02 and 1.
    QCOMPARE(database->text(), u"Pakhsh02_1"_s);
    QVERIFY(child<QFrame>(w.get(), "EntPanel")->isEnabled());
    QVERIFY(!child<QPushButton>(w.get(), "PathNameBitBtn")->isEnabled());
    QVERIFY(!child<QLineEdit>(w.get(), "DBDor07")->isReadOnly());

    replaceText(database, u"Window_301"_s);
    replaceText(child<QLineEdit>(w.get(), "DBDor03"), u"پخش 1402"_s);
    replaceText(child<QLineEdit>(w.get(), "DBDor07"), m_data);

    // What is modal while the database is built.
    QStringList seen;
    // The key press that saves returns only when the database has been built. This timer can still
    // fire meanwhile, because the window lets events through during the build, and so it can note
    // which modal window is up.
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        if (auto *progress = qobject_cast<TFmProgress *>(QApplication::activeModalWidget()))
            seen << progress->windowTitle() + u'|' + progress->info();
    });
    watch.start(5);
    QTest::keyClick(w.get(), Qt::Key_Space, Qt::ControlModifier);
    watch.stop();
    QVERIFY2(m_messenger.isEmpty(), qPrintable(m_messenger.describe()));
    QVERIFY(!seen.isEmpty());
    QVERIFY2(seen.first().startsWith(PeriodTexts::ProgressCaption + u'|'), qPrintable(seen.first()));
    // The progress window has to be gone by the time the save returns, or the window would stay
    // blocked.
    QVERIFY(w->progressWindow() == nullptr);
    QVERIFY(QApplication::activeModalWidget() != qobject_cast<QWidget *>(w->progressWindow()));

    QVERIFY(databaseExists(m_other, u"Window_301"_s));
    QCOMPARE(gridTexts(w.get()), QStringList{u"پخش 1402"_s});
    QVERIFY(!database->isEnabled());
    QVERIFY(!child<QFrame>(w.get(), "EntPanel")->isEnabled());
    QVERIFY(child<QLineEdit>(w.get(), "DBDor07")->isReadOnly());
    // The tools program for the new database, by argument list.
    QCOMPARE(m_runner.started.size(), 1);
    // The first two entries of the recorded call are left out of the comparison; the rest are the
    // period number, the database and the period name, each as an argument of its own, so the
    // space in the name needs no quoting.
    QCOMPARE(m_runner.started.first().mid(2), (QStringList{u"1"_s, u"Window_301"_s, u"پخش 1402"_s}));
    // The new period is a source for the next one.
    QCOMPARE(child<QComboBox>(w.get(), "DBLOldDoreh")->count(), 1);
}

// While the scripts run and the data is carried over, the window's thread
// goes on (a timer of the test fires again and again, the progress moves)
// and a click or a key on the window does nothing, then or later. The
// carry-over is held in the middle of its copy by a lock the test holds on
// what the source period's view reads, and let go by the timer.
void TestPeriodsWindow::longWorkPaintsAndTakesNoInput()
{
    // A period of system 201 to carry from, with rows in ICity, which is
    // read through a view that waits for the test's lock.
    const QString source = u"Window_Src201"_s;
    QString error;
    QVERIFY2(CarryOverTest::createDatabase(source, &error), qPrintable(error));
    // Scope guards run in reverse order of declaration. The gate connection declared further down
    // is therefore closed before this one drops the source database, which PostgreSQL would refuse
    // while a session is still connected to it.
    const auto dropSource = qScopeGuard([&] { CarryOverTest::dropDatabase(source); });
    QVERIFY2(CarryOverTest::runScripts(source, PeriodScripts::RunOrder(201, 0, {201}), &error), qPrintable(error));
    // Puts four rows into ICity, renames the table and sets a view in its old place. Reading the
    // view calls carry_gate, which asks for a shared advisory lock on 7007 and so waits while
    // another session holds that lock exclusively. VOLATILE keeps the planner from evaluating the
    // call ahead of time, and the lock ends with the reader's transaction.
    QVERIFY2(TestServer::instance().psql(source, CarryOverTest::fillSql({u"ICity"_s}, 4)
                                                     + u"ALTER TABLE dbo.ICity RENAME TO icity_gated;\n"
                                                       "CREATE FUNCTION dbo.carry_gate() RETURNS boolean LANGUAGE sql"
                                                       " VOLATILE AS $$ SELECT true FROM"
                                                       " (SELECT pg_advisory_xact_lock_shared(7007)) g $$;\n"
                                                       "CREATE VIEW dbo.ICity AS SELECT * FROM dbo.icity_gated"
                                                       " WHERE dbo.carry_gate();\n"_s,
                                         &error),
             qPrintable(error));
    exec(u"INSERT INTO Doreh (Dor01, Dor02, Dor03, Dor04, Dor05, Dor06, Dor07) VALUES "
         "(201, 1, 'دبير 1402', '1402/01/01', '1402/12/29', ?, ?)"_s,
         {source, m_data});
    // Removes both rows, that of the source and that of the new period, even when a check fails
    // halfway.
    const auto dropRow = qScopeGuard([&] { exec(u"DELETE FROM Doreh WHERE Dor06 = 'Window_Carry'"
                                                 " OR Dor06 = 'Window_Src201'"_s); });
    // The lock needs a session of its own: a session never waits for an advisory lock that it
    // holds itself. The connection is to the source database because advisory locks are separate
    // for each database.
    QSqlDatabase gate = TestServer::instance().connect(u"gate"_s, source);
    const auto closeGate = qScopeGuard([&] {
        // The handle is emptied first, since Qt complains when a connection is removed while a
        // handle still refers to it.
        gate = QSqlDatabase();
        Pg::close(u"gate"_s);
    });
    // Takes the exclusive lock before the window starts to work, so the copy is sure to meet it.
    QVERIFY(scalar(gate, u"SELECT pg_advisory_lock(7007)"_s).isValid());

    auto w = openWindow();
    auto *systems = child<QComboBox>(w.get(), "DBLSys05");
    const int index = systems->findData(201);
    QVERIFY(index >= 0);
    systems->setCurrentIndex(index);
    emit systems->activated(index);
    QTest::keyClick(w.get(), Qt::Key_F5);
    replaceText(child<QLineEdit>(w.get(), "DBDor06"), u"Window_Carry"_s);
    replaceText(child<QLineEdit>(w.get(), "DBDor03"), u"دبير 1403"_s);
    replaceText(child<QLineEdit>(w.get(), "DBDor07"), m_data);
    QTest::mouseClick(child<QCheckBox>(w.get(), "EntDBCheckBox"), Qt::LeftButton);
    auto *sources = child<QComboBox>(w.get(), "DBLOldDoreh");
    // One entry proves that the list is limited to periods of system 201, as system 101 has two of
    // its own.
    QCOMPARE(sources->count(), 1);
    sources->setCurrentIndex(0);
    emit sources->activated(0);

    // Clicks and keys that would each change something: a new row, the
    // window closed, the row cancelled.
    const auto pokeTheWindow = [&] {
        QTest::mouseClick(child<QToolButton>(w.get(), "DorehInsertButton"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(w.get(), "ExitBitBtn"), Qt::LeftButton);
        QTest::keyClick(w.get(), Qt::Key_F5);
        QTest::keyClick(w.get(), Qt::Key_Backspace, Qt::AltModifier);
    };
    int scriptTicks = 0;
    // Counts the ticks seen while the copy waits. At 5 it is turned into -5, which marks the lock
    // as released and keeps later ticks from counting or unlocking again.
    int blockedTicks = 0;
    bool pokedInScripts = false;
    bool pokedInCarryOver = false;
    QStringList shown;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        TFmProgress *progress = w->progressWindow();
        // There is no progress window before the work starts or after it ends, and such ticks
        // count for nothing.
        if (!progress)
            return;
        // Adds a text only when it differs from the last one, so the list shows the steps in order
        // instead of one entry per tick.
        if (shown.isEmpty() || shown.last() != progress->info())
            shown << progress->info();
        // The progress text tells the script phase from the carry-over. The early return below
        // spares this phase the lock query.
        if (progress->info() == PeriodTexts::InfoCreateTables || progress->info() == PeriodTexts::InfoUpdateDatabase) {
            ++scriptTicks;
            if (!pokedInScripts) {
                // Set before the pokes, so that a tick arriving while they are handled cannot poke
                // again.
                pokedInScripts = true;
                pokeTheWindow();
            }
            return;
        }
        // Asks the server whether a session is really waiting for the lock, rather than guessing
        // from elapsed time. pg_locks covers the whole server, so the name of the source database
        // narrows it down.
        const bool blocked = scalar(m_other, u"SELECT count(*) FROM pg_locks l JOIN pg_database d ON d.oid = l.database"
                                             " WHERE l.locktype = 'advisory' AND NOT l.granted AND d.datname = ?"_s,
                                    {source})
                                 .toInt()
                             > 0;
        if (!blocked || blockedTicks < 0)
            return;
        if (!pokedInCarryOver) {
            pokedInCarryOver = true;
            pokeTheWindow();
        }
        // Let go after the timer has fired again and again meanwhile.
        if (++blockedTicks == 5) {
            // Must go through the gate connection, because only the session that took the lock can
            // release it.
            scalar(gate, u"SELECT pg_advisory_unlock(7007)"_s);
            blockedTicks = -blockedTicks;
        }
    });
    watch.start(10);
    QTest::keyClick(w.get(), Qt::Key_Space, Qt::ControlModifier);
    watch.stop();

    QVERIFY2(m_messenger.isEmpty(), qPrintable(m_messenger.describe()));
    QVERIFY(pokedInScripts);
    QVERIFY(pokedInCarryOver);
    // One tick could be a chance event at the start; a second one shows that the event loop kept
    // turning while the scripts ran.
    QVERIFY2(scriptTicks >= 2, qPrintable(QString::number(scriptTicks)));
    // Exactly -5 means that the copy was seen waiting on five ticks and was then let go once. A
    // positive value would mean that the lock was not released by the timer.
    QCOMPARE(blockedTicks, -5);
    // The progress moved on while the work ran: the carry-over's table showed.
    QVERIFY2(shown.contains(CarryOverLists::TableLabel(u"ICity"_s)), qPrintable(shown.join(u" | "_s)));
    // Nothing of what was clicked or typed acted.
    QVERIFY(w->isVisible());
    QCOMPARE(w->editor()->mode(), DorehEditor::Mode::Browse);
    QVERIFY(!m_dm->inTransaction());
    // Input might have been queued instead of discarded. Running the pending events gives it the
    // chance to act, and the same checks are then made again.
    QCoreApplication::processEvents();
    QVERIFY(w->isVisible());
    QCOMPARE(w->editor()->mode(), DorehEditor::Mode::Browse);
    // Two names and no third: the insert that was poked during the work left no row behind.
    QCOMPARE(gridTexts(w.get()), (QStringList{u"دبير 1402"_s, u"دبير 1403"_s}));
    QVERIFY(databaseExists(m_other, u"Window_Carry"_s));
    QSqlDatabase made = TestServer::instance().connect(u"made"_s, u"Window_Carry"_s);
    // The same four rows that were put into the source, read from the new database itself.
    QCOMPARE(scalar(made, u"SELECT count(*) FROM dbo.ICity"_s).toInt(), 4);
    // The handle, the connection and the window are let go in turn before the drop, which would
    // fail with a session still open on the database.
    made = QSqlDatabase();
    Pg::close(u"made"_s);
    w.reset();
    CarryOverTest::dropDatabase(u"Window_Carry"_s);
}

void TestPeriodsWindow::refusedCheckFocusesItsField()
{
    auto w = openWindow();
    QTest::keyClick(w.get(), Qt::Key_F5);
    // Saves with the name still empty, which is the first thing the check refuses here.
    QTest::keyClick(w.get(), Qt::Key_Space, Qt::ControlModifier);
    QCOMPARE(m_messenger.last().text, PeriodTexts::MsgNoName);
    QCOMPARE(m_messenger.last().caption, PeriodTexts::Error);
    QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(w.get(), "DBDor03"));
    // The row stays in insert, with its transaction, until cancelled.
    QCOMPARE(w->editor()->mode(), DorehEditor::Mode::Insert);
    QVERIFY(m_dm->inTransaction());
    // Alt+Backspace cancels the insert, which also ends the transaction opened for it.
    QTest::keyClick(w.get(), Qt::Key_Backspace, Qt::AltModifier);
    QCOMPARE(w->editor()->mode(), DorehEditor::Mode::Browse);
    QVERIFY(!m_dm->inTransaction());
}

// A creation the server refuses says why in the window's message, every
// time; the failed row is rolled back and gone, so each try types it anew.
void TestPeriodsWindow::refusedFolderSaysWhyEveryTime()
{
    const QString folder = m_folders.ofAnotherOwner(u"rootowned"_s);
    // Such a folder cannot be made on every machine; an empty path means there is nothing to test
    // with, so the test is skipped instead of failed.
    if (folder.isEmpty())
        QSKIP("no folder of another owner to offer");
    auto w = openWindow();
    auto *systems = child<QComboBox>(w.get(), "DBLSys05");
    systems->setCurrentIndex(2);
    emit systems->activated(2);
    // Taken before the first try, so that a failed row left in the list would show as a higher
    // count.
    const int rows = w->editor()->rowCount();
    QString first;
    for (int attempt = 0; attempt < 3; ++attempt) {
        press(w.get(), Qt::Key_F5);
        replaceText(child<QLineEdit>(w.get(), "DBDor06"), u"Refused_W"_s);
        replaceText(child<QLineEdit>(w.get(), "DBDor03"), u"پوشه نادرست"_s);
        replaceText(child<QLineEdit>(w.get(), "DBDor07"), folder);
        // Cleared just before the save, so the count of one below belongs to this attempt alone.
        m_messenger.clear();
        press(w.get(), Qt::Key_Space, Qt::ControlModifier);
        QVERIFY2(m_messenger.count() == 1, qPrintable(u"attempt %1: %2"_s.arg(attempt).arg(m_messenger.describe())));
        // The first text becomes the measure for the other two attempts. A later message that is
        // shorter or differently worded fails the test even if it still names a failure.
        if (attempt == 0)
            first = m_messenger.calls().at(0).text;
        QVERIFY2(m_messenger.calls().at(0).text == first
                     && first.startsWith(PeriodTexts::MsgCreateFailed + u'\n')
                     && first.contains(u"متعلق به حساب كاربري سرور PostgreSQL نيست"_s),
                 qPrintable(u"attempt %1: %2"_s.arg(attempt).arg(m_messenger.describe())));
        QVERIFY(!databaseExists(m_other, u"Refused_W"_s));
        QCOMPARE(w->editor()->mode(), DorehEditor::Mode::Browse);
        QCOMPARE(w->editor()->rowCount(), rows);
        QVERIFY(!m_dm->inTransaction());
    }
}

void TestPeriodsWindow::rightsEndActionsSilently()
{
    // Leaves the first right and takes the other three. The change is made before the window
    // opens, and init undoes it for the next test.
    CurUser.Rights[1] = {1, 0, 0, 0};
    auto w = openWindow();
    QTest::keyClick(w.get(), Qt::Key_F5);
    // Typing is tried as well as the keys: without the right to edit, the x must not reach the
    // field, as the unchanged name below shows.
    typeText(child<QLineEdit>(w.get(), "DBDor03"), u"x"_s);
    QTest::keyClick(w.get(), Qt::Key_Delete, Qt::ControlModifier);
    QVERIFY(m_messenger.isEmpty());
    QCOMPARE(w->editor()->mode(), DorehEditor::Mode::Browse);
    QCOMPARE(child<QLineEdit>(w.get(), "DBDor03")->text(), u"سال 1400"_s);
    QVERIFY(!m_dm->inTransaction());
}

void TestPeriodsWindow::otherSystemSavesThePendingEditFirst()
{
    auto w = openWindow();
    replaceText(child<QLineEdit>(w.get(), "DBDor03"), u"سال 1400 ب"_s);
    // Typing in a field is enough to move the editor from Browse to Edit.
    QCOMPARE(w->editor()->mode(), DorehEditor::Mode::Edit);
    auto *systems = child<QComboBox>(w.get(), "DBLSys05");
    systems->setCurrentIndex(1);
    // The switch of system is what triggers the save; no save key is pressed in this test.
    emit systems->activated(1);
    QCOMPARE(w->editor()->system(), 201);
    QCOMPARE(scalar(m_other, u"SELECT Dor03 FROM Doreh WHERE Dor01 = 101 AND Dor02 = 1"_s).toString(),
             u"سال 1400 ب"_s);
    // Puts back the name that tests of system 101 start from.
    exec(u"UPDATE Doreh SET Dor03 = 'سال 1400' WHERE Dor01 = 101 AND Dor02 = 1"_s);
}

void TestPeriodsWindow::closingSavesFirst()
{
    {
        auto w = openWindow();
        replaceText(child<QLineEdit>(w.get(), "DBDor03"), QString());
        // An empty name refuses the save: the window stays.
        QVERIFY(!w->close());
        QVERIFY(w->isVisible());
        QCOMPARE(m_messenger.last().text, PeriodTexts::MsgNoName);
        replaceText(child<QLineEdit>(w.get(), "DBDor03"), u"سال 1400 ج"_s);
        // With a valid name, Ctrl+Q saves and closes in one step, without a question.
        QTest::keyClick(w.get(), Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(!w->isVisible());
    }
    QCOMPARE(scalar(m_other, u"SELECT Dor03 FROM Doreh WHERE Dor01 = 101 AND Dor02 = 1"_s).toString(),
             u"سال 1400 ج"_s);
    exec(u"UPDATE Doreh SET Dor03 = 'سال 1400' WHERE Dor01 = 101 AND Dor02 = 1"_s);
}

void TestPeriodsWindow::deleteAsksTwice()
{
    exec(u"INSERT INTO Doreh (Dor01, Dor02, Dor03, Dor06) VALUES (310, 7, 'حذفي', 'NoSuchDb_7')"_s);
    auto w = openWindow();
    auto *systems = child<QComboBox>(w.get(), "DBLSys05");
    systems->setCurrentIndex(3);
    emit systems->activated(3);
    QCOMPARE(gridTexts(w.get()), QStringList{u"حذفي"_s});
    // Queued before the key, since both questions are asked while it is being handled. The No to
    // the second question does not keep the row: it is gone from the grid and the table below.
    m_messenger.queueAnswers({Msg::Yes, Msg::No});
    QTest::keyClick(w.get(), Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(m_messenger.count(RecordingMessenger::Box::YesNo), 2);
    QCOMPARE(m_messenger.calls().at(0).caption, PeriodTexts::DeleteCaption);
    QVERIFY(gridTexts(w.get()).isEmpty());
    QCOMPARE(scalar(m_other, u"SELECT count(*) FROM Doreh WHERE Dor01 = 310 AND Dor02 = 7"_s).toInt(), 0);
}

void TestPeriodsWindow::folderChangeDialog()
{
    auto w = openWindow();
    auto *path = child<QPushButton>(w.get(), "PathNameBitBtn");

    // Unchanged: closes and writes nothing.
    bool closedQuietly = false;
    // The step is armed before the button is clicked, because the click does not return until the
    // dialog has closed. Results leave the step through a flag, as a QVERIFY inside it would end
    // the step and not the test.
    whenModal<TFmChangeDataBasePath>([&](TFmChangeDataBasePath *dialog) {
        auto *edit = dialog->findChild<QLineEdit *>(u"Dor07Edit"_s);
        // The dialog has to open with the folder of the current period already filled in. The
        // later checks are joined to this one, so a single failure keeps the flag false.
        closedQuietly = edit->text() == m_data;
        if (!closedQuietly)
            qWarning("folder shown: %s", qPrintable(edit->text()));
        auto *save = dialog->findChild<QAction *>(u"Save"_s);
        closedQuietly = closedQuietly && save->shortcut() == QKeySequence(Qt::Key_F8);
        save->trigger();
        closedQuietly = closedQuietly && !dialog->isVisible();
    });
    path->click();
    QVERIFY(closedQuietly);
    QVERIFY(!m_dm->inTransaction());
    QVERIFY(m_messenger.isEmpty());

    // A folder without the database: the message, the dialog stays; Esc ends it.
    const QString other = m_folders.make(u"other"_s);
    bool stayed = false;
    whenModal<TFmChangeDataBasePath>([&](TFmChangeDataBasePath *dialog) {
        auto *edit = dialog->findChild<QLineEdit *>(u"Dor07Edit"_s);
        edit->setText(other);
        dialog->findChild<QPushButton *>(u"BitBtn1"_s)->click();
        // Read right after the refused save: the dialog must still be up, with the focus back on
        // the folder field.
        stayed = dialog->isVisible() && dialog->focusWidget() == edit;
        auto *exit = dialog->findChild<QAction *>(u"Exit"_s);
        stayed = stayed && exit->shortcuts().contains(QKeySequence(Qt::Key_Escape));
        // The dialog has to be ended here, or the click that opened it would never return.
        exit->trigger();
    });
    path->click();
    QVERIFY(stayed);
    QCOMPARE(m_messenger.last().text, PeriodTexts::MsgNotInFolder);
    // The stored folder is still the old one, so the refused change wrote nothing.
    QCOMPARE(scalar(m_other, u"SELECT Dor07 FROM Doreh WHERE Dor01 = 101 AND Dor02 = 1"_s).toString(), m_data);

    // Not while inserting.
    press(w.get(), Qt::Key_F5);
    QVERIFY(!path->isEnabled());
    w->editor()->cancel();
}

void TestPeriodsWindow::helpAndSearch()
{
    auto w = openWindow();
    QString title;
    bool searchRowHidden = false;
    whenModal<THelp2Fm>([&](THelp2Fm *help) {
        title = help->title();
        searchRowHidden = !help->findChild<QLabel *>(u"FehrestLabel"_s)->isVisible();
        // Closes the help, without which the key press below would not come back.
        help->close();
    });
    press(w.get(), Qt::Key_F1);
    QCOMPARE(title, PeriodTexts::HelpTitle);
    QVERIFY(searchRowHidden);

    // F4 lists the system's periods; the choice becomes the current row.
    int listed = 0;
    whenModal<TFmList>([&](TFmList *list) {
        auto *grid = list->findChild<QTableView *>(u"ListDBGrd"_s);
        listed = grid->model()->rowCount();
        // Row 1 is the second one, as rows count from zero; it holds period 2, the number compared
        // at the end.
        grid->setCurrentIndex(grid->model()->index(1, 0));
        list->findChild<QAction *>(u"SelectAction"_s)->trigger();
    });
    press(w.get(), Qt::Key_F4);
    QCOMPARE(listed, 2);
    QCOMPARE(w->editor()->value(u"Dor02"_s).toInt(), 2);
}

// The window's own carry-over path: a new period with "انتقال از دوره" ticked
// and a source period chosen in its list carries over from that period.
void TestPeriodsWindow::carryOverFromTheWindow()
{
    auto w = openWindow();
    auto *systems = child<QComboBox>(w.get(), "DBLSys05");
    systems->setCurrentIndex(2);
    emit systems->activated(2); // 301: no base script, a quick build
    auto *database = child<QLineEdit>(w.get(), "DBDor06");
    auto *carry = child<QCheckBox>(w.get(), "EntDBCheckBox");
    auto *sources = child<QComboBox>(w.get(), "DBLOldDoreh");

    QTest::keyClick(w.get(), Qt::Key_F5);
    replaceText(database, u"Carry_301_Src"_s);
    replaceText(child<QLineEdit>(w.get(), "DBDor03"), u"پخش مبدا"_s);
    replaceText(child<QLineEdit>(w.get(), "DBDor07"), m_data);
    QTest::keyClick(w.get(), Qt::Key_Space, Qt::ControlModifier);
    QVERIFY2(m_messenger.isEmpty(), qPrintable(m_messenger.describe()));
    // The number is read back instead of assumed, since it depends on the periods of system 301
    // that earlier tests left behind.
    QSqlQuery sourceRow = exec(u"SELECT Dor02 FROM Doreh WHERE Dor01 = 301 AND Dor06 = 'Carry_301_Src'"_s);
    QVERIFY(sourceRow.next());
    const int source = sourceRow.value(0).toInt();

    press(w.get(), Qt::Key_F5); // the build's progress window took the activation
    replaceText(database, u"Carry_301_New"_s);
    replaceText(child<QLineEdit>(w.get(), "DBDor03"), u"پخش با انتقال"_s);
    replaceText(child<QLineEdit>(w.get(), "DBDor07"), m_data);
    // The list of sources opens up only once the box is ticked, as the checks after the click
    // show.
    QVERIFY(!sources->isEnabled());
    QVERIFY(carry->isEnabled());
    carry->click();
    QVERIFY(carry->isChecked());
    QVERIFY(sources->isEnabled());
    // Looked up by name, because the list may also hold a period made by an earlier test and its
    // index is then not fixed.
    const int index = sources->findText(u"پخش مبدا"_s);
    QVERIFY(index >= 0);
    sources->setCurrentIndex(index);
    emit sources->activated(index);
    press(w.get(), Qt::Key_Space, Qt::ControlModifier);
    QVERIFY2(m_messenger.isEmpty(), qPrintable(m_messenger.describe()));

    QVERIFY(databaseExists(m_other, u"Carry_301_New"_s));
    QSqlQuery row = exec(u"SELECT Dor08, Dor09 FROM Doreh WHERE Dor01 = 301 AND Dor06 = 'Carry_301_New'"_s);
    QVERIFY(row.next());
    // Dor08 keeps the number of the chosen source period, and Dor09 is 1 for a period made with
    // the carry-over ticked.
    QCOMPARE(row.value(0).toInt(), source);
    QCOMPARE(row.value(1).toInt(), 1);
    // Looks for the one name instead of comparing the whole grid, which shows the other periods of
    // system 301 too.
    QVERIFY(gridTexts(w.get()).contains(u"پخش با انتقال"_s));
}

// Supplies main with a QApplication, which the widgets need. The moc file is included below
// because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestPeriodsWindow)
#include "tst_periodswindow.moc"
