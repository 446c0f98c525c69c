// The two export windows offscreen: the period list, the proposed names, the
// ranges kept in shape, an export run through the window with its messages,
// and the main window's export menu.
#include "tst_transferdata_support.h"

#include "app/mainfm.h"
#include "app/toolwindows.h"
#include "base/centraldm.h"
#include "base/curuser.h"
#include "base/menurights.h"
#include "exports/exportnames.h"
#include "exports/gui/transferdatamalifm.h"
#include "exports/gui/transferdatasalafm.h"
#include "platform/clock.h"
#include "platform/processrunner.h"
#include "recordingmessenger.h"
#include "testserver.h"
#include "widgets/dateedit.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QTimer>
#include <QToolButton>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlError>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The clock stands still at 14:05:37, which gives the "14-05" in the proposed file names below;
// the seconds do not appear in them. Its date is the same day as the Persian login date 1403/02/15
// set in init().
class FixedClock final : public Clock
{
public:
    QDateTime now() const override { return QDateTime(QDate(2024, 5, 4), QTime(14, 5, 37)); }
};

// Satisfies TMainFm's constructor without starting a process: run() returns a default result, and
// startDetached() reports success but leaves the process id argument unwritten.
class NoRunner final : public ProcessRunner
{
public:
    ProcessResult run(const ProcessRequest &) override { return {}; }
    bool startDetached(const QString &, const QStringList &, const QString &, qint64 *) override { return true; }
};

// What the process writes to its standard error meanwhile (libpq prints a
// server's notices there).
class StderrCapture
{
public:
    // Redirects at descriptor level, because libpq writes through the C library's stderr and a Qt
    // message handler would not see that text.
    StderrCapture()
    {
        // The temporary file has no descriptor to redirect to until it is open.
        m_file.open();
        // Text buffered before the capture has to go to the real stderr, or it would end up in the
        // file and count as output of the export.
        std::fflush(stderr);
        // A duplicate of the old descriptor 2 is the way back, since dup2 closes the original.
        m_saved = ::dup(2);
        ::dup2(m_file.handle(), 2);
    }
    // A failing QVERIFY or QCOMPARE returns from the test at once; the destructor then still gives
    // the process its stderr back.
    ~StderrCapture() { take(); }
    // Ends the capture and returns what was written. The first call restores descriptor 2 and
    // reads the file; a later one, such as the destructor's, finds m_saved at -1 and returns the
    // kept bytes without touching the descriptors again.
    QByteArray take()
    {
        if (m_saved < 0)
            return m_taken;
        // Anything still buffered belongs to the capture, so it is flushed while descriptor 2
        // still points at the file.
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
        // The duplicated descriptor shares its offset with the file's own handle, so the position
        // is behind the last text written and must go back to the start before reading.
        m_file.seek(0);
        m_taken = m_file.readAll();
        return m_taken;
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
    QByteArray m_taken;
};

// These texts are compared letter by letter with the recorded message, so the Arabic and Persian
// letter forms in them matter. kDone also decides whether exportsThroughTheWindow() expects a
// file.
const QString kDone = u"آماده سازي فايل انتقالي انجام شد."_s;
const QString kNoData = u"اطلاعاتي پيدا نشد."_s;
const QString kFailed = u"آماده سازي فايل انتقالي مقدور نمي باشد."_s;

// Finds a control at any depth by object name and type. The callers use the result without a null
// check, so the warning is what tells which name or type did not match.
template<typename T>
T *child(QWidget *window, const QString &name)
{
    T *w = window->findChild<T *>(name);
    if (!w)
        qWarning("no control %s", qPrintable(name));
    return w;
}

} // namespace

