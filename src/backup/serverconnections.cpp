/*
 * Presents the server's processes as a table and ends a chosen one. refresh() swaps in a whole new
 * list from ServerMonitor, and columns() fixes which fields the grid has and in what order.
 * value() turns a field name into a row's value for both data() and text(), and statusText() words
 * the state for display. kill() takes a row number of that same list and, after a successful end,
 * refreshes the model, so row numbers obtained earlier must be looked up again.
 */
#include "backup/serverconnections.h"

#include "base/curuser.h"
#include "base/messenger.h"

#include <QDateTime>
#include <QHash>

using namespace Qt::StringLiterals;

namespace {
const QString kCaption = u"خطا"_s;
const QString kKillFailed = u"قطع ارتباط اين پردازش امكان پذير نيست."_s;
} // namespace

ServerProcessModel::ServerProcessModel(QObject *parent) : QAbstractTableModel(parent) {}

const QList<ServerProcessModel::Column> &ServerProcessModel::columns()
{
    // Built once, on the first call. A section number is an index into this list, so moving an
    // entry moves its grid column, and a field that value() does not know would give empty cells.
    static const QList<Column> list = {
        {u"spid"_s, u"شماره پردازش (SP ID)"_s, 130},
        {u"kpid"_s, u"شماره Thread"_s, 90},
        {u"program_name"_s, u"نام برنامه در حال اجرا"_s, 150},
        {u"UserName"_s, u"نام كاربر متصل به برنامه"_s, 150},
        {u"loginame"_s, u"نام كاربر در سرور (Login Name)"_s, 180},
        {u"hostname"_s, u"نام كامپيوتر متصل (Host Name)"_s, 180},
        {u"dbname"_s, u"نام بانك اطلاعاتي متصل"_s, 200},
        {u"cpu"_s, u"زمان پردازش cpu"_s, 100},
        {u"physical_io"_s, u"تعداد خواندن و نوشتن روي هارد (Physical_IO)"_s, 260},
        {u"memusage"_s, u"تعداد صفحات تخصيص يافته (memusage)"_s, 230},
        {u"login_time"_s, u"زمان ورود به برنامه (login_time)"_s, 180},
        {u"last_batch"_s, u"زمان آخرين دستور اجرايي (last_batch)"_s, 220},
        {u"open_tran"_s, u"تعداد تراكنش (open_tran)"_s, 150},
        {u"status"_s, u"وضعيت (status)"_s, 140},
        {u"hostprocess"_s, u"شماره پردازش در ايستگاه كاري (Host Process)"_s, 260},
        {u"cmd"_s, u"دستور اجرا شده (cmd)"_s, 150},
        {u"nt_domain"_s, u"نام دامنه (NT Domain)"_s, 200},
        {u"nt_username"_s, u"نام كاربر در كامپيوترش (Nt User Name)"_s, 226},
        {u"net_address"_s, u"آدرس كارت شبكه"_s, 150},
        {u"client_net_address"_s, u"آدرس IP"_s, 120},
        {u"net_library"_s, u"نوع اتصال (Net Library)"_s, 135},
    };
    return list;
}

bool ServerProcessModel::refresh(const QSqlDatabase &db, QString *error)
{
    QList<ServerMonitor::ProcessRow> rows;
    if (!ServerMonitor::list(db, &rows, error))
        return false;
    // A reset makes views drop their indexes and selection, so it begins only once the read has
    // succeeded.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    return true;
}

int ServerProcessModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and the cells of a flat table have no children; only the root has
    // rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ServerProcessModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(columns().size());
}

QVariant ServerProcessModel::value(const ServerMonitor::ProcessRow &r, const QString &field)
{
    // Lowercased so that names match in any case: the column field "UserName" meets the "username"
    // test. An unknown name falls through to an invalid QVariant, which counts as null and is
    // shown as empty text.
    const QString f = field.toLower();
    if (f == u"spid") return r.spid;
    if (f == u"kpid") return r.kpid;
    if (f == u"username") return r.UserName;
    if (f == u"loginame") return r.loginame;
    if (f == u"dbid") return r.dbid;
    if (f == u"dbname") return r.dbname;
    if (f == u"uid") return r.uid;
    if (f == u"cpu") return r.cpu;
    if (f == u"physical_io") return r.physical_io;
    if (f == u"memusage") return r.memusage;
    if (f == u"login_time") return r.login_time;
    if (f == u"last_batch") return r.last_batch;
    if (f == u"open_tran") return r.open_tran;
    if (f == u"status") return r.status;
    if (f == u"hostname") return r.hostname;
    if (f == u"program_name") return r.program_name;
    if (f == u"hostprocess") return r.hostprocess;
    if (f == u"cmd") return r.cmd;
    if (f == u"nt_domain") return r.nt_domain;
    if (f == u"nt_username") return r.nt_username;
    if (f == u"net_address") return r.net_address;
    if (f == u"net_library") return r.net_library;
    if (f == u"request_id") return r.request_id;
    if (f == u"client_net_address") return r.client_net_address;
    if (f == u"client_tcp_port") return r.client_tcp_port;
    return {};
}

