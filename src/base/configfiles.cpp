#include "base/configfiles.h"

#include "base/appterminate.h"
#include "base/installsettings.h"
#include "base/messenger.h"
#include "platform/cp1256.h"
#include "platform/persiantext.h"
#include "platform/safefile.h"
#include "platform/systemlog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QtEndian>

#include <cmath>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int LoginTextLength = 50;
constexpr qsizetype LoginCfgSize = 400;
constexpr qsizetype LoginArrayBytes = LoginTextLength * 4;

using Entries = std::array<qint32, LoginTextLength>;

// The whole file of a configuration reader, or nothing: a file far over any
// real size (or not a plain file) reads as unreadable, so a stray or hostile
// file costs neither time nor memory.
std::optional<QByteArray> readSmallFile(const QString &path, qint64 limit = ConfigFileLimit)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    if (info.size() > limit) {
        SystemLog::warning(u"%1: %2 bytes, more than a configuration file holds; not read"_s.arg(path).arg(info.size()));
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.read(limit + 1);
    if (bytes.size() > limit)
        return std::nullopt;
    return bytes;
}

QString folderOf(const QString &appPath)
{
    QString base = QDir::cleanPath(appPath);
    while (base.size() > 1 && base.endsWith(u'/'))
        base.chop(1);
    return base;
}

// Configuration files on Linux are UTF-8; one carried over from a Windows
// installation is in code page 1256.
QString decodeTextFile(QByteArray bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (utf8.hasError())
        text = Cp1256::decode(bytes);
    return text;
}

// "ServerName.Txt" in any case of its name; the spelling "ServerName.Txt" wins when
// several files match.
QString findServerNameFile(const QString &folder)
{
    const QStringList preferred = {u"ServerName.Txt"_s, u"ServerName.txt"_s};
    for (const QString &name : preferred) {
        const QString path = folder + u'/' + name;
        if (QFileInfo(path).isFile())
            return path;
    }
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &info : entries) {
        if (info.fileName().compare(preferred.first(), Qt::CaseInsensitive) == 0)
            return info.filePath();
    }
    return {};
}

// Reads keys as the Windows profile functions do: section and key names in
// any case, the first occurrence wins, blanks around the value and one pair
// of enclosing quotes are removed. QSettings would take commas, backslashes
// and quotes in a folder name as syntax.
class ProfileFile
{
public:
    explicit ProfileFile(const QString &path)
    {
        const std::optional<QByteArray> bytes = readSmallFile(path);
        if (!bytes)
            return;
        const QString text = decodeTextFile(*bytes);
        QString section;
        for (QStringView line : QStringView(text).split(u'\n')) {
            line = line.trimmed();
            if (line.isEmpty() || line.startsWith(u';'))
                continue;
            if (line.startsWith(u'[')) {
                const qsizetype close = line.indexOf(u']');
                section = (close < 0 ? line.mid(1) : line.mid(1, close - 1)).trimmed().toString().toLower();
                continue;
            }
            const qsizetype equals = line.indexOf(u'=');
            if (equals <= 0)
                continue;
            const QString key = section + u'/' + line.left(equals).trimmed().toString().toLower();
            if (m_values.contains(key))
                continue;
            QString value = line.mid(equals + 1).trimmed().toString();
            if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'')
                && value.back() == value.front())
                value = value.mid(1, value.size() - 2);
            m_values.insert(key, value);
        }
    }

    QString value(const QString &section, const QString &key, const QString &defaultValue) const
    {
        const QString value = m_values.value(section.toLower() + u'/' + key.toLower());
        return value.isEmpty() ? defaultValue : value;
    }

private:
    QHash<QString, QString> m_values;
};

QString profileFolder(const QString &defaultFolder)
{
    QString profile = qEnvironmentVariable("USERPROFILE");
    if (profile.isEmpty())
        profile = qEnvironmentVariable("HOME");
    // Without either, the program's own default rather than a folder at the root.
    if (profile.isEmpty())
        return defaultFolder;
    while (profile.size() > 1 && profile.endsWith(u'/'))
        profile.chop(1);
    if (profile == u"/"_s)
        profile.clear();
    return profile + u"/OutPut"_s;
}

void applyPairs(Entries &login, Entries &password, const LoginScramble &scramble, bool reverse)
{
    const qsizetype count = scramble.pairs.size();
    for (qsizetype n = 0; n < count; ++n) {
        const auto &pair = scramble.pairs.at(reverse ? count - 1 - n : n);
        if (pair.first < 0 || pair.first >= LoginTextLength || pair.second < 0
            || pair.second >= LoginTextLength)
            continue;
        std::swap(login[size_t(pair.first)], password[size_t(pair.second)]);
    }
}

