#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>

// A private X display for tests that run the program as a real process with
// windows: Xvfb on a free display number (no window manager, so every window
// is a child of the root), optionally with a tray host (trayer) so that the
// program's notification-area icon has a place. The test looks at the
// windows through the X server and closes them as a window manager would.
// It needs no Qt application object, so a test can start it before making
// its own application on that display.
class XSession
{
public:
    XSession();
    ~XSession();
    XSession(const XSession &) = delete;
    XSession &operator=(const XSession &) = delete;

    // False and error() when Xvfb (or trayer) does not start.
    bool start(bool withTray);
    QString error() const { return m_error; }
    // ":N", for DISPLAY.
    QString display() const { return m_display; }

    struct Window
    {
        quint32 id = 0;
        quint32 parent = 0;
        QString title;        // _NET_WM_NAME, else WM_NAME
        QString className;    // WM_CLASS, its second part
        bool mapped = false;  // viewable: mapped with every ancestor
        bool topLevel = false; // a child of the root
        QRect geometry;
    };
    // Every window of the display, parents before children.
    QList<Window> windows() const;
    // Top-level windows that are on screen and belong to a program whose
    // WM_CLASS is className.
    QList<Window> shownWindows(const QString &className) const;
    // Whether a window of className sits inside the tray host, shown.
    bool hasTrayIcon(const QString &className) const;
    // Asks the window to close, as a window manager's close button does.
    bool close(quint32 window) const;
    // Sends the window manager's ping to a window of a program and waits for
    // the answer, which the program gives only from its event loop: once it
    // has come, every window the program showed before is on the server.
    // False when no answer came within ms.
    bool ping(quint32 window, int ms) const;

private:
    struct Connection;
    bool startTray();
    // displayFd, when given, becomes the child's descriptor 3.
    static qint64 spawn(const QStringList &command, const QString &display, int displayFd = -1);
    static void stop(qint64 &pid);

    QString m_error;
    QString m_display;
    qint64 m_xvfb = 0;
    qint64 m_tray = 0;
    std::unique_ptr<Connection> m_x;
};
