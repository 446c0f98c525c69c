/*
 * Reads and writes backup files, plain or encrypted, and parses the start of a pg_dump
 * custom-format archive. The reader opens the file, decrypts or reads a first piece, finds the
 * archive's header in it and keeps the piece, so that next() hands it out before it reads on; an
 * empty chunk with true means the end. The writer goes through create(), write() and commit():
 * data lands in a part file in the target folder, which takes the final name only once it is
 * synced. Discarding, also done by the destructor, removes a part that was not committed.
 */
#include "platform/backupfile.h"

#include "platform/backupcrypto.h"
#include "platform/filefailure.h"
#include "platform/partfiles.h"
#include "platform/persiantext.h"
#include "platform/safefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <openssl/crypto.h>

#include <atomic>
#include <cerrno>
#include <limits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Reads errno, so it must be called before any other call that could change it.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Reads up to size bytes; fewer only at the end of the file. -1 on error.
qint64 readFully(int fd, char *buffer, qint64 size)
{
    // read() may return less than asked, so the loop goes on until the buffer is full, and a
    // return of 0 marks the end of the file. A read interrupted by a signal is repeated.
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buffer + done, size_t(size - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

// On false errno still holds the cause from write(), and callers turn it into text. Part of the
// data may already be in the file.
bool writeFully(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// The archive reader of pg_dump: integers are a sign byte and intSize bytes,
// least significant first; strings an integer length and the bytes.
class HeaderCursor
{
public:
    explicit HeaderCursor(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    bool byte(int *value)
    {
        if (m_pos >= m_bytes.size())
            return false;
        *value = quint8(m_bytes.at(m_pos++));
        return true;
    }
    // With an intSize of 4 the bytes 0, 44, 1, 0, 0 give 44 + 256 = 300; with a first byte of 1
    // they give -300. An intSize outside 1 to 8 fails here, so the shift stays below 64 bits.
    bool integer(qint64 *value)
    {
        int sign = 0;
        if (!byte(&sign) || m_intSize < 1 || m_intSize > 8 || m_pos + m_intSize > m_bytes.size())
            return false;
        quint64 v = 0;
        for (int i = 0; i < m_intSize; ++i)
            v |= quint64(quint8(m_bytes.at(m_pos + i))) << (8 * i);
        m_pos += m_intSize;
        // A value beyond a signed 64-bit integer is no value pg_dump writes.
        if (v > quint64(std::numeric_limits<qint64>::max()))
            return false;
        *value = sign ? -qint64(v) : qint64(v);
        return true;
    }
    bool string(QString *value)
    {
        qint64 len = 0;
        if (!integer(&len))
            return false;
        // A negative length is how the archive stores a null string; it is read as an empty one
        // and is no error.
        if (len < 0) {
            value->clear();
            return true;
        }
        // The cap is tested first, which also keeps the sum with m_pos from overflowing for a huge
        // length.
        if (len > 4096 || m_pos + len > m_bytes.size())
            return false;
        *value = QString::fromUtf8(m_bytes.constData() + m_pos, len);
        m_pos += len;
        return true;
    }
    void setIntSize(int size) { m_intSize = size; }

private:
    QByteArray m_bytes;
    qsizetype m_pos = 0;
    // Only a starting value; the parser replaces it with the size the archive states before it
    // reads an integer.
    int m_intSize = 4;
};

constexpr int PlainBlock = 1024 * 1024;
// How much a backup writes before it asks the kernel to start writing it
// out: the final fsync then waits for the last few megabytes instead of
// the whole file.
constexpr qint64 WriteBehindBytes = 8 * 1024 * 1024;

} // namespace

namespace {
// -1 means that the account is not known yet. Atomic, so it can be set and read from different
// threads.
std::atomic<uid_t> serverAccount{uid_t(-1)};
} // namespace

void NoteServerDataFolder(const QString &dataFolder)
{
    // lstat does not follow a link at the path. If the check fails, the account noted before
    // stays.
    struct stat st{};
    if (!dataFolder.isEmpty() && ::lstat(QFile::encodeName(dataFolder).constData(), &st) == 0 && S_ISDIR(st.st_mode))
        serverAccount = st.st_uid;
}

uid_t ServerAccount()
{
    return serverAccount;
}

// Returns a descriptor that the caller must close, or -1 with *error set. Type and owner are
// checked on the opened descriptor and not on the path, so the file examined is the file read even
// if the name is replaced meanwhile.
int OpenRegularFile(const QString &path, QString *error, FileOwner owners)
{
    const auto fail = [&](const QString &text, int fd = -1) {
        if (error)
            *error = text;
        if (fd >= 0)
            ::close(fd);
        return -1;
    };
    QByteArray name;
    QString why;
    const int dirFd = SafeFile::openParent(path, &name, &why);
    if (dirFd < 0)
        return fail(why);
    // O_NONBLOCK: opening a FIFO or a device must not wait for a writer.
    const int fd = ::openat(dirFd, name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    // Kept before close(), which may change errno.
    const int saved = errno;
    ::close(dirFd);
    // O_NOFOLLOW makes the open fail with ELOOP when the last part of the path is a link.
    if (fd < 0 && saved == ELOOP)
        return fail(u"فايل %1 يك پيوند (symbolic link) است و خوانده نمي شود."_s.arg(QuotedPath(path)));
    if (fd < 0)
        return fail(u"فايل %1 خوانده نشد: %2"_s.arg(QuotedPath(path), QString::fromLocal8Bit(std::strerror(saved))));
    struct stat st{};
    if (::fstat(fd, &st) != 0)
        return fail(u"فايل %1 خوانده نشد: %2"_s.arg(QuotedPath(path), systemError()), fd);
    // Folders, pipes and devices can be opened for reading too, and are turned away here.
    if (!S_ISREG(st.st_mode))
        return fail(u"%1 فايل نيست."_s.arg(LeftToRight(path)), fd);
    // A hard link of someone else's file at the name reads as their file.
    if (owners == FileOwner::ThisOrServer && st.st_uid != ::geteuid() && st.st_uid != ServerAccount())
        return fail(u"فايل %1 متعلق به حساب اين برنامه يا حساب سرور PostgreSQL نيست و خوانده نمي شود."_s.arg(
                        QuotedPath(path)),
                    fd);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// *info is written only at the very end, so after false it still holds what it held before.
bool ParseDumpHeader(const QByteArray &head, DumpInfo *info)
{
    if (!head.startsWith("PGDMP") || head.size() < 8)
        return false;
    // Skips the five letters "PGDMP".
    HeaderCursor c(head.mid(5));
    int vmaj = 0, vmin = 0, vrev = 0, intSize = 0, offSize = 0, format = 0;
    if (!c.byte(&vmaj) || !c.byte(&vmin) || !c.byte(&vrev))
        return false;
    // Version 1.14.0 becomes 10000 + 1400 + 0 = 11400.
    const int version = vmaj * 10000 + vmin * 100 + vrev;
    // Only archives new enough to record the database name (1.10 and later,
    // pg_dump 8.4 onwards) are read.
    if (vmaj != 1 || vmin < 10 || !c.byte(&intSize) || !c.byte(&offSize) || !c.byte(&format))
        return false;
    // Must come before the first integer is read, or the cursor would take the wrong number of
    // bytes and everything after it would be shifted.
    c.setIntSize(intSize);
    constexpr int CustomFormat = 1;
    if (format != CustomFormat)
        return false;
    // From 1.15 on the compression is one byte, before that an integer. Neither value is used, but
    // both must be consumed to reach the date.
    if (version >= 11500) {   // a compression algorithm byte
        int algorithm = 0;
        if (!c.byte(&algorithm))
            return false;
    } else {
        qint64 level = 0;
        if (!c.integer(&level))
            return false;
    }
    // Seconds, minutes, hours, day, month and year, then a seventh field that is read only to move
    // the cursor on.
    qint64 tm[7] = {};
    for (qint64 &field : tm) {
        if (!c.integer(&field))
            return false;
    }
    DumpInfo out;
    out.archiveVersion = version;
    // struct tm fields as pg_dump wrote them; anything out of range is no date.
    const bool inRange = tm[5] >= -1900 && tm[5] <= 8099 && tm[4] >= 0 && tm[4] <= 11 && tm[3] >= 1 && tm[3] <= 31
                         && tm[2] >= 0 && tm[2] <= 23 && tm[1] >= 0 && tm[1] <= 59 && tm[0] >= 0 && tm[0] <= 61;
    // Years count from 1900 and months from 0, so 124 and 0 mean January 2024. Values out of range
    // leave created invalid, and the archive is still accepted.
    if (inRange) {
        const QDate date{int(tm[5]) + 1900, int(tm[4]) + 1, int(tm[3])};
        // QTime ends at second 59, so the leap seconds 60 and 61 are lowered to it.
        const QTime time{int(tm[2]), int(tm[1]), int(qMin<qint64>(tm[0], 59))};
        out.created = QDateTime(date, time);
    }
    // The strings must be read in the order in which they are stored.
    if (!c.string(&out.databaseName) || !c.string(&out.serverVersion) || !c.string(&out.dumpVersion))
        return false;
    if (out.databaseName.isEmpty())
        return false;
    *info = out;
    return true;
}

struct BackupReader::Private
{
    int fd = -1;
    qint64 size = 0;
    // Counts bytes of the file as stored, including the encryption's header and tags, so it can be
    // compared with size.
    qint64 position = 0;
    bool encrypted = false;
    bool wrongPassword = false;
    Problem problem = Problem::None;
    bool finished = false;
    DumpInfo info;
    QByteArray pending;   // the first piece, read to find the header
    BackupCrypto::Opener opener;

    ~Private()
    {
        if (fd >= 0)
            ::close(fd);
    }

    // The next sealed chunk, opened. false on damage.
    bool nextSealed(QByteArray *plain, bool *final, QString *error)
    {
        // The prefix is read first to learn the length, then stays at the front of the chunk,
        // because open() expects and authenticates it.
        QByteArray chunk(5, '\0');
        const qint64 got = readFully(fd, chunk.data(), 5);
        // Nothing at all where a chunk should begin means that the file was cut at a chunk's
        // border, since no final chunk has been seen; a partial or invalid prefix is reported as
        // damage.
        qint64 bytes = got == 5 ? opener.chunkBytes(chunk) : -1;
        if (bytes < 0) {
            *error = got == 0 ? u"فايل پشتيبان ناقص است."_s : u"فايل پشتيبان خراب است."_s;
            return false;
        }
        chunk.resize(bytes);
        if (readFully(fd, chunk.data() + 5, bytes - 5) != bytes - 5) {
            *error = u"فايل پشتيبان ناقص است."_s;
            return false;
        }
        position += bytes;
        if (!opener.open(chunk, plain, final)) {
            *error = u"فايل پشتيبان خراب است."_s;
            return false;
        }
        // The final chunk must end the file. Only a read that returns 0 passes, so an extra byte
        // and a read error are both refused.
        if (*final) {
            char extra = 0;
            if (readFully(fd, &extra, 1) != 0) {
                *error = u"فايل پشتيبان خراب است (داده اضافي در انتهاي آن)."_s;
                return false;
            }
        }
        return true;
    }
};

BackupReader::BackupReader() : d(std::make_unique<Private>()) {}
BackupReader::~BackupReader() = default;

BackupReader::Status BackupReader::open(const QString &path, const QString &password, QString *error)
{
    QString why;
    // A backup to restore may come from anyone; the restore treats it as outside input.
    d->fd = OpenRegularFile(path, error, FileOwner::Anyone);
    if (d->fd < 0) {
        // Something that exists but is no file, such as a folder, is reported as not a backup;
        // other failures are reported as not openable.
        d->problem = QFileInfo::exists(path) && !QFileInfo(path).isFile() ? Problem::NotBackup : Problem::CannotOpen;
        return Status::Unreadable;
    }
    struct stat st{};
    ::fstat(d->fd, &st);
    d->size = st.st_size;
    // Enough for the whole encryption header. A shorter file is fine here: head is cut to what was
    // read and judged by its content.
    QByteArray head(BackupCrypto::HeaderSize, '\0');
    const qint64 got = readFully(d->fd, head.data(), head.size());
    if (got < 0) {
        *error = u"فايل %1 خوانده نشد: %2"_s.arg(QuotedPath(path), systemError());
        d->problem = Problem::Damaged;
        return Status::Unreadable;
    }
    head.resize(got);
    d->position = got;
    if (BackupCrypto::isEncrypted(head)) {
        d->encrypted = true;
        // An empty password is tried like any other; its mismatch only leads to the message that
        // the file has a password.
        switch (d->opener.begin(head, password)) {
        case BackupCrypto::Opener::Status::Ok:
            break;
        case BackupCrypto::Opener::Status::WrongPassword:
            d->wrongPassword = true;
            d->problem = Problem::Password;
            *error = password.isEmpty() ? u"فايل پشتيبان رمز دارد."_s
                                        : u"رمز فايل پشتيبان صحيح نيست."_s;
            return Status::Unreadable;
        case BackupCrypto::Opener::Status::Damaged:
            *error = u"ابتداي فايل پشتيبان خراب است."_s;
            d->problem = Problem::Damaged;
            return Status::Unreadable;
        }
        bool final = false;
        // The first chunk is decrypted at once, because the archive's header, with the database
        // name, has to be found in it.
        if (!d->nextSealed(&d->pending, &final, &why)) {
            *error = why;
            d->problem = Problem::Damaged;
            return Status::Unreadable;
        }
        d->finished = final;
    } else {
        // Fills the first piece up to one block: 68 bytes are there, so 1048508 more are read.
        QByteArray more(PlainBlock - head.size(), '\0');
        const qint64 n = readFully(d->fd, more.data(), more.size());
        if (n < 0) {
            *error = u"فايل %1 خوانده نشد: %2"_s.arg(QuotedPath(path), systemError());
            d->problem = Problem::Damaged;
            return Status::Unreadable;
        }
        more.resize(n);
        d->position += n;
        // The bytes used to detect encryption belong to the archive and go back in front.
        d->pending = head + more;
        d->finished = d->position >= d->size;
    }
    if (!ParseDumpHeader(d->pending, &d->info)) {
        // Encrypted by this program but no archive inside: damaged; plain
        // bytes that are no archive: some other file.
        *error = u"%1 فايل پشتيبان نيست."_s.arg(LeftToRight(path));
        d->problem = d->encrypted ? Problem::Damaged : Problem::NotBackup;
        return Status::Unreadable;
    }
    return Status::Ok;
}

bool BackupReader::encrypted() const
{
    return d->encrypted;
}

BackupReader::Problem BackupReader::problem() const
{
    return d->problem;
}

bool BackupReader::wrongPassword() const
{
    return d->wrongPassword;
}

const DumpInfo &BackupReader::info() const
{
    return d->info;
}

qint64 BackupReader::fileSize() const
{
    return d->size;
}

// Already past zero after a successful open(), because the first piece has been read by then.
qint64 BackupReader::position() const
{
    return d->position;
}

bool BackupReader::next(QByteArray *chunk, QString *error)
{
    chunk->clear();
    if (!d->pending.isEmpty()) {
        // The swap hands over the first piece without copying it and leaves pending empty, so the
        // next call reads from the file.
        chunk->swap(d->pending);
        return true;
    }
    if (d->finished || d->fd < 0)
        return true;
    if (d->encrypted) {
        bool final = false;
        QString why;
        if (!d->nextSealed(chunk, &final, &why)) {
            *error = why;
            return false;
        }
        d->finished = final;
        // An empty last chunk ends the stream in the same call.
        return true;
    }
    chunk->resize(PlainBlock);
    const qint64 n = readFully(d->fd, chunk->data(), PlainBlock);
    if (n < 0) {
        *error = systemError();
        return false;
    }
    chunk->resize(n);
    d->position += n;
    // A file that ends exactly on a block border gives one more read of 0 bytes; that empty chunk
    // is the end signal itself.
    if (n < PlainBlock)
        d->finished = true;
    return true;
}

// Owns both descriptors and the part file until commit() or discard() lets go of them. Without a
// password sealer stays null and the buffers are unused.
struct BackupWriter::Private
{
    QString finalPath;
    QString tempPath;
    int fd = -1;
    int dirFd = -1; // the folder, opened once: the part is renamed and removed through it
    bool committed = false;
    qint64 size = 0;
    std::unique_ptr<BackupCrypto::Sealer> sealer;
    QByteArray buffer;   // plaintext waiting for a full chunk
    QByteArray sealed;
    qint64 written = 0;      // bytes in the file so far
    qint64 writtenOut = 0;   // of those, handed to the kernel's writeback

    // Every byte checked; the writeback started now and then.
    bool put(const char *data, qint64 size, QString *error)
    {
        // errno is turned into text at once, before another call can change it.
        if (!writeFully(fd, data, size)) {
            *error = WriteCauseText(errno);
            return false;
        }
        written += size;
        if (written - writtenOut >= WriteBehindBytes) {
            // Starts the writeback without waiting for it; the fsync of the
            // commit still decides. A failure here is a failed write.
            if (::sync_file_range(fd, writtenOut, written - writtenOut, SYNC_FILE_RANGE_WRITE) != 0) {
                *error = WriteCauseText(errno);
                return false;
            }
            writtenOut = written;
        }
        return true;
    }

    // Seals whole chunks and leaves the rest in the buffer, unless final is set. With chunks of 1
    // MiB and 2.5 MiB waiting, a normal call seals two and keeps half a MiB; a final call seals
    // three and flags the last.
    bool flushChunks(bool final, QString *error)
    {
        const qsizetype chunk = sealer->chunkSize();
        qsizetype offset = 0;
        // With final set the loop also runs for an empty buffer, so the stream always gets its
        // flagged chunk, if need be one of length 0. Without it the reader would report the file
        // as incomplete.
        while (buffer.size() - offset >= chunk || (final && offset <= buffer.size())) {
            const qsizetype n = qMin(chunk, buffer.size() - offset);
            const bool last = final && offset + n == buffer.size();
            sealed.clear();
            if (!sealer->seal(buffer.constData() + offset, n, last, &sealed)) {
                *error = u"فايل پشتيبان رمزگذاري نشد."_s;
                return false;
            }
            if (!put(sealed.constData(), sealed.size(), error))
                return false;
            offset += n;
            if (last)
                break;
        }
        // Wipes the plaintext that has been sealed before the remainder is moved to the front.
        OPENSSL_cleanse(buffer.data(), size_t(offset));
        buffer.remove(0, offset);
        return true;
    }
};

BackupWriter::BackupWriter() : d(std::make_unique<Private>()) {}

BackupWriter::~BackupWriter()
{
    // Does nothing to a committed file, because commit() has closed both descriptors and set
    // committed.
    discard();
    if (!d->buffer.isEmpty())
        OPENSSL_cleanse(d->buffer.data(), size_t(d->buffer.size()));
}

bool BackupWriter::create(const QString &finalPath, const QString &password, QString *error)
{
    const QFileInfo target(finalPath);
    // Made absolute now, so a later change of the working folder does not move the target.
    d->finalPath = target.absoluteFilePath();
    if (target.isDir()) {
        *error = u"%1 يك پوشه است."_s.arg(LeftToRight(d->finalPath));
        return false;
    }
    const QString folder = target.absolutePath();
    if (!QFileInfo(folder).isDir()) {
        *error = u"پوشه %1 وجود ندارد."_s.arg(QuotedPath(folder));
        return false;
    }
    // What killed runs left here goes first.
    PartFiles::removeStale(folder);
    d->fd = PartFiles::create(folder, target.fileName(), false, &d->tempPath, error, &d->dirFd);
    if (d->fd < 0) {
        // No part exists, so no path may be left for temporaryPath() or discard() to use.
        d->tempPath.clear();
        return false;
    }
    // An empty password means a plain archive. Otherwise the encryption header must be the first
    // thing in the file, since the reader looks for its magic there.
    if (!password.isEmpty()) {
        d->sealer = std::make_unique<BackupCrypto::Sealer>();
        const QByteArray header = d->sealer->begin(password, error) ? d->sealer->header() : QByteArray();
        if (header.isEmpty() || !d->put(header.constData(), header.size(), error)) {
            discard();
            return false;
        }
        // Leaves room for a nearly full chunk plus the data of one more write without the buffer
        // having to grow.
        d->buffer.reserve(d->sealer->chunkSize() * 2);
    }
    return true;
}

QString BackupWriter::temporaryPath() const
{
    return d->tempPath;
}

bool BackupWriter::write(const QByteArray &data, QString *error)
{
    if (d->fd < 0)
        return false;
    if (!d->sealer)
        return d->put(data.constData(), data.size(), error);
    // Data collects here until a chunk is full, so success does not mean that the bytes are in the
    // file yet; the rest follows in commit().
    d->buffer.append(data);
    if (d->buffer.size() < d->sealer->chunkSize())
        return true;
    return d->flushChunks(false, error);
}

// The order matters: seal the rest, sync, then rename. Syncing first means that the final name
// does not appear for data that may still be lost in a crash. Each failure after the first check
// discards the part, so the writer cannot be used further.
bool BackupWriter::commit(QString *error)
{
    if (d->fd < 0)
        return false;
    if (d->sealer && !d->flushChunks(true, error)) {
        discard();
        return false;
    }
    struct stat st{};
    if (::fsync(d->fd) != 0 || ::fstat(d->fd, &st) != 0) {
        *error = WriteCauseText(errno);
        discard();
        return false;
    }
    d->size = st.st_size;
    const QByteArray partName = QFile::encodeName(QFileInfo(d->tempPath).fileName());
    // Works through the folder's descriptor, so the part is found even if the folder's path has
    // changed since create().
    if (!PartFiles::moveIntoPlace(d->dirFd, d->fd, partName, d->finalPath, error)) {
        discard();
        return false;
    }
    // From here on the file belongs to the user, and discard() must not remove it.
    d->committed = true;
    ::close(d->fd);
    d->fd = -1;
    ::close(d->dirFd);
    d->dirFd = -1;
    return true;
}

// May be called repeatedly: closed descriptors are set to -1 and the path is cleared, so a second
// call finds nothing to do.
void BackupWriter::discard()
{
    if (d->fd >= 0) {
        ::close(d->fd);
        d->fd = -1;
    }
    // Has to happen before the folder's descriptor is closed below, as the part is removed through
    // it.
    if (!d->committed && !d->tempPath.isEmpty() && d->dirFd >= 0)
        ::unlinkat(d->dirFd, QFile::encodeName(QFileInfo(d->tempPath).fileName()).constData(), 0);
    d->tempPath.clear();
    if (d->dirFd >= 0) {
        ::close(d->dirFd);
        d->dirFd = -1;
    }
}

qint64 BackupWriter::size() const
{
    // Stays 0 until commit() has synced the file and measured it.
    return d->size;
}
