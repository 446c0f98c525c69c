/*
 * Puts a display number of its own in front of the real X display. start() claims the number
 * through its lock file, binds that number's socket and, as its last step, starts one thread in
 * relay(), which closes the first connections and copies bytes both ways for later ones. By then
 * the paths, descriptors and drop count are set and stay as they are, so the thread reads them
 * without a lock; the connection count it changes itself is atomic. The destructor ends the thread
 * through the wake pipe before it closes and removes anything.
 */
#include "flakydisplay.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// False when the path does not fit with its closing zero: with the 108 bytes Linux gives sun_path,
// 107 bytes pass and 108 do not.
bool fillAddress(sockaddr_un &address, const QByteArray &path)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof address.sun_path))
        return false;
    // The closing zero is not copied; it comes from the clearing above.
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return true;
}

// Writes all of it; false when the other side has gone.
bool writeAll(int fd, const char *data, ssize_t size)
{
    // One write may take only part of the data, so the loop goes on from where it stopped.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

FlakyDisplay::FlakyDisplay() = default;

FlakyDisplay::~FlakyDisplay()
{
    // The thread polls without a time limit, so a byte in the pipe has to wake it. It is joined
    // before the descriptors are closed, since it uses them until it ends.
    if (m_thread) {
        const char stop = 's';
        (void)::write(m_wake[1], &stop, 1);
        m_thread->join();
    }
    for (int fd : {m_listen, m_wake[0], m_wake[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
    // Both paths are set only once this object holds the number, so another display's files are
    // not removed. The socket goes first, so the number is not free while its socket file is still
    // there.
    if (!m_socketPath.isEmpty())
        ::unlink(QFile::encodeName(m_socketPath).constData());
    if (!m_lockPath.isEmpty())
        ::unlink(QFile::encodeName(m_lockPath).constData());
}

bool FlakyDisplay::start(const QString &realDisplay, int dropped)
{
    m_dropped = dropped;
    // Only the colon is cut off: ":99" gives /tmp/.X11-unix/X99.
    m_realSocket = u"/tmp/.X11-unix/X"_s + realDisplay.mid(1);
    if (!QFile::exists(m_realSocket)) {
        m_error = u"the real display has no socket at "_s + m_realSocket;
        return false;
    }
    // A display number is taken as X servers take one: by its lock file,
    // made exclusively, which every X server of this machine respects.
    const int first = 700 + int(::getpid() % 200);
    // The process id spreads parallel test programs over 700 to 899: id 12345 starts at 845 and
    // tries up to 944.
    for (int number = first; number < first + 100 && m_display.isEmpty(); ++number) {
        const QString lock = u"/tmp/.X%1-lock"_s.arg(number);
        const int fd = ::open(QFile::encodeName(lock).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
        if (fd < 0)
            continue;
        // X servers write their lock files this way: the process id in ten columns and a newline.
        const QByteArray owner = QByteArray::number(qint64(::getpid())).rightJustified(10, ' ') + '\n';
        const bool written = writeAll(fd, owner.constData(), owner.size());
        ::close(fd);
        const QString socket = u"/tmp/.X11-unix/X%1"_s.arg(number);
        // A socket file without a lock may still belong to someone, so the number is given back
        // and the next one tried.
        if (!written || QFile::exists(socket)) {
            ::unlink(QFile::encodeName(lock).constData());
            continue;
        }
        m_lockPath = lock;
        m_socketPath = socket;
        m_display = u":%1"_s.arg(number);
    }
    if (m_display.isEmpty()) {
        m_error = u"no free display number from %1"_s.arg(first);
        return false;
    }
    sockaddr_un address;
    m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0 || !fillAddress(address, QFile::encodeName(m_socketPath))
        || ::bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(m_listen, 16) != 0 || ::pipe2(m_wake, O_CLOEXEC) != 0) {
        m_error = u"cannot listen at %1: %2"_s.arg(m_socketPath, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Clients may connect as soon as start() returns: the socket is already listening and keeps
    // them queued until the thread accepts them.
    m_thread = std::make_unique<std::thread>([this] { relay(); });
    return true;
}

void FlakyDisplay::relay()
{
    // Pairs of (client, server) descriptors.
    std::vector<std::pair<int, int>> pairs;
    const auto closePair = [&pairs](std::size_t i) {
        ::close(pairs[i].first);
        ::close(pairs[i].second);
        pairs.erase(pairs.begin() + std::ptrdiff_t(i));
    };
    char buffer[65536];
    for (;;) {
        // Built anew in each round because pairs come and go: the wake pipe, the listener, then
        // client and server of each pair.
        std::vector<pollfd> watched{{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}};
        for (const auto &[client, server] : pairs) {
            watched.push_back({client, POLLIN, 0});
            watched.push_back({server, POLLIN, 0});
        }
        if (::poll(watched.data(), nfds_t(watched.size()), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (watched[0].revents)
            break;
        if (watched[1].revents & POLLIN) {
            const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                // Counted before it is compared: with two to drop, connections 1 and 2 are closed
                // and the third is relayed.
                if (++m_connections <= m_dropped) {
                    ::close(client);
                } else {
                    sockaddr_un address;
                    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                    if (server >= 0 && fillAddress(address, QFile::encodeName(m_realSocket))
                        && ::connect(server, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
                        pairs.emplace_back(client, server);
                    } else {
                        if (server >= 0)
                            ::close(server);
                        ::close(client);
                    }
                }
            }
        }
        // Walked from the end, so that closing a pair leaves the earlier
        // entries where they were.
        for (std::size_t i = pairs.size(); i-- > 0;) {
            const pollfd &fromClient = watched[2 + 2 * i];
            const pollfd &fromServer = watched[3 + 2 * i];
            bool open = true;
            for (const auto &[from, to] : {std::pair{fromClient, pairs[i].second}, std::pair{fromServer, pairs[i].first}}) {
                // A hangup or error is read as well, since the read then tells whether bytes are
                // left or the side has ended.
                if (!open || !(from.revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t n = ::read(from.fd, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR)
                    continue;
                // The end of either side ends the whole pair, so the program and the real display
                // each see the other go.
                open = n > 0 && writeAll(to, buffer, n);
            }
            if (!open)
                closePair(i);
        }
    }
    while (!pairs.empty())
        closePair(pairs.size() - 1);
}
