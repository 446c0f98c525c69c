/*
 * Checks how the program reads and writes the small files in its own folder: the server name, the
 * output folders, the scrambled login and the settings for that scrambling. It also covers the
 * owner and mode check on those files, the password digest and the code page 1256 conversion that
 * the stored texts rely on. Each test, and each data row, gets a fresh temporary folder, a cleared
 * messenger and a cleared terminate request. Most tests write a file by hand, call the reader and
 * compare its results, its messages and what is left on disk.
 */
#include "platform/cp1256.h"
#include "platform/persiantext.h"
#include "recordingmessenger.h"
#include "base/appterminate.h"
#include "base/configfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using Pairs = QList<QPair<int, int>>;

namespace {

const QString ErrorCaption = u"خطا"_s;
const QString ServerNameMissing = u"فايل ServerName.txt پيدا نشد."_s;
const QString LoginCfgMissing = u"فايل Login.cfg پيدا نشد."_s;

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Reports success only when every byte was accepted. The file is closed, and so flushed, when
    // the object goes out of scope on return.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty result as an empty file, so compare the
    // content with something known to be non-empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Restores an environment variable when the test ends.
class EnvGuard
{
public:
    // Keeps the pointer and not a copy, so the name must outlive the guard; string literals do.
    // Whether the variable was set is kept apart from its value, because set but empty is not the
    // same as unset.
    explicit EnvGuard(const char *name)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_value(qgetenv(name))
    {
    }
    ~EnvGuard()
    {
        if (m_had)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }
    void set(const QString &value)
    {
        // A null string removes the variable, while an empty one that is not null sets it to
        // nothing.
        if (value.isNull())
            qunsetenv(m_name);
        else
            qputenv(m_name, value.toUtf8());
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_value;
};

// A "Login.cfg" assembled by hand from logical entries, independent of the writer.
QByteArray assembleLoginCfg(std::array<qint32, 50> login, std::array<qint32, 50> password,
                            const LoginScramble &scramble)
{
    // Applied from last to first, so that a reader swapping in list order gets the entries back.
    // The order matters only when two pairs name the same slot; in the default pairs none do.
    for (auto it = scramble.pairs.crbegin(); it != scramble.pairs.crend(); ++it)
        std::swap(login[size_t(it->first)], password[size_t(it->second)]);
    // Two arrays of 50 entries with 4 bytes each: 2 * 50 * 4 = 400.
    QByteArray bytes(400, '\0');
    for (int i = 0; i < 50; ++i) {
        // Login entries fill bytes 0 to 199 and password entries 200 to 399, low byte first
        // whatever the machine's own order.
        qToLittleEndian<qint32>(login[size_t(i)], bytes.data() + 4 * i);
        qToLittleEndian<qint32>(password[size_t(i)], bytes.data() + 200 + 4 * i);
    }
    // The shift comes last and covers every byte, also the zero ones. It wraps at 256: 0xFF with a
    // shift of 0x5B becomes 0x5A.
    for (char &byte : bytes)
        byte = char(quint8(quint8(byte) + scramble.shift));
    return bytes;
}

} // namespace

class TestConfigFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void readServerName_data();
    void readServerName();

    void readConfigCfg_data();
    void readConfigCfg();

    void loginScrambleDefaults();
    void loginScrambleFromSettings_data();
    void loginScrambleFromSettings();
    void loginCfgGoldenFile();
    void loginCfgRoundTrip_data();
    void loginCfgRoundTrip();
    void loginCfgReplacesAtomically();
    void looseProgramFile_data();
    void looseProgramFile();
    void loginCfgUnreadable_data();
    void loginCfgUnreadable();
    void decodeLoginTextEnds_data();
    void decodeLoginTextEnds();
    void encodeLoginCfgRefuses_data();
    void encodeLoginCfgRefuses();

    void passwordCode_data();
    void passwordCode();

    void cp1256Table();
    void cp1256Encode_data();
    void cp1256Encode();
    void normalizeTyped();

private:
    // Replaced before each test, which deletes the folder of the previous one with everything in
    // it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // A folder inside the temporary one and not the temporary folder itself, so that tests can
    // tell files beside the program from files created elsewhere.
    QString m_app;
    RecordingMessenger m_messenger;
};

void TestConfigFiles::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_app = m_dir->path() + u"/app"_s;
    QVERIFY(QDir().mkdir(m_app));
    m_messenger.clear();
    // The request is global, and several tests check whether their own call has set it.
    ClearTerminateRequest();
}

// ---------------------------------------------------------------- ServerName.txt

void TestConfigFiles::readServerName_data()
{
    QTest::addColumn<QString>("fileName"); // empty: no file
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");

    QTest::newRow("missing") << QString() << QByteArray() << QString();
    QTest::newRow("empty file") << u"ServerName.txt"_s << QByteArray() << QString();
    QTest::newRow("empty first line") << u"ServerName.txt"_s << QByteArray("\nhost2\n") << QString();
    // Blanks are not trimmed: three spaces count as a name, and the search does not move on to the
    // second line.
    QTest::newRow("blank first line kept") << u"ServerName.txt"_s << QByteArray("   \nhost2\n") << u"   "_s;
    QTest::newRow("ServerName.Txt spelling") << u"ServerName.Txt"_s << QByteArray("db1") << u"db1"_s;
    QTest::newRow("other case") << u"SERVERNAME.TXT"_s << QByteArray("db1\\5433\n") << u"db1\\5433"_s;
    // The carriage return belongs to the line end and goes, but the blank before it is part of the
    // name.
    QTest::newRow("only first line, CR LF") << u"servername.txt"_s << QByteArray("host1 \r\nhost2\r\n") << u"host1 "_s;
    // The three bytes of a UTF-8 byte order mark are dropped, leaving a name of a single dot.
    QTest::newRow("byte order mark") << u"ServerName.txt"_s << QByteArray("\xEF\xBB\xBF.\n") << u"."_s;
    QTest::newRow("socket folder and port") << u"ServerName.txt"_s << QByteArray("/run/pg\\5433\n") << u"/run/pg\\5433"_s;
    // Far over any real size: refused as unreadable, without reading it all.
    QTest::newRow("far too large") << u"ServerName.txt"_s
                                   << QByteArray("host1\n") + QByteArray(2 * 1024 * 1024, 'x') << QString();
    // Here the first line alone exceeds the limit. The row above has a short, readable first line
    // and is refused all the same, so the size of the whole file counts.
    QTest::newRow("first line far too long") << u"ServerName.txt"_s << QByteArray(2 * 1024 * 1024, 'h')
                                             << QString();
}

