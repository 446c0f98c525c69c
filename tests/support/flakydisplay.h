#pragma once

#include <QString>

#include <atomic>
#include <memory>
#include <thread>

// A display that refuses its first connections: a display number of its own
// whose socket closes the first `dropped` connections at once (as an X server
// that has just been left by another client may) and relays every later one,
// byte for byte, to the test's real display. A program on it shows its
// windows on the real display, where the test looks at them.
class FlakyDisplay
{
public:
    FlakyDisplay();
    ~FlakyDisplay();
    FlakyDisplay(const FlakyDisplay &) = delete;
    FlakyDisplay &operator=(const FlakyDisplay &) = delete;

    // realDisplay is ":N" of a running X server of this machine. False and
    // error() when no display number or socket could be had.
    bool start(const QString &realDisplay, int dropped);
    QString error() const { return m_error; }
    // ":M", for DISPLAY.
    QString display() const { return m_display; }
    // Connections made to it so far, the dropped ones included.
    int connections() const { return m_connections.load(); }

    // Programs that draw through the relay must not pass descriptors along
    // their connection (the relay carries bytes only): the environment
    // variable and value that keep Qt from doing so.
    static QString noDescriptorsVariable() { return QStringLiteral("QT_XCB_NO_MITSHM"); }

private:
    void relay();

    QString m_error;
    QString m_display;
    QString m_socketPath;
    QString m_lockPath;
    QString m_realSocket;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    int m_dropped = 0;
    std::atomic<int> m_connections{0};
    std::unique_ptr<std::thread> m_thread;
};
