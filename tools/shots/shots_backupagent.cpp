// Shots of the server-job window, filled with a saved job. It needs the
// database: a private server copied from the test template cluster.
#include "shots.h"

#include "backup/gui/fmbackupagent.h"
#include "platform/clock.h"
#include "platform/processrunner.h"

#include "recordingmessenger.h"
#include "shotprogram.h"
#include "testserver.h"

#include <QSqlQuery>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Builds the server-job window on a test database and fills it with a nightly job for its picture.
// backupAgent() gets its messenger, runner and data module from AgentWorld, a static object made
// on the first call, and gives null when the connection failed. backupAgentShown() then works on
// the finished window. The runner handed to the window starts nothing: run() gives back an empty
// result and startDetached() reports failure.
class NoRunner final : public ProcessRunner
{
public:
    ProcessResult run(const ProcessRequest &) override { return {}; }
    bool startDetached(const QString &, const QStringList &, const QString &, qint64 *) override
    {
        return false;
    }
};

class AgentWorld
{
public:
    static AgentWorld *get()
    {
        static AgentWorld world;
        return world.m_ready ? &world : nullptr;
    }

    RecordingMessenger messenger;
    NoRunner runner;

    // Clears CentralDm before the data module is deleted, so the global never points at a dead
    // object. The comparison leaves it alone when another shot file has put its own module there.
    ~AgentWorld()
    {
        if (CentralDm == m_program.dm.get())
            CentralDm = nullptr;
        m_program.dm.reset();
    }

    // The data module of the shots of this file.
    void use() { CentralDm = m_program.dm.get(); }

private:
    AgentWorld()
    {
        m_ready = m_program.connect(messenger);
        if (!m_ready) {
            std::fprintf(stderr, "server job shots: %s\n", qPrintable(m_program.error));
            return;
        }
        QSqlQuery q(m_program.dm->CentralAdoConnection());
        q.exec(u"INSERT INTO Doreh (Dor01, Dor02, Dor03, Dor06) VALUES (101, 7, 'سال مالي 1403', 'Mali03_1'), "
               "(301, 7, 'انبار 1403', 'Anbar03_1') ON CONFLICT DO NOTHING"_s);
    }

    ShotProgram m_program;
    bool m_ready = false;
};

std::unique_ptr<QWidget> backupAgent()
{
    AgentWorld *w = AgentWorld::get();
    if (!w)
        return nullptr;
    // Needed on every call, not just the first: another shot file may have pointed CentralDm at
    // its own module since.
    w->use();
    return std::make_unique<TFmBackupAgent>(nullptr, w->messenger, SystemClock::instance(), w->runner);
}

void backupAgentShown(QWidget *widget)
{
    auto *window = static_cast<TFmBackupAgent *>(widget);
    // Starts from the window's own settings, so the fields not named below keep the values the
    // window gave them.
    AgentSettings s = window->settings();
    s.jobName = u"پشتيبان شبانه"_s;
    s.note = u"پشتيبان كامل هر شب، با دو رونوشت"_s;
    s.database = u"Mali03_1"_s;
    s.folders = {u"/srv/backup/varskad"_s, u"/mnt/nas/backup"_s, u"/media/usb/backup"_s};
    s.deleteOld = true;
    s.deleteCount = 2;
    s.deleteUnit = 1;
    s.subFolder = true;
    s.zip = true;
    window->setSettings(s);
}

const ShotRegistrar registrar{
    {u"fmbackupagent"_s, u"server backup job window with a job filled in"_s, &backupAgent, &backupAgentShown},
};

} // namespace