void TestConfigFiles::readServerName()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);

    // With no file name given, only the backup file below exists, and it must not be picked up.
    if (!fileName.isEmpty())
        QVERIFY(writeFile(m_app + u'/' + fileName, content));
    // A file of another name must not be taken for it.
    QVERIFY(writeFile(m_app + u"/ServerName.txt.bak"_s, "wrong\n"));

    // A trailing separator on the folder changes nothing.
    const QString result = ReadServerName(m_app + u'/', m_messenger);
    QCOMPARE(result, expected);
    // An empty result is the sign of failure. It must come with exactly one message and a request
    // to terminate; a usable name must come with neither.
    if (expected.isEmpty()) {
        QCOMPARE(m_messenger.count(), 1);
        const auto call = m_messenger.last();
        QCOMPARE(call.box, RecordingMessenger::Box::ZoltaMsg);
        QCOMPARE(call.caption, ErrorCaption);
        QCOMPARE(call.text, ServerNameMissing);
        QCOMPARE(call.kind, 2);
        QVERIFY(TerminateRequested());
    } else {
        QVERIFY2(m_messenger.isEmpty(), qPrintable(m_messenger.describe()));
        QVERIFY(!TerminateRequested());
    }
}

// ---------------------------------------------------------------- Config.cfg

void TestConfigFiles::readConfigCfg_data()
{
    // In the expectations "<app>", "<tmp>", "<profile>" and "<home>" stand for
    // the folders of the test; an empty config means no Config.cfg.
    QTest::addColumn<QByteArray>("config");
    // Null and empty differ here: null removes USERPROFILE from the environment for the row.
    QTest::addColumn<QString>("userProfile"); // null: unset
    QTest::addColumn<QString>("expectedOut");
    QTest::addColumn<QString>("expectedExcel");
    QTest::addColumn<QStringList>("createdFolders");
    QTest::addColumn<QStringList>("absentFolders");

    // Without the file both results are empty and no folder is made. This differs from a file
    // without usable keys, which falls back to OutPut in the program's folder.
    QTest::newRow("no file") << QByteArray() << QString() << QString() << QString()
                             << QStringList() << QStringList{u"<app>/OutPut"_s};
    QTest::newRow("no keys") << QByteArray("[Other]\nOutPutPath=/elsewhere\n") << QString()
                             << u"<app>/OutPut"_s << u"<app>/OutPut"_s
                             << QStringList{u"<app>/OutPut"_s} << QStringList();
    // A value of blanks only counts as empty, unlike a blank server name, which is kept.
    QTest::newRow("empty values") << QByteArray("[OutPut]\nOutPutPath=\nExcelPath=   \n") << QString()
                                  << u"<app>/OutPut"_s << u"<app>/OutPut"_s
                                  << QStringList{u"<app>/OutPut"_s} << QStringList();
    // Blanks and commas inside a value belong to the path; a value is not split at them.
    QTest::newRow("folders as written")
        << QByteArray("[OutPut]\nOutPutPath=<tmp>/out put\nExcelPath=<tmp>/excel, 1\n") << QString()
        << u"<tmp>/out put"_s << u"<tmp>/excel, 1"_s
        << QStringList{u"<tmp>/out put"_s, u"<tmp>/excel, 1"_s} << QStringList{u"<app>/OutPut"_s};
    QTest::newRow("names in any case, quotes removed")
        << QByteArray("; comment\r\n[output]\r\noutputpath = \"<tmp>/q\"\r\nEXCELPATH=<tmp>/e\r\n")
        << QString() << u"<tmp>/q"_s << u"<tmp>/e"_s << QStringList{u"<tmp>/q"_s, u"<tmp>/e"_s}
        << QStringList();
    // The word USERPROFILE as a value stands for OutPut inside that folder. The variable ends in a
    // slash here, and the result must not contain two.
    QTest::newRow("USERPROFILE") << QByteArray("[OutPut]\nOutPutPath=USERPROFILE\nExcelPath=<tmp>/x\n")
                                 << u"<profile>/"_s << u"<profile>/OutPut"_s << u"<tmp>/x"_s
                                 << QStringList{u"<profile>/OutPut"_s, u"<tmp>/x"_s}
                                 << QStringList{u"<app>/OutPut"_s};
    // Both keys lead to the same folder, so the second one finds it already created.
    QTest::newRow("USERPROFILE unset: HOME")
        << QByteArray("[OutPut]\nOutPutPath=USERPROFILE\nExcelPath=USERPROFILE\n") << QString()
        << u"<home>/OutPut"_s << u"<home>/OutPut"_s << QStringList{u"<home>/OutPut"_s} << QStringList();
    // A relative folder lies in the program's folder, never where the
    // program happened to be started from.
    QTest::newRow("userprofile in small letters is a folder name")
        << QByteArray("[OutPut]\nOutPutPath=userprofile\n") << u"<profile>"_s << u"<app>/userprofile"_s
        << u"<app>/OutPut"_s << QStringList{u"<app>/userprofile"_s, u"<app>/OutPut"_s}
        << QStringList{u"<profile>/OutPut"_s, u"<tmp>/userprofile"_s};
    // The path is joined as written, so "./" stays in the result although the folder created is
    // simply excel.
    QTest::newRow("relative folders")
        << QByteArray("[OutPut]\nOutPutPath=out\nExcelPath=./excel\n") << QString() << u"<app>/out"_s
        << u"<app>/./excel"_s << QStringList{u"<app>/out"_s, u"<app>/excel"_s}
        << QStringList{u"<tmp>/out"_s, u"<tmp>/excel"_s};
    // Far over any real size: read as a file whose values cannot be read.
    QTest::newRow("far too large")
        << QByteArray("[OutPut]\nOutPutPath=<tmp>/big\n;") + QByteArray(2 * 1024 * 1024, 'x') << QString()
        << u"<app>/OutPut"_s << u"<app>/OutPut"_s << QStringList{u"<app>/OutPut"_s}
        << QStringList{u"<tmp>/big"_s};
    // Only the last folder of a path is created. As <tmp>/a does not exist, nothing is made for
    // the first value, yet its path is still returned.
    QTest::newRow("one level only") << QByteArray("[OutPut]\nOutPutPath=<tmp>/a/b\nExcelPath=<tmp>/c\n")
                                    << QString() << u"<tmp>/a/b"_s << u"<tmp>/c"_s
                                    << QStringList{u"<tmp>/c"_s} << QStringList{u"<tmp>/a"_s};
}