// Qt Test runs the slots in the order declared here: initTestCase() once, then init() and
// cleanup() around each test and each of its data rows. The database and program folder are
// therefore shared by all tests, while the global user, the profile and the central data module
// are renewed for each row.
class TestTransferWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void windowListsPeriodsAndProposesNames();
    void numberAndDateRangesKeepTheirShape();
    void exportsThroughTheWindow_data();
    void exportsThroughTheWindow();
    void mainWindowShowsTheExportMenuUnderTaggedProfiles();
    void reversedDateRangeIsRefused_data();
    void reversedDateRangeIsRefused();
    void fileButtonOpensASaveDialog_data();
    void fileButtonOpensASaveDialog();

private:
    QTemporaryDir m_root;
    RecordingMessenger m_messenger;
    FixedClock m_clock;
    // Built with m_messenger, so it is declared after it and destroyed before it; cleanup()
    // normally releases it earlier.
    std::unique_ptr<TCentralDm> m_dm;
};

void TestTransferWindows::initTestCase()
{
    REQUIRE_TEST_SERVER();
    TestServer &server = TestServer::instance();
    QVERIFY(m_root.isValid());
    QVERIFY(server.writeProgramFolder(m_root.path()));
    QString error;
    QVERIFY2(ExportTest::makePeriodDatabase(u"Acc02_1"_s, &error), qPrintable(error));
    // Twenty generated documents get the numbers 100 to 119, next to the hand-made 1 to 7. The "no
    // document" row relies on 500 lying outside both groups.
    QVERIFY2(server.psql(u"Acc02_1"_s, ExportTest::financialRowsSql(20) + ExportTest::personnelRowsSql(), &error),
             qPrintable(error));
    // Period 2 is inserted before period 1 so that a list in insertion order would fail the order
    // check. The row of system 201 must not appear in either window. Of the three databases named,
    // this test creates just Acc02_1.
    QVERIFY2(server.psql(u"CentralDB"_s,
                        u"INSERT INTO Doreh (Dor01, Dor02, Dor03, Dor04, Dor05, Dor06) VALUES"
                        " (101, 2, 'سال 1403', '1403/01/01', '1403/12/29', 'Acc03_2'),"
                        " (101, 1, 'سال 1402', '1402/01/01', '1402/12/29', 'Acc02_1'),"
                        " (201, 1, 'دبيرخانه', '1402/01/01', '1402/12/29', 'Dab02_1');"_s,
                        &error),
            qPrintable(error));
}

void TestTransferWindows::init()
{
    m_messenger.clear();
    // The user data and the profile are globals that tests change, for example OutPutPath and
    // CustomerProfile, so each test starts from fresh values.
    CurUser = TCurUser();
    CurUser.AppPath = m_root.path() + u'/';
    CurUser.ServerLogin = TestServer::instance().login();
    CurUser.ServerPassword = TestServer::instance().password();
    // Source of the date part in the proposed names: 1403/02/15 becomes 1403-02-15.
    CurUser.LoginDate = u"1403/02/15"_s;
    CurInstallation().CustomerProfile = ExportProfiles::Virsolekt;
    m_dm = std::make_unique<TCentralDm>(m_messenger);
    QVERIFY(m_dm->ConnectCentralDb());
    QVERIFY(m_dm->RunSqlConfig());
    CentralDm = m_dm.get();
    // Messages recorded while connecting and configuring must not count, because the tests expect
    // exactly one message from the window.
    m_messenger.clear();
}

void TestTransferWindows::cleanup()
{
    // The global pointer is cleared first so that it does not refer to a destroyed object.
    CentralDm = nullptr;
    m_dm.reset();
}

