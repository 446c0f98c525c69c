#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// The encrypted form of a backup file: a header, then the archive in chunks
// sealed with AES-256-GCM.
//
//   header (68 bytes)
//     "VKBAKENC"  magic
//     1           format version
//     1           key derivation: scrypt
//     log2 N, r, p of scrypt (one byte each), 3 zero bytes
//     chunk size  (4 bytes, little-endian)
//     salt        (16 random bytes)
//     key check   (32 bytes: the second half of the scrypt output; the first
//                  half is the key, so a wrong password is known at once)
//   chunks, until one with the final flag
//     flags (1 byte, bit 0: final), plaintext length (4 bytes, little-endian),
//     ciphertext, GCM tag (16 bytes)
//
// A chunk's nonce is its sequence number; the header, the flags and the
// length are authenticated with it, so chunks cannot be changed, moved,
// dropped or cut off without the reader noticing.
namespace BackupCrypto {

inline constexpr int HeaderSize = 68;
inline constexpr int ChunkOverhead = 1 + 4 + 16;
inline constexpr int DefaultChunkSize = 1024 * 1024;
inline constexpr int MaxChunkSize = 16 * 1024 * 1024;

// True when the bytes begin with the header's magic.
bool isEncrypted(const QByteArray &firstBytes);

class Sealer
{
public:
    Sealer();
    ~Sealer();
    Sealer(const Sealer &) = delete;
    Sealer &operator=(const Sealer &) = delete;

    // Derives the key from the password with a new random salt; false and
    // *error when the library refuses.
    bool begin(const QString &password, QString *error);
    QByteArray header() const;
    // Seals one chunk of at most the chunk size; appends it to *out.
    bool seal(const char *data, qsizetype size, bool final, QByteArray *out);
    int chunkSize() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

class Opener
{
public:
    enum class Status { Ok, WrongPassword, Damaged };

    Opener();
    ~Opener();
    Opener(const Opener &) = delete;
    Opener &operator=(const Opener &) = delete;

    // Reads the header and checks the password against its key check.
    Status begin(const QByteArray &header, const QString &password);
    // The size of the next chunk in the file, from its first five bytes
    // (flags and length); -1 when they are not valid.
    qint64 chunkBytes(const QByteArray &prefix) const;
    // Opens the next chunk (its whole bytes); false when it fails to
    // authenticate. *final tells whether it is the last one.
    bool open(const QByteArray &chunk, QByteArray *plain, bool *final);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace BackupCrypto
