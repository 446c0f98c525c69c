/*
 * Checks the small windows of the program: the wait and progress windows, the folder picker, the
 * two help windows and the about window, and with them the drawn emblem and the rule that keeps a
 * placed window on its screen. Widgets are found by object name with findChild(), so these names
 * are part of what the tests fix. Where a call blocks, a zero timer set beforehand does the typing
 * and clicking inside its event loop, and hides the window if it is still up. Folders and settings
 * live in a QTemporaryDir, messages go to a RecordingMessenger and links to a UrlRecorder.
 */
#include "widgets/busyindicator.h"
#include "widgets/appfont.h"
#include "widgets/programicon.h"
#include "app/fmabout.h"
#include "widgets/fmprogress.h"
#include "widgets/help1fm.h"
#include "widgets/help2fm.h"
#include "widgets/selectdirectoryfm.h"
#include "widgets/waitcopyfm.h"
#include "widgets/waitfm.h"
#include "widgets/windowplacement.h"
#include "base/installsettings.h"

#include "keyscript.h"
#include "recordingmessenger.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLabel>
#include <QPainterPath>
#include <QPainter>
#include <QFontInfo>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrlQuery>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using Factory = std::function<QWidget *(QWidget *owner)>;

// The wait and progress windows, by name, for the tables below.
BusyWindow *makeBusyWindow(const QString &name, QWidget *owner)
{
    // Any name other than the two tested here gives the progress window; texts() relies on that
    // and sends the names it does not handle itself. The tests put the result into a unique_ptr,
    // which deletes it before its owner goes.
    if (name == "TWaitFm"_L1)
        return new TWaitFm(owner);
    if (name == "TWaitCopyFm"_L1)
        return new TWaitCopyFm(owner);
    return new TFmProgress(owner);
}

// Receives what the about window hands to the desktop, so no browser or mail
// program is started.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    // QDesktopServices calls this by its name, "open", so it has to stay a slot that takes a QUrl.
    void open(const QUrl &url) { urls.append(url); }
};

void processDeferredDeletes()
{
    // An object given to deleteLater() goes only when its DeferredDelete event is delivered, which
    // normally waits for the event loop. Sending just these events to all receivers frees it now,
    // so a QPointer can be checked on the next line.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool centredOnScreen(QWidget *window)
{
    const QPoint centre = window->screen()->availableGeometry().center();
    const QPoint own = window->frameGeometry().center();
    // The slack of two pixels covers the rounding of centres to whole numbers.
    return (centre - own).manhattanLength() <= 2;
}

} // namespace

class TestSmallWindows : public QObject
{
    Q_OBJECT

private slots:
    void busyWindowsCannotBeClosed_data();
    void busyWindowsCannotBeClosed();
    void progressGaugeStartsAtZeroEachShow();
    void texts_data();
    void texts();
    void folderPicker_data();
    void folderPicker();
    void folderPickerLinksItsLists();
    void typedFolders_data();
    void typedFolders();
    void folderPickerPlaces();
    void folderPickerTakesATypedPath();
    void helpClosedWithEscIsFreed_data();
    void helpClosedWithEscIsFreed();
    void help2TitleAndSearchRow();
    void aboutLinks_data();
    void aboutLinks();
    void aboutMakerPanelFromSettings();
    void logoLetterIsTheFontsLetter_data();
    void logoLetterIsTheFontsLetter();
    void placedWindowsStayOnTheScreen_data();
    void placedWindowsStayOnTheScreen();

private:
    // Parent for the windows under test; it is never shown. QTEST_MAIN creates the QApplication
    // before the test object, as a QWidget member needs.
    QWidget m_owner;
};

void TestSmallWindows::busyWindowsCannotBeClosed_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("wait") << u"TWaitFm"_s;
    QTest::newRow("copy wait") << u"TWaitCopyFm"_s;
    QTest::newRow("progress") << u"TFmProgress"_s;
}