void TestTransferWindows::windowListsPeriodsAndProposesNames()
{
    TFmTransferDataMali window(m_messenger, m_clock);
    window.show();
    QCOMPARE(window.windowTitle(), u"انتقال اطلاعات مالي"_s);
    QStandardItemModel *periods = window.DorehQuery();
    QCOMPARE(periods->rowCount(), 2); // system 101 only, by code
    QCOMPARE(periods->item(0, 1)->text(), u"سال 1402"_s);
    QCOMPARE(window.chosenPeriod()->Dor06, u"Acc02_1"_s);
    // The range edits stay disabled until their check box is ticked, though they already hold the
    // widest number range, 1 to 99999.
    for (const char *name : {"FShoEdit", "LShoEdit"})
        QVERIFY(!child<QLineEdit>(&window, QString::fromLatin1(name))->isEnabled());
    QVERIFY(!child<TDateEdit>(&window, u"FTarEdit"_s)->isEnabled());
    QCOMPARE(child<QLineEdit>(&window, u"FShoEdit"_s)->text(), u"1"_s);
    QCOMPARE(child<QLineEdit>(&window, u"LShoEdit"_s)->text(), u"99999"_s);

    auto *file = child<QLineEdit>(&window, u"BackupFileNameEdit"_s);
    QCOMPARE(file->text(), m_root.path() + u"/BackupData_1403-02-15_14-05.dat"_s);
    // A typed path does not survive a change of kind: each click on another kind puts a fresh
    // proposal in the edit. Tests that need their own path must therefore choose the kind first.
    file->setText(u"/typed/by/the/user.dat"_s);
    child<QRadioButton>(&window, u"KindCsvRB"_s)->click();
    QCOMPARE(file->text(), m_root.path() + u"/Hesab_Virsolekt_1403-02-15_14-05.csv"_s);
    child<QRadioButton>(&window, u"KindSqlServerRB"_s)->click();
    QCOMPARE(file->text(), m_root.path() + u"/BackupData_1403-02-15_14-05.dat"_s);

    // Called directly with other values to show the parts: slashes in the date become dashes, 9:03
    // is padded to 09-03, and the profile gives the middle of the name.
    QCOMPARE(ProposedExportFileName(TransferKind::Csv, u"/p/"_s, u"1390/05/12"_s, QTime(9, 3), ExportProfiles::Horvelsiq),
             u"/p/Hesab_Horvelsiq_1390-05-12_09-03.csv"_s);

    TFmTransferDataSala sala(m_messenger, m_clock);
    sala.show();
    QCOMPARE(sala.windowTitle(), u"انتقال اطلاعات پرسنلي"_s);
    QCOMPARE(sala.DorehQuery()->rowCount(), 2);
    // Uses findChild directly because the control is meant to be absent, and child() would print a
    // warning. The personnel window has no document number range.
    QVERIFY(!sala.findChild<QCheckBox *>(u"ShoCheckBox"_s));
    child<QRadioButton>(&sala, u"KindCsvRB"_s)->click();
    QCOMPARE(child<QLineEdit>(&sala, u"BackupFileNameEdit"_s)->text(),
             m_root.path() + u"/Hesab_Virsolekt_1403-02-15_14-05.csv"_s);
}

void TestTransferWindows::numberAndDateRangesKeepTheirShape()
{
    TFmTransferDataMali window(m_messenger, m_clock);
    window.show();
    // The copying tested below happens when an edit loses focus, and widgets in a window that is
    // not up cannot take focus.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    child<QCheckBox>(&window, u"ShoCheckBox"_s)->setChecked(true);
    auto *first = child<QLineEdit>(&window, u"FShoEdit"_s);
    auto *last = child<QLineEdit>(&window, u"LShoEdit"_s);
    QVERIFY(first->isEnabled() && last->isEnabled());

    first->clear();
    QTest::keyClicks(first, u"12a3"_s);
    QCOMPARE(first->text(), u"123"_s);
    // A Persian digit is sent as text because it has no key code of its own. It is stored as the
    // Latin 4, so 123 grows to 1234; then 5 fits and 6 is refused.
    QTest::sendKeyEvent(QTest::Click, first, Qt::Key_unknown, u"۴"_s, Qt::NoModifier);
    QTest::keyClicks(first, u"56"_s);
    QCOMPARE(first->text(), u"12345"_s); // a sixth character cannot be entered

    // First above last: leaving the last edit copies the first.
    first->setText(u"500"_s);
    last->setText(u"20"_s);
    last->setFocus();
    first->setFocus();
    QCOMPARE(last->text(), u"500"_s);
    first->setText(u"40"_s);
    // An empty last number is treated like one that is too small: on leaving the edit it takes the
    // first, here 40.
    last->clear();
    last->setFocus();
    first->setFocus();
    QCOMPARE(last->text(), u"40"_s);

    child<QCheckBox>(&window, u"TarCheckBox"_s)->setChecked(true);
    auto *firstDate = child<TDateEdit>(&window, u"FTarEdit"_s);
    auto *lastDate = child<TDateEdit>(&window, u"LTarEdit"_s);
    QVERIFY(firstDate->isEnabled());
    firstDate->setDate(u"1402/03/01"_s);
    // The exit handler is called directly, without moving the focus. It raises the last date to
    // the first when it lies before it, as 1402/02/01 does against 1402/03/01 below.
    window.LTarEditExit();
    QCOMPARE(lastDate->Date(), u"1402/03/01"_s);
    lastDate->setDate(u"1402/02/01"_s);
    window.LTarEditExit();
    QCOMPARE(lastDate->Date(), u"1402/03/01"_s);
}

