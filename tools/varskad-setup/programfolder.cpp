// varskad-setup: the files of the program folder.

#include "setup.h"

#include "base/configfiles.h"
#include "platform/cp1256.h"
#include "platform/safefile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <unistd.h>

namespace Setup {

// ---------------------------------------------------------------------------
// Files of the program folder

// ServerName.txt is read in any letter case of its name, "ServerName.Txt"
// first: replace the file the program would read.
QString serverNameTarget(const QDir &folder)
{
    // The first spelling that exists as a file wins, so a folder that holds both keeps using the
    // first. A folder of that name does not count, because isFile is true for files only.
    for (const QString &name : {u"ServerName.Txt"_s, ServerNameFile}) {
        if (QFileInfo(folder.filePath(name)).isFile())
            return folder.filePath(name);
    }
    // With neither spelling present the caller still gets a usable path, that of a file which does
    // not exist yet.
    return folder.filePath(ServerNameFile);
}

// Takes the bytes as UTF-8 and falls back to Cp1256 for the whole text as soon as one sequence is
// invalid. The two are never mixed within a file, and plain ASCII text needs no fallback.
QString decodeConfigText(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError())
        text = Cp1256::decode(bytes);
    // A byte order mark is not white space, so trimming would leave it in place. A first line
    // "[OutPut]" would then not begin with "[" and writeConfigCfg would miss the section.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

// The program trims a value and removes one pair of enclosing quotes; quote
// a value that would otherwise lose something.
QString iniValue(const QString &value)
{
    // A value that begins with a quote is wrapped as well, so that unquoteIniValue takes off the
    // added pair and not the value's own: "a" in double quotes is written with two on each side
    // and read back with one.
    const bool quote = value != value.trimmed() || value.startsWith(u'"') || value.startsWith(u'\'');
    return quote ? u'"' + value + u'"' : value;
}

// The reverse of iniValue: blanks outside the quotes go, blanks inside them stay. Quotes that do
// not match at both ends are part of the value.
QString unquoteIniValue(QString value)
{
    value = value.trimmed();
    // The length test keeps a value of one single quote character, whose front and back are the
    // same character, from being taken for an enclosing pair.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value;
}


// Sets the two keys of section OutPut and keeps every other line of an
// existing file.
ConfigCfg writeConfigCfg(const QString &path, const SetupOptions &o, const QString &defaultFolder)
{
    QStringList lines;
    if (QFileInfo::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            fail(FileError, u"cannot read \"%1\": %2."_s.arg(path, file.errorString()));
        lines = decodeConfigText(file.readAll()).split(u'\n');
        // A text that ends in a newline splits into one empty piece too many. Without this step
        // each run would add a blank line, since the write below puts a final newline back.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        // Carriage returns go here, so a file with Windows line ends is written back with plain
        // newlines throughout.
        for (QString &line : lines) {
            if (line.endsWith(u'\r'))
                line.chop(1);
        }
    }

    const QStringList keys = {u"OutPutPath"_s, u"ExcelPath"_s};
    QString existing[2];
    qsizetype sectionStart = -1;
    qsizetype sectionEnd = -1;   // index after the section's last key line
    // Index of the line that holds each key's first copy, in the order of keys; -1 means the key
    // was not found and must be inserted.
    qsizetype keyLine[2] = {-1, -1};
    QList<qsizetype> duplicates;
    QString section;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            // Blanks and letter case in a section name do not matter and a missing "]" is
            // tolerated: "[ OutPut ]" and "[OUTPUT" both give "output".
            section = (close < 0 ? line.mid(1) : line.mid(1, close - 1)).trimmed().toLower();
            if (section == u"output"_s && sectionStart < 0) {
                sectionStart = i;
                sectionEnd = i + 1;
            }
            continue;
        }
        // Blank lines and comments do not move sectionEnd, so a new key lands directly after the
        // last real line. With "[OutPut]" at index 0, "ExcelPath=/a" at 1 and a blank line at 2,
        // sectionEnd is 2 and OutPutPath goes in ahead of the blank line.
        if (section != u"output"_s || line.isEmpty() || line.startsWith(u';'))
            continue;
        if (sectionStart >= 0 && i >= sectionEnd)
            sectionEnd = i + 1;
        const qsizetype equals = line.indexOf(u'=');
        // Lines without "=" or with nothing before it cannot name a key. They are kept as they
        // are.
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        for (int k = 0; k < 2; ++k) {
            if (key.compare(keys[k], Qt::CaseInsensitive) != 0)
                continue;
            // The first copy of a key counts, for its value as well as for its place. Later ones
            // are only noted here, because removing them now would shift the indexes this scan is
            // still collecting.
            if (keyLine[k] < 0) {
                keyLine[k] = i;
                existing[k] = unquoteIniValue(line.mid(equals + 1));
            } else {
                duplicates.append(i);
            }
        }
    }

    // Order of choice: the value given to the command, then the one in the file, then the default
    // folder. An empty value in the file counts as missing.
    auto choose = [&](const QString &given, const QString &current) {
        if (!given.isEmpty())
            return given;
        return current.isEmpty() ? defaultFolder : current;
    };
    ConfigCfg result{choose(o.outPutPath, existing[0]), choose(o.excelPath, existing[1])};
    const QString values[2] = {result.outPutPath, result.excelPath};

    // Must run before any line is removed or inserted, while the indexes from the scan still hold.
    // From here on keyLine only tells whether a key was found.
    for (int k = 0; k < 2; ++k) {
        if (keyLine[k] >= 0)
            lines[keyLine[k]] = keys[k] + u'=' + iniValue(values[k]);
    }
    // Later copies of a key would never be read; dropping them keeps the file honest.
    std::sort(duplicates.begin(), duplicates.end(), std::greater<>());
    // The indexes run from high to low, so a removal never shifts one still to come. Each removal
    // ahead of sectionEnd pulls it back by one, or the insertion below would land too far down.
    for (qsizetype i : duplicates) {
        lines.removeAt(i);
        if (i < sectionEnd)
            --sectionEnd;
    }
    if (sectionStart < 0) {
        // Keeps a blank line between the existing text and the new section, unless the file
        // already ends with one.
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QString());
        lines.append(u"[OutPut]"_s);
        sectionEnd = lines.size();
    }
    // Both keys go in at the same index, each pushing down what is there. Going backwards
    // therefore leaves OutPutPath above ExcelPath when both are missing.
    for (int k = 1; k >= 0; --k) {
        if (keyLine[k] < 0)
            lines.insert(sectionEnd, keys[k] + u'=' + iniValue(values[k]));
    }

    QString error;
    // The result is UTF-8 even when the old file was read as Cp1256.
    if (!SafeFile::writeFile(path, (lines.join(u'\n') + u'\n').toUtf8(), &error, 0644))
        fail(FileError, u"cannot write \"%1\": %2."_s.arg(path, error));
    return result;
}

