// The computer picker of the user editor: the network listing and ping, from
// recorded Linux outputs of both commands, and a tool that is not there.
#include "recordingmessenger.h"

#include "platform/processrunner.h"
#include "users/gui/fmcomputername.h"
#include "users/netcomputers.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// smbtree -N -S as Samba 4.17 prints it, with the shares that a listing
// without -S adds, and a computer whose name begins with "-".
const QByteArray kListing = "WORKGROUP\n"
                            "\t\\\\FILESERVER                \tSamba 4.17.12-Debian\n"
                            "\t\t\\\\FILESERVER\\IPC$           \tIPC Service (Samba 4.17.12-Debian)\n"
                            "\t\t\\\\FILESERVER\\Accounts       \tshared folder\n"
                            "\t\\\\-ODDNAME                  \t\n"
                            "\t\\\\PC-ALI\r\n"
                            "MYDOMAIN\n"
                            "\t\\\\ACCOUNTS  Accounts PC\n";

// The address stands in parentheses in the first line already; the later lines are there to show
// that they do not disturb the reading.
const QByteArray kPingAnswered = "PING fileserver (192.168.1.10) 56(84) bytes of data.\n"
                                 "64 bytes from fileserver (192.168.1.10): icmp_seq=1 ttl=64 time=0.312 ms\n"
                                 "\n--- fileserver ping statistics ---\n"
                                 "1 packets transmitted, 1 received, 0% packet loss, time 0ms\n"
                                 "rtt min/avg/max/mdev = 0.312/0.312/0.312/0.000 ms\n";
// The name was resolved although nobody answered, so the first line still holds an address.
const QByteArray kPingSilent = "PING PC-ALI (192.168.1.23) 56(84) bytes of data.\n\n"
                               "--- PC-ALI ping statistics ---\n"
                               "1 packets transmitted, 0 received, 100% packet loss, time 0ms\n\n";
// The runner gives this as standard error, so the standard output for an unknown name is empty.
const QByteArray kPingUnknown = "ping: -ODDNAME: Name or service not known\n";

// Answers each program from recorded outputs and records what it was asked.
class RecordedRunner final : public ProcessRunner
{
public:
    // In the order of the calls; the tests read it by index after using the object under test,
    // which works on this same runner.
    QList<ProcessRequest> requests;
    // Makes each run return with the error text and before started is set, as for a program that
    // is not installed.
    bool missing = false;
    bool nobody = false; // a listing of workgroups without computers

    // Chooses the output by program name, and for ping by computer name. A program other than
    // these two counts as started and ended well, with no output.
    ProcessResult run(const ProcessRequest &request) override
    {
        // Recorded before the check for missing, so an attempt that fails to start is listed too.
        requests << request;
        ProcessResult r;
        if (missing) {
            r.errorText = u"No such file or directory"_s;
            return r;
        }
        r.started = true;
        r.exitCode = 0;
        if (request.program == u"smbtree"_s) {
            r.standardOutput = nobody ? QByteArray("WORKGROUP\nMYDOMAIN\n") : kListing;
        } else if (request.program == u"ping"_s) {
            // The computer name is the last argument, after the options. value() gives an empty
            // string for an empty list instead of failing.
            const QString name = request.arguments.value(request.arguments.size() - 1);
            if (name == u"FILESERVER"_s)
                r.standardOutput = kPingAnswered;
            else if (name == u"PC-ALI"_s) {
                r.standardOutput = kPingSilent;
                // ping ends with 1 when no answer came and with 2 for other errors such as an
                // unknown name. -ODDNAME and ACCOUNTS both take the last branch.
                r.exitCode = 1;
            } else {
                r.standardError = kPingUnknown;
                r.exitCode = 2;
            }
        }
        return r;
    }
    bool startDetached(const QString &, const QStringList &, const QString &, qint64 *) override { return false; }
};

// The opening words of the message about a failed listing. missingTool() compares the whole text,
// missingToolForReal() only this beginning.
const QString kListFailed = u"فهرست كامپيوترهاي شبكه خوانده نشد"_s;

} // namespace

// QtTest calls init() before each test function and each data row, so the tests share the members
// below but not what an earlier one left in them.
class TestComputerPicker : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void listing();
    void pingAddress_data();
    void pingAddress();
    void commandsRunByArgumentList();
    void commandsFromSettings();
    void missingTool();
    void missingToolForReal();
    void pickerWindow();

private:
    // One folder for the whole run, so a settings file written by one test would still be there
    // for the next if init() did not remove it.
    QTemporaryDir m_folder;
    QString m_appPath;
    RecordingMessenger m_messenger;
    RecordedRunner m_runner;
};