void TestTransferWindows::exportsThroughTheWindow_data()
{
    QTest::addColumn<bool>("personnel");
    QTest::addColumn<bool>("text");
    QTest::addColumn<bool>("numbersAboveLast");
    QTest::addColumn<bool>("missingFolder");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("message");
    QTest::newRow("financial backup") << false << false << false << false << u"پيام"_s << kDone;
    QTest::newRow("financial text") << false << true << false << false << u"پيام"_s << kDone;
    // The number and folder cases use the financial window, the one that has the document number
    // range.
    QTest::newRow("financial, no document") << false << true << true << false << u"پيام"_s << kNoData;
    QTest::newRow("financial, no folder") << false << true << false << true << u"خطا"_s << kFailed;
    QTest::newRow("personnel backup") << true << false << false << false << u"پيام"_s << kDone;
    QTest::newRow("personnel text") << true << true << false << false << u"پيام"_s << kDone;
}

void TestTransferWindows::exportsThroughTheWindow()
{
    QFETCH(bool, personnel);
    QFETCH(bool, text);
    QFETCH(bool, numbersAboveLast);
    QFETCH(bool, missingFolder);
    QFETCH(QString, caption);
    QFETCH(QString, message);
    std::unique_ptr<TransferDataFm> window;
    if (personnel)
        window = std::make_unique<TFmTransferDataSala>(m_messenger, m_clock);
    else
        window = std::make_unique<TFmTransferDataMali>(m_messenger, m_clock);
    window->show();
    if (text)
        child<QRadioButton>(window.get(), u"KindCsvRB"_s)->click();
    if (numbersAboveLast) {
        child<QCheckBox>(window.get(), u"ShoCheckBox"_s)->setChecked(true);
        child<QLineEdit>(window.get(), u"FShoEdit"_s)->setText(u"500"_s);
        // No document matches whether the last number stays 20 or is raised to 500: the range 500
        // to 20 is empty, and no document is numbered 500.
        child<QLineEdit>(window.get(), u"LShoEdit"_s)->setText(u"20"_s);
    }
    if (!text) {
        // A first export finds no scratch database to drop: the server's
        // notice of that is not printed.
        QVERIFY(TestServer::instance().psql(u"CentralDB"_s, u"DROP DATABASE IF EXISTS \"BackupData\""_s));
        // Covers notices that arrive as Qt warnings; StderrCapture covers those libpq prints
        // itself. The capture begins after the DROP above, so output of that statement is not
        // counted.
        QTest::failOnWarning(QRegularExpression(u"NOTICE|does not exist"_s));
    }
    StderrCapture terminal;
    QTemporaryDir out;
    // The "missing" folder is not created, which makes the export fail. The path is entered after
    // the kind was chosen, since that choice overwrites the edit.
    const QString file = out.filePath(missingFolder ? u"missing/out"_s : u"out"_s);
    child<QLineEdit>(window.get(), u"BackupFileNameEdit"_s)->setText(file);
    // While the export runs on its thread, the copy-wait window is up and
    // modal, so nothing else takes input.
    QString busyTitle;
    // Queued before the click, because click() returns only when the export is over. The timer
    // fires in the event loop that runs meanwhile; if no wait window were up then, busyTitle would
    // stay empty and the comparison below would fail.
    QTimer::singleShot(0, window.get(), [&busyTitle] {
        if (QWidget *modal = QApplication::activeModalWidget(); modal && modal->inherits("TWaitCopyFm"))
            busyTitle = modal->windowTitle();
    });
    child<QPushButton>(window.get(), u"OkBitBtn"_s)->click();
    // Taken before the checks, so that their failure texts reach the real stderr.
    const QByteArray printed = terminal.take();
    QVERIFY2(!printed.contains("NOTICE"), printed.constData());
    QCOMPARE(busyTitle, u"انتقال اطلاعات"_s);
    for (QWidget *top : QApplication::topLevelWidgets()) // and gone afterwards
        QVERIFY(!top->inherits("TWaitCopyFm"));
    QCOMPARE(m_messenger.count(), 1);
    QCOMPARE(m_messenger.last().caption, caption);
    QCOMPARE(m_messenger.last().text, message);
    // A file may exist only after success: neither the "no data" nor the "no folder" case may
    // leave one behind.
    QCOMPARE(QFile::exists(file), message == kDone);
    QVERIFY(window->isVisible()); // it stays open for a further export
}