void TestConfigFiles::readConfigCfg()
{
    QFETCH(QByteArray, config);
    QFETCH(QString, userProfile);
    QFETCH(QString, expectedOut);
    QFETCH(QString, expectedExcel);
    QFETCH(QStringList, createdFolders);
    QFETCH(QStringList, absentFolders);

    const QString tmp = m_dir->path();
    const QString profile = tmp + u"/profile"_s;
    const QString home = tmp + u"/home"_s;
    QVERIFY(QDir().mkdir(profile));
    QVERIFY(QDir().mkdir(home));
    // Takes its text by value because replace() changes it in place. It serves the config file,
    // the variable and the expectations alike, so all of them name the same real folders.
    auto expand = [&](QString text) {
        return text.replace(u"<app>"_s, m_app)
            .replace(u"<tmp>"_s, tmp)
            .replace(u"<profile>"_s, profile)
            .replace(u"<home>"_s, home);
    };

    // The guards put both variables back even when a failed check leaves the function early.
    EnvGuard userProfileVar("USERPROFILE");
    EnvGuard homeVar("HOME");
    userProfileVar.set(userProfile.isNull() ? QString() : expand(userProfile));
    homeVar.set(home);
    // Started from another folder than the program's.
    const QString previousCurrent = QDir::currentPath();
    // Makes the temporary folder the current one. A relative path resolved against the current
    // folder would then appear there, which the absent folders of the data rows would show.
    QVERIFY(QDir::setCurrent(tmp));
    auto restoreCurrent = qScopeGuard([&] { QDir::setCurrent(previousCurrent); });

    if (!config.isEmpty())
        QVERIFY(writeFile(m_app + u"/Config.cfg"_s, expand(QString::fromUtf8(config)).toUtf8()));

    // Filled beforehand, so the comparison fails if the reader leaves a result untouched, for
    // example when there is no file.
    QString out = u"stale"_s;
    QString excel = u"stale"_s;
    ReadConfigCfg(m_app, out, excel);
    QCOMPARE(out, expand(expectedOut));
    QCOMPARE(excel, expand(expectedExcel));
    for (const QString &folder : createdFolders)
        QVERIFY2(QFileInfo(expand(folder)).isDir(), qPrintable(expand(folder)));
    // Checks for any entry of that name and not only a folder, so a stray file would be noticed
    // too.
    for (const QString &folder : absentFolders)
        QVERIFY2(!QFileInfo::exists(expand(folder)), qPrintable(expand(folder)));
}

// ---------------------------------------------------------------- Login.cfg

void TestConfigFiles::loginScrambleDefaults()
{
    // Files written by earlier versions stay readable only with these.
    const LoginScramble scramble = LoginScramble::defaults();
    QCOMPARE(scramble.shift, quint8(0x5B));
    QCOMPARE(scramble.a, 3);
    QCOMPARE(scramble.b, 17.375);
    // Each pair names a login entry and a password entry, counted from 0, that change places. 3:3
    // is a real swap as well, since the two indexes belong to different arrays.
    const QList<QPair<int, int>> pairs = {{0, 7}, {3, 3}, {11, 29}, {18, 1}, {26, 44}, {37, 15}, {49, 22}};
    QCOMPARE(scramble.pairs, pairs);

    // Without settings the installation uses the defaults.
    const LoginScramble fromEmpty = LoginScramble::fromSettings(m_app);
    // The program folder is new and holds no varskad.ini, so every field has to come from the
    // defaults.
    QCOMPARE(fromEmpty.shift, scramble.shift);
    QCOMPARE(fromEmpty.a, scramble.a);
    QCOMPARE(fromEmpty.b, scramble.b);
    QCOMPARE(fromEmpty.pairs, scramble.pairs);
}

