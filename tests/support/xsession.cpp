/*
 * Runs an X server as a child process, with a tray host on it if wanted, and looks at its windows
 * over one raw XCB connection. start() has to succeed first: it sets the connection that the other
 * calls need, and without it they give an empty list or false. The window queries walk the whole
 * tree afresh and filter the result, so nothing is cached between calls. close() and ping() send
 * client messages, and ping() also empties the connection's event queue while it waits. The
 * destructor ends everything in reverse order of the start.
 */
#include "xsession.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// POSIX leaves this declaration to the program; spawn() copies the child's environment from it.
extern char **environ;

using namespace Qt::StringLiterals;

// Owns the XCB connection. The header only declares the name, so the xcb types stay out of the
// tests that include it.
struct XSession::Connection
{
    xcb_connection_t *c = nullptr;
    xcb_window_t root = 0;

    ~Connection()
    {
        // xcb_connect() returns an object even when it fails, and that one must be released too;
        // the early return in start() relies on this.
        if (c)
            xcb_disconnect(c);
    }

    xcb_atom_t atom(const char *name) const
    {
        // The 0 means "create the atom if it does not exist yet", so a name that no client has
        // used still gets a valid atom. Each call waits for the server's answer.
        xcb_intern_atom_reply_t *reply
            = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return result;
    }

    QByteArray property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const
    {
        // The length counts 32-bit units, so 4096 reads at most 16384 bytes and a longer value is
        // cut. A missing property, another type or a window that is gone gives an empty array.
        xcb_get_property_reply_t *reply
            = xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 4096), nullptr);
        QByteArray value;
        if (reply) {
            value = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply));
            free(reply);
        }
        return value;
    }
};

namespace {

// A bound for a server starting on a machine busy with a whole test suite,
// not a speed check.
constexpr int kStartMs = 60000;

// Checks every 50 ms. The check after the loop catches a condition that came true during the last
// sleep, and makes sure of one check even when ms is 0.
bool waitFor(const std::function<bool()> &condition, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (condition())
            return true;
        QThread::msleep(50);
    }
    return condition();
}

} // namespace