void TestTransferWindows::mainWindowShowsTheExportMenuUnderTaggedProfiles()
{
    NoRunner runner;
    TMainFm main(m_messenger, runner);
    RegisterToolWindows(main);
    QVERIFY(main.hasWindowOpener(MainCommand::TransferDataMali));
    QVERIFY(main.hasWindowOpener(MainCommand::TransferDataSala));
    // 12 and 15 are the ends of the range that shows the menu, 11 and 16 the nearest values
    // outside it. The rights are computed again after each change of profile.
    for (const int profile : {0, 1, 11, 12, 13, 14, 15, 16}) {
        CurInstallation().CustomerProfile = profile;
        main.ApplyMenuRights();
        QCOMPARE(main.menuRights().transferDataVisible, profile >= 12 && profile <= 15);
    }
}

void TestTransferWindows::reversedDateRangeIsRefused_data()
{
    QTest::addColumn<bool>("personnel");
    QTest::newRow("financial") << false;
    QTest::newRow("personnel") << true;
}

// The first date raised after the last one was left: the export is refused
// with the window's error message before any work, and nothing is written.
void TestTransferWindows::reversedDateRangeIsRefused()
{
    QFETCH(bool, personnel);
    std::unique_ptr<TransferDataFm> window;
    if (personnel)
        window = std::make_unique<TFmTransferDataSala>(m_messenger, m_clock);
    else
        window = std::make_unique<TFmTransferDataMali>(m_messenger, m_clock);
    window->show();
    child<QRadioButton>(window.get(), u"KindCsvRB"_s)->click();
    child<QCheckBox>(window.get(), u"TarCheckBox"_s)->setChecked(true);
    child<TDateEdit>(window.get(), u"FTarEdit"_s)->setDate(u"1402/05/01"_s);
    child<TDateEdit>(window.get(), u"LTarEdit"_s)->setDate(u"1402/06/01"_s);
    // June is not before May, so leaving the edit changes nothing. The first date is then raised
    // to 1402/07/01 without another exit, which leaves a reversed range for the button to find.
    window->LTarEditExit();
    child<TDateEdit>(window.get(), u"FTarEdit"_s)->setDate(u"1402/07/01"_s);
    QTemporaryDir out;
    const QString file = out.filePath(u"out.csv"_s);
    child<QLineEdit>(window.get(), u"BackupFileNameEdit"_s)->setText(file);
    bool waited = false;
    QTimer::singleShot(0, window.get(), [&waited] {
        if (QWidget *modal = QApplication::activeModalWidget(); modal && modal->inherits("TWaitCopyFm"))
            waited = true;
    });
    child<QPushButton>(window.get(), u"OkBitBtn"_s)->click();
    QCOMPARE(m_messenger.count(), 1);
    QCOMPARE(m_messenger.last().caption, u"خطا"_s);
    QCOMPARE(m_messenger.last().text, u"تاريخ پايان بازه انتخابي نمي تواند قبل از تاريخ شروع آن باشد."_s);
    // The refusal comes before the wait window is shown, so the timer must not have seen one.
    QVERIFY(!waited);
    QVERIFY(!QFile::exists(file));
    // The refused range is left as entered; the last date is not adjusted to the first.
    QCOMPARE(child<TDateEdit>(window.get(), u"LTarEdit"_s)->Date(), u"1402/06/01"_s);
}