// The byte a stored 16-bit value stands for at 1-based position p.
quint8 decodeEntry(quint16 w, int p, const LoginScramble &scramble)
{
    const double value = (double(w) + scramble.a) / p - scramble.b;
    if (!std::isfinite(value) || std::fabs(value) > 1e15)
        return 0;
    // nearbyint rounds halves to even in the default rounding mode.
    const auto rounded = static_cast<qint64>(std::nearbyint(value));
    return quint8(quint64(rounded) & 0xFF);
}

void decodeLoginBytes(const QByteArray &file, const LoginScramble &scramble, QString &login,
                      QString &password)
{
    QByteArray shifted = file.left(LoginCfgSize);
    for (char &byte : shifted)
        byte = char(quint8(quint8(byte) - scramble.shift));
    Entries loginEntries{};
    Entries passwordEntries{};
    for (int i = 0; i < LoginTextLength; ++i) {
        loginEntries[size_t(i)] = qFromLittleEndian<qint32>(shifted.constData() + 4 * i);
        passwordEntries[size_t(i)] =
            qFromLittleEndian<qint32>(shifted.constData() + LoginArrayBytes + 4 * i);
    }
    applyPairs(loginEntries, passwordEntries, scramble, false);
    login = DecodeLoginText(loginEntries, scramble);
    password = DecodeLoginText(passwordEntries, scramble);
}

// A 16-bit value that decodes to byte at position p, or 0 when the constants
// leave none in range.
quint16 encodeEntry(quint8 byte, int p, const LoginScramble &scramble)
{
    // Any integer with the right low byte will do; the plain byte first.
    for (const int target : {int(byte), int(byte) + 256, int(byte) - 256, int(byte) + 512}) {
        const double exact = p * (target + scramble.b) - scramble.a;
        if (!std::isfinite(exact) || exact < -2 || exact > 65537)
            continue;
        const auto centre = static_cast<qint64>(std::floor(exact));
        for (qint64 w = centre - 1; w <= centre + 2; ++w) {
            if (w >= 1 && w <= 0xFFFF && decodeEntry(quint16(w), p, scramble) == byte)
                return quint16(w);
        }
    }
    return 0;
}

bool encodeText(const QString &text, const QString &what, const LoginScramble &scramble,
                Entries &entries, QString *error)
{
    auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    const QList<uint> codePoints = text.toUcs4();
    if (codePoints.size() > LoginTextLength)
        return fail(what + u" بيش از 50 حرف است."_s);
    bool exact = true;
    const QByteArray bytes = Cp1256::encode(text, &exact);
    if (!exact || bytes.contains('\0'))
        return fail(what + u" حرفي دارد كه در Login.cfg نوشته نمي شود."_s);

    auto *random = QRandomGenerator::global();
    // The unused high halves and the entries after the end carry noise, so the
    // file shows neither the length of a text nor the shift.
    for (qint32 &entry : entries)
        entry = qint32(random->generate());
    for (int i = 0; i < LoginTextLength; ++i) {
        const quint32 high = quint32(entries[size_t(i)]) & 0xFFFF0000u;
        quint32 low = 0;
        if (i < bytes.size()) {
            low = encodeEntry(quint8(bytes[i]), i + 1, scramble);
            if (low == 0)
                return fail(what + u" با ثابت هاي Login.cfg اين نصب نوشته نمي شود."_s);
        }
        entries[size_t(i)] = qint32(high | low);
        if (i == bytes.size())
            break;
    }
    return true;
}

} // namespace

LoginScramble LoginScramble::defaults()
{
    LoginScramble scramble;
    scramble.shift = 0x5B;
    scramble.a = 3;
    scramble.b = 17.375;
    scramble.pairs = {{0, 7}, {3, 3}, {11, 29}, {18, 1}, {26, 44}, {37, 15}, {49, 22}};
    return scramble;
}

