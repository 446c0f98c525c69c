// Shots of the small shared windows: wait, backup wait, progress, folder
// picker, the two key helps, the about window and the three message boxes.
#include "shots.h"

#include "periods/periodtablespace.h"
#include <QSqlError>

#include "app/fmabout.h"
#include "widgets/fmprogress.h"
#include "widgets/help1fm.h"
#include "widgets/help2fm.h"
#include "widgets/msgfm.h"
#include "widgets/selectdirectoryfm.h"
#include "widgets/waitcopyfm.h"
#include "widgets/waitfm.h"
#include "widgets/yesnofm.h"
#include "widgets/zoltamsgfm.h"
#include "base/installsettings.h"

#include "recordingmessenger.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace {

std::unique_ptr<QWidget> wait()
{
    auto fm = std::make_unique<TWaitFm>(nullptr);
    fm->setWindowTitle(u"تهيه ليست پشتيبان"_s);
    fm->setInfo(u"Sales1403"_s);
    return fm;
}

std::unique_ptr<QWidget> waitCopy()
{
    return std::make_unique<TWaitCopyFm>(nullptr);
}

std::unique_ptr<QWidget> progress()
{
    return std::make_unique<TFmProgress>(nullptr);
}

// Runs on the widget that progress() built. The cast is unchecked, so the table may pair this step
// only with a builder that returns a TFmProgress.
void progressRunning(QWidget *widget)
{
    auto *fm = static_cast<TFmProgress *>(widget);
    fm->setInfo(u"انتقال اطلاعات پايه"_s);
    fm->setProgress(45);
}

// Uses a folder found on ordinary Linux systems, so the picker has real entries to show without
// any preparation.
std::unique_ptr<QWidget> selectDirectory()
{
    auto fm = std::make_unique<TSelectDirectoryFm>(nullptr);
    fm->setDirectory(u"/usr/share"_s);
    return fm;
}

// The picker at a folder whose names are Persian and hold blanks.
std::unique_ptr<QWidget> selectDirectoryPersian()
{
    const QString folder = QDir::tempPath() + u"/varskad-shots/پشتيبان ها/سال 1403"_s;
    // Creates the missing parent folders too, and counts a folder that already exists as success,
    // so taking the shot again works. It has to come before setDirectory(), which is given this
    // path.
    QDir().mkpath(folder);
    auto fm = std::make_unique<TSelectDirectoryFm>(nullptr);
    fm->setDirectory(folder);
    return fm;
}

// The picker's answer to a typed folder that does not exist.
std::unique_ptr<QWidget> selectDirectoryRefused()
{
    QString problem;
    // Called only for the text it puts into problem; the returned folder is not used. The shot
    // depends on the typed path not existing on the machine, as an existing folder would give no
    // refusal to show.
    TSelectDirectoryFm::typedFolder(u"/srv/پشتيبان ها/سال 1404"_s, QDir::homePath(), &problem);
    auto fm = std::make_unique<TMsgFM>();
    fm->setMessage(u"خطا"_s, problem, 1);
    return fm;
}

std::unique_ptr<QWidget> help1()
{
    return std::make_unique<THelp1Fm>(nullptr);
}

// Sets its own title and hides the search row, which gives the form of the help that the periods
// window shows.
std::unique_ptr<QWidget> help2()
{
    auto fm = std::make_unique<THelp2Fm>(nullptr);
    fm->setTitle(u"تعريف دوره"_s);
    fm->setSearchRowVisible(false);
    return fm;
}

// The messenger is static because the window is returned and used after this function ends. A
// local one would be gone by then.
std::unique_ptr<QWidget> about()
{
    // The defaults of the installation settings: no settings file in this folder.
    static RecordingMessenger messenger;
    // The folder name must stay one that nothing creates: a settings file found there could
    // replace the defaults this shot is meant to show.
    return std::make_unique<TFmAbout>(messenger, InstallSettings(QDir::tempPath() + u"/varskad-shots-none"_s),
                                      nullptr);
}

// Uses kind 2 together with the error caption, while selectDirectoryRefused() uses kind 1 with the
// same caption. The caption and the kind are separate arguments, and neither follows from the
// other.
std::unique_ptr<QWidget> msgBox()
{
    auto fm = std::make_unique<TMsgFM>();
    fm->setMessage(u"خطا"_s, u"اطلاعات توسط كاربري ديگر در حال ويرايش است!"_s, 2);
    return fm;
}

// A refused folder, as the periods window reports it: the path keeps its shape.
std::unique_ptr<QWidget> msgBoxPath()
{
    auto fm = std::make_unique<TMsgFM>();
    // The error is made by hand with SQLSTATE 42501, PostgreSQL's insufficient_privilege, so
    // refusalMessage() can word a permission failure without a server. The path ends in a slash
    // and stands inside right-to-left text, where a wrong text direction would visibly move its
    // slashes.
    fm->setMessage(u"خطا"_s, PeriodTablespace::refusalMessage(u"/srv/backup/"_s, QSqlError(u""_s, u""_s,
                                                                  QSqlError::StatementError, u"42501"_s)),
                   2);
    return fm;
}

std::unique_ptr<QWidget> yesNo()
{
    auto fm = std::make_unique<TYesNoFM>();
    fm->setQuestion(u"خروج"_s, u"آيا مايل به خروج از برنامه مي باشيد؟"_s);
    return fm;
}

// TZoltaMsgFm is a separate class from TMsgFM, although it is filled through the same three
// arguments, so a change to the look of one does not show in the shot of the other.
std::unique_ptr<QWidget> zoltaMsg()
{
    auto fm = std::make_unique<TZoltaMsgFm>();
    fm->setMessage(u"خطا"_s, u"فايل ServerName.txt پيدا نشد."_s, 1);
    return fm;
}

// Each entry holds a name, a description, the builder and a step to run on the built widget. Only
// the progress window has such a step here; the other windows are complete when their builder
// returns.
const ShotRegistrar registrar{
    {u"waitfm"_s, u"wait window with a caption and an information line"_s, &wait, {}},
    {u"waitcopyfm"_s, u"backup wait window"_s, &waitCopy, {}},
    {u"fmprogress"_s, u"progress window at 45%"_s, &progress, &progressRunning},
    {u"selectdirectoryfm"_s, u"folder picker at /usr/share"_s, &selectDirectory, {}},
    {u"selectdirectoryfm-persian"_s, u"folder picker at a folder with Persian names"_s, &selectDirectoryPersian, {}},
    {u"selectdirectoryfm-refused"_s, u"folder picker's message for a typed folder that does not exist"_s,
     &selectDirectoryRefused, {}},
    {u"help1fm"_s, u"key help of the protection window"_s, &help1, {}},
    {u"help2fm"_s, u"key help of the periods window (search row hidden)"_s, &help2, {}},
    {u"fmabout"_s, u"about window with the default contact settings"_s, &about, {}},
    {u"msgfm"_s, u"message box, error"_s, &msgBox, {}},
    {u"msgfm_path"_s, u"message box holding a path (a refused period folder)"_s, &msgBoxPath, {}},
    {u"yesnofm"_s, u"yes/no box of the exit question"_s, &yesNo, {}},
    {u"zoltamsgfm"_s, u"message box of the configuration readers"_s, &zoltaMsg, {}},
};

} // namespace
