// Times the program's start without arguments up to its login dialog on the
// screen, beside a bare Qt program that shows one dialog (minimaldialog.cpp),
// on a private X display (Xvfb, no window manager). A start is over when the
// X server maps the dialog and the program then answers a window manager's
// ping from its event loop, which it does only once it is ready for input.
// The two alternate which goes first in each pair; it prints each pair with
// the load at its end, both medians with min and max and the median of the
// pairs' ratios beside the goal, with the load before and after.
//   startup-bench [--pairs N] [--program PATH]
#include "xsession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

using namespace Qt::StringLiterals;

namespace {

const QString kLoginTitle = u"ورود به سيستم"_s;

class Display
{
public:
    explicit Display(const QString &name)
    {
        m_c = xcb_connect(name.toLocal8Bit().constData(), nullptr);
        if (xcb_connection_has_error(m_c))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        // Maps of top-level windows, and the answers to pings (structure events).
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &mask);
        m_protocols = atom("WM_PROTOCOLS");
        m_ping = atom("_NET_WM_PING");
        m_netName = atom("_NET_WM_NAME");
        m_utf8 = atom("UTF8_STRING");
        xcb_flush(m_c);
    }
    ~Display() { xcb_disconnect(m_c); }
    bool ok() const { return !xcb_connection_has_error(m_c); }

    void drain()
    {
        while (xcb_generic_event_t *e = xcb_poll_for_event(m_c))
            free(e);
    }

    // Waits for a top-level window whose title holds `title` to be mapped and
    // for its program to answer a ping; false after `ms`.
    bool waitShown(const QString &title, int ms)
    {
        QElapsedTimer deadline;
        deadline.start();
        xcb_window_t pinged = 0;
        const quint32 token = ++m_serial;
        while (deadline.elapsed() < ms) {
            xcb_generic_event_t *e = xcb_poll_for_event(m_c);
            if (!e) {
                pollfd p{xcb_get_file_descriptor(m_c), POLLIN, 0};
                poll(&p, 1, 100);
                continue;
            }
            const int type = e->response_type & 0x7f;
            if (type == XCB_MAP_NOTIFY && !pinged) {
                const auto *map = reinterpret_cast<const xcb_map_notify_event_t *>(e);
                if (windowTitle(map->window).contains(title)) {
                    pinged = map->window;
                    ping(pinged, token);
                }
            } else if (type == XCB_CLIENT_MESSAGE && pinged) {
                const auto *reply = reinterpret_cast<const xcb_client_message_event_t *>(e);
                if (reply->type == m_protocols && reply->data.data32[0] == m_ping
                    && reply->data.data32[1] == token) {
                    free(e);
                    return true;
                }
            }
            free(e);
        }
        return false;
    }

private:
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply
            = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return result;
    }

    QString windowTitle(xcb_window_t window)
    {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, window, m_netName, m_utf8, 0, 1024), nullptr);
        QString title;
        if (reply) {
            title = QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply)),
                                      xcb_get_property_value_length(reply));
            free(reply);
        }
        return title;
    }

    void ping(xcb_window_t window, quint32 token)
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = m_protocols;
        event.data.data32[0] = m_ping;
        event.data.data32[1] = token;
        event.data.data32[2] = window;
        xcb_send_event(m_c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
        xcb_flush(m_c);
    }

    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_protocols = 0, m_ping = 0, m_netName = 0, m_utf8 = 0;
    quint32 m_serial = 0;
};

// One start: milliseconds from the exec to the dialog shown (-1 on failure),
// and the processor time the process used meanwhile (user and system; it
// is idle once shown), which a busy machine spreads out less.
struct Start
{
    double ms = -1;
    double cpuMs = 0;
};

Start timeStart(Display &display, const QString &displayName, const char *program)
{
    QTemporaryDir home;
    QFile::setPermissions(home.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    std::vector<QByteArray> env;
    for (char **e = environ; *e; ++e) {
        const QByteArray entry(*e);
        if (!entry.startsWith("DISPLAY=") && !entry.startsWith("QT_QPA_PLATFORM=")
            && !entry.startsWith("HOME=") && !entry.startsWith("XDG_"))
            env.push_back(entry);
    }
    const QByteArray h = home.path().toLocal8Bit();
    env.push_back("DISPLAY=" + displayName.toLocal8Bit());
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("HOME=" + h);
    env.push_back("XDG_RUNTIME_DIR=" + h);
    env.push_back("XDG_CONFIG_HOME=" + h + "/config");
    env.push_back("XDG_STATE_HOME=" + h + "/state");
    env.push_back("XDG_CACHE_HOME=" + qgetenv("HOME") + "/.cache");
    std::vector<char *> envp;
    for (QByteArray &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    QByteArray path(program);
    char *argv[] = {path.data(), nullptr};

    display.drain();
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, envp.data()) != 0)
        return {};
    const bool shown = display.waitShown(kLoginTitle, 60000);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const auto msOf = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return {shown ? ms : -1, msOf(usage.ru_utime) + msOf(usage.ru_stime)};
}