void TestComputerPicker::init()
{
    m_appPath = m_folder.path() + u'/';
    // Without this the commands set in commandsFromSettings() or missingToolForReal() would
    // replace the defaults that other tests expect. A file that is not there is no problem.
    QFile::remove(m_folder.filePath(u"varskad.ini"_s));
    m_messenger.clear();
    // A new runner has no recorded requests and both flags off.
    m_runner = RecordedRunner();
}

// Names come in the order of the listing, without the workgroup lines and without entries such as
// \\FILESERVER\IPC$. The blank stays only where a remark follows: "ACCOUNTS  Accounts PC" gives
// "ACCOUNTS ", while -ODDNAME, followed by nothing but blanks and a tab, gives no trailing blank.
void TestComputerPicker::listing()
{
    // A remark leaves one blank after the name; shares are no computers.
    QCOMPARE(NetComputers::ParseNetComputers(QString::fromLatin1(kListing)),
             (QStringList{u"FILESERVER "_s, u"-ODDNAME"_s, u"PC-ALI"_s, u"ACCOUNTS "_s}));
    // The net view form of the listing reads the same way.
    QCOMPARE(NetComputers::ParseNetComputers(u"Server Name   Remark\r\n----------\r\n\\\\PC1   Ali\r\n"
                                             "\\\\PC2\r\nThe command completed successfully.\r\n"_s),
             (QStringList{u"PC1 "_s, u"PC2"_s}));
    QCOMPARE(NetComputers::ParseNetComputers(QString()), QStringList());
    // The blank in front and the remark both go, so the result can be handed to ping.
    QCOMPARE(NetComputers::EntryName(u" FILESERVER  remark"_s), u"FILESERVER"_s);
}

// Each row pairs a complete ping output with the address expected from it, empty when there is
// none to use. In the short form the last part fills all the remaining bytes, so 10.1 becomes
// 10.0.0.1.
void TestComputerPicker::pingAddress_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("address");

    QTest::newRow("answered") << QString::fromLatin1(kPingAnswered) << u"192.168.1.10"_s;
    QTest::newRow("no answer still resolves") << QString::fromLatin1(kPingSilent) << u"192.168.1.23"_s;
    // Empty lines and blanks before the text are passed over; the first line with content counts.
    QTest::newRow("leading empty lines") << u"\n\n  PING a (10.0.0.7) 56(84) bytes of data.\n"_s << u"10.0.0.7"_s;
    QTest::newRow("unknown name: no output") << QString() << QString();
    // The first line has no parentheses, so the valid address in the second must not be taken.
    QTest::newRow("the parentheses of the first line only")
        << u"connect: Network is unreachable\nPING a (10.0.0.7) 56(84)\n"_s << QString();
    QTest::newRow("not an address between them") << u"PING a (router) 56(84) bytes of data.\n"_s << QString();
    // Here the address stands in square brackets and the lines end with a carriage return.
    QTest::newRow("Windows brackets") << u"\r\nPinging pc1 [10.1.2.3] with 32 bytes of data:\r\n"_s
                                      << u"10.1.2.3"_s;
    // The address is read as the network stack reads one and given back in
    // four parts; only IPv4 goes into the users' table.
    QTest::newRow("short form") << u"PING a (10.1) 56(84) bytes of data.\n"_s << u"10.0.0.1"_s;
    // This row and the next three must give nothing: 07 has a leading zero, 256 does not fit a
    // byte, five parts are one too many and ::1 is not IPv4.
    QTest::newRow("leading zero") << u"PING a (10.0.0.07) 56(84) bytes of data.\n"_s << QString();
    QTest::newRow("part above 255") << u"PING a (10.0.256.1) 56(84) bytes of data.\n"_s << QString();
    QTest::newRow("five parts") << u"PING a (10.0.0.1.2) 56(84) bytes of data.\n"_s << QString();
    QTest::newRow("IPv6") << u"PING a(::1) (::1) 56 data bytes\n"_s << QString();
}

void TestComputerPicker::pingAddress()
{
    // The names must match the columns that pingAddress_data() adds.
    QFETCH(QString, output);
    QFETCH(QString, address);
    QCOMPARE(NetComputers::ParsePingAddress(output), address);
}