void TestConfigFiles::loginScrambleFromSettings_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("shift");
    QTest::addColumn<int>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<Pairs>("pairs");

    const QList<QPair<int, int>> defaults = LoginScramble::defaults().pairs;
    // A blank after a comma is allowed, and 49 is the highest index an array of 50 entries has.
    QTest::newRow("all set, comma list")
        << QByteArray("[LoginCfg]\nShift=200\nA=9\nB=-4.5\nPairs=1:2, 3:4,49:0\n") << 200 << 9 << -4.5
        << Pairs{{1, 2}, {3, 4}, {49, 0}};
    // Only Pairs is given. The other three keep their defaults, so each setting is taken on its
    // own.
    QTest::newRow("blank separated pairs") << QByteArray("[LoginCfg]\nPairs=\"5:6 7:8\"\n") << 0x5B << 3
                                           << 17.375 << Pairs{{5, 6}, {7, 8}};
    // 256 does not fit in a byte, x is no number, and nan is not accepted although it can be
    // parsed as one. The list holds the valid pair 1:2, but 50 is past the last index, so the
    // whole list is dropped and not just that pair.
    QTest::newRow("bad values keep defaults")
        << QByteArray("[LoginCfg]\nShift=256\nA=x\nB=nan\nPairs=1:2,50:3\n") << 0x5B << 3 << 17.375
        << defaults;
    // Far over any real size: the installation's defaults, as without the file.
    QTest::newRow("far too large") << QByteArray("[LoginCfg]\nShift=200\nA=9\n;") + QByteArray(2 * 1024 * 1024, 'x')
                                   << 0x5B << 3 << 17.375 << defaults;
}

void TestConfigFiles::loginScrambleFromSettings()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, shift);
    QFETCH(int, a);
    QFETCH(double, b);
    // The Pairs alias is needed here: the comma in QPair<int, int> would split the macro's
    // arguments.
    QFETCH(Pairs, pairs);

    QVERIFY(writeFile(m_app + u"/varskad.ini"_s, ini));
    const LoginScramble scramble = LoginScramble::fromSettings(m_app);
    // Compared as int because the data column holds an int, and QCOMPARE wants both sides to have
    // the same type.
    QCOMPARE(int(scramble.shift), shift);
    QCOMPARE(scramble.a, a);
    QCOMPARE(scramble.b, b);
    QCOMPARE(scramble.pairs, pairs);
}

void TestConfigFiles::loginCfgGoldenFile()
{
    // Written once by an independent implementation of the format with the
    // default constants; bytes after the 400th are ignored.
    const QByteArray golden = QByteArray::fromHex(
        "12623f5d3c5b7141e15caea6305ebb54c45da158055d4a0d8c5ef8aa5b5b3f5dfcc3231b2f5e9fe5"
        "35ac46972007be0453f136ff86a377125cba4c2ae79d2721166c8696c81392bd3c5c7141052486b3"
        "a82238bbbbdd033c7deacd82156eb6faa40d8eb6a54bb0dfb4b23fa255075a3fc664d1192007be04"
        "422cdfa7481acf71a715f0c626ebb4c03a766884f96452b4c2767fdae79d2721d387dcb42627626c"
        "d02e3de5cdd06a3ae31d4f3920386a6db4b23fa205916d004e6f5f73268d0450462349047deacd82"
        "485b5b793f6e79c5345daea6685dbb544d5ba158db604a0d4860f8aadf5b5b794c62231b445c9fe5"
        "315d46978b5ed772105e36ff145e77125b5b4c2aee82eaa0166c8696c81392bd3f6e79c5052486b3"
        "a82238bbbbdd033c7d7bd6db156eb6faa40d8eb6a54bb0dfd69aadd055075a3fc664d119a742d772"
        "422cdfa7481acf71a715f0c626ebb4c03a766884f96452b4c2767fdaee82eaa0d387dcb42627626c"
        "d02e3de5cdd06a3ae31d4f3920386a6dd69aadd005916d004e6f5f73268d0450462349047d7bd6db");
    // fromHex() silently skips characters that are not hex digits, so the length is what reveals a
    // damaged literal.
    QCOMPARE(golden.size(), 400);
    // A few extra bytes are harmless to the reader; only a file far over its size is refused, as
    // the unreadable cases check.
    QVERIFY(writeFile(m_app + u"/Login.cfg"_s, golden + "trailing bytes"));

    QString login;
    QString password;
    QVERIFY(ReadLoginCfg(m_app, login, password, m_messenger));
    QCOMPARE(login, u"varskad"_s);
    QCOMPARE(password, u"كلمه عبور 1383"_s);
    QVERIFY2(m_messenger.isEmpty(), qPrintable(m_messenger.describe()));
}

void TestConfigFiles::loginCfgRoundTrip_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("ini"); // installation settings; empty: defaults
    QTest::addColumn<QString>("expectedLogin");
    QTest::addColumn<QString>("expectedPassword");

    QTest::newRow("plain") << u"sa"_s << u"s3cret!~ x"_s << QByteArray() << u"sa"_s << u"s3cret!~ x"_s;
    // 26 small letters and the 24 capitals up to X make exactly 50, the most a text can hold. With
    // all entries used, no zero entry is left to end it.
    const QString fifty = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWX"_s;
    QTest::newRow("50 characters each") << fifty << QString(fifty).replace(u'a', u'%') << QByteArray()
                                        << fifty << QString(fifty).replace(u'a', u'%');
    // The phrase has 18 characters, so three copies give 54 and are cut to 50. It includes a
    // zero-width non-joiner, which the code page can store.
    const QString persianFifty = QString(u"مدیر‌سامانه کاربر "_s).repeated(3).left(50);
    QTest::newRow("50 Persian characters") << persianFifty << u"x"_s << QByteArray()
                                           << NormalizePersian(persianFifty) << u"x"_s;
    // The code page has neither the Persian ye nor Persian digits. They come back as the Arabic ye
    // and ASCII digits, so the text read differs from the one written.
    QTest::newRow("Persian ye and digits") << u"مدیر"_s << u"رمز۱۳۸۳ی"_s << QByteArray()
                                           << u"مدير"_s << u"رمز1383ي"_s;
    // Unlike the two forms of ye, these two letters have separate bytes, 0x98 and 0xDF, and so
    // must not be merged.
    QTest::newRow("keheh and Arabic kaf stay apart") << u"کك"_s << u"گچپژ"_s << QByteArray()
                                                     << u"کك"_s << u"گچپژ"_s;
    QTest::newRow("upper half symbols") << u"€‰Œ×÷"_s << u"«»"_s << QByteArray() << u"€‰Œ×÷"_s
                                        << u"«»"_s;
    // One empty text is allowed on either side. Only a file with both empty is refused.
    QTest::newRow("empty login") << QString() << u"p"_s << QByteArray() << QString() << u"p"_s;
    QTest::newRow("empty password") << u"u"_s << QString() << QByteArray() << u"u"_s << QString();
    // Replaces all four constants at once. The pairs 0:0 and 2:2 still swap entries between the
    // two arrays.
    QTest::newRow("installation constants")
        << u"postgres"_s << u"Zolta_1383"_s
        << QByteArray("[LoginCfg]\nShift=7\nA=1\nB=40.625\nPairs=0:0 1:49 2:2\n") << u"postgres"_s
        << u"Zolta_1383"_s;
}