LoginScramble LoginScramble::fromSettings(const QString &appPath)
{
    const InstallSettings settings(appPath);
    LoginScramble scramble = defaults();
    bool ok = false;

    const int shift = settings.value(u"LoginCfg/Shift"_s).toInt(&ok);
    if (ok && shift >= 0 && shift <= 255)
        scramble.shift = quint8(shift);

    const int a = settings.value(u"LoginCfg/A"_s).toInt(&ok);
    if (ok)
        scramble.a = a;

    const double b = settings.value(u"LoginCfg/B"_s).toDouble(&ok);
    if (ok && std::isfinite(b))
        scramble.b = b;

    // "i:j" items separated by commas, semicolons or blanks; QSettings already
    // splits an unquoted comma list.
    const QVariant pairsValue = settings.value(u"LoginCfg/Pairs"_s);
    if (pairsValue.isValid()) {
        const QString text = pairsValue.toStringList().join(u',');
        static const QRegularExpression separators(u"[,;\\s]+"_s);
        static const QRegularExpression item(u"^(\\d{1,2}):(\\d{1,2})$"_s);
        QList<QPair<int, int>> pairs;
        bool valid = true;
        for (const QString &token : text.split(separators, Qt::SkipEmptyParts)) {
            const QRegularExpressionMatch match = item.match(token);
            const int first = match.hasMatch() ? match.captured(1).toInt() : -1;
            const int second = match.hasMatch() ? match.captured(2).toInt() : -1;
            if (first < 0 || first >= LoginTextLength || second < 0 || second >= LoginTextLength) {
                valid = false;
                break;
            }
            pairs.append({first, second});
        }
        // A value that does not parse keeps the default pairs as a whole.
        if (valid)
            scramble.pairs = pairs;
    }
    return scramble;
}

QString ReadServerName(const QString &appPath, Messenger &messenger)
{
    QString result;
    const QString path = findServerNameFile(folderOf(appPath));
    if (!path.isEmpty()) {
        if (const std::optional<QByteArray> bytes = readSmallFile(path)) {
            // A line ends at CR, LF or CR LF.
            QByteArray line = *bytes;
            const qsizetype end = line.indexOf('\n');
            if (end >= 0)
                line.truncate(end);
            const qsizetype cr = line.indexOf('\r');
            if (cr >= 0)
                line.truncate(cr);
            result = decodeTextFile(line);
        }
    }
    if (result.isEmpty()) {
        messenger.showZoltaMsg(u"خطا"_s, u"فايل ServerName.txt پيدا نشد."_s, Msg::Information);
        RequestTerminate();
    }
    return result;
}

void ReadConfigCfg(const QString &appPath, QString &OutPutPath, QString &ExcelPath)
{
    OutPutPath.clear();
    ExcelPath.clear();
    const QString base = folderOf(appPath);
    const QString configPath = base + u"/Config.cfg"_s;
    if (!QFileInfo::exists(configPath))
        return;

    const QString defaultFolder = base + u"/OutPut"_s;
    const ProfileFile config(configPath);
    auto folder = [&](const QString &key) {
        const QString value = config.value(u"OutPut"_s, key, defaultFolder);
        const QString path = value == u"USERPROFILE"_s ? profileFolder(defaultFolder) : value;
        // A relative folder lies beside the program, wherever it was started from.
        return QDir::isRelativePath(path) ? base + u'/' + path : path;
    };
    OutPutPath = folder(u"OutPutPath"_s);
    ExcelPath = folder(u"ExcelPath"_s);

    // Only the last folder is made, and only through a path no other
    // account can bend elsewhere.
    for (const QString &path : {OutPutPath, ExcelPath}) {
        if (QFileInfo::exists(path))
            continue;
        QByteArray name;
        const int parent = SafeFile::openParent(path, &name, nullptr);
        if (parent >= 0) {
            ::mkdirat(parent, name.constData(), 0777);
            ::close(parent);
        }
    }
}

bool ReadLoginCfg(const QString &appPath, QString &login, QString &password, Messenger &messenger)
{
    login.clear();
    password.clear();
    // A shorter file has no defined content in its missing bytes.
    const std::optional<QByteArray> bytes = readSmallFile(folderOf(appPath) + u"/Login.cfg"_s);
    if (bytes && bytes->size() >= LoginCfgSize)
        decodeLoginBytes(bytes->left(LoginCfgSize), LoginScramble::fromSettings(appPath), login, password);
    if (login.isEmpty() && password.isEmpty()) {
        messenger.showZoltaMsg(u"خطا"_s, u"فايل Login.cfg پيدا نشد."_s, Msg::Information);
        RequestTerminate();
        return false;
    }
    return true;
}

QString DecodeLoginText(const std::array<qint32, 50> &entries, const LoginScramble &scramble)
{
    QByteArray bytes;
    for (int p = 1; p <= LoginTextLength; ++p) {
        const auto w = quint16(quint32(entries[size_t(p - 1)]) & 0xFFFF);
        if (w == 0)
            break;
        bytes.append(char(decodeEntry(w, p, scramble)));
    }
    return Cp1256::decode(bytes);
}

