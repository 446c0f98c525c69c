#pragma once

#include "backup/backupcatalog.h"
#include "platform/pgconnection.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class Clock;
class Messenger;
struct ReIndexReply;

// The re-index of one period database through Db_ReIndex: take the database,
// refresh its statistics, rebuild the indexes of each table, give it back.
class Reindex : public QObject
{
    Q_OBJECT

public:
    Reindex(const ConnectionParams &params, const Clock &clock, Messenger &messenger,
            QObject *parent = nullptr);
    ~Reindex() override;

    struct Choice
    {
        std::optional<BackupCatalog::System> system;
        std::optional<BackupCatalog::Period> period;
    };
    enum class Focus { None, System, Period };
    enum class Outcome { Stopped, InUse, Failed, Done };
    struct Result
    {
        Outcome outcome = Outcome::Stopped;
        Focus focus = Focus::None;
        QStringList tables; // the tables rebuilt, in order
    };

    Result run(const Choice &choice);

signals:
    // The wait window's caption and label, and when it shows.
    void waitCaptionChanged(const QString &caption);
    void waitLabelChanged(const QString &label);
    void waitShown();
    void waitHidden();
    // A step runs off the window's thread; the window takes no input meanwhile.
    void busy(bool running);

private:
    ReIndexReply step(int flag, const QString &database, const QString &table = QString());
    struct Impl;
    std::unique_ptr<Impl> d;
    Messenger &m_messenger;
};
