#include "base/centraldm.h"

#include "base/periodjournal.h"

#include "base/appterminate.h"
#include "base/configfiles.h"
#include "base/curuser.h"
#include "base/logmessenger.h"
#include "base/messenger.h"
#include "platform/partfiles.h"
#include "platform/serverprocedures.h"
#include "platform/systemlog.h"

#include <QHash>
#include <QSqlQuery>
#include <QVariant>

using namespace Qt::StringLiterals;

TCentralDm *CentralDm = nullptr;

namespace {

const QString kMissingRecordCode = u"8708"_s;

// The tables the editing windows lock, with their key columns in key order.
const QHash<QString, QStringList> &lockableTables()
{
    static const QHash<QString, QStringList> tables{
        {u"users"_s, {u"Use01"_s}},
        {u"usersys"_s, {u"Uss01"_s, u"Uss02"_s}},
        {u"usertool"_s, {u"Utl01"_s, u"Utl02"_s, u"Utl03"_s}},
        {u"dusers"_s, {u"Dus01"_s, u"Dus02"_s, u"Dus03"_s}},
        {u"doreh"_s, {u"Dor01"_s, u"Dor02"_s}},
    };
    return tables;
}

// The central session's limits: reads never wait and a locked row fails at
// once instead of waiting. One batch, one round trip.
const QString kCentralLimits = u"SET lock_timeout = 1; SET statement_timeout = '600s'"_s;

bool setCentralLimits(QSqlQuery &q)
{
    return q.exec(kCentralLimits);
}

// What a crash or a server restart can leave half done, in the order it is
// put right: a journal's open rows whose work has gone (no session holds
// their lock) and what closes them (-1 and *error when it failed). One query
// looks at every journal, so a connect with nothing to recover, or only
// work that others are still doing, costs one round trip and never does
// another program's clean-up; a new journal adds a line here.
struct Recovery
{
    QString what;
    QString openRows; // a query with a row while the journal has an open one
    int (*recover)(QSqlDatabase central, QStringList *log, QString *error);
};

const QList<Recovery> &recoveries()
{
    static const QList<Recovery> list{
        {u"interrupted restores"_s, InterruptedRestoresQuery(),
         [](QSqlDatabase db, QStringList *log, QString *error) { return RecoverInterruptedRestores(db, log, error); }},
        {u"carry-over rights"_s, PeriodJournal::InterruptedGrantsQuery(),
         [](QSqlDatabase db, QStringList *log, QString *error) {
             return PeriodJournal::RecoverInterruptedGrants(db, log, error);
         }},
        {u"period creations"_s, PeriodJournal::InterruptedCreationsQuery(),
         [](QSqlDatabase db, QStringList *log, QString *error) {
             return PeriodJournal::RecoverInterruptedCreations(db, log, error);
         }},
        // Last: a login is removed once the rights recorded for it are revoked.
        {u"logins of operations"_s, LeftoverLoginsQuery(),
         [](QSqlDatabase db, QStringList *log, QString *error) { return RemoveLeftoverLogins(db, log, error); }},
    };
    return list;
}

} // namespace

QSqlError MissingRecordError()
{
    return QSqlError(u"row not found"_s, {}, QSqlError::StatementError, kMissingRecordCode);
}

QString DbErrorText(const QSqlError &error)
{
    const QString code = error.nativeErrorCode();
    if (code == u"55P03"_s)
        return u"اطلاعات توسط كاربر ديگري قفل شده است، دوباره سعي كنيد."_s;
    if (code == kMissingRecordCode)
        return u"ركورد وجود ندارد."_s;

    const QString state = Pg::sqlState(error);
    const QString cls = state.left(2);
    if (state == u"XX001"_s || state == u"XX002"_s)
        return u"اطلاعات آسيب ديده است."_s;
    if (cls == u"58"_s)
        return u"خواندن/نوشتن ديسك سخت دچار اشكال شده است."_s;
    if (cls == u"53"_s || cls == u"54"_s)
        return u"منابع موجود براي انجام عمليات جاري كافي نيست."_s;
    if (cls == u"08"_s || state == u"57P01"_s || state == u"57P02"_s || state == u"57P03"_s
        || (state.isEmpty() && error.type() == QSqlError::ConnectionError))
        return u"شبكه داراي اشكال است."_s;
    if (cls == u"F0"_s)
        return u"پيكر بندي سيستم دچار اشكال شده است."_s;
    if (state.isEmpty())
        return u"راه انداز بانك اطلاعاتي دچار اشكال شده است."_s;
    // The SQLSTATE's class and subclass stand as the message's error category and
    // subcode.
    return u"عمليات جاري شكست خورد (خطاي :"_s + cls + u':' + state.mid(2) + u" )"_s;
}