QByteArray EncodeLoginCfg(const QString &login, const QString &password,
                          const LoginScramble &scramble, QString *error)
{
    if (login.isEmpty() && password.isEmpty()) {
        // The program would take such a file for a missing one.
        if (error)
            *error = u"نام كاربر و كلمه عبور هر دو خالي است."_s;
        return {};
    }
    Entries loginEntries{};
    Entries passwordEntries{};
    if (!encodeText(login, u"نام كاربر"_s, scramble, loginEntries, error)
        || !encodeText(password, u"كلمه عبور"_s, scramble, passwordEntries, error))
        return {};
    applyPairs(loginEntries, passwordEntries, scramble, true);

    QByteArray file(LoginCfgSize, Qt::Uninitialized);
    for (int i = 0; i < LoginTextLength; ++i) {
        qToLittleEndian<qint32>(loginEntries[size_t(i)], file.data() + 4 * i);
        qToLittleEndian<qint32>(passwordEntries[size_t(i)], file.data() + LoginArrayBytes + 4 * i);
    }
    for (char &byte : file)
        byte = char(quint8(quint8(byte) + scramble.shift));

    // What is written must be what the program reads back.
    QString readLogin;
    QString readPassword;
    decodeLoginBytes(file, scramble, readLogin, readPassword);
    if (readLogin != Cp1256::decode(Cp1256::encode(login))
        || readPassword != Cp1256::decode(Cp1256::encode(password))) {
        if (error)
            *error = u"Login.cfg با ثابت هاي اين نصب درست خوانده نمي شود."_s;
        return {};
    }
    return file;
}

bool WriteLoginCfg(const QString &filePath, const QString &login, const QString &password,
                   const LoginScramble &scramble, QString *error)
{
    const QByteArray bytes = EncodeLoginCfg(login, password, scramble, error);
    if (bytes.isEmpty())
        return false;

    auto fail = [&](const QString &reason) {
        if (error)
            *error = u"فايل Login.cfg نوشته نشد: "_s + reason;
        return false;
    };
    // Under a temporary name, synced and renamed when complete: a failed
    // write leaves the previous file whole. The secret is never readable by
    // others.
    QString why;
    if (!SafeFile::writeFile(filePath, bytes, &why))
        return fail(why);
    return true;
}

QString LooseProgramFile(const QString &appPath)
{
    const QString folder = folderOf(appPath);
    const QString serverName = findServerNameFile(folder);
    const QString loginCfg = folder + u"/Login.cfg"_s;
    // Config.cfg names the folders the program writes and deletes in.
    const QStringList paths{folder, serverName.isEmpty() ? folder + u"/ServerName.txt"_s : serverName, loginCfg,
                            folder + u'/' + InstallSettings::fileName(), folder + u"/Config.cfg"_s};
    const uid_t self = ::geteuid();
    for (const QString &path : paths) {
        struct stat st{};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        if ((st.st_uid != self && st.st_uid != 0) || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            return path;
        // It holds the server login's scrambled password.
        if (path == loginCfg && (st.st_mode & (S_IRGRP | S_IROTH)) != 0)
            return path;
    }
    return {};
}

QString LooseProgramFileMessage(const QString &path)
{
    struct stat st{};
    const bool readOnlyExposed = QFileInfo(path).fileName() == u"Login.cfg"_s
                                 && ::stat(QFile::encodeName(path).constData(), &st) == 0
                                 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    // Led by Persian words, the path isolated: the paragraph reads right to left.
    if (readOnlyExposed)
        return u"فايل %1 توسط كاربران ديگر قابل خواندن است و رمز ورود به سرور در آن است؛ برنامه با آن شروع نمي شود. "
               "فقط صاحب برنامه بايد بتواند آن را بخواند (chmod 600)."_s.arg(QuotedPath(path));
    return u"فايل %1 توسط كاربران ديگر قابل تغيير است و برنامه به آن اعتماد نمي كند. "
           "فقط صاحب برنامه (يا root) بايد بتواند آن را تغيير دهد؛ دسترسي آن را اصلاح كنيد."_s.arg(QuotedPath(path));
}

qint32 PasswordCode(const QString &text)
{
    // Changing these invalidates every digest stored in Users.Use04.
    constexpr quint32 InitialValue = 0x7FFFF000u;
    constexpr quint32 Addend = 29;
    constexpr quint32 Subtrahend = 13;

    quint32 code = InitialValue;
    const QByteArray bytes = Cp1256::encode(text);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const quint32 position = quint32(i + 1);
        code += (quint32(quint8(bytes[i])) + Addend) * position - Subtrahend;
    }
    return qint32(code);
}