// One listing and three lookups must leave exactly four requests, in that order. The names are
// chosen to go wrong if they passed through a shell or were read as options.
void TestComputerPicker::commandsRunByArgumentList()
{
    NetComputers net(m_runner, m_messenger, m_appPath);
    QCOMPARE(net.GetNetComputers().size(), 4);
    QCOMPARE(net.GetComputerIP(u"FILESERVER"_s), u"192.168.1.10"_s);
    QCOMPARE(net.GetComputerIP(u"-ODDNAME"_s), QString());
    // This has to arrive as a single argument with its blanks and signs unchanged, which
    // requests[3] shows below. The runner does not know the name, so the address is empty.
    QCOMPARE(net.GetComputerIP(u"x; rm -rf ~ $(id)"_s), QString());
    // A name that cannot be resolved is no reason for a message; only a tool that does not start
    // is.
    QVERIFY(m_messenger.isEmpty());

    QCOMPARE(m_runner.requests.size(), 4);
    QCOMPARE(m_runner.requests[0].program, u"smbtree"_s);
    // -N keeps smbtree from asking for a password, and -S leaves out the shares.
    QCOMPARE(m_runner.requests[0].arguments, (QStringList{u"-N"_s, u"-S"_s}));
    // Only that there is a limit matters here, so that a command that hangs cannot hold the
    // program for ever.
    QVERIFY(m_runner.requests[0].timeoutMs > 0);
    // IPv4 only, one request, at most two seconds for the answer; "--" ends the options.
    const QStringList ping{u"-4"_s, u"-c"_s, u"1"_s, u"-W"_s, u"2"_s, u"--"_s};
    QCOMPARE(m_runner.requests[1].program, u"ping"_s);
    QCOMPARE(m_runner.requests[1].arguments, ping + QStringList{u"FILESERVER"_s});
    // A name that looks like an option comes after "--", as one argument.
    QCOMPARE(m_runner.requests[2].arguments, ping + QStringList{u"-ODDNAME"_s});
    QCOMPARE(m_runner.requests[3].arguments, ping + QStringList{u"x; rm -rf ~ $(id)"_s});
    QVERIFY(m_runner.requests[3].timeoutMs > 0);
}

void TestComputerPicker::commandsFromSettings()
{
    {
        // The inner block ends the life of this object, and its destructor writes the file before
        // NetComputers reads it.
        QSettings ini(m_folder.filePath(u"varskad.ini"_s), QSettings::IniFormat);
        // The quotes keep the path with its blank together as the program; only -N becomes an
        // argument.
        ini.setValue(u"Commands/NetComputers"_s, u"\"/opt/samba tools/smbtree\" -N"_s);
        ini.setValue(u"Commands/NetComputersTimeout"_s, 5);
        ini.setValue(u"Commands/Ping"_s, u"/usr/bin/ping -c 2 --"_s);
    }
    NetComputers net(m_runner, m_messenger, m_appPath);
    QCOMPARE(net.listCommand().program, u"/opt/samba tools/smbtree"_s);
    QCOMPARE(net.listCommand().arguments, QStringList{u"-N"_s});
    // The setting is in seconds: 5 becomes 5000 ms.
    QCOMPARE(net.listCommand().timeoutMs, 5000);
    QCOMPARE(net.pingCommand().program, u"/usr/bin/ping"_s);
    // The setting replaces the default arguments as a whole, so -4 and -W are not added to it.
    QCOMPARE(net.pingCommand().arguments, (QStringList{u"-c"_s, u"2"_s, u"--"_s}));
    // No timeout was set for ping, so this is the default.
    QCOMPARE(net.pingCommand().timeoutMs, 10000);
}

void TestComputerPicker::missingTool()
{
    m_runner.missing = true;
    NetComputers net(m_runner, m_messenger, m_appPath);
    QCOMPARE(net.GetNetComputers(), QStringList());
    QCOMPARE(net.GetComputerIP(u"FILESERVER"_s), QString());
    // One message for each failed call, in call order: index 0 is the listing, index 1 the ping.
    QCOMPARE(m_messenger.count(), 2);
    QCOMPARE(m_messenger.calls()[0].caption, u"خطا"_s);
    QVERIFY(m_messenger.calls()[0].text.startsWith(kListFailed));
    // Each says what failed and the way forward: the package to install or
    // the setting that names another program; the program stands isolated.
    QCOMPARE(m_messenger.calls()[0].text,
             kListFailed + u": برنامه \u2066smbtree\u2069 اجرا نمي شود. بسته \u2066smbclient\u2069 را نصب كنيد، "
                           "يا برنامه ديگري را در فايل \u2066varskad.ini\u2069 (بخش [Commands]، كليد "
                           "\u2066NetComputers\u2069) تعيين كنيد."_s);
    // U+2066 and U+2069 enclose the Latin names so that they keep their direction within the
    // right-to-left sentence.
    QVERIFY(m_messenger.calls()[1].text.contains(u"\u2066ping\u2069"_s));
    QVERIFY(m_messenger.calls()[1].text.contains(u"\u2066iputils-ping\u2069"_s));
    QVERIFY(m_messenger.calls()[1].text.contains(u"\u2066Ping\u2069"_s));
}