TCentralDm::TCentralDm(Messenger &messenger, QObject *parent)
    : QObject(parent), m_messenger(messenger)
{
}

TCentralDm::~TCentralDm()
{
    Pg::close(QString::fromLatin1(ConnectionName));
    if (CentralDm == this)
        CentralDm = nullptr;
}

QSqlDatabase TCentralDm::CentralAdoConnection() const
{
    return QSqlDatabase::database(QString::fromLatin1(ConnectionName), false);
}

bool TCentralDm::ConnectCentralDb()
{
    ConnectionParams params;
    const QString serverName = ReadServerName(CurUser.AppPath, m_messenger);
    // An empty name never connects: the driver would silently take the local
    // default server. ReadServerName has already reported it.
    if (serverName.isEmpty()) {
        Pg::close(QString::fromLatin1(ConnectionName));
        m_lastConnectError = u"ServerName.txt is missing or empty"_s;
        return false;
    }
    params.server = ServerAddress::parse(serverName);
    params.login = CurUser.ServerLogin;
    params.password = CurUser.ServerPassword;
    params.database = u"CentralDB"_s;
    return ConnectCentralDb(params);
}

bool TCentralDm::ConnectCentralDb(const ConnectionParams &params)
{
    const QString name = QString::fromLatin1(ConnectionName);
    Pg::close(name);
    m_lockedRow = QSqlRecord();
    m_params = params;

    QSqlError error;
    if (!openSession(params, &error)) {
        m_lastConnectError = error.text();
        m_messenger.showMsg(u"خطا"_s,
                            u"اتصال به SQL SERVER مقدور نمي باشد، كد كاربر يا كلمه عبور اشتباه است."_s, 2);
        return false;
    }
    m_lastConnectError.clear();
    return true;
}

bool TCentralDm::openSession(const ConnectionParams &params, QSqlError *error)
{
    const QString name = QString::fromLatin1(ConnectionName);
    QSqlDatabase db = Pg::open(name, params, error);
    bool ok = db.isValid();
    if (ok) {
        QSqlQuery q(db);
        // The isolation and the limits in one batch: one round trip.
        ok = q.exec(u"SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL READ COMMITTED; "_s
                    + kCentralLimits);
        if (!ok && error)
            *error = q.lastError();
    }
    if (!ok)
        Pg::close(name);
    else
        ++m_sessionSerial;
    return ok;
}

bool TCentralDm::EnsureConnected()
{
    {
        QSqlDatabase db = CentralAdoConnection();
        if (db.isOpen()) {
            // A window's open transaction is never probed (nor lost).
            if (Pg::inTransaction(db))
                return true;
            QSqlQuery probe(db);
            if (probe.exec(u"SELECT 1"_s))
                return true;
        }
    }
    if (m_params.database.isEmpty()) {
        // Never connected: the parameters come from the program's files.
        LogMessenger quiet;
        const QString serverName = ReadServerName(CurUser.AppPath, quiet);
        if (serverName.isEmpty()) {
            m_lastConnectError = u"ServerName.txt is missing or empty"_s;
            return false;
        }
        m_params.server = ServerAddress::parse(serverName);
        m_params.login = CurUser.ServerLogin;
        m_params.password = CurUser.ServerPassword;
        m_params.database = u"CentralDB"_s;
    }
    m_lockedRow = QSqlRecord();
    Pg::close(QString::fromLatin1(ConnectionName));
    QSqlError error;
    if (!openSession(m_params, &error)) {
        m_lastConnectError = error.text();
        return false;
    }
    m_lastConnectError.clear();
    RunSqlConfig();
    RecoverInterruptedWork();
    return true;
}

bool TCentralDm::RunSqlConfig()
{
    QSqlQuery q(CentralAdoConnection());
    return q.exec(u"CALL sql_config()"_s);
}