struct Stats
{
    double median, min, max;
};

Stats stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

QByteArray loadAverage()
{
    QFile file(u"/proc/loadavg"_s);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray("?");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int pairs = 15;
    const QStringList args = QCoreApplication::arguments();
    if (const qsizetype i = args.indexOf(u"--pairs"_s); i >= 0)
        pairs = qMax(1, args.value(i + 1).toInt());
    // Another build of the program (an earlier tree, say) in place of this one.
    QByteArray programPath = VARSKAD_PROGRAM;
    if (const qsizetype i = args.indexOf(u"--program"_s); i >= 0)
        programPath = QFile::encodeName(args.value(i + 1));
    const char *const programFile = programPath.constData();

    XSession x;
    if (!x.start(false)) {
        std::fprintf(stderr, "no private display: %s\n", qPrintable(x.error()));
        return 1;
    }
    Display display(x.display());
    if (!display.ok()) {
        std::fprintf(stderr, "cannot connect to %s\n", qPrintable(x.display()));
        return 1;
    }
    std::printf("program: %s\nload average before: %s\n", programFile, loadAverage().constData());
    // One start of each, not counted: the first start reads fonts and the
    // program from the disk.
    timeStart(display, x.display(), programFile);
    timeStart(display, x.display(), MINIMAL_DIALOG);

    std::vector<double> program, minimal, ratio, programCpu, minimalCpu, cpuRatio;
    for (int i = 0; i < pairs; ++i) {
        Start p, m;
        if (i % 2 == 0) {
            p = timeStart(display, x.display(), programFile);
            m = timeStart(display, x.display(), MINIMAL_DIALOG);
        } else {
            m = timeStart(display, x.display(), MINIMAL_DIALOG);
            p = timeStart(display, x.display(), programFile);
        }
        if (p.ms < 0 || m.ms < 0) {
            std::fprintf(stderr, "a start did not show its dialog within a minute\n");
            return 1;
        }
        std::printf("  pair %2d: program %7.1f ms, bare dialog %7.1f ms, ratio %.2f   (processor %5.1f / %5.1f ms)"
                    "   load %s\n",
                    i + 1, p.ms, m.ms, p.ms / m.ms, p.cpuMs, m.cpuMs, loadAverage().split(' ').value(0).constData());
        std::fflush(stdout);
        program.push_back(p.ms);
        minimal.push_back(m.ms);
        ratio.push_back(p.ms / m.ms);
        programCpu.push_back(p.cpuMs);
        minimalCpu.push_back(m.cpuMs);
        cpuRatio.push_back(m.cpuMs > 0 ? p.cpuMs / m.cpuMs : 0);
    }
    const Stats p = stats(program), m = stats(minimal), r = stats(ratio);
    const Stats pc = stats(programCpu), mc = stats(minimalCpu), rc = stats(cpuRatio);
    std::printf("start to the login dialog shown, %d pairs (program first in odd pairs)\n", pairs);
    std::printf("  program      median %7.1f ms  min %7.1f  max %7.1f\n", p.median, p.min, p.max);
    std::printf("  bare dialog  median %7.1f ms  min %7.1f  max %7.1f\n", m.median, m.min, m.max);
    std::printf("  paired ratio program/bare  median %.2f  min %.2f  max %.2f   goal <= 1.15: %s\n", r.median,
                r.min, r.max, r.median <= 1.15 ? "met" : "MISSED");
    std::printf("processor time of the same starts (user and system)\n");
    std::printf("  program      median %7.1f ms  min %7.1f  max %7.1f\n", pc.median, pc.min, pc.max);
    std::printf("  bare dialog  median %7.1f ms  min %7.1f  max %7.1f\n", mc.median, mc.min, mc.max);
    std::printf("  paired ratio program/bare  median %.2f  min %.2f  max %.2f\n", rc.median, rc.min, rc.max);
    std::printf("load average after: %s\n", loadAverage().constData());
    return 0;
}