// Runs the system's real process runner on a path in the temporary folder where no file exists, so
// the outcome does not depend on whether smbtree is installed.
void TestComputerPicker::missingToolForReal()
{
    {
        QSettings ini(m_folder.filePath(u"varskad.ini"_s), QSettings::IniFormat);
        ini.setValue(u"Commands/NetComputers"_s, QString(m_folder.filePath(u"no-such-smbtree"_s) + u" -N -S"_s));
    }
    NetComputers net(SystemProcessRunner::instance(), m_messenger, m_appPath);
    QCOMPARE(net.GetNetComputers(), QStringList());
    QCOMPARE(m_messenger.count(), 1);
    QVERIFY(m_messenger.last().text.startsWith(kListFailed));
}

// Three windows in turn: one with computers, one whose tool is missing and one whose listing is
// empty. They share the runner and the messenger, so what a part leaves there matters to the next.
void TestComputerPicker::pickerWindow()
{
    TFmComputerName picker(m_runner, m_messenger, m_appPath);
    picker.show();
    auto *list = picker.findChild<QListWidget *>(u"ListBox1"_s);
    auto *ip = picker.findChild<QLabel *>(u"IPLabel"_s);
    auto *ok = picker.findChild<QPushButton *>(u"BitBtn1"_s);
    // The list is already filled when show() returns; the test runs no event loop in between.
    QCOMPARE(list->count(), 4);
    QVERIFY(!picker.findChild<QLabel *>(u"NoComputerLabel"_s)->isVisible());
    QCOMPARE(list->item(0)->text(), u"FILESERVER "_s);
    // Nothing is selected yet, so there is no entry to accept.
    QVERIFY(!ok->isEnabled());

    // The selection is handled within this call, so the trimmed entry and the address can be
    // checked at once.
    list->setCurrentRow(0);
    QCOMPARE(list->item(0)->text(), u"FILESERVER"_s); // selecting trims the entry
    QCOMPARE(ip->text(), u"192.168.1.10"_s);
    list->setCurrentRow(3);
    // The entry was listed as "ACCOUNTS " with a blank; ping must get the name without it.
    QCOMPARE(m_runner.requests.last().arguments.last(), u"ACCOUNTS"_s);
    list->setCurrentRow(1);
    // The name does not resolve, and the address of the computer selected first must not stay in
    // the label.
    QCOMPARE(ip->text(), QString());
    list->setCurrentRow(2);
    // ping ended with 1 for this computer, yet the address it printed is used and the entry can be
    // accepted.
    QCOMPARE(ip->text(), u"192.168.1.23"_s);
    QVERIFY(ok->isEnabled());
    ok->click();
    QCOMPARE(picker.result(), int(TFmComputerName::Ok));
    QCOMPARE(picker.selectedEntry(), u"PC-ALI"_s);
    QCOMPARE(picker.address(), u"192.168.1.23"_s);
    // Two of the selected names had no address, and neither brought up a message.
    QVERIFY(m_messenger.isEmpty());

    // With the tool missing the list is empty and says why.
    m_runner.missing = true;
    TFmComputerName empty(m_runner, m_messenger, m_appPath);
    empty.show();
    QCOMPARE(empty.findChild<QListWidget *>(u"ListBox1"_s)->count(), 0);
    // The messenger was still empty after the first window, so this one message comes from the
    // failed listing.
    QCOMPARE(m_messenger.count(), 1);
    QVERIFY(empty.findChild<QLabel *>(u"NoComputerLabel"_s)->isVisible());
    empty.findChild<QPushButton *>(u"BitBtn2"_s)->click();
    QCOMPARE(empty.result(), int(TFmComputerName::Cancelled));

    // A listing that names no computer says so in the window, without a message.
    m_runner = RecordedRunner();
    // The command succeeds but prints only the two workgroup lines.
    m_runner.nobody = true;
    // Removes the message of the window before, or the check for an empty messenger below would
    // fail.
    m_messenger.clear();
    TFmComputerName nobody(m_runner, m_messenger, m_appPath);
    nobody.show();
    QCOMPARE(nobody.findChild<QListWidget *>(u"ListBox1"_s)->count(), 0);
    auto *word = nobody.findChild<QLabel *>(u"NoComputerLabel"_s);
    QVERIFY(word->isVisible());
    QCOMPARE(word->text(), u"هيچ كامپيوتري در شبكه پيدا نشد."_s);
    QVERIFY(m_messenger.isEmpty());
    QVERIFY(!nobody.findChild<QPushButton *>(u"BitBtn1"_s)->isEnabled());
}

// Makes the application object that the widgets need and runs the slots. The class is declared in
// a source file, so its moc output has to be included after it.
QTEST_MAIN(TestComputerPicker)
#include "tst_computerpicker.moc"