void TestSmallWindows::busyWindowsCannotBeClosed()
{
    QFETCH(QString, window);
    std::unique_ptr<BusyWindow> fm(makeBusyWindow(window, &m_owner));
    // Neither a close button nor a system menu may be offered, since both would let the user end a
    // window that belongs to a running job.
    QVERIFY(!(fm->windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!(fm->windowFlags() & Qt::WindowSystemMenuHint));

    fm->showAndPaint();
    QVERIFY(fm->isVisible());
    QVERIFY(centredOnScreen(fm.get()));
    auto *animate = fm->findChild<BusyIndicator *>(u"Animate"_s);
    QVERIFY(animate);
    QVERIFY(animate->isAnimating());

    QTest::keyClick(fm.get(), Qt::Key_Escape);
    QVERIFY(fm->isVisible());
    // close() returns false when the window refuses its close event. The events processed
    // afterwards would carry out a close that had only been queued.
    QVERIFY(!fm->close());
    QVERIFY(fm->isVisible());
    QCoreApplication::processEvents();
    QVERIFY(fm->isVisible());

    // The owner ends it.
    fm->hide();
    // hide() sends no close event, so it gets past the refusal above. The animation must stop with
    // the window and not run on unseen.
    QVERIFY(!animate->isAnimating());
}

void TestSmallWindows::progressGaugeStartsAtZeroEachShow()
{
    TFmProgress fm(&m_owner);
    auto *gauge = fm.findChild<QProgressBar *>(u"Gauge"_s);
    QVERIFY(gauge);
    QCOMPARE(gauge->minimum(), 0);
    QCOMPARE(gauge->maximum(), 100);

    // Set before the window is shown, so that the 0 expected next proves that showing resets the
    // gauge: 40 goes in, 0 comes out.
    fm.setProgress(40);
    fm.showAndPaint();
    QCOMPARE(gauge->value(), 0);
    fm.setProgress(75);
    fm.setInfo(u"pg_restore"_s);
    QCOMPARE(gauge->value(), 75);
    QCOMPARE(fm.findChild<QLabel *>(u"InfoLabel"_s)->text(), u"pg_restore"_s);
    fm.hide();

    // A second run, modal this time, starts again at 0.
    fm.showModalNoWait();
    QCOMPARE(fm.windowModality(), Qt::ApplicationModal);
    QCOMPARE(QApplication::activeModalWidget(), &fm);
    QCOMPARE(gauge->value(), 0);

    // Values outside the range are brought to its nearest end: 250 becomes 100 and -5 becomes 0.
    fm.setProgress(250);
    QCOMPARE(gauge->value(), 100);
    fm.setProgress(-5);
    QCOMPARE(gauge->value(), 0);

    // The filled part is blue.
    fm.setProgress(100);
    const QImage image = gauge->grab().toImage();
    // Looks at a point four pixels from the left at half height, which a gauge at 100 has filled.
    // Limits are used in place of one exact colour, so shading by the style does not matter.
    const QColor chunk = image.pixelColor(4, image.height() / 2);
    QVERIFY2(chunk.blue() > 150 && chunk.red() < 100 && chunk.green() < 120,
             qPrintable(chunk.name()));
    fm.hide();
    QVERIFY(!QApplication::activeModalWidget());
}

void TestSmallWindows::texts_data()
{
    QTest::addColumn<QString>("window");
    // The texts are compared exactly, with their leading and trailing blanks and stretched
    // letters, so a row must repeat them as the window has them.
    QTest::addColumn<QString>("objectName"); // empty: the window's caption
    QTest::addColumn<QString>("text");

    QTest::newRow("wait Label1") << u"TWaitFm"_s << u"Label1"_s << u"لطفا صبر كنيد  ..."_s;
    // This label is empty until the program gives the window a text.
    QTest::newRow("wait InfoLabel") << u"TWaitFm"_s << u"InfoLabel"_s << QString();
    QTest::newRow("copy InfoLabel") << u"TWaitCopyFm"_s << u"InfoLabel"_s << u"در حال تهيه نسخه پشتيبان ، لطفا صبر كنيد  ..."_s;
    QTest::newRow("progress caption") << u"TFmProgress"_s << QString() << u"ايجاد دوره"_s;
    QTest::newRow("picker caption") << u"TSelectDirectoryFm"_s << QString() << u"انتخاب مسير"_s;
    QTest::newRow("picker OkBtn") << u"TSelectDirectoryFm"_s << u"OkBtn"_s << u" تاييد"_s;
    QTest::newRow("picker cancelBtn") << u"TSelectDirectoryFm"_s << u"cancelBtn"_s << u"انصراف"_s;
    QTest::newRow("help1 caption") << u"THelp1Fm"_s << QString() << u"راهــنــمــا"_s;
    QTest::newRow("help1 delete") << u"THelp1Fm"_s << u"DeleteLabel"_s << u"حــذف"_s;
    QTest::newRow("help1 delete key") << u"THelp1Fm"_s << u"DeleteKeyLabel"_s << u"Ctrl+Del"_s;
    QTest::newRow("help1 next") << u"THelp1Fm"_s << u"NextLabel"_s << u"  بعـدي"_s;
    QTest::newRow("help1 post") << u"THelp1Fm"_s << u"PostLabel"_s << u" تـايـيـد"_s;
    QTest::newRow("help1 cancel key") << u"THelp1Fm"_s << u"CancelKeyLabel"_s << u"Alt+BkSp"_s;
    QTest::newRow("help1 page") << u"THelp1Fm"_s << u"PageLabel"_s << u" تغيير صفحه "_s;
    QTest::newRow("help1 assign") << u"THelp1Fm"_s << u"AssignLabel"_s << u"تخصيص امكانات"_s;
    QTest::newRow("help1 assign key") << u"THelp1Fm"_s << u"AssignKeyLabel"_s << u"F9"_s;
    QTest::newRow("help1 search") << u"THelp1Fm"_s << u"SearchLabel"_s << u"جستجوي عناوين"_s;
    QTest::newRow("help1 features") << u"THelp1Fm"_s << u"FeaturesTitleLabel"_s << u"امكانات "_s;
    QTest::newRow("help1 user") << u"THelp1Fm"_s << u"UserTitleLabel"_s << u" كـاربـر"_s;
    QTest::newRow("help1 user delete key") << u"THelp1Fm"_s << u"UserDeleteKeyLabel"_s << u"Ctrl+Y"_s;
    QTest::newRow("help2 caption") << u"THelp2Fm"_s << QString() << u"راهــنــمــا"_s;
    QTest::newRow("help2 last") << u"THelp2Fm"_s << u"LastLabel"_s << u"آخرين "_s;
    QTest::newRow("help2 help") << u"THelp2Fm"_s << u"HelpLabel"_s << u" راهنمــا"_s;
    QTest::newRow("help2 exit") << u"THelp2Fm"_s << u"ExitLabel"_s << u"خــروج "_s;
    QTest::newRow("help2 FehrestLabel") << u"THelp2Fm"_s << u"FehrestLabel"_s << u"جستجو"_s;
    QTest::newRow("help2 FehrestKeyLabel") << u"THelp2Fm"_s << u"FehrestKeyLabel"_s << u"Ctrl+F"_s;
    QTest::newRow("help2 period search") << u"THelp2Fm"_s << u"PeriodSearchLabel"_s << u"جستجو نام دوره "_s;
    QTest::newRow("help2 period search key") << u"THelp2Fm"_s << u"PeriodSearchKeyLabel"_s << u"F4"_s;
    QTest::newRow("about caption") << u"TFmAbout"_s << QString() << u"درباره"_s;
    QTest::newRow("about BitBtn1") << u"TFmAbout"_s << u"BitBtn1"_s << u"تاييد"_s;
    QTest::newRow("about program") << u"TFmAbout"_s << u"ProgramLabel"_s << u"سيستم ورسكاد"_s;
    QTest::newRow("about version caption") << u"TFmAbout"_s << u"VersionCaptionLabel"_s << u"نگارش"_s;
    QTest::newRow("about VerLabel") << u"TFmAbout"_s << u"VerLabel"_s << u"3/0/05"_s;
}

void TestSmallWindows::texts()
{
    QFETCH(QString, window);
    QFETCH(QString, objectName);
    QFETCH(QString, text);

    // The messenger and the folder are declared before the window, so they are destroyed after it.
    RecordingMessenger messenger;
    QTemporaryDir appDir;
    QPointer<QWidget> fm;
    if (window == "TSelectDirectoryFm"_L1)
        fm = new TSelectDirectoryFm(&m_owner);
    else if (window == "THelp1Fm"_L1)
        fm = new THelp1Fm(&m_owner);
    else if (window == "THelp2Fm"_L1)
        fm = new THelp2Fm(&m_owner);
    else if (window == "TFmAbout"_L1)
        fm = new TFmAbout(messenger, InstallSettings(appDir.path()), &m_owner);
    else
        fm = makeBusyWindow(window, &m_owner);
    // The window is a child of m_owner, but m_owner lives as long as the whole test run. Owning
    // the window here deletes it at the end of each row, also when a check returns early, and Qt
    // then takes it off its parent's list.
    const std::unique_ptr<QWidget> owned(fm.data());
    QCOMPARE(fm->layoutDirection(), Qt::RightToLeft);

    if (objectName.isEmpty()) {
        QCOMPARE(fm->windowTitle(), text);
        return;
    }
    QObject *control = fm->findChild<QObject *>(objectName);
    QVERIFY2(control, qPrintable(objectName));
    // Read through the text property, so one check serves labels and buttons alike.
    QCOMPARE(control->property("text").toString(), text);
}

void TestSmallWindows::folderPicker_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("OK returns the chosen folder") << u"OkBtn"_s << true;
    QTest::newRow("cancel keeps the caller's folder") << u"cancelBtn"_s << false;
}