// Looks the program up in PATH and starts it with its output discarded. The command must not be
// empty, since its first entry is the program. Gives the process id, or 0 when the start failed.
qint64 XSession::spawn(const QStringList &command, const QString &display, int displayFd)
{
    // argv will hold bare pointers into these arrays, so the list must be complete before they are
    // taken and must live until posix_spawnp() has returned. The same goes for env and envp.
    QList<QByteArray> args;
    for (const QString &a : command)
        args << a.toLocal8Bit();
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The child's environment: ours, with DISPLAY when one is given.
    QList<QByteArray> env;
    for (char **e = environ; *e; ++e) {
        // Our own DISPLAY is left out so that the child does not find two entries and use the
        // wrong one.
        if (!display.isEmpty() && qstrncmp(*e, "DISPLAY=", 8) == 0)
            continue;
        env << QByteArray(*e);
    }
    if (!display.isEmpty())
        env << "DISPLAY=" + display.toLocal8Bit();
    std::vector<char *> envp;
    for (QByteArray &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The copy under number 3 does not carry the close-on-exec flag of the pipe's end, so it stays
    // open in the started program.
    if (displayFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, displayFd, 3);
    pid_t pid = 0;
    // The error comes as the return value, not through errno.
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : 0;
}

// Asks the process to end, gives it 10 seconds, then kills it. Both ways collect the exit status,
// so no zombie stays behind, and pid becomes 0 so that a second call does nothing.
void XSession::stop(qint64 &pid)
{
    // kill() with 0 would signal our whole process group, and with -1 every process we may signal.
    if (pid <= 0)
        return;
    ::kill(pid_t(pid), SIGTERM);
    int status = 0;
    QDeadlineTimer deadline(10000);
    // With WNOHANG, 0 means the child still runs; its id or -1 ends the loop.
    while (::waitpid(pid_t(pid), &status, WNOHANG) == 0) {
        if (deadline.hasExpired()) {
            ::kill(pid_t(pid), SIGKILL);
            ::waitpid(pid_t(pid), &status, 0);
            break;
        }
        QThread::msleep(20);
    }
    pid = 0;
}

// Defined here, where Connection is complete, because the unique_ptr must be able to delete it.
XSession::XSession() = default;

XSession::~XSession()
{
    // The clients go before the server, so neither our connection nor the tray host loses its
    // display while in use.
    m_x.reset();
    stop(m_tray);
    stop(m_xvfb);
}

// On failure before the tray step Xvfb is already stopped again. When only the tray fails, the
// display stays up until the destructor runs.
bool XSession::start(bool withTray)
{
    // Xvfb picks a free display number itself and writes it to the pipe once
    // it accepts connections: a number looked for beforehand can be taken by
    // another test's server between the look and the start, and the test then
    // talks to a display that ends under it.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        m_error = u"no pipe for Xvfb's display number"_s;
        return false;
    }
    // The 3 after -displayfd is the descriptor that spawn() makes of fds[1]. With -noreset the
    // server keeps its state when the last client leaves. Our own write end is closed right after,
    // or read() would never report that Xvfb has ended.
    m_xvfb = spawn({u"Xvfb"_s, u"-displayfd"_s, u"3"_s, u"-screen"_s, u"0"_s, u"1280x1024x24"_s, u"-nolisten"_s,
                    u"tcp"_s, u"-noreset"_s},
                   {}, fds[1]);
    ::close(fds[1]);
    if (m_xvfb <= 0) {
        ::close(fds[0]);
        m_error = u"Xvfb does not start (scripts/install-deps installs it)"_s;
        return false;
    }
    QByteArray answer;
    QDeadlineTimer deadline(kStartMs);
    // The number may arrive in pieces, such as "1" and then "2\n"; only the line end shows that it
    // is whole.
    while (!answer.contains('\n') && !deadline.hasExpired()) {
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, int(qMin<qint64>(deadline.remainingTime(), 1000)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        char buffer[32];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break; // Xvfb ended without a display
        answer.append(buffer, n);
    }
    ::close(fds[0]);
    bool ok = false;
    const int number = answer.trimmed().toInt(&ok);
    if (!answer.contains('\n') || !ok) {
        stop(m_xvfb);
        m_error = u"Xvfb gave no display within %1 s"_s.arg(kStartMs / 1000);
        return false;
    }
    auto x = std::make_unique<Connection>();
    const QByteArray name = u":%1"_s.arg(number).toLatin1();
    x->c = xcb_connect(name.constData(), nullptr);
    // A failed connection is not a null pointer, so it has to be asked for its error. On this
    // return x goes out of scope and releases it.
    if (xcb_connection_has_error(x->c)) {
        stop(m_xvfb);
        m_error = u"no connection to the private display %1"_s.arg(QString::fromLatin1(name));
        return false;
    }
    x->root = xcb_setup_roots_iterator(xcb_get_setup(x->c)).data->root;
    // Answers to pings come to the root as structure events.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(x->c, x->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x->c);
    m_x = std::move(x);
    m_display = QString::fromLatin1(name);
    return !withTray || startTray();
}

// Needs m_x and m_display, so start() calls it last. A process id only proves that trayer was
// launched, hence the wait for the selection.
bool XSession::startTray()
{
    m_tray = spawn({u"trayer"_s, u"--edge"_s, u"top"_s, u"--align"_s, u"right"_s, u"--widthtype"_s, u"request"_s,
                    u"--height"_s, u"24"_s},
                   m_display);
    if (m_tray <= 0) {
        m_error = u"trayer does not start (scripts/install-deps installs it)"_s;
        return false;
    }
    // The tray is there once a client owns the selection that programs look for.
    const xcb_atom_t selection = m_x->atom("_NET_SYSTEM_TRAY_S0");
    const bool owned = waitFor(
        [&] {
            xcb_get_selection_owner_reply_t *reply
                = xcb_get_selection_owner_reply(m_x->c, xcb_get_selection_owner(m_x->c, selection), nullptr);
            const bool has = reply && reply->owner != XCB_WINDOW_NONE;
            free(reply);
            return has;
        },
        kStartMs);
    if (!owned)
        m_error = u"trayer did not take the tray"_s;
    return owned;
}

// Walks the tree breadth first from the root, which is not listed itself. Windows can come and go
// meanwhile, so each reply may be null.
QList<XSession::Window> XSession::windows() const
{
    QList<Window> result;
    if (!m_x)
        return result;
    const xcb_atom_t netName = m_x->atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = m_x->atom("UTF8_STRING");
    struct Pending
    {
        xcb_window_t id;
        xcb_window_t parent;
        bool parentViewable;
    };
    QList<Pending> queue{{m_x->root, 0, true}};
    while (!queue.isEmpty()) {
        const Pending current = queue.takeFirst();
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(m_x->c, xcb_query_tree(m_x->c, current.id), nullptr);
        // The window was destroyed after its parent listed it; the walk goes on with the others.
        if (!tree)
            continue;
        const xcb_window_t *children = xcb_query_tree_children(tree);
        const int count = xcb_query_tree_children_length(tree);
        for (int i = 0; i < count; ++i) {
            Window w;
            w.id = children[i];
            w.parent = current.id;
            w.topLevel = current.id == m_x->root;
            xcb_get_window_attributes_reply_t *attributes
                = xcb_get_window_attributes_reply(m_x->c, xcb_get_window_attributes(m_x->c, w.id), nullptr);
            w.mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            free(attributes);
            xcb_get_geometry_reply_t *geometry
                = xcb_get_geometry_reply(m_x->c, xcb_get_geometry(m_x->c, w.id), nullptr);
            // The position is relative to the parent, so only for a top-level window is it the
            // place on the screen.
            if (geometry)
                w.geometry = QRect(geometry->x, geometry->y, geometry->width, geometry->height);
            free(geometry);
            w.title = QString::fromUtf8(m_x->property(w.id, netName, utf8));
            if (w.title.isEmpty())
                w.title = QString::fromLatin1(m_x->property(w.id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING));
            // The property holds two strings, each ended by a zero byte: "app\0App\0" splits into
            // "app", "App" and an empty part, and index 1 is the class. Without the property
            // value(1) gives an empty array.
            const QList<QByteArray> classes = m_x->property(w.id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).split('\0');
            w.className = QString::fromLatin1(classes.value(1));
            result << w;
            queue.append({w.id, w.id, w.mapped});
        }
        free(tree);
    }
    return result;
}

QList<XSession::Window> XSession::shownWindows(const QString &className) const
{
    QList<Window> shown;
    for (const Window &w : windows()) {
        if (w.topLevel && w.mapped && w.className.compare(className, Qt::CaseInsensitive) == 0)
            shown << w;
    }
    return shown;
}

// An icon in the tray is a child of the host's window; one still directly under the root does not
// count.
bool XSession::hasTrayIcon(const QString &className) const
{
    for (const Window &w : windows()) {
        if (!w.topLevel && w.mapped && w.className.compare(className, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// True means only that the request went out; the program may still take its time or refuse.
bool XSession::close(quint32 window) const
{
    if (!m_x)
        return false;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = m_x->atom("WM_PROTOCOLS");
    event.data.data32[0] = m_x->atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the message to the client that created the
    // window.
    xcb_send_event(m_x->c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    return xcb_flush(m_x->c) > 0;
}

bool XSession::ping(quint32 window, int ms) const
{
    if (!m_x || window == 0)
        return false;
    // A new number for each ping keeps a late answer to an earlier one, which timed out, from
    // passing for this one's.
    static quint32 serial = 0;
    const quint32 token = ++serial;
    const xcb_atom_t protocols = m_x->atom("WM_PROTOCOLS");
    const xcb_atom_t pingAtom = m_x->atom("_NET_WM_PING");
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = protocols;
    event.data.data32[0] = pingAtom;
    event.data.data32[1] = token;
    event.data.data32[2] = window;
    xcb_send_event(m_x->c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    if (xcb_flush(m_x->c) <= 0)
        return false;
    bool answered = false;
    waitFor(
        [&] {
            // Takes all waiting events without blocking; those that are not the answer are
            // dropped.
            while (xcb_generic_event_t *e = xcb_poll_for_event(m_x->c)) {
                // The top bit marks events sent by another client, as the answer is: 161 & 0x7f
                // gives 33, the client message type.
                if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    const auto *reply = reinterpret_cast<const xcb_client_message_event_t *>(e);
                    if (reply->type == protocols && reply->data.data32[0] == pingAtom
                        && reply->data.data32[1] == token && reply->data.data32[2] == window)
                        answered = true;
                }
                free(e);
            }
            return answered;
        },
        ms);
    return answered;
}