QString ServerProcessModel::statusText(const QString &status)
{
    // The server's words for a session's state, as the window shows them.
    static const QHash<QString, QString> words{
        {u"active"_s, u"در حال اجرا"_s},
        {u"idle"_s, u"بيكار"_s},
        {u"idle in transaction"_s, u"بيكار در تراكنش"_s},
        {u"idle in transaction (aborted)"_s, u"بيكار در تراكنش ناموفق"_s},
        {u"fastpath function call"_s, u"در حال اجراي تابع"_s},
        {u"disabled"_s, u"نامعلوم"_s},
    };
    // The keys below are lowercase and unpadded, so " Active " is brought to "active" before the
    // lookup.
    const QString key = status.trimmed().toLower();
    // Without this test an empty state would take the default wording for the server's own
    // processes.
    if (key.isEmpty())
        return {};
    // Anything else is the kind of one of the server's own processes.
    return words.value(key, u"پردازش داخلي سرور"_s);
}

QVariant ServerProcessModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= columns().size())
        return {};
    const QVariant v = value(m_rows[index.row()], columns()[index.column()].field);
    // The raw value leaves before any null or text handling, so a sort on this role puts 9 before
    // 10, where text would put "10" first.
    if (role == Qt::EditRole)
        return v;
    if (role != Qt::DisplayRole)
        return {};
    if (v.isNull())
        return QString();
    // The test is on the value's type, not the field's name, so a new date-time column gets the
    // same local-time layout. It must come before the general toString() at the end, which uses
    // Qt's default format.
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().toLocalTime().toString(u"yyyy/MM/dd HH:mm:ss"_s);
    if (columns()[index.column()].field == u"status"_s)
        return statusText(v.toString());
    return v.toString();
}

QVariant ServerProcessModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Other roles, vertical headers and sections out of range go to the base class, which numbers
    // the rows from 1.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0
        && section < columns().size())
        return columns()[section].title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

QString ServerProcessModel::text(int row, const QString &field) const
{
    // The row comes from the caller, so -1, as rowOfPid() returns for a process not listed, gives
    // empty text.
    if (row < 0 || row >= m_rows.size())
        return {};
    const QVariant v = value(m_rows[row], field);
    if (v.isNull())
        return {};
    // Compared without case because value() accepts the name in any case; "Status" must get the
    // Persian words as well.
    return field.compare(u"status"_s, Qt::CaseInsensitive) == 0 ? statusText(v.toString()) : v.toString();
}

int ServerProcessModel::rowOfPid(qint64 spid) const
{
    // The result holds only until the next refresh(), which replaces the rows; the process id is
    // what identifies a process across two reads.
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].spid == spid)
            return i;
    return -1;
}

ServerConnections::ServerConnections(const QSqlDatabase &db, Messenger &messenger)
    : m_db(db), m_messenger(messenger)
{
}

ServerConnections::KillOutcome ServerConnections::kill(int row)
{
    if (!CurMenuAllows(Right::Delete))
        return KillOutcome::NotAllowed;
    // Covers an empty list, where even row 0 is out of range, and -1 for no selection. Both this
    // check and the one for the right come before the question, so the user is never asked about
    // something that cannot be done.
    if (row < 0 || row >= m_model.rowCount())
        return KillOutcome::NothingListed;
    if (m_messenger.askYesNo(u"تاييد قطع"_s,
                             u"آيا از قطع ارتباط اين پردازش با سرور اطمينان داريد ؟"_s)
        != Msg::Yes)
        return KillOutcome::Declined;
    // Ending the program's own session would cut the window off from the
    // server, and the server would take it for a success: refused as a
    // process the server will not end.
    if (m_model.row(row).ownSession) {
        m_messenger.showMsg(kCaption, kKillFailed, Msg::Error);
        return KillOutcome::Failed;
    }
    // A process that did not end is a failure, not a silent success.
    if (ServerMonitor::kill(m_db, m_model.row(row).spid) != ServerMonitor::KillResult::Ended
        || !m_model.refresh(m_db)) {
        // Either half of the condition leads here: an unsuccessful kill skips the refresh, and a
        // refresh that fails leaves the old rows in place, with the ended process still among
        // them.
        m_messenger.showMsg(kCaption, kKillFailed, Msg::Error);
        return KillOutcome::Failed;
    }
    return KillOutcome::Ended;
}