void TestSmallWindows::folderPicker()
{
    QFETCH(QString, button);
    QFETCH(bool, accepted);

    QTemporaryDir tmp;
    QVERIFY(QDir(tmp.path()).mkpath(u"first"_s));
    QVERIFY(QDir(tmp.path()).mkpath(u"second/inner"_s));
    const QString first = QDir(tmp.path()).filePath(u"first"_s);
    const QString inner = QDir(tmp.path()).filePath(u"second/inner"_s);

    TSelectDirectoryFm fm(&m_owner);
    // Passed to chooseDirectory() as both the folder to start from and the place for the result,
    // so the cancel row can check that it still holds first.
    QString folder = first;
    QString seenAtStart;
    bool stuck = false;
    // Runs inside chooseDirectory(), which does not return before the picker is closed.
    QTimer::singleShot(0, &fm, [&] {
        seenAtStart = fm.selectedDirectory();
        auto *tree = fm.findChild<QTreeView *>(u"DirectoryListBox1"_s);
        auto *model = qobject_cast<QFileSystemModel *>(tree->model());
        // Both rows select the inner folder. Cancel must therefore throw away a real selection,
        // not merely return an unchanged one.
        tree->setCurrentIndex(model->index(inner));
        fm.findChild<QPushButton *>(button)->click();
        // A button that does not end the dialog must not hang the test.
        if (fm.isVisible()) {
            stuck = true;
            // Hiding a dialog ends its event loop, so chooseDirectory() returns and the failure
            // shows up in the check of stuck.
            fm.hide();
        }
    });
    QCOMPARE(fm.chooseDirectory(folder), accepted);
    QVERIFY(!stuck);
    QCOMPARE(seenAtStart, first);
    QCOMPARE(folder, accepted ? inner : first);
}