void TCentralDm::RecoverInterruptedWork()
{
    QStringList log;
    // Over this connection, fresh from the connect, so it holds none of the
    // advisory locks that keep a recovery off live work; a login opens no
    // other connection for it.
    QSqlDatabase db = CentralAdoConnection();
    const QList<Recovery> &all = recoveries();
    // Which of the journals from `from` on have work to recover.
    const auto probe = [&](qsizetype from, QList<bool> *due) {
        QStringList probes;
        for (qsizetype i = from; i < all.size(); ++i)
            probes << u"EXISTS ("_s + all.at(i).openRows + u')';
        QSqlQuery q(db);
        if (!q.exec(u"SELECT "_s + probes.join(u", "_s)) || !q.next()) {
            SystemLog::warning(u"the journals of interrupted work could not be read: "_s + q.lastError().text());
            return;
        }
        for (qsizetype i = from; i < all.size(); ++i)
            (*due)[i] = (*due)[i] || q.value(int(i - from)).toBool();
    };
    QList<bool> due(all.size(), false);
    probe(0, &due);
    bool widened = false;
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (!due.at(i))
            continue;
        if (!widened) {
            // Drops, renames and the journal's rows wait for locks as the
            // server procedures do, not the 1 ms of the editing windows.
            QSqlQuery q(db);
            if (!q.exec(u"SET lock_timeout = '30s'; SET statement_timeout = '1000s'"_s))
                SystemLog::warning(u"recovery: "_s + q.lastError().text());
            widened = true;
        }
        QString error;
        const int handled = all.at(i).recover(db, &log, &error);
        if (handled < 0)
            SystemLog::warning(u"recovery of %1 failed: %2"_s.arg(all.at(i).what, error));
        // What it closed can make a later journal's work due in this pass:
        // a login whose rights it revoked.
        if (handled > 0 && i + 1 < all.size())
            probe(i + 1, &due);
    }
    if (widened) {
        QSqlQuery q(db);
        if (!setCentralLimits(q))
            SystemLog::warning(u"recovery: "_s + q.lastError().text());
    }
    // Hidden parts of backups, archives and copies that killed runs left,
    // also in folders that are never written again.
    if (const int parts = PartFiles::removeStaleInRecordedFolders(); parts > 0)
        log.append(u"removed %1 unfinished backup files"_s.arg(parts));
    for (const QString &line : std::as_const(log))
        SystemLog::info(line);
}

bool TCentralDm::inTransaction() const
{
    return Pg::inTransaction(CentralAdoConnection());
}

TCentralDm::LockResult TCentralDm::LockRecord(const QString &table, std::initializer_list<int> keys)
{
    return LockRecord(table, QList<int>(keys));
}

TCentralDm::LockResult TCentralDm::LockRecord(const QString &table, const QList<int> &keys)
{
    const auto columns = lockableTables().value(table.toLower());
    Q_ASSERT_X(!columns.isEmpty() && columns.size() == keys.size(), "LockRecord", "unknown table or key");
    QSqlDatabase db = CentralAdoConnection();
    m_lockedRow = QSqlRecord();

    bool ok = !columns.isEmpty() && columns.size() == keys.size();
    if (ok && !inTransaction())
        ok = db.transaction();
    bool found = false;
    // The query outlives the rollback below: freeing its prepared statement
    // inside an aborted transaction would fail and leave it on the server.
    QSqlQuery q(db);
    if (ok) {
        QStringList where;
        for (const QString &column : columns)
            where << column + u" = ?"_s;
        q.prepare(u"SELECT * FROM "_s + table.toLower() + u" WHERE "_s + where.join(u" AND "_s)
                  + u" FOR NO KEY UPDATE"_s);
        for (int key : keys)
            q.addBindValue(key);
        ok = q.exec();
        if (ok && q.next()) {
            found = true;
            m_lockedRow = q.record();
        }
    }
    if (!ok) {
        m_messenger.showMsg(u"خطا"_s, u"اطلاعات توسط كاربري ديگر در حال ويرايش است!"_s, 2);
        RollBackADODataBase();
        return LockResult::Busy;
    }
    if (!found) {
        // Another administrator deleted the row after it was listed.
        m_messenger.showMsg(u"خطا"_s, u"ركورد وجود ندارد."_s, 2);
        RollBackADODataBase();
        return LockResult::Missing;
    }
    return LockResult::Locked;
}