void TestConfigFiles::loginCfgRoundTrip()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QByteArray, ini);
    QFETCH(QString, expectedLogin);
    QFETCH(QString, expectedPassword);

    // The settings must be written first: both fromSettings() below and the later ReadLoginCfg()
    // take the constants from this folder, and writer and reader have to use the same ones.
    if (!ini.isEmpty())
        QVERIFY(writeFile(m_app + u"/varskad.ini"_s, ini));
    const QString path = m_app + u"/Login.cfg"_s;
    QString error;
    QVERIFY2(WriteLoginCfg(path, login, password, LoginScramble::fromSettings(m_app), &error),
             qPrintable(error));

    // The size does not depend on the length of the texts, as unused entries are written too.
    QCOMPARE(QFileInfo(path).size(), 400);
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask also covers the set-user, set-group and sticky bits, so the mode must be exactly
    // 0600.
    QCOMPARE(info.st_mode & 07777, mode_t(0600));
    // Nothing left behind under a temporary name.
    QStringList expectedFiles{u"Login.cfg"_s};
    if (!ini.isEmpty())
        expectedFiles.append(u"varskad.ini"_s);
    // Hidden files are listed too, since a temporary file may have a name that starts with a dot.
    QCOMPARE(QDir(m_app).entryList(QDir::Files | QDir::Hidden, QDir::Name), expectedFiles);

    QString readLogin = u"stale"_s;
    QString readPassword = u"stale"_s;
    QVERIFY(ReadLoginCfg(m_app, readLogin, readPassword, m_messenger));
    QCOMPARE(readLogin, expectedLogin);
    QCOMPARE(readPassword, expectedPassword);
    QVERIFY2(m_messenger.isEmpty(), qPrintable(m_messenger.describe()));
    QVERIFY(!TerminateRequested());

    if (!ini.isEmpty()) {
        // Read with other constants the file means something else.
        QVERIFY(QFile::remove(m_app + u"/varskad.ini"_s));
        // The result is not checked: the wrong constants may give other texts or a refusal. Either
        // way the original pair must not come back.
        ReadLoginCfg(m_app, readLogin, readPassword, m_messenger);
        QVERIFY(readLogin != expectedLogin || readPassword != expectedPassword);
    }
}

void TestConfigFiles::loginCfgReplacesAtomically()
{
    const QString path = m_app + u"/Login.cfg"_s;
    const LoginScramble scramble = LoginScramble::defaults();
    QString error;
    QVERIFY2(WriteLoginCfg(path, u"first"_s, u"one"_s, scramble, &error), qPrintable(error));
    // Widens the mode to 0644 on purpose. The 0600 found after the second write then has to come
    // from that write and not from the file it replaces.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                            | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    const QByteArray before = readFile(path);

    // Refused input loses nothing.
    QVERIFY(!WriteLoginCfg(path, QString(51, u'a'), u"two"_s, scramble, &error));
    // The error text is the only explanation a caller gets, since the writer is given no
    // messenger.
    QVERIFY(!error.isEmpty());
    // Compares the bytes, because a refused write must neither truncate nor touch the working
    // file.
    QCOMPARE(readFile(path), before);

    // A replaced file is no more readable by others than a new one.
    error.clear();
    QVERIFY2(WriteLoginCfg(path, u"second"_s, u"two"_s, scramble, &error), qPrintable(error));
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    QCOMPARE(info.st_mode & 07777, mode_t(0600));
    QString login;
    QString password;
    QVERIFY(ReadLoginCfg(m_app, login, password, m_messenger));
    QCOMPARE(login, u"second"_s);
    QCOMPARE(password, u"two"_s);
}