void writeServerName(const QString &path, const QString &serverLine)
{
    QString error;
    if (!SafeFile::writeFile(path, (serverLine + u'\n').toUtf8(), &error, 0644))
        fail(FileError, u"cannot write \"%1\": %2."_s.arg(path, error));
}

bool writeInstallSettings(const QString &path)
{
    // QFileInfo::exists follows links and is false for a link whose target is gone. The second
    // test catches that case, so such a link is left alone like any existing file, and false tells
    // the caller that nothing was written.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return false;
    const LoginScramble scramble = LoginScramble::defaults();
    QStringList pairs;
    // A pair of 3 and 7 becomes "3:7"; the pairs are later joined by blanks, the form the Pairs
    // comment in the text describes.
    for (const auto &pair : scramble.pairs)
        pairs << u"%1:%2"_s.arg(pair.first).arg(pair.second);
    // Keys without a default are left commented out: their absence means something.
    const QString text =
        u"; Installation settings of Varskad. Every key stands at the value the program uses\n"
        "; when the key is missing; a line that begins with \";\" is a comment.\n"
        "\n"
        "[Installation]\n"
        "; The customer's profile: extension scripts, carry-over tables and the tag of the\n"
        "; export files. 12, 13, 14 or 15 show the two export menus (financial, personnel).\n"
        "CustomerProfile=0\n"
        "; true: the periods window offers decimal amounts and a currency.\n"
        "DecimalAmounts=false\n"
        "; true: backups and restores ask for a password and the backup file is encrypted.\n"
        "BackupWithPassword=false\n"
        "; The access code that the suite's tools program expects as its first argument.\n"
        "ToolsAccessCode=ZLTA1383\n"
        "\n"
        "[LoginCfg]\n"
        "; The scramble constants of Login.cfg. Change them only together with Login.cfg\n"
        "; (run varskad-setup again), or the program no longer reads it.\n"
        "Shift=%1\n"
        "; The first constant of the password's scramble.\n"
        "A=%2\n"
        "; The second constant of the password's scramble.\n"
        "B=%3\n"
        "; Positions swapped between the login and the password, \"i:j\" separated by blanks.\n"
        "Pairs=%4\n"
        "\n"
        "[Commands]\n"
        "; The suite's tools program: a name in the program folder, or a full path.\n"
        "ToolsProgram=Radezuvada\n"
        "; Lists the network's computers for the computer picker (package smbclient).\n"
        "NetComputers=smbtree -N -S\n"
        "; Its time limit, in seconds.\n"
        "NetComputersTimeout=30\n"
        "; Finds a computer's address; the computer's name follows as one argument.\n"
        "Ping=ping -4 -c 1 -W 2 --\n"
        "; Its time limit, in seconds.\n"
        "PingTimeout=10\n"
        "; Sends the server jobs' e-mail notices: the address follows, the text comes on its input.\n"
        "Sendmail=sendmail -oi --\n"
        "; Sends network notices to a computer. Without it the server jobs use \"smbclient -N -M\"\n"
        "; and the scheduled backup writes its notices to the system log.\n"
        ";NetSend=smbclient -N -M\n"
        "\n"
        "[Periods]\n"
        "; The time limit of one period database script, in seconds.\n"
        "ScriptTimeLimitSeconds=3600\n"
        "\n"
        "[Service]\n"
        "; true: saving the scheduled backup also lets this account's services run without a\n"
        "; login, so that the scheduled backup starts at boot.\n"
        "StartAtBoot=false\n"
        "\n"
        "[About]\n"
        "; The maker's logo in the About window (an image file).\n"
        ";Logo=\n"
        "; The maker's name.\n"
        "Maker=شركت سورنك\n"
        "; Contact lines, separated by \"|\".\n"
        ";Contact=\n"
        "; The maker's web site.\n"
        "WebSite=https://www.example.com\n"
        "; The maker's e-mail address.\n"
        "Email=info@example.com\n"_s.arg(QString::number(scramble.shift), QString::number(scramble.a),
                                         QString::number(scramble.b), pairs.join(u' '));
    QString error;
    if (!SafeFile::writeFile(path, text.toUtf8(), &error, 0644))
        fail(FileError, u"cannot write \"%1\": %2."_s.arg(path, error));
    return true;
}

// Returns the folder as an absolute path, so that a later change of the working directory cannot
// redirect the files written into it.
QDir checkProgramFolder(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.exists())
        fail(FileError, u"the program folder \"%1\" does not exist."_s.arg(folder));
    if (!info.isDir())
        fail(FileError, u"\"%1\" is not a folder."_s.arg(folder));
    // Creating or renaming a file in a folder takes both write and search permission on it, hence
    // the two flags.
    if (::access(QFile::encodeName(info.absoluteFilePath()).constData(), W_OK | X_OK) != 0)
        fail(FileError, u"the program folder \"%1\" is not writable by this user."_s.arg(folder));
    return QDir(info.absoluteFilePath());
}

} // namespace Setup