void TestSmallWindows::folderPickerLinksItsLists()
{
    {
        // The folder tree and the file list read right to left like the
        // window; only the drive box, which shows a path, stays left to right.
        TSelectDirectoryFm fm(&m_owner);
        QCOMPARE(fm.findChild<QTreeView *>(u"DirectoryListBox1"_s)->layoutDirection(), Qt::RightToLeft);
        QCOMPARE(fm.findChild<QListView *>(u"FileListBox1"_s)->layoutDirection(), Qt::RightToLeft);
        QCOMPARE(fm.findChild<QComboBox *>(u"DriveComboBox1"_s)->layoutDirection(), Qt::LeftToRight);
    }

    QTemporaryDir tmp;
    const QString folder = QDir(tmp.path()).filePath(u"data"_s);
    QVERIFY(QDir().mkpath(folder));
    QFile file(QDir(folder).filePath(u"Dr.sql"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    TSelectDirectoryFm fm(&m_owner);
    auto *drives = fm.findChild<QComboBox *>(u"DriveComboBox1"_s);
    auto *files = fm.findChild<QListView *>(u"FileListBox1"_s);
    QVERIFY(drives && files);
    QCOMPARE(drives->itemText(0), u"/"_s);

    // A folder that is gone opens at its nearest existing parent.
    fm.setDirectory(folder + u"/gone/deeper"_s);
    QCOMPARE(fm.selectedDirectory(), folder);
    const QString volume = drives->currentData().toString();
    // The drive box must stand on a place that contains the folder. The slash is added so that a
    // place such as /tmp/a does not count as a parent of /tmp/ab.
    QVERIFY2(volume == "/"_L1 || folder.startsWith(volume + u'/'), qPrintable(volume));
    auto *fileModel = qobject_cast<QFileSystemModel *>(files->model());
    QCOMPARE(fileModel->filePath(files->rootIndex()), folder);
    // QFile::fileName() gives back the full path the file was made with. An index the model does
    // not know would have an empty path, so equality shows that the file is in the model.
    QVERIFY(fileModel->filePath(fileModel->index(file.fileName())) == file.fileName());

    // Choosing a volume goes to its root.
    drives->setCurrentIndex(0);
    fm.setDirectory(u"/"_s);
    QCOMPARE(fm.selectedDirectory(), u"/"_s);
    QCOMPARE(fileModel->filePath(files->rootIndex()), u"/"_s);
}

void TestSmallWindows::typedFolders_data()
{
    QTest::addColumn<QString>("typed"); // "<tmp>" stands for a scratch folder, "<home>" for home
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("problem");

    // U+2066 and U+2069 open and close a left-to-right isolate. Inside a Persian sentence they
    // keep the slashes and names of a path in their order; the expected messages have to contain
    // them too.
    const QString lri = u"\u2066"_s, pdi = u"\u2069"_s;
    const auto quoted = [&](const QString &path) -> QString { return u"\""_s + lri + path + pdi + u"\""_s; };
    QTest::newRow("a folder") << u"<tmp>/داده ها"_s << u"<tmp>/داده ها"_s << QString();
    // Blanks are cut off and the path is cleaned: the step into the folder, out by ".." and in
    // again leaves the folder itself, without the slash at the end.
    QTest::newRow("blanks around, a trailing slash and dots") << u"  <tmp>/داده ها/../داده ها/  "_s
                                                           << u"<tmp>/داده ها"_s << QString();
    QTest::newRow("home") << u"~"_s << u"<home>"_s << QString();
    // A refused text gives an empty folder along with the reason; an accepted one gives the folder
    // and an empty reason.
    QTest::newRow("nothing typed") << u"  "_s << QString() << u"مسير پوشه را وارد كنيد."_s;
    QTest::newRow("not from the root") << u"backup/daily"_s << QString()
                                       << u"مسير "_s + quoted(u"backup/daily"_s)
                                              + u" كامل نيست؛ مسير را از ريشه (/) بنويسيد."_s;
    QTest::newRow("no such folder") << u"<tmp>/پشتيبان ها"_s << QString()
                                    << u"پوشه "_s + quoted(u"<tmp>/پشتيبان ها"_s) + u" وجود ندارد."_s;
    QTest::newRow("a file") << u"<tmp>/داده ها/Dr.sql"_s << QString()
                            << quoted(u"<tmp>/داده ها/Dr.sql"_s) + u" پوشه نيست؛ يك پوشه انتخاب كنيد."_s;
}

// A typed path is taken only as an existing folder; anything else says why.
void TestSmallWindows::typedFolders()
{
    QFETCH(QString, typed);
    QFETCH(QString, folder);
    QFETCH(QString, problem);

    QTemporaryDir tmp;
    QVERIFY(QDir(tmp.path()).mkpath(u"داده ها"_s));
    QFile file(QDir(tmp.path()).filePath(u"داده ها/Dr.sql"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString home = QDir(tmp.path()).filePath(u"home"_s);
    QVERIFY(QDir().mkpath(home));
    // Takes a copy, because replace() changes the string it is called on. Folder and message go
    // through it as well as the typed text, since all three may hold the placeholders.
    const auto fill = [&](QString text) -> QString {
        return text.replace(u"<tmp>"_s, tmp.path()).replace(u"<home>"_s, home);
    };

    QString said;
    // The home folder is handed in, so "~" can be checked against a scratch folder without
    // touching the user's own.
    QCOMPARE(TSelectDirectoryFm::typedFolder(fill(typed), home, &said), fill(folder));
    QCOMPARE(said, fill(problem));
    // Persian text of the program: the Arabic ye and kaf.
    QVERIFY(!said.contains(QChar(0x06CC)) && !said.contains(QChar(0x06A9)));
}

// The places offered: "/", home and the folder last chosen, nothing else.
void TestSmallWindows::folderPickerPlaces()
{
    QTemporaryDir tmp;
    const QString home = QDir(tmp.path()).filePath(u"home"_s);
    const QString last = QDir(tmp.path()).filePath(u"last"_s);
    QVERIFY(QDir().mkpath(home) && QDir().mkpath(last));
    QCOMPARE(TSelectDirectoryFm::places(home, last), (QStringList{u"/"_s, home, last}));
    // A place is listed once: home with a slash at the end is still home. The next line drops a
    // last folder that no longer exists, and the one after it gives "/" alone when home is "/" too
    // and there is no last folder.
    QCOMPARE(TSelectDirectoryFm::places(home, home + u'/'), (QStringList{u"/"_s, home}));
    QCOMPARE(TSelectDirectoryFm::places(home, last + u"/gone"_s), (QStringList{u"/"_s, home}));
    QCOMPARE(TSelectDirectoryFm::places(u"/"_s, QString()), QStringList{u"/"_s});

    // The window offers exactly those: no mount of the system's own.
    TSelectDirectoryFm fm(&m_owner);
    auto *places = fm.findChild<QComboBox *>(u"DriveComboBox1"_s);
    QStringList offered;
    for (int i = 0; i < places->count(); ++i)
        offered << places->itemData(i).toString();
    // The path of each entry is kept in the item data. The expected list is computed from the real
    // home and the folder last chosen, so the check holds on any machine.
    QCOMPARE(offered, TSelectDirectoryFm::places(QDir::homePath(), TSelectDirectoryFm::lastChosen()));
    for (const QString &place : std::as_const(offered)) {
        for (const char *system : {"/proc", "/sys", "/dev", "/run", "/snap"})
            QVERIFY2(!place.startsWith(QLatin1StringView(system)), qPrintable(place));
    }
}

// A typed path that is no folder keeps the picker open with the text as
// typed; a folder typed is taken, and the next picker starts there.
void TestSmallWindows::folderPickerTakesATypedPath()
{
    QTemporaryDir tmp;
    // Has a blank and Persian letters in its path, so typing and reading back are tested with more
    // than plain names.
    const QString chosen = QDir(tmp.path()).filePath(u"پشتيبان ها/روزانه"_s);
    QVERIFY(QDir().mkpath(chosen));
    const QString missing = QDir(tmp.path()).filePath(u"نيست"_s);

    RecordingMessenger messenger;
    TSelectDirectoryFm fm(&m_owner, &messenger);
    QString folder = tmp.path();
    QStringList texts;
    bool stillOpen = false;
    QString keptText;
    bool stuck = false;
    QTimer::singleShot(0, &fm, [&] {
        auto *path = fm.findChild<QLineEdit *>(u"PathEdit"_s);
        QCOMPARE(path->text(), tmp.path()); // it opens at the caller's folder
        TypeKeysInto(path, u"<selectall>"_s + missing);
        // First try, with a folder that does not exist: Return must neither close the picker nor
        // change the text, so the user can correct it.
        QTest::keyClick(path, Qt::Key_Return);
        stillOpen = fm.isVisible();
        keptText = path->text();
        // Read between the two tries, so the list holds what the first one reported, and the
        // comparison below allows exactly one message.
        texts = messenger.texts();
        // The slash typed at the end must not come back: the folder returned is compared with
        // chosen, which has none.
        TypeKeysInto(path, u"<selectall>"_s + chosen + u'/');
        QTest::keyClick(path, Qt::Key_Return);
        if (fm.isVisible()) {
            stuck = true;
            fm.hide();
        }
    });
    QVERIFY(fm.chooseDirectory(folder));
    QVERIFY(!stuck);
    QVERIFY(stillOpen);
    QCOMPARE(keptText, missing);
    QCOMPARE(texts, QStringList{u"پوشه \"\u2066"_s + missing + u"\u2069\" وجود ندارد."_s});
    QCOMPARE(messenger.last().caption, u"خطا"_s);
    QCOMPARE(folder, chosen);
    QCOMPARE(TSelectDirectoryFm::lastChosen(), chosen);

    // A picker opened without a folder of its caller starts at the last one
    // chosen, which is now one of its places.
    TSelectDirectoryFm next(&m_owner, &messenger);
    // Already true before the window is shown; after show() the path field and the drive box must
    // agree with it.
    QCOMPARE(next.selectedDirectory(), chosen);
    next.show();
    QCOMPARE(next.findChild<QLineEdit *>(u"PathEdit"_s)->text(), chosen);
    QCOMPARE(next.findChild<QComboBox *>(u"DriveComboBox1"_s)->currentData().toString(), chosen);
    next.hide();
}

void TestSmallWindows::helpClosedWithEscIsFreed_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("help1") << u"THelp1Fm"_s;
    QTest::newRow("help2") << u"THelp2Fm"_s;
}

void TestSmallWindows::helpClosedWithEscIsFreed()
{
    QFETCH(QString, window);
    // The return type is written out because the two branches return pointers to different
    // classes.
    auto make = [&]() -> QDialog * {
        if (window == "THelp1Fm"_L1)
            return new THelp1Fm(&m_owner);
        return new THelp2Fm(&m_owner);
    };

    // A QPointer becomes null when its window is deleted, which is the very thing this test waits
    // for. The window needs no other owner here, as closing it has to free it.
    QPointer<QDialog> first = make();
    auto *action = first->findChild<QAction *>(u"Action1"_s);
    QVERIFY(action);
    QCOMPARE(action->shortcut(), QKeySequence(Qt::Key_Escape));

    // Shown modally, as its owners show it, and closed with Esc.
    bool active = false;
    bool stillOpen = false;
    QTimer::singleShot(0, first, [&] {
        // Esc reaches the window as the shortcut of Action1, and shortcuts work only in the active
        // window, so the key has to wait for that.
        active = QTest::qWaitForWindowActive(first);
        QTest::keyClick(first, Qt::Key_Escape);
        // A window that ignores Esc must not hang the test.
        if (first && first->isVisible()) {
            stillOpen = true;
            first->hide();
        }
    });
    first->exec();
    QVERIFY(active);
    QVERIFY(!stillOpen);
    // Closing only schedules the deletion; without this call the pointer below could still be set.
    processDeferredDeletes();
    QVERIFY(first.isNull());

    // The next help is a new window, whole and working.
    QPointer<QDialog> second = make();
    QVERIFY(second->findChild<QLabel *>(u"DeleteKeyLabel"_s));
    second->show();
    QVERIFY(QTest::qWaitForWindowActive(second));
    // Triggers the action directly, so here the window is closed and freed without the keyboard.
    second->findChild<QAction *>(u"Action1"_s)->trigger();
    processDeferredDeletes();
    QVERIFY(second.isNull());
}

void TestSmallWindows::help2TitleAndSearchRow()
{
    THelp2Fm fm(&m_owner);
    // This window is on the stack, and Qt must never delete such an object. The attribute would
    // have it deleted on close, so it is cleared first.
    fm.setAttribute(Qt::WA_DeleteOnClose, false);
    fm.setTitle(u"انتخاب مسير"_s);
    QCOMPARE(fm.findChild<QLabel *>(u"Label2"_s)->text(), u"انتخاب مسير"_s);

    fm.setSearchRowVisible(false);
    fm.show();
    QVERIFY(!fm.findChild<QLabel *>(u"FehrestLabel"_s)->isVisible());
    QVERIFY(!fm.findChild<QLabel *>(u"FehrestKeyLabel"_s)->isVisible());
    // This row must remain visible. It also proves that the two labels above are hidden by the
    // setting and not because the whole window is.
    QVERIFY(fm.findChild<QLabel *>(u"PeriodSearchLabel"_s)->isVisible());
    fm.hide();
}

void TestSmallWindows::aboutLinks_data()
{
    QTest::addColumn<QString>("webSite");  // null: no setting
    QTest::addColumn<QString>("email");    // null: no setting
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("opened");   // the URL handed to the desktop; empty: refused
    QTest::addColumn<QString>("mailPath"); // the address the mail link carries

    QTest::newRow("default web site") << QString() << QString() << u"WebSiteLabel"_s
                                      << TFmAbout::defaultWebSite() << QString();
    QTest::newRow("web site without scheme") << u"www.maker.ir"_s << QString() << u"WebSiteLabel"_s
                                             << u"http://www.maker.ir"_s << QString();
    QTest::newRow("default e-mail") << QString() << QString() << u"EmailLabel"_s
                                    << u"mailto:"_s + TFmAbout::defaultEmail() << TFmAbout::defaultEmail();
    // The ?, = and & belong to the address here, so they must be written as %3F, %3D and %26. Left
    // as they are, they would start a query and add a copy recipient and a body to the mail.
    QTest::newRow("e-mail that tries to add fields")
        << QString() << u"sales?cc=all@x.ir&body=spam"_s << u"EmailLabel"_s
        << u"mailto:sales%3Fcc%3Dall@x.ir%26body%3Dspam"_s << u"sales?cc=all@x.ir&body=spam"_s;
    QTest::newRow("local file refused") << u"file:///etc/passwd"_s << QString() << u"WebSiteLabel"_s
                                        << QString() << QString();
    QTest::newRow("program path refused") << u"/usr/bin/xterm"_s << QString() << u"WebSiteLabel"_s
                                          << QString() << QString();
    // An empty string that is not null: the setting is written with an empty value, whereas null
    // leaves it out and the default applies.
    QTest::newRow("no e-mail address") << QString() << u""_s << u"EmailLabel"_s << QString() << QString();
}

void TestSmallWindows::aboutLinks()
{
    QFETCH(QString, webSite);
    QFETCH(QString, email);
    QFETCH(QString, label);
    QFETCH(QString, opened);
    QFETCH(QString, mailPath);

    QTemporaryDir appDir;
    {
        // The inner block ends the life of the QSettings object, which writes its values to disk
        // at that moment, before the about window reads them.
        QSettings ini(QDir(appDir.path()).filePath(InstallSettings::fileName()), QSettings::IniFormat);
        if (!webSite.isNull())
            ini.setValue(u"About/WebSite"_s, webSite);
        if (!email.isNull())
            ini.setValue(u"About/Email"_s, email);
    }
    UrlRecorder recorder;
    // The file scheme is caught too, so a link that ought to be refused would be recorded and fail
    // the test instead of opening something.
    for (const QString &scheme : {u"http"_s, u"https"_s, u"mailto"_s, u"file"_s})
        QDesktopServices::setUrlHandler(scheme, &recorder, "open");

    RecordingMessenger messenger;
    TFmAbout fm(messenger, InstallSettings(appDir.path()), &m_owner);
    fm.show();
    QVERIFY(centredOnScreen(&fm));
    auto *link = fm.findChild<QLabel *>(label);
    QVERIFY(link);
    QTest::mouseClick(link, Qt::LeftButton);

    // Handlers are valid for the whole process and point to a local object, so they are removed
    // before the checks below, which can leave the function early.
    for (const QString &scheme : {u"http"_s, u"https"_s, u"mailto"_s, u"file"_s})
        QDesktopServices::unsetUrlHandler(scheme);

    if (opened.isEmpty()) {
        QVERIFY2(recorder.urls.isEmpty(), qPrintable(recorder.urls.value(0).toString()));
        // A refused link must be reported exactly once, with this text, and nothing may reach the
        // desktop.
        QCOMPARE(messenger.count(), 1);
        QCOMPARE(messenger.last().text, u"Auto method faild."_s);
        return;
    }
    QVERIFY2(messenger.isEmpty(), qPrintable(messenger.describe()));
    QCOMPARE(recorder.urls.size(), 1);
    const QUrl url = recorder.urls.first();
    if (mailPath.isEmpty()) {
        // Web links end here; only the mail rows have an address to take apart.
        QCOMPARE(url, QUrl(opened));
        return;
    }
    QCOMPARE(url.scheme(), u"mailto"_s);
    // Decoded, the path must give back the address letter for letter, which shows that none of it
    // has slipped into the query.
    QCOMPARE(url.path(QUrl::FullyDecoded), mailPath);
    QCOMPARE(url.toString(QUrl::FullyEncoded), opened + u"?subject=Suggestion&body="_s);
    const QUrlQuery query(url);
    QCOMPARE(query.queryItemValue(u"subject"_s), u"Suggestion"_s);
    QVERIFY(query.hasQueryItem(u"body"_s));
    // Subject and body and nothing else: a cc taken out of the address would make it three.
    QCOMPARE(query.queryItems().size(), 2);
}

// The maker's logo, name and contact lines come from the settings; without
// them the program's logo and the maker's name show and no empty line does.
void TestSmallWindows::aboutMakerPanelFromSettings()
{
    QTemporaryDir appDir;
    RecordingMessenger messenger;
    {
        // The folder has no settings file yet, so this window shows the defaults. It is destroyed
        // before the file is written, and a second window is then made to read it.
        TFmAbout fm(messenger, InstallSettings(appDir.path()), &m_owner);
        fm.show();
        QCOMPARE(fm.findChild<QLabel *>(u"MakerLabel"_s)->text(), TFmAbout::defaultMaker());
        QVERIFY(!fm.findChild<QLabel *>(u"ContactLabel"_s)->isVisible());
        const QPixmap logo = fm.findChild<QLabel *>(u"LogoImage"_s)->pixmap();
        QCOMPARE(logo.size(), QSize(96, 96));
    }

    const QString logoFile = appDir.filePath(u"maker.png"_s);
    // Twice as wide as high, so that a logo squeezed into a square would be noticed.
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(QColor(0, 128, 0));
    QVERIFY(image.save(logoFile));
    {
        QSettings ini(QDir(appDir.path()).filePath(InstallSettings::fileName()), QSettings::IniFormat);
        ini.setValue(u"About/Logo"_s, logoFile);
        ini.setValue(u"About/Maker"_s, u"شركت نمونه"_s);
        // The | in the setting separates lines; the label shows a line break in its place.
        ini.setValue(u"About/Contact"_s, u"تهران، خيابان نمونه|تلفن 021-12345678"_s);
    }
    TFmAbout fm(messenger, InstallSettings(appDir.path()), &m_owner);
    fm.show();
    QCOMPARE(fm.findChild<QLabel *>(u"MakerLabel"_s)->text(), u"شركت نمونه"_s);
    auto *contact = fm.findChild<QLabel *>(u"ContactLabel"_s);
    QVERIFY(contact->isVisible());
    QCOMPARE(contact->text(), u"تهران، خيابان نمونه\nتلفن 021-12345678"_s);
    const QImage shown = fm.findChild<QLabel *>(u"LogoImage"_s)->pixmap().toImage();
    // Scaled to a width of 96 with its proportions kept: 200 x 100 times 0.48 is 96 x 48. The
    // pixel checked next is the middle of that.
    QCOMPARE(shown.size(), QSize(96, 48));
    QCOMPARE(shown.pixelColor(48, 24), QColor(0, 128, 0));
    QVERIFY(messenger.isEmpty());
}

// The emblem keeps its letter as an outline; drawn, it must be the letter of
// the program's bold font, as if the font were loaded for it.
void TestSmallWindows::logoLetterIsTheFontsLetter_data()
{
    QTest::addColumn<int>("size");
    // The smallest size reaches the limits in the drawing: 5 percent of 16 is 0.8, so its border
    // is raised to one pixel, while at 96 it is 4.8 pixels wide.
    for (const int size : {16, 22, 48, 96, 128})
        QTest::addRow("%d", size) << size;
}

void TestSmallWindows::logoLetterIsTheFontsLetter()
{
    QFETCH(int, size);
    QFont font = ProgramFont(QFont());
    font.setBold(true);
    font.setPixelSize(100);
    // Without the font Qt silently takes another one, whose letter has a different shape, so the
    // comparison would say nothing about the emblem.
    if (QFontInfo(font).family() != u"Noto Sans Arabic"_s)
        QSKIP("Noto Sans Arabic is not installed");
    const QString text = u"و"_s;
    const QFontMetricsF metrics(font);
    QPainterPath letter;
    // The outline is taken at 100 pixels with its baseline at the origin; the painter scales it
    // down and moves it into place later.
    letter.addText(0, 0, font, text);

    QPixmap expected(size, size);
    expected.fill(Qt::transparent);
    {
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(size * 0.04, size * 0.04, size * 0.92, size * 0.92);
        QPainterPath path;
        path.addRoundedRect(box, size * 0.2, size * 0.2);
        painter.fillPath(path, QColor(128, 0, 128));
        painter.setPen(QPen(QColor(255, 215, 0), qMax(1.0, size * 0.05)));
        painter.drawPath(path);
        // The letter size is cut to whole pixels before it is divided by the 100 of the outline:
        // at size 96, 59.52 becomes 59 and the scale 0.59; at 16, 9.92 becomes 9 and the scale
        // 0.09.
        const qreal scale = int(size * 0.62) / 100.0;
        // Centres the letter by its advance width and by the line height of the font, not by its
        // own outline. Adding the ascent goes from the top of the line down to the baseline, where
        // the outline starts.
        painter.translate(box.center().x() - metrics.horizontalAdvance(text) * scale / 2,
                          box.center().y() - metrics.height() * scale / 2 + metrics.ascent() * scale);
        painter.scale(scale, scale);
        painter.fillPath(letter, Qt::white);
    }
    // Compares the images pixel by pixel, so the steps above have to keep their order: the purple
    // plate, the golden border over its edge, then the white letter.
    QCOMPARE(ProgramLogo(size).toImage(), expected.toImage());
}

void TestSmallWindows::placedWindowsStayOnTheScreen_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QPoint>("placed");
    const QRect screen(0, 0, 1280, 1024);
    // A 405 px popup whose wanted place sticks out on either side.
    QTest::newRow("inside stays") << QRect(100, 200, 405, 300) << QPoint(100, 200);
    // 931 + 405 is 1336, which is 56 past the right edge at 1280, so the window moves left to 875.
    // The height is not touched.
    QTest::newRow("past the right edge") << QRect(931, 200, 405, 300) << QPoint(875, 200);
    QTest::newRow("past the left edge") << QRect(-60, 200, 405, 300) << QPoint(0, 200);
    QTest::newRow("above the top") << QRect(100, -40, 405, 300) << QPoint(100, 0);
    // 900 + 300 is 1200, past the lower edge at 1024, so the top moves up to 724.
    QTest::newRow("below the bottom") << QRect(100, 900, 405, 300) << QPoint(100, 724);
    // Lining up the right edges would put the left one at 1280 - 1400 = -120. The left edge takes
    // precedence, so x becomes 0 and the window sticks out on the right.
    QTest::newRow("wider than the screen") << QRect(-10, 10, 1400, 300) << QPoint(0, 10);
}

// A placed window never sticks out of the screen's available area; one
// larger than the area keeps its top-left corner on it.
void TestSmallWindows::placedWindowsStayOnTheScreen()
{
    QFETCH(QRect, frame);
    QFETCH(QPoint, placed);
    // KeptInside() returns the new top-left corner. The second check repeats the row on an area
    // that starts at x = 1280, so 875 has to become 2155; code that measured from 0 would fail
    // there.
    QCOMPARE(KeptInside(frame, QRect(0, 0, 1280, 1024)), placed);
    // A second screen to the right: the same, shifted.
    QCOMPARE(KeptInside(frame.translated(1280, 0), QRect(1280, 0, 1280, 1024)), placed + QPoint(1280, 0));
}

QTEST_MAIN(TestSmallWindows)
#include "tst_smallwindows.moc"
