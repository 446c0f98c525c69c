#pragma once

#include "xsession.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The program as a real process on a test display, in a program folder of
// its own, with its own runtime and settings folders (so its single-instance
// lock and its remembered login id are its own). Its windows are looked at
// through the X server; their titles are compared without the program's name
// that the desktop appends to every title but the main window's.
class ProgramProcess
{
public:
    // runtime: a runtime folder shared with other starts (their
    // single-instance locks meet there); empty: one of its own.
    ProgramProcess(const XSession &x, const QString &programFolder, const QString &runtime = {});
    ~ProgramProcess(); // kills the program when it still runs
    ProgramProcess(const ProgramProcess &) = delete;
    ProgramProcess &operator=(const ProgramProcess &) = delete;

    // A bound for waiting on another process, not a speed check.
    static constexpr int kWaitMs = 60000;

    // Changes a variable of its environment for the next start.
    void setVariable(const QString &name, const QString &value);
    bool start(const QStringList &arguments);
    bool running() const { return m_process.state() == QProcess::Running; }
    qint64 pid() const { return m_process.processId(); }
    // The exit status; -1 when it did not end by itself within the bound or crashed.
    int finish();
    // What the program wrote to standard error so far (its log).
    QString log() const;

    // Titles of its top-level windows that are on screen.
    QStringList shownTitles() const;
    // Its shown top-level window of that title; 0 when none.
    quint32 shownWindow(const QString &title) const;
    // Its notification-area icon, sitting in the tray; 0 when none.
    quint32 trayIcon() const;
    // True once the program has answered from its event loop (see
    // XSession::ping), asked through its icon or one of its shown windows.
    bool answers() const;
    // For failure messages: the windows shown and the log.
    QString describe() const;

    // The title a window of the program carries on the desktop.
    static QString ownTitle(const QString &desktopTitle);

private:
    const XSession &m_x;
    QTemporaryDir m_home;
    QProcess m_process;
};

// A program folder named `name` under `parent`: the built program (a hard
// link, else a copy) with the test server's ServerName.txt, Login.cfg and
// Config.cfg. Empty when it cannot be made (the reason is printed).
QString MakeProgramFolder(const QString &parent, const QString &name);

// The built program placed in an existing program folder as `varskad` (a
// hard link, else a hard link of one copy kept in spare). False when it
// cannot be (the reason is printed).
bool PlaceProgram(const QString &folder, const QString &spare);