void TestConfigFiles::looseProgramFile_data()
{
    // Modes are in octal. Unless the row names the folder, it changes one file and everything else
    // keeps its normal mode and owner.
    QTest::addColumn<QString>("file"); // "" for the folder itself
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("otherOwner");
    QTest::addColumn<bool>("loose");
    QTest::newRow("all as set up") << QString() << 0755 << false << false;
    QTest::newRow("read-only files") << u"ServerName.txt"_s << 0444 << false << false;
    QTest::newRow("ServerName.txt writable by others") << u"ServerName.txt"_s << 0646 << false << true;
    // The other spelling of the name is checked as well, because the server name reader accepts it
    // too.
    QTest::newRow("ServerName.Txt writable by its group") << u"ServerName.Txt"_s << 0664 << false << true;
    QTest::newRow("Login.cfg writable by its group") << u"Login.cfg"_s << 0620 << false << true;
    QTest::newRow("varskad.ini writable by others") << u"varskad.ini"_s << 0666 << false << true;
    QTest::newRow("the folder writable by others") << QString() << 0777 << false << true;
    // The sticky bit stops others from removing files that are not theirs, but they could still
    // add one, such as a missing settings file. The folder therefore counts as loose.
    QTest::newRow("the folder writable by others, sticky") << QString() << 01777 << false << true;
    QTest::newRow("ServerName.txt of another user") << u"ServerName.txt"_s << 0644 << true << true;
    QTest::newRow("the folder of another user") << QString() << 0755 << true << true;
    QTest::newRow("Config.cfg writable by others") << u"Config.cfg"_s << 0666 << false << true;
    QTest::newRow("Config.cfg writable by its group") << u"Config.cfg"_s << 0664 << false << true;
    QTest::newRow("Config.cfg of another user") << u"Config.cfg"_s << 0644 << true << true;
    // For Login.cfg read access alone is already too much. The other files may be readable by
    // everyone, as their normal mode 0644 shows.
    QTest::newRow("Login.cfg readable by others") << u"Login.cfg"_s << 0604 << false << true;
    QTest::newRow("Login.cfg readable by its group") << u"Login.cfg"_s << 0640 << false << true;
    QTest::newRow("Login.cfg read-only for its owner") << u"Login.cfg"_s << 0400 << false << false;
}

// What the files beside the program say decides the server and the login:
// they count only when no one but this account and root can change them.
void TestConfigFiles::looseProgramFile()
{
    QFETCH(QString, file);
    QFETCH(int, mode);
    QFETCH(bool, otherOwner);
    QFETCH(bool, loose);
    // Skipped and not failed: an ordinary account cannot create the situation that the row
    // describes.
    if (otherOwner && ::geteuid() != 0)
        QSKIP("giving a file to another user needs root");
    // Only one spelling is created, so the name reported must be the one that really exists on
    // disk.
    const QString serverName = file == u"ServerName.Txt"_s ? file : u"ServerName.txt"_s;
    // The content plays no part here; the check looks at owner and mode.
    for (const QString &name : {serverName, u"Login.cfg"_s, u"varskad.ini"_s, u"Config.cfg"_s}) {
        QFile f(m_app + u'/' + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x\n");
        f.close();
        // Login.cfg as the program writes it: for its owner alone.
        QVERIFY(::chmod(QFile::encodeName(f.fileName()).constData(), name == u"Login.cfg"_s ? 0600 : 0644) == 0);
    }
    QVERIFY(::chmod(QFile::encodeName(m_app).constData(), 0755) == 0);
    const QString target = file.isEmpty() ? m_app : m_app + u'/' + file;
    QVERIFY(::chmod(QFile::encodeName(target).constData(), mode_t(mode)) == 0);
    // An id that is neither root nor the account running the test, which on its own makes the file
    // loose even with a normal mode.
    if (otherOwner)
        QVERIFY(::chown(QFile::encodeName(target).constData(), 65534, 65534) == 0);

    const QString found = LooseProgramFile(m_app + u'/');
    // The folder was passed with a trailing slash, but the path reported for the folder itself has
    // none. An empty result means nothing was found loose.
    QCOMPARE(found, loose ? target : QString());
    if (loose) {
        const QString message = LooseProgramFileMessage(found);
        // Led by Persian words, the path isolated left to right.
        QVERIFY(message.contains(LeftToRight(target)));
        // A path at the start could turn the direction of the whole message, so the Persian words
        // must lead.
        QVERIFY(!message.startsWith(target));
        QVERIFY(message.contains(u"كاربران ديگر"_s));
        // A secret that others may only read is said to be readable.
        const bool onlyRead = file == u"Login.cfg"_s && (mode & 044) != 0 && (mode & 022) == 0;
        QCOMPARE(message.contains(u"قابل خواندن"_s), onlyRead);
    }
    // Missing files are their readers' concern.
    QVERIFY(::chmod(QFile::encodeName(m_app).constData(), 0700) == 0);
    for (const QString &name : {serverName, u"Login.cfg"_s, u"varskad.ini"_s, u"Config.cfg"_s})
        QFile::remove(m_app + u'/' + name);
    // A folder given to another user stays loose even when it is empty, so that row is left out.
    if (!otherOwner || !file.isEmpty())
        QCOMPARE(LooseProgramFile(m_app), QString());
}

void TestConfigFiles::loginCfgUnreadable_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("present");

    QString error;
    // A correct file from the real encoder is the starting point for the cut and the oversized
    // case. Each of them then differs from a good file in its length alone.
    const QByteArray valid =
        EncodeLoginCfg(u"sa"_s, u"secret"_s, LoginScramble::defaults(), &error);
    QVERIFY2(valid.size() == 400, qPrintable(error));

    std::array<qint32, 50> emptyLogin{};
    std::array<qint32, 50> emptyPassword{};
    // Noise in the high halves: only the low 16 bits end a text.
    for (int i = 0; i < 50; ++i) {
        // For i = 0 this gives 0x12340000 and for i = 1 0x12350000: never zero as a whole, but
        // always zero in the low 16 bits.
        emptyLogin[size_t(i)] = qint32(0x12340000 + 0x10000 * i);
        // The first entry ends the text at once. The 0xFFFF entries after it are not zero and
        // would show up if reading went on past the end.
        emptyPassword[size_t(i)] = i == 0 ? qint32(0x7FFF0000) : qint32(0xFFFF);
    }
    // Assembled by hand because EncodeLoginCfg() refuses to produce a file with both texts empty.
    const QByteArray bothEmpty = assembleLoginCfg(emptyLogin, emptyPassword, LoginScramble::defaults());

    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("empty file") << QByteArray() << true;
    QTest::newRow("399 bytes") << valid.left(399) << true;
    QTest::newRow("both texts empty") << bothEmpty << true;
    // Begins with 400 good bytes, so only the size can be the reason for the refusal.
    QTest::newRow("far too large") << valid + QByteArray(2 * 1024 * 1024, 'x') << true;
}