void TestTransferWindows::fileButtonOpensASaveDialog_data()
{
    QTest::addColumn<bool>("text");
    QTest::addColumn<bool>("typedElsewhere"); // the edit names a file in a folder of the user's
    QTest::newRow("backup file") << false << false;
    QTest::newRow("text file") << true << false;
    QTest::newRow("a folder the user chose") << false << true;
}

// "…" asks where to write the file: a save dialog with the filter of the
// output kind, opened in the output folder of Config.cfg with the proposed
// name, or in the folder the user already chose.
void TestTransferWindows::fileButtonOpensASaveDialog()
{
    QFETCH(bool, text);
    QFETCH(bool, typedElsewhere);
    QTemporaryDir output;
    QTemporaryDir elsewhere;
    // A folder different from the program folder of init(), so the dialog's starting folder shows
    // which setting was used.
    CurUser.OutPutPath = output.path();
    TFmTransferDataMali window(m_messenger, m_clock);
    window.show();
    if (text)
        child<QRadioButton>(&window, u"KindCsvRB"_s)->click();
    auto *edit = child<QLineEdit>(&window, u"BackupFileNameEdit"_s);
    const QString name = QFileInfo(edit->text()).fileName();
    QCOMPARE(name, text ? u"Hesab_Virsolekt_1403-02-15_14-05.csv"_s : u"BackupData_1403-02-15_14-05.dat"_s);
    if (typedElsewhere)
        edit->setText(elsewhere.filePath(name));
    const QString folder = typedElsewhere ? elsewhere.path() : output.path();

    QString seen;
    // The click blocks while the dialog is open, so the dialog is inspected and answered from
    // inside its own event loop. Its properties are gathered into one text, and an empty text
    // means that no file dialog appeared.
    QTimer::singleShot(0, &window, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        seen = u"%1|%2|%3|%4|%5"_s.arg(dialog->acceptMode() == QFileDialog::AcceptSave ? u"save"_s : u"open"_s,
                                      dialog->windowTitle(), dialog->nameFilters().constFirst(),
                                      dialog->defaultSuffix(), dialog->directory().absolutePath());
        // Chosen without an extension, so that the dialog has to add its default suffix: "chosen"
        // becomes chosen.csv or chosen.dat.
        dialog->selectFile(u"chosen"_s);
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    child<QToolButton>(&window, u"OpenBitBtn"_s)->click();
    QCOMPARE(seen, u"save|ذخيره|%1|%2|%3"_s.arg(text ? u"فايلهاي متني \u2066(*.csv)"_s : u"فايلهاي پشتيبان \u2066(*.dat)"_s,
                                               text ? u"csv"_s : u"dat"_s, folder));
    QCOMPARE(edit->text(), folder + (text ? u"/chosen.csv"_s : u"/chosen.dat"_s));
}

// Supplies main() with a QApplication, which the windows need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestTransferWindows)
#include "tst_transferwindows.moc"