bool TCentralDm::CommitADODataBase()
{
    QSqlDatabase db = CentralAdoConnection();
    const Pg::TxStatus status = Pg::transactionStatus(db);
    if (status == Pg::TxStatus::Idle || status == Pg::TxStatus::Unknown)
        return true;
    if (status == Pg::TxStatus::InError) {
        // The server would turn this commit into a rollback: say so.
        db.rollback();
        m_messenger.showMsg(u"خطا"_s, DbErrorText(QSqlError(u"transaction aborted"_s, {},
                                                             QSqlError::TransactionError, u"25P02"_s)),
                            2);
        return false;
    }
    if (!db.commit()) {
        const QSqlError error = db.lastError();
        if (Pg::inTransaction(db))
            db.rollback();
        m_messenger.showMsg(u"خطا"_s, DbErrorText(error), 2);
        return false;
    }
    return true;
}

void TCentralDm::RollBackADODataBase()
{
    QSqlDatabase db = CentralAdoConnection();
    if (Pg::inTransaction(db))
        db.rollback();
}

TCentralDm::Lookup TCentralDm::LookupName(int kind, int key1, int key2) const
{
    Lookup result;
    QSqlQuery q(CentralAdoConnection());
    switch (kind) {
    case UserKind:
        q.prepare(u"SELECT Use02 AS Name, Use03 FROM Users WHERE Use01 = ?"_s);
        q.addBindValue(key1);
        break;
    case SystemKind:
        q.prepare(u"SELECT Sys02 AS Name FROM Systems WHERE Sys01 = ?"_s);
        q.addBindValue(key1);
        break;
    case MenuKind:
        q.prepare(u"SELECT Mns04 AS Name, Mns03 FROM Menues WHERE Mns01 = ? AND Mns02 = ?"_s);
        q.addBindValue(key1);
        q.addBindValue(key2);
        break;
    case PeriodKind:
        q.prepare(u"SELECT Dor03 AS Name, Dor04, Dor05 FROM Doreh WHERE Dor01 = ? AND Dor02 = ?"_s);
        q.addBindValue(key1);
        q.addBindValue(key2);
        break;
    default:
        return result;
    }
    if (q.exec() && q.next()) {
        result.found = true;
        result.row = q.record();
        result.name = q.value(u"name"_s).toString();
    }
    return result;
}

QStringList TCentralDm::ADQCopAddressList(int code, bool *ok, QString *error) const
{
    QStringList folders;
    QSqlQuery q(CentralAdoConnection());
    q.prepare(u"SELECT Cagf01, Cagf02, Cagf03 FROM CBbackupAgentFiles WHERE Cagf02 = ? ORDER BY Cagf01"_s);
    q.addBindValue(code);
    const bool executed = q.exec();
    if (ok)
        *ok = executed;
    if (!executed && error)
        *error = q.lastError().text();
    if (executed) {
        while (q.next())
            folders << q.value(2).toString();
    }
    return folders;
}

QList<TCentralDm::UserToolRow> TCentralDm::UserToolTB(int userId, bool *ok) const
{
    QList<UserToolRow> rows;
    QSqlQuery q(CentralAdoConnection());
    q.prepare(u"SELECT Utl01, Utl02, Utl03, Utl04, Utl05, Utl06, Utl07, Utl08 "
              "FROM UserTool WHERE Utl01 = 100 AND Utl02 = ?"_s);
    q.addBindValue(userId);
    const bool executed = q.exec();
    if (ok)
        *ok = executed;
    while (executed && q.next()) {
        UserToolRow r;
        r.Utl01 = q.value(0).toInt();
        r.Utl02 = q.value(1).toInt();
        r.Utl03 = q.value(2).toInt();
        r.Utl04 = q.value(3).toInt();
        r.Utl05 = q.value(4).toLongLong();
        r.Utl06 = q.value(5).toLongLong();
        r.Utl07 = q.value(6).toLongLong();
        r.Utl08 = q.value(7).toLongLong();
        rows << r;
    }
    return rows;
}
