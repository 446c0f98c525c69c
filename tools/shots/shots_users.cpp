// Shots of the users window and its small dialogs. The window needs the
// database: the private server of the test fixture (VARSKAD_PG_TEMPLATE,
// else the build folder's pg-template, which ctest makes), with sample users.
#include "shots.h"

#include "platform/processrunner.h"
#include "base/centraldm.h"
#include "base/configfiles.h"
#include "base/curuser.h"
#include "users/gui/defuserfm.h"
#include "users/gui/fmcomputername.h"
#include "users/gui/passworddialogs.h"
#include "widgets/fmlist.h"

#include "recordingmessenger.h"
#include "shotprogram.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// A network of three computers, for the picker (or of none).
class SampleNetwork final : public ProcessRunner
{
public:
    // With nobody set, the network has a workgroup but no computers in it.
    explicit SampleNetwork(bool nobody = false) : m_nobody(nobody) {}

    ProcessResult run(const ProcessRequest &request) override
    {
        ProcessResult r;
        r.started = true;
        r.exitCode = 0;
        if (request.program == u"smbtree"_s && m_nobody)
            r.standardOutput = "WORKGROUP\n";
        else if (request.program == u"smbtree"_s)
            r.standardOutput = "WORKGROUP\n\t\\\\FILESERVER\tSamba 4.17\n\t\\\\PC-AHMADI\n\t\\\\PC-KARIMI\n";
        else
            r.standardOutput = "PING " + request.arguments.last().toUtf8() + " (192.168.1.23) 56(84) bytes of data.\n";
        return r;
    }
    bool startDetached(const QString &, const QStringList &, const QString &, qint64 *) override { return false; }

private:
    bool m_nobody;
};

// Shares its name with a class in the assignment shots, but both are in unnamed namespaces, so
// they are separate types with separate static objects.
class World
{
public:
    // Connects on the first call and gives null on every call after a failure. The globals are set
    // during that first call only, in setUp().
    static World *get()
    {
        static World world;
        return world.m_ready ? &world : nullptr;
    }

    // This messenger and the two networks are handed to the windows, so they live in the static
    // world and not in the builders, which end before the picture is taken.
    RecordingMessenger messenger;
    SampleNetwork network;
    SampleNetwork emptyNetwork{true};

    // m_program.dm is empty when the connection of another shot file was used. The global pointer
    // then belongs to that file and is left alone.
    ~World()
    {
        if (m_program.dm && CentralDm == m_program.dm.get())
            CentralDm = nullptr;
    }

private:
    World()
    {
        m_ready = setUp();
        if (!m_ready)
            std::fprintf(stderr, "users shots: %s\n", qPrintable(m_error));
    }

    bool fail(const QString &why)
    {
        m_error = why;
        return false;
    }

    // Uses the data module already in CentralDm if there is one, and connects its own program only
    // otherwise. Everything after that goes through CentralDm, so the sample users land in
    // whichever database is current.
    bool setUp()
    {
        // Another shot file may have connected the program already.
        if (!CentralDm) {
            if (!m_program.connect(messenger))
                return fail(m_program.error);
            CentralDm = m_program.dm.get();
        }
        // Changes the global user in place, so fields not named here, such as AppPath, keep the
        // values they had.
        CurUser.UserCode = 1;
        CurUser.LoginDate = u"1403/02/15"_s;
        CurUser.Rights[0] = {1, 1, 1, 1};

        struct User
        {
            int code;
            QString family, name, entry, loginId, computer, address;
            int kind, level;
        };
        // User 2 has a computer, an address and an access level, which is what the users window
        // shot needs. Users 3 and 4 have no computer, so both cases are in the data.
        const QList<User> users = {
            {1, u"احمدي"_s, u"علي"_s, u"علي احمدي"_s, u"ali"_s, u"PC-AHMADI"_s, u"192.168.1.21"_s, 1, 1},
            {2, u"كريمي"_s, u"مريم"_s, u"مريم كريمي"_s, u"maryam"_s, u"PC-KARIMI"_s, u"192.168.1.23"_s, 0, 2},
            {3, u"رضايي"_s, u"حسن"_s, u"حسن رضايي"_s, u"hasan"_s, QString(), QString(), 0, 3},
            {4, u"محمدي"_s, u"زهرا"_s, u"زهرا محمدي"_s, u"zahra"_s, QString(), QString(), 0, 1},
        };
        QSqlQuery q(CentralDm->CentralAdoConnection());
        for (const User &u : users) {
            // An existing user with the same code is overwritten, so the sample values hold even
            // if that user was added earlier with fewer columns. The column list skips Use08, and
            // the values below must be bound in exactly the order of that list. A new column has
            // to be added to the list, the question marks, the update part and the binds.
            q.prepare(u"INSERT INTO Users (Use01, Use02, Use03, Use04, Use05, Use06, Use07, Use09, Use10, Use11) "
                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (Use01) DO UPDATE SET "
                      "Use02 = EXCLUDED.Use02, Use03 = EXCLUDED.Use03, Use04 = EXCLUDED.Use04, "
                      "Use05 = EXCLUDED.Use05, Use06 = EXCLUDED.Use06, Use07 = EXCLUDED.Use07, "
                      "Use09 = EXCLUDED.Use09, Use10 = EXCLUDED.Use10, Use11 = EXCLUDED.Use11"_s);
            q.addBindValue(u.code);
            q.addBindValue(u.family);
            q.addBindValue(u.name);
            // The password is stored in its coded form, made from a text that differs for each
            // login name.
            q.addBindValue(PasswordCode(u.loginId + u"-pw"_s));
            q.addBindValue(u.entry);
            q.addBindValue(u.kind);
            q.addBindValue(u.level);
            q.addBindValue(u.loginId);
            // An empty text is bound as a typed null, so the column holds NULL and not an empty
            // string. The address below is treated the same way.
            q.addBindValue(u.computer.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : u.computer);
            q.addBindValue(u.address.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : u.address);
            if (!q.exec())
                return fail(q.lastError().text());
        }
        // The secretariat is installed: the access level shows.
        if (!q.exec(u"UPDATE Systems SET Sys03 = 1 WHERE Sys01 = 201"_s))
            return fail(q.lastError().text());
        messenger.clear();
        return true;
    }

