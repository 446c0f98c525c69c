// varskad-setup: the rules of the link role in the server's own files: it
// logs in by the server's own account over the socket, never by a password.

#include "setup.h"

#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Setup {

// ---------------------------------------------------------------------------
// The peer rule of the link role

QStringList tokens(const QString &line)
{
    // Static, so the pattern is compiled once and not for each line compared.
    static const QRegularExpression blanks(u"\\s+"_s);
    return line.trimmed().split(blanks, Qt::SkipEmptyParts);
}

// Compares word by word, so tabs or extra blanks do not hide a rule that is already there. A rule
// that is commented out does not count, and one with a remark after it on the same line has more
// words and does not match either.
bool hasLine(const QStringList &lines, const QString &wanted)
{
    const QStringList want = tokens(wanted);
    for (const QString &line : lines) {
        if (!line.trimmed().startsWith(u'#') && tokens(line) == want)
            return true;
    }
    return false;
}

// A server configuration file this command may edit: a plain file (never a
// symbolic link, which could lead a run as root into any file) owned by the
// server's own account.
void checkServerFile(const QString &path, uint accountId, const QString &account)
{
    const QByteArray target = QFile::encodeName(path);
    struct stat st{};
    // lstat describes the link itself where stat would describe its target; the test for a
    // symbolic link below depends on that.
    if (::lstat(target.constData(), &st) != 0)
        fail(FileError, u"cannot read \"%1\": %2."_s.arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    if (S_ISLNK(st.st_mode))
        fail(FileError, u"\"%1\" is a symbolic link: this command does not write through links. Point the server's "
                        "setting at the file itself, or add the rule by hand."_s.arg(path));
    if (!S_ISREG(st.st_mode))
        fail(FileError, u"\"%1\" is not a plain file."_s.arg(path));
    // The numeric ids decide; the account's name serves only the message.
    if (st.st_uid != accountId)
        fail(FileError, u"\"%1\" does not belong to the server's account %2: this command does not write into "
                        "someone else's file. Give it to %2, or add the rule by hand."_s.arg(path, account));
}

// Replaces a server configuration file keeping its owner and mode: written
// beside it and renamed when complete, or in place when the folder is closed
// to this user.
void replaceServerFile(const QString &path, const QByteArray &content)
{
    const QByteArray target = QFile::encodeName(path);
    struct stat st{};
    // Owner, group and mode are read before anything is written, because the new file has to take
    // them over.
    if (::lstat(target.constData(), &st) != 0)
        fail(FileError, u"cannot read \"%1\": %2."_s.arg(path, QString::fromLocal8Bit(std::strerror(errno))));

    auto writeAll = [&](int fd) {
        qsizetype done = 0;
        // write may take less than it was offered: of 5000 bytes it might take 4096, and the next
        // round then offers the remaining 904. An interrupted call is repeated, and a result of 0
        // counts as failure so that the loop cannot run forever.
        while (done < content.size()) {
            const ssize_t n = ::write(fd, content.constData() + done, size_t(content.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += n;
        }
        // The data must reach the disk before the rename, or a crash could leave the file's name
        // pointing at incomplete content.
        return ::fsync(fd) == 0;
    };

    // It lies in the same folder because rename works only within one file system, where it swaps
    // the file in one step.
    const QByteArray temp = target + ".varskad-setup.tmp";
    // O_EXCL refuses a file left there by an earlier run; the code then takes the way in place
    // further down. Mode 0600 keeps the content private until owner and mode are set.
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        // A file made by root would belong to root, and the server could not read it with a
        // private mode. A failed fchown is accepted when this user is the owner already. The mode
        // is set after the owner because a change of owner may clear mode bits; the mask drops the
        // file type, so 0100600 becomes 0600.
        const bool owned = (::fchown(fd, st.st_uid, st.st_gid) == 0 || st.st_uid == ::geteuid())
                           && ::fchmod(fd, st.st_mode & 07777) == 0;
        const bool written = owned && writeAll(fd);
        ::close(fd);
        if (written && ::rename(temp.constData(), target.constData()) == 0)
            return;
        ::unlink(temp.constData());
    }
    // The way in place keeps the same file and so its owner and mode. Without O_CREAT a file that
    // has vanished is not made anew. The content is whole only when writeAll returns, so the
    // server must not be told to reload before that.
    const int in = ::open(target.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0 || !writeAll(in)) {
        // Taken before close, which may overwrite errno.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        if (in >= 0)
            ::close(in);
        fail(FileError, u"cannot write \"%1\": %2."_s.arg(path, reason));
    }
    ::close(in);
}

// Drops the empty piece after the final newline, which joinLines puts back: "a" and "b" on two
// lines come out as they went in. A last line without a newline gains one.
QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(FileError, u"cannot read \"%1\": %2."_s.arg(path, file.errorString()));
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QByteArray joinLines(const QStringList &lines)
{
    return (lines.join(u'\n') + u'\n').toUtf8();
}

// What the server itself reads from its files, for a server whose files this
// user cannot see. An unknown account matches any.
bool serverHasLinkRules(const Connection &c, const QString &account)
{
    // The map is half of the answer. Where the server cannot show it, the result is false and the
    // caller prints the instructions.
    if (Pg::serverMajorVersion(c.db()) < 15) // no pg_ident_file_mappings before
        return false;
    // The view parses the file as it stands on disk. The arrays must be equal, so a rule that
    // lists further users or options is not recognised. The casts give the parameters a type,
    // which the server could not always infer by itself.
    const bool rule = c.value(u"SELECT 1 FROM pg_hba_file_rules WHERE error IS NULL AND type = 'local' "
                              "AND database = ARRAY['all'] AND user_name = ARRAY[CAST(? AS text)] "
                              "AND auth_method = 'peer' AND options = ARRAY[CAST(? AS text)]"_s,
                              {LinkRole, QString(u"map="_s + LinkMap)}, u"reading its rules"_s)
                          .isValid();
    const bool map = c.value(u"SELECT 1 FROM pg_ident_file_mappings WHERE error IS NULL AND map_name = ? "
                             "AND pg_username = ? AND (sys_name = ? OR CAST(? AS text) = '')"_s,
                             {LinkMap, LinkRole, account, account}, u"reading its user name maps"_s)
                         .isValid();
    // No TCP line ahead of the refusal may admit the link role.
    const QVariant refusal = c.value(u"SELECT min(line_number) FROM pg_hba_file_rules WHERE error IS NULL "
                                     "AND type = 'host' AND user_name = ARRAY[CAST(? AS text)] "
                                     "AND address = 'all' AND auth_method = 'reject'"_s,
                                     {LinkRole}, u"reading its rules"_s);
    const bool refused = !refusal.isNull()
                         && !c.value(u"SELECT 1 FROM pg_hba_file_rules WHERE error IS NULL AND type LIKE 'host%' "
                                     "AND line_number < ? AND auth_method <> 'reject' "
                                     "AND (user_name && ARRAY['all', CAST(? AS text)] "
                                     "OR EXISTS (SELECT 1 FROM unnest(user_name) u WHERE u LIKE '+%'))"_s,
                                     {refusal, LinkRole}, u"reading its rules"_s)
                                .isValid();
    return rule && map && refused;
}

// Admits the link role over the local socket by the server's own account:
// edits the server's files when this user may, else tells what to add.
void configureLinkAuthentication(const Connection &c, const SetupOptions &o)
{
    // These paths are the server's own view of its machine. They mean something to this process
    // only when both run on the same computer, which is tested below.
    const QString hbaFile = c.value(u"SHOW hba_file"_s, {}, u"SHOW hba_file"_s).toString();
    const QString identFile = c.value(u"SHOW ident_file"_s, {}, u"SHOW ident_file"_s).toString();
    const QString dataDir = c.value(u"SHOW data_directory"_s, {}, u"SHOW data_directory"_s).toString();
    const QString hbaRule = u"local all %1 peer map=%2"_s.arg(LinkRole, LinkMap);
    // Ahead of every line that admits a login by password over TCP.
    const QString refusalRule = u"host all %1 all reject"_s.arg(LinkRole);

    const QFileInfo dataInfo(dataDir);
    const bool thisComputer = o.server.isThisComputer(QHostInfo::localHostName());
    const bool local = thisComputer && dataInfo.isDir();
    // The server insists that its data folder belongs to the account it runs as, so the folder's
    // owner is the account that the peer rule will see.
    const QString account = local ? dataInfo.owner() : QString();
    const auto writable = [](const QString &path) {
        const QByteArray name = QFile::encodeName(path);
        return ::access(name.constData(), R_OK | W_OK) == 0;
    };

    // Root passes the access test for nearly any file, so this alone does not show that the files
    // are the server's.
    if (local && !account.isEmpty() && writable(hbaFile) && writable(identFile)) {
        // Both files are checked before either is changed, so a refusal over the second does not
        // leave the first one edited alone.
        checkServerFile(hbaFile, dataInfo.ownerId(), account);
        checkServerFile(identFile, dataInfo.ownerId(), account);
        const QString identLine = u"%1 %2 %3"_s.arg(LinkMap, account, LinkRole);
        QStringList hba = readLines(hbaFile);
        QStringList ident = readLines(identFile);
        bool changed = false;
        // Rules are matched in order: ahead of any broader rule.
        const auto firstRule = [&] {
            // Skips the comments and blank lines at the head of the file. In a file without a rule
            // the result is the end of the list, where inserting is still valid.
            qsizetype at = 0;
            while (at < hba.size() && (hba.at(at).trimmed().isEmpty() || hba.at(at).trimmed().startsWith(u'#')))
                ++at;
            return at;
        };
        if (!hasLine(hba, refusalRule)) {
            const qsizetype at = firstRule();
            hba.insert(at, refusalRule);
            hba.insert(at, u"# varskad: %1 never logs in by a password over TCP."_s.arg(LinkRole));
            changed = true;
        }
        if (!hasLine(hba, hbaRule)) {
            // Asked again because the refusal may have gone in just before and is then the first
            // rule. The order of these two does not matter: "local" matches only socket
            // connections and "host" only TCP.
            const qsizetype at = firstRule();
            hba.insert(at, hbaRule);
            hba.insert(at, u"# varskad: the links between databases connect as %1 by the server's own account."_s.arg(LinkRole));
            changed = true;
        }
        if (changed) {
            replaceServerFile(hbaFile, joinLines(hba));
            say(u"server authentication: rules added at the top of the rules of %1."_s.arg(hbaFile));
        }
        // The position in the map file is free, since the server accepts the login if any line of
        // the map matches. The line can go at the end.
        if (!hasLine(ident, identLine)) {
            ident.append(u"# varskad: the server's own account may connect as %1."_s.arg(LinkRole));
            ident.append(identLine);
            replaceServerFile(identFile, joinLines(ident));
            say(u"server authentication: map line added to %1."_s.arg(identFile));
            changed = true;
        }
        // A repeated run ends here without touching the files or the server.
        if (!changed) {
            say(u"server authentication: the link rule and map are in place."_s);
            return;
        }
        // The reload comes after both files are written, so the rule never takes effect without
        // its map. A true result only says that the signal was sent.
        if (!c.value(u"SELECT pg_reload_conf()"_s, {}, u"reloading its configuration"_s).toBool())
            fail(ServerError, u"the server did not reload its configuration; reload it by hand."_s);
        // The server keeps its previous rules when a file has an error.
        QSqlQuery q = c.exec(u"SELECT line_number, error FROM pg_hba_file_rules WHERE error IS NOT NULL"_s, {},
                             u"checking its rules"_s);
        // The view reads the file itself, so it finds errors without waiting for the reload to
        // finish. They are reported as warnings, and the setup goes on.
        while (q.next())
            warn(u"%1 line %2: %3"_s.arg(hbaFile, q.value(0).toString(), q.value(1).toString()));
        say(u"server authentication: configuration reloaded."_s);
        return;
    }

    // Reached when the files cannot be edited from here. The account is empty when the server is
    // elsewhere or its owner has no name; the map then counts for any system account.
    if (serverHasLinkRules(c, account)) {
        say(u"server authentication: the server's files hold the link rule and map."_s);
        return;
    }
    const QString identLine = u"%1 %2 %3"_s.arg(LinkMap, account.isEmpty() ? u"postgres"_s : account, LinkRole);
    // Only prints what to add, so the setup continues and the links work once someone has followed
    // the text. The numbers follow the arguments, not the order of the text: %7, the refusal, is
    // printed right after %3, the link rule.
    say(u"server authentication: this command cannot edit the server's files (%1).\n"
        "  Add on the server's machine, at the top of the rules of %2:\n"
        "    %3\n"
        "    %7\n"
        "  and to %4:\n"
        "    %5\n"
        "  %6then reload the server: SELECT pg_reload_conf();"_s
            .arg(!thisComputer ? u"the server runs on another machine"_s
                 : !local          ? u"this user cannot see the server's data folder"_s
                                   : u"they are not writable by this user"_s,
                 hbaFile, hbaRule, identFile, identLine,
                 account.isEmpty() ? u"where postgres stands for the OS account the server runs as; "_s : QString(),
                 refusalRule));
}

} // namespace Setup