void TestConfigFiles::loginCfgUnreadable()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, present);

    // An absent file and an empty one are separate cases, which is why the content alone does not
    // decide this.
    if (present)
        QVERIFY(writeFile(m_app + u"/Login.cfg"_s, content));
    QString login = u"stale"_s;
    QString password = u"stale"_s;
    QVERIFY(!ReadLoginCfg(m_app, login, password, m_messenger));
    // Failure must clear both results, so a caller cannot go on with an old login.
    QVERIFY(login.isEmpty());
    QVERIFY(password.isEmpty());
    QCOMPARE(m_messenger.count(), 1);
    const auto call = m_messenger.last();
    QCOMPARE(call.box, RecordingMessenger::Box::ZoltaMsg);
    QCOMPARE(call.caption, ErrorCaption);
    // A damaged or oversized file is reported with the same text as a missing one.
    QCOMPARE(call.text, LoginCfgMissing);
    QCOMPARE(call.kind, 2);
    QVERIFY(TerminateRequested());
}

void TestConfigFiles::decodeLoginTextEnds_data()
{
    // Entries for the default constants at positions 1, 2, 3, ...
    QTest::addColumn<QList<qint32>>("entries");
    QTest::addColumn<QString>("expected");

    // The values fit (entry + 3) / position - 17.375, rounded to a whole byte. For the first entry
    // that is 114 / 1 - 17.375 = 96.625, which gives 97, the letter a; for the second, 230 / 2 -
    // 17.375 = 97.625 gives 98, the letter b.
    QTest::newRow("abcd") << QList<qint32>{111, 227, 345, 465} << u"abcd"_s;
    QTest::newRow("high halves ignored")
        << QList<qint32>{qint32(0x7FFF0000 | 111), qint32(0xFFFF0000 | 227)} << u"ab"_s;
    // 0x00050000 is not zero, but its low half is, so the two entries after it are ignored.
    QTest::newRow("ends at first zero entry")
        << QList<qint32>{111, 227, 0x00050000, 345, 465} << u"ab"_s;
    QTest::newRow("empty") << QList<qint32>{0x7FFF0000, 111} << QString();
    // 96.5 and 97.5 at position 8: halves go to the even neighbour.
    QTest::newRow("halves to even")
        << QList<qint32>{134, 271, 408, 545, 682, 820, 957, 908} << u"xxxxxxx`"_s;
    // (916 + 3) / 8 - 17.375 = 97.5 goes to 98, the letter b. Together with the row before, this
    // rules out both always rounding halves up and always rounding them down.
    QTest::newRow("halves to even, upward")
        << QList<qint32>{134, 271, 408, 545, 682, 820, 957, 916} << u"xxxxxxxb"_s;
}

void TestConfigFiles::decodeLoginTextEnds()
{
    QFETCH(QList<qint32>, entries);
    QFETCH(QString, expected);

    // Starts as all zeros, so the entry after the last given one ends the text.
    std::array<qint32, 50> array{};
    for (qsizetype i = 0; i < entries.size(); ++i)
        array[size_t(i)] = entries.at(i);
    QCOMPARE(DecodeLoginText(array, LoginScramble::defaults()), expected);
}

void TestConfigFiles::encodeLoginCfgRefuses_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("a");
    QTest::addColumn<double>("b");

    const LoginScramble d = LoginScramble::defaults();
    QTest::newRow("login of 51") << QString(51, u'a') << u"p"_s << d.a << d.b;
    // Counted in characters: in UTF-8 this text would be far longer, but one more than 50 is what
    // makes it too long.
    QTest::newRow("password of 51") << u"sa"_s << QString(51, u'ب') << d.a << d.b;
    QTest::newRow("outside the code page") << u"日本"_s << u"p"_s << d.a << d.b;
    // This character takes two UTF-16 units and has no place in the code page.
    QTest::newRow("outside the basic plane") << u"sa"_s << u"x😀"_s << d.a << d.b;
    // The literal keeps its length of three across the embedded zero, so the encoder really
    // receives that character and has to refuse it.
    QTest::newRow("zero character") << QString(u"a\0b"_s) << u"p"_s << d.a << d.b;
    QTest::newRow("both empty") << QString() << QString() << d.a << d.b;
    // By the arithmetic of the decoding cases, an entry would need to be about 115 + 17.375 -
    // 70000 for the letter s. That is below zero and cannot be stored in 16 bits.
    QTest::newRow("constants out of range") << u"sa"_s << u"p"_s << 70000 << d.b;
    // At position 1 every value is a half, so only even bytes survive the rounding.
    QTest::newRow("does not survive the rounding") << u"a"_s << u"p"_s << d.a << 0.5;
}

void TestConfigFiles::encodeLoginCfgRefuses()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(int, a);
    QFETCH(double, b);

    LoginScramble scramble = LoginScramble::defaults();
    scramble.a = a;
    scramble.b = b;
    QString error;
    // An empty result means refusal. The error text must be set with it, since callers show it as
    // the reason.
    QVERIFY(EncodeLoginCfg(login, password, scramble, &error).isEmpty());
    QVERIFY(!error.isEmpty());

    const QString path = m_app + u"/Login.cfg"_s;
    // Cleared so that the text checked next must come from WriteLoginCfg() itself.
    error.clear();
    QVERIFY(!WriteLoginCfg(path, login, password, scramble, &error));
    QVERIFY(!error.isEmpty());
    // Refused input must not leave a file behind, not even an empty one.
    QVERIFY(!QFileInfo::exists(path));
}

// ---------------------------------------------------------------- PasswordCode

