#pragma once

// Small fixtures shared by the period creation and periods window tests.

#include "testserver.h"

#include "periods/createnewdoreh.h"
#include "platform/clock.h"
#include "platform/processrunner.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <cstdlib>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

class FixedClock final : public Clock
{
public:
    // 1402/03/11 in the Persian calendar.
    QDateTime now() const override { return QDateTime(QDate(2023, 6, 1), QTime(10, 0)); }
};

// Records the programs started instead of starting them (the tools program
// cannot run here).
class RecordingRunner final : public ProcessRunner
{
public:
    ProcessResult run(const ProcessRequest &) override { return {}; }
    bool startDetached(const QString &program, const QStringList &arguments, const QString &, qint64 *) override
    {
        started << (QStringList{program} + arguments);
        return true;
    }
    QList<QStringList> started;
};

// The steps a creation shows.
class RecordingProgress : public CreationProgress
{
public:
    void start(const QString &caption, const QString &info, int maximum) override
    {
        CreationProgress::start(caption, info, maximum);
        this->caption = caption;
        infos << info;
        maxima << maximum;
    }
    void setInfo(const QString &text) override
    {
        CreationProgress::setInfo(text);
        infos << text;
    }
    void setPosition(int position) override
    {
        CreationProgress::setPosition(position);
        positions << this->position();
    }
    void finish() override
    {
        CreationProgress::finish();
        ++finished;
    }
    // While psql runs: the modes of the script files in watchFolder.
    void keepAlive() override
    {
        if (watchFolder.isEmpty())
            return;
        for (const QString &name : {QStringLiteral("Dr.sql"), QStringLiteral("DrE.sql")}) {
            struct stat st;
            if (::stat(QFile::encodeName(watchFolder + u'/' + name).constData(), &st) == 0)
                fileModes.insert(name + u':' + QString::number(st.st_mode & 0777, 8));
        }
    }

    QString caption;
    QStringList infos;
    QList<int> maxima;
    QList<int> positions;
    int finished = 0;
    QString watchFolder;
    QSet<QString> fileModes;
};

// Folders for the period databases: the server's OS account must own a
// tablespace's folder, so they are made under a folder it can reach.
class ServerFolders
{
public:
    ServerFolders()
    {
        QByteArray name = "/tmp/vkd-XXXXXX";
        if (::mkdtemp(name.data())) {
            m_root = QString::fromLocal8Bit(name);
            ::chmod(name.constData(), 0755);
        }
    }
    ~ServerFolders()
    {
        if (!m_root.isEmpty())
            QDir(m_root).removeRecursively();
    }
    bool isValid() const { return !m_root.isEmpty(); }
    QString root() const { return m_root; }

    // A folder owned by the server's account (or by root with owned = false).
    QString make(const QString &name, bool owned = true) const
    {
        const QString path = m_root + u'/' + name;
        QDir().mkpath(path);
        if (owned && ::geteuid() == 0) {
            const QByteArray user = TestServer::instance().osUser().toLocal8Bit();
            if (const passwd *pw = ::getpwnam(user.constData()))
                (void)::chown(QFile::encodeName(path).constData(), pw->pw_uid, pw->pw_gid);
        }
        return path;
    }

    // A folder that belongs to someone other than the server's account;
    // empty when there is none to offer. The server runs as this user when
    // it is not root, and owns whatever it makes: a folder of the system
    // stands for someone else's.
    QString ofAnotherOwner(const QString &name) const
    {
        if (::geteuid() == 0)
            return make(name, false);
        struct stat st{};
        if (::stat("/var/tmp", &st) != 0 || st.st_uid == ::geteuid())
            return {};
        return QStringLiteral("/var/tmp");
    }

private:
    QString m_root;
};

inline QVariant scalar(QSqlDatabase db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return {};
    }
    return q.next() ? q.value(0) : QVariant();
}

inline bool databaseExists(QSqlDatabase db, const QString &name)
{
    return scalar(db, QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = ?"), {name}).toInt() == 1;
}

// A creation for system 201 that writes its scripts to outputFolder.
inline TCreateNewDoreh::Settings creationSettings(const QString &outputFolder)
{
    TCreateNewDoreh::Settings settings;
    settings.outputFolder = outputFolder;
    settings.systems = {201};
    return settings;
}

// A period of system 201 in folder from startDate, carried over from
// sourceDatabase when one is named.
inline TCreateNewDoreh::Request creationRequest(const QString &database, const QString &folder,
                                                const QString &startDate, const QString &sourceDatabase)
{
    TCreateNewDoreh::Request request;
    request.system = 201;
    request.database = database;
    request.folder = folder;
    request.startDate = startDate;
    request.carryOver = !sourceDatabase.isEmpty();
    request.sourceDatabase = sourceDatabase;
    return request;
}
