// Shots of the periods window, its folder change dialog and the progress
// window of a database creation. The periods window needs the database: a
// private server copied from the test template cluster (VARSKAD_PG_TEMPLATE,
// else the build folder's pg-template, which ctest makes), with sample periods.
#include "shots.h"

#include "periods/doreheditor.h"
#include "periods/gui/changedatabasepathfm.h"
#include "periods/gui/newdorehfm.h"
#include "periods/periodtexts.h"
#include "platform/processrunner.h"
#include "base/centraldm.h"
#include "base/curuser.h"
#include "widgets/fmprogress.h"
#include "base/menurights.h"

#include "recordingmessenger.h"
#include "shotprogram.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Pictures the periods window, the folder change dialog that works on that window's editor, and a
// progress window at half way. The first two take their messenger, runner and data module from
// World, which connects and inserts three periods on first use, then restores CurUser and
// CentralDm for each shot. The progress window needs none of this. The runner starts no process,
// though startDetached() reports success.
class NoRunner final : public ProcessRunner
{
public:
    ProcessResult run(const ProcessRequest &) override { return {}; }
    bool startDetached(const QString &, const QStringList &, const QString &, qint64 *) override { return true; }
};

class World
{
public:
    static World *get()
    {
        static World world;
        if (world.m_ready) {
            // Other shots may have made their own data module meanwhile.
            CurUser = world.m_user;
            CentralDm = world.m_program.dm.get();
        }
        return world.m_ready ? &world : nullptr;
    }

    RecordingMessenger messenger;
    NoRunner runner;

    // The order matters: the global is cleared first, then the module it may have pointed at is
    // deleted.
    ~World()
    {
        if (CentralDm == m_program.dm.get())
            CentralDm = nullptr;
        m_program.dm.reset();
    }

private:
    World()
    {
        m_ready = setUp();
        if (!m_ready)
            std::fprintf(stderr, "periods shots: %s\n", qPrintable(m_error));
    }

    // Keeps the reason and returns false, so setUp() can record a failure and leave in one
    // statement. The constructor prints the reason.
    bool fail(const QString &why)
    {
        m_error = why;
        return false;
    }

    bool setUp()
    {
        if (!m_program.connect(messenger))
            return fail(m_program.error);
        // m_user is the copy that get() hands back before each shot; changes that other shots make
        // to CurUser do not last.
        m_user = m_program.user;
        m_user.OutPutPath = m_program.folder.filePath(u"OutPut"_s);
        m_user.LoginDate = u"1403/02/15"_s;
        for (auto &rights : m_user.Rights)
            rights = {1, 1, 1, 1};
        CurUser = m_user;
        CurInstallation().DecimalAmounts = true;
        CentralDm = m_program.dm.get();

        const QString data = u"/srv/varskad/data"_s;
        QSqlQuery q(m_program.dm->CentralAdoConnection());
        q.prepare(u"INSERT INTO Doreh (Dor01, Dor02, Dor03, Dor04, Dor05, Dor06, Dor07, Dor10, Dor12, Dor19, Dor20) "
                  "VALUES (101, 21, 'سال مالي 1401', '1401/01/01', '1401/12/29', 'Acc01_21', ?, ?, 1, 0, 0), "
                  "(101, 22, 'سال مالي 1402', '1402/01/01', '1402/12/29', 'Acc02_22', ?, ?, 0, 1, 2), "
                  "(101, 23, 'سال مالي 1403', '1403/01/01', '1403/12/29', 'Acc03_23', ?, ?, 0, 0, 0) "
                  "ON CONFLICT DO NOTHING"_s);
        // The placeholders are bound by position, and each of the three rows has two of them,
        // Dor07 then Dor10. Three passes of two values give the six that the statement needs; a
        // row added above needs one more pass.
        for (int i = 0; i < 3; ++i) {
            q.addBindValue(data);
            q.addBindValue(u"/srv/varskad/backup"_s);
        }
        if (!q.exec())
            return fail(q.lastError().text());
        // The messenger is shared by the windows below, so what was recorded during set-up is
        // dropped here.
        messenger.clear();
        return true;
    }

    ShotProgram m_program;
    TCurUser m_user;
    QString m_error;
    bool m_ready = false;
};

std::unique_ptr<QWidget> periods()
{
    World *w = World::get();
    if (!w)
        return nullptr;
    return std::make_unique<TNewDorehFm>(w->messenger, w->runner);
}

void periodsShown(QWidget *widget)
{
    // The period with decimal amounts and a currency.
    auto *window = static_cast<TNewDorehFm *>(widget);
    // Period 22 is the middle one of the three inserted rows, the one with Dor19 = 1 and Dor20 = 2
    // where the others have 0. The editor can be null, and then the window keeps its current row.
    if (window->editor())
        window->editor()->locate(u"Dor02"_s, 22);
}

std::unique_ptr<QWidget> changePath()
{
    World *w = World::get();
    if (!w)
        return nullptr;
    // The dialog works on the periods window's current period.
    auto *owner = new TNewDorehFm(w->messenger, w->runner);
    // Takes the window through its show event before editor() and folderPicker() are dereferenced,
    // and hides it again so it stays out of the picture.
    owner->show();
    owner->hide();
    auto dialog = std::make_unique<TFmChangeDataBasePath>(*owner->editor(), *owner->folderPicker());
    // The dialog is given references into the owner, so the owner must live longer. The destroyed
    // signal comes from the base class destructor, after the dialog's own destructor has run, and
    // the owner is deleted there.
    QObject::connect(dialog.get(), &QObject::destroyed, [owner] { delete owner; });
    return dialog;
}

std::unique_ptr<QWidget> progress()
{
    auto window = std::make_unique<TFmProgress>(nullptr);
    window->setWindowTitle(PeriodTexts::ProgressCaption);
    window->setInfo(PeriodTexts::InfoUpdateDatabase);
    // Keeps the animation out of the still picture. findChild() gives null if the window has no
    // such child.
    if (QWidget *animation = window->findChild<QWidget *>(u"Animate"_s))
        animation->hide();
    return window;
}

void progressShown(QWidget *widget)
{
    // Step 5 of 10: the module scripts are running.
    static_cast<TFmProgress *>(widget)->setProgress(50);
}

const ShotRegistrar registrar{
    {u"newdorehfm"_s, u"periods window on a period with decimal amounts"_s, &periods, &periodsShown},
    {u"fmchangedatabasepath"_s, u"database folder change of a period"_s, &changePath, {}},
    {u"fmprogress-newdoreh"_s, u"progress window of a period database creation"_s, &progress, &progressShown},
};

} // namespace