void TestConfigFiles::passwordCode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");

    // Stored digests match only these values: never change them.
    QTest::newRow("empty: the initial value") << QString() << 2147479552;
    // One character already moves the value: it is 113 above the one for the empty text.
    QTest::newRow("a") << u"a"_s << 2147479665;
    QTest::newRow("admin") << u"admin"_s << 2147481516;
    // The sum would be 2147483883, which is 236 past the largest signed 32-bit value, so it wraps
    // to a negative number. The wrapped result is the expected one and must not be clamped.
    QTest::newRow("wraps past the top") << u"Zolta1383"_s << -2147483413;
    QTest::newRow("50 characters") << QString(50, u'x') << -2147298419;
    // This row and the next must stay equal: the same word typed on an Arabic or a Persian
    // keyboard has to match the same stored digest.
    QTest::newRow("Arabic ye") << u"مدير"_s << 2147481978;
    QTest::newRow("Persian ye") << u"مدیر"_s << 2147481978;
    QTest::newRow("keheh") << u"کاربر"_s << 2147482944;
    QTest::newRow("Persian digits") << u"۱۳۸۳"_s << 2147480313;
    QTest::newRow("Arabic-Indic digits") << u"١٣٨٣"_s << 2147480313;
    QTest::newRow("ASCII digits") << u"1383"_s << 2147480313;
    // A character without a byte in the code page counts as a question mark, so this row and the
    // next share one value.
    QTest::newRow("outside the code page is ?") << u"日"_s << 2147479631;
    QTest::newRow("?") << u"?"_s << 2147479631;
}

void TestConfigFiles::passwordCode()
{
    QFETCH(QString, text);
    QFETCH(int, expected);

    QCOMPARE(PasswordCode(text), qint32(expected));
    // Equal texts, equal digests: no salt, no state.
    QCOMPARE(PasswordCode(QString(text)), PasswordCode(text));
}

// ---------------------------------------------------------------- code page 1256

void TestConfigFiles::cp1256Table()
{
    // Every byte has its own character and comes back to itself.
    QSet<char16_t> seen;
    // 256 different characters for 256 bytes make the table reversible, so decoding and encoding
    // again returns the same bytes.
    for (int byte = 0; byte < 256; ++byte) {
        const char16_t ch = Cp1256::toUnicode(quint8(byte));
        QVERIFY2(!seen.contains(ch), qPrintable(QString::number(byte, 16)));
        seen.insert(ch);
        QCOMPARE(Cp1256::fromUnicode(ch), byte);
    }
    // Known entries, since a table with two letters exchanged would still pass the loop above.
    // They include the Persian letters outside the Arabic alphabet and both ends of the upper
    // half.
    const QList<QPair<int, char16_t>> letters = {
        {0x80, 0x20AC}, {0x81, 0x067E}, {0x8D, 0x0686}, {0x8E, 0x0698}, {0x90, 0x06AF},
        {0x98, 0x06A9}, {0x9D, 0x200C}, {0xA1, 0x060C}, {0xBF, 0x061F}, {0xC0, 0x06C1},
        {0xC1, 0x0621}, {0xDF, 0x0643}, {0xE1, 0x0644}, {0xEC, 0x0649}, {0xED, 0x064A},
        {0xFF, 0x06D2}};
    for (const auto &[byte, ch] : letters)
        QCOMPARE(int(Cp1256::toUnicode(quint8(byte))), int(ch));
}

void TestConfigFiles::cp1256Encode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("exact");

    QTest::newRow("Arabic letters") << u"سلام"_s << QByteArray("\xD3\xE1\xC7\xE3") << true;
    // Two different characters give the same byte 0xED. This still counts as exact, although
    // decoding returns the Arabic form for both.
    QTest::newRow("Persian ye is the Arabic ye") << u"یي"_s << QByteArray("\xED\xED") << true;
    QTest::newRow("keheh and kaf") << u"کك"_s << QByteArray("\x98\xDF") << true;
    // Mixes Persian, Arabic-Indic and ASCII digits; all of them end as plain ASCII digits.
    QTest::newRow("digits") << u"۱۲٣4"_s << QByteArray("1234") << true;
    QTest::newRow("outside") << u"a日b"_s << QByteArray("a?b") << false;
    // The character is a surrogate pair, two units in the string, but it must not turn into two
    // question marks.
    QTest::newRow("outside the basic plane is one ?") << u"😀"_s << QByteArray("?") << false;
}

void TestConfigFiles::cp1256Encode()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, exact);

    // Starts as the opposite of what is expected, so the check fails if encode() never sets the
    // flag.
    bool isExact = !exact;
    QCOMPARE(Cp1256::encode(text, &isExact), bytes);
    QCOMPARE(isExact, exact);
    QCOMPARE(Cp1256::canEncode(text), exact);
    // Only exact texts can come back, and then in normalized form: the ye and the digits have lost
    // their original variant. A question mark put in for a character cannot be undone.
    if (exact)
        QCOMPARE(Cp1256::decode(bytes), NormalizeTyped(text));
}

void TestConfigFiles::normalizeTyped()
{
    // Changes the ye alone; the digit and the keheh stay as typed.
    QCOMPARE(NormalizePersian(u"یک ۱ی"_s), u"يک ۱ي"_s);
    // Digits of both ranges become ASCII, while the ye is left alone. Each function does only its
    // own half of the work.
    QCOMPARE(NormalizeDigits(u"ی۰۹٠٩x"_s), u"ی0909x"_s);
    // Both steps together, and the keheh is still kept because the code page has a byte for it.
    QCOMPARE(NormalizeTyped(u"کی۲"_s), u"کي2"_s);
}

// Runs without a display. The moc output has to be included below, as the Q_OBJECT class has no
// header of its own.
QTEST_GUILESS_MAIN(TestConfigFiles)
#include "tst_configfiles.moc"