    ShotProgram m_program;
    QString m_error;
    bool m_ready = false;
};

std::unique_ptr<QWidget> userEditor()
{
    World *w = World::get();
    if (!w)
        return nullptr;
    // The last argument opens the window on user 2, the sample user with both a computer and an
    // access level.
    return std::make_unique<TDefUserFm>(w->messenger, w->network, nullptr, 2);
}

std::unique_ptr<QWidget> confirmRamz()
{
    World *w = World::get();
    if (!w)
        return nullptr;
    return std::make_unique<TFmConfirmRamz>(w->messenger);
}

// Finds the field by its object name and uses the result at once, so renaming the field in the
// dialog means changing the name here too.
void typePassword(QWidget *widget)
{
    widget->findChild<QLineEdit *>(u"RamzEdit2"_s)->setText(u"secret"_s);
}

std::unique_ptr<QWidget> computerName()
{
    World *w = World::get();
    if (!w)
        return nullptr;
    return std::make_unique<TFmComputerName>(w->network, w->messenger, CurUser.AppPath);
}

std::unique_ptr<QWidget> computerNameEmpty()
{
    World *w = World::get();
    if (!w)
        return nullptr;
    // Differs from computerName() only in the network, whose listing names a workgroup and no
    // computer.
    return std::make_unique<TFmComputerName>(w->emptyNetwork, w->messenger, CurUser.AppPath);
}

std::unique_ptr<QWidget> changeRamz()
{
    World *w = World::get();
    if (!w)
        return nullptr;
    return std::make_unique<TFmChangeRamz>(w->messenger);
}

std::unique_ptr<QWidget> listPicker()
{
    World *w = World::get();
    if (!w)
        return nullptr;
    // The data module is dereferenced here, which is why the world is fetched first even though
    // nothing else of it is used. No entries are added, so the list stays empty.
    auto fm = std::make_unique<TFmList>(*CentralDm);
    fm->setWindowTitle(u"كاربران"_s);
    return fm;
}

void pickSecond(QWidget *widget)
{
    // Rows count from zero, so this selects the third row, whatever the function's name suggests.
    // It needs a list of at least three rows, which the three computers of the sample network are
    // there to give.
    widget->findChild<QListWidget *>(u"ListBox1"_s)->setCurrentRow(2);
}

const ShotRegistrar registrar{
    {u"defuserfm"_s, u"users window on a user with a computer and an access level"_s, &userEditor, {}},
    {u"fmconfirmramz"_s, u"previous-password dialog with a password typed"_s, &confirmRamz, &typePassword},
    {u"fmchangeramz"_s, u"new-password dialog"_s, &changeRamz, {}},
    {u"fmlist"_s, u"list picker, empty"_s, &listPicker, {}},
    {u"fmcomputername"_s, u"computer picker with a computer selected"_s, &computerName, &pickSecond},
    {u"fmcomputername-empty"_s, u"computer picker, no computer found"_s, &computerNameEmpty, {}},
};

} // namespace
