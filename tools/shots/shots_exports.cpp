// Shots of the two export windows over sample periods of system 101.
#include "shots.h"

#include "base/menurights.h"
#include "exports/exportnames.h"
#include "exports/gui/transferdatamalifm.h"
#include "exports/gui/transferdatasalafm.h"
#include "platform/clock.h"
#include "widgets/dateedit.h"

#include "recordingmessenger.h"
#include "shotprogram.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QLineEdit>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Pictures the two export windows, and the save dialog that the financial one opens. The factories
// go through World, which connects and adds three periods on first use and sets the shared globals
// again on every use. maliShown() and maliText() find the controls by object name and work them as
// a user would. The save dialog is modal, so saveDialogOnScreen() takes the picture itself, from a
// timer that runs while the click is still waiting.
class World
{
public:
    // CurUser is replaced as a whole on every call, so an OutPutPath set for the save dialog shot
    // does not leak into the next window. A failed set-up is not tried again: the static stays not
    // ready and later calls return null.
    static World *get()
    {
        static World world;
        if (!world.m_ready)
            return nullptr;
        CentralDm = world.m_program.dm.get();
        CurUser = world.m_program.user;
        CurUser.LoginDate = u"1403/02/15"_s;
        CurInstallation().CustomerProfile = ExportProfiles::Virsolekt;
        return &world;
    }

    RecordingMessenger messenger;

    // The output folder of Config.cfg, with a few earlier exports in it.
    QString outputFolder()
    {
        const QString out = QDir(m_program.folder.path()).filePath(u"خروجي"_s);
        QDir().mkpath(out);
        for (const QString &name : {u"Hesab_Virsolekt_1403-01-31_18-00.csv"_s, u"Hesab_Virsolekt_1403-02-10_09-30.csv"_s,
                                    u"BackupData_1403-02-01_12-15.dat"_s}) {
            QFile file(QDir(out).filePath(name));
            // WriteOnly empties an existing file first, so a second call leaves the same content
            // instead of adding to it.
            if (file.open(QIODevice::WriteOnly))
                file.write("1;\r\n");
        }
        return out;
    }

    ~World()
    {
        // Runs while m_program still holds the module; its members are destroyed after this body.
        if (CentralDm == m_program.dm.get())
            CentralDm = nullptr;
    }

private:
    World()
    {
        // fill() needs the open connection, so it must stay on the right of &&. Both steps leave
        // their reason in m_program.error, which is printed once below.
        m_ready = m_program.connect(messenger) && fill();
        if (!m_ready)
            std::fprintf(stderr, "export shots: %s\n", qPrintable(m_program.error));
    }

    bool fill()
    {
        QSqlQuery q(m_program.dm->CentralAdoConnection());
        if (q.exec(u"INSERT INTO Doreh (Dor01, Dor02, Dor03, Dor04, Dor05, Dor06) VALUES"
                   " (101, 1, 'سال مالي 1401', '1401/01/01', '1401/12/29', 'Acc01_1'),"
                   " (101, 2, 'سال مالي 1402', '1402/01/01', '1402/12/29', 'Acc02_2'),"
                   " (101, 3, 'سال مالي 1403 (شش ماهه اول)', '1403/01/01', '1403/06/31', 'Acc03_3')"
                   " ON CONFLICT DO NOTHING"_s))
            return true;
        m_program.error = q.lastError().text();
        return false;
    }

    ShotProgram m_program;
    bool m_ready = false;
};

std::unique_ptr<QWidget> mali()
{
    World *w = World::get();
    if (!w)
        return nullptr;
    return std::make_unique<TFmTransferDataMali>(w->messenger, SystemClock::instance());
}

void maliShown(QWidget *widget)
{
    widget->findChild<QCheckBox *>(u"ShoCheckBox"_s)->setChecked(true);
    widget->findChild<QLineEdit *>(u"FShoEdit"_s)->setText(u"120"_s);
    widget->findChild<QLineEdit *>(u"LShoEdit"_s)->setText(u"4500"_s);
    widget->findChild<QCheckBox *>(u"TarCheckBox"_s)->setChecked(true);
    widget->findChild<TDateEdit *>(u"FTarEdit"_s)->setDate(u"1402/01/01"_s);
    widget->findChild<TDateEdit *>(u"LTarEdit"_s)->setDate(u"1402/06/31"_s);
    // click() and not setChecked(): it also sends the clicked signal, as a user's press does.
    widget->findChild<QRadioButton *>(u"KindCsvRB"_s)->click();
}

std::unique_ptr<QWidget> sala()
{
    World *w = World::get();
    if (!w)
        return nullptr;
    return std::make_unique<TFmTransferDataSala>(w->messenger, SystemClock::instance());
}

// "…" of the text output: the save dialog in the output folder of
// Config.cfg, with the text files' filter; the whole screen.
QPixmap saveDialogOnScreen(QWidget *widget)
{
    QPixmap screen;
    // Queued before the click, because click() does not return while the modal dialog is open. The
    // zero timer fires from the dialog's own event loop.
    QTimer::singleShot(0, widget, [&screen] {
        QFileDialog *dialog = nullptr;
        // At most 1500 waits of 20 ms, about 30 seconds. qWait() keeps handling events, so the
        // dialog can appear meanwhile; the cast gives null for any other modal widget and the loop
        // goes on.
        for (int i = 0; i < 1500 && !(dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())); ++i)
            QTest::qWait(20); // a bound for the X server, not a speed check
        if (!dialog)
            return;
        if (QTest::qWaitForWindowExposed(dialog)) {
            QTest::qWait(300);
            // Window id 0 stands for the whole screen, so the dialog is seen where it was placed.
            screen = dialog->screen()->grabWindow(0);
        }
        // Outside the exposure check on purpose: a dialog that never got exposed must still be
        // closed, or the click below would not return.
        dialog->reject();
    });
    widget->findChild<QToolButton *>(u"OpenBitBtn"_s)->click();
    if (screen.isNull())
        std::fprintf(stderr, "transferdatamali_savedialog: the save dialog was not shown\n");
    return screen;
}

std::unique_ptr<QWidget> maliToSave()
{
    World *w = World::get();
    if (!w)
        return nullptr;
    // Must come after World::get(), which overwrites CurUser, and before the window is made.
    CurUser.OutPutPath = w->outputFolder();
    return std::make_unique<TFmTransferDataMali>(w->messenger, SystemClock::instance());
}

void maliText(QWidget *widget)
{
    widget->findChild<QRadioButton *>(u"KindCsvRB"_s)->click();
}

const ShotRegistrar registrar{
    {u"transferdatamali"_s, u"financial export, both ranges ticked, text output"_s, &mali, &maliShown},
    {u"transferdatasala"_s, u"personnel export as the window opens"_s, &sala, {}},
    {u"transferdatamali_savedialog"_s, u"financial export's file button: the save dialog of the text output"_s,
     &maliToSave, &maliText, &saveDialogOnScreen},
};

} // namespace
