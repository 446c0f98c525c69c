/*
 * Seals and opens a stream of chunks with AES-256-GCM under a key that scrypt derives from a
 * password. Each side must run begin() first, which settles the parameters, the key and the header
 * bytes; after that chunks go through in order. Writer and reader each count chunks from zero, and
 * the count becomes the nonce, so both stay in step only if no chunk is skipped or repeated. The
 * header bytes are authenticated with each chunk, and a chunk flagged final ends the stream on
 * both sides.
 */
#include "platform/backupcrypto.h"

#include "platform/persiantext.h"

#include <QtEndian>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cstring>

using namespace Qt::StringLiterals;

namespace BackupCrypto {

namespace {

// Exactly eight bytes without a terminating zero, so it must be compared and copied by length and
// not as a C string.
constexpr char Magic[8] = {'V', 'K', 'B', 'A', 'K', 'E', 'N', 'C'};
// The reader accepts this value alone, so raising it makes files written earlier unreadable unless
// decodeHeader() learns both.
constexpr quint8 FormatVersion = 1;
constexpr quint8 KdfScrypt = 1;
// N is 2^15 = 32768; with r = 8 scrypt works on 128 * 8 * 32768 bytes, which is 32 MiB.
constexpr quint8 DefaultLog2N = 15;
constexpr quint8 DefaultR = 8;
constexpr quint8 DefaultP = 1;
// What a reader accepts: the writer's parameters with a small margin (at
// most twice its memory and four times its time).
constexpr quint8 MaxLog2N = DefaultLog2N + 1;
constexpr quint8 MaxR = DefaultR;
constexpr quint8 MaxP = DefaultP + 1;
// These sizes fix the header layout: the salt takes bytes 20 to 35 and the check 36 to 67, which
// makes the 68 bytes of HeaderSize.
constexpr int SaltSize = 16;
constexpr int KeySize = 32;
constexpr int TagSize = 16;
constexpr int NonceSize = 12;

// The values that travel in the header. The defaults are what the writer uses; the reader
// overwrites them with what the file says.
struct Params
{
    quint8 log2N = DefaultLog2N;
    quint8 r = DefaultR;
    quint8 p = DefaultP;
    quint32 chunkSize = DefaultChunkSize;
    std::array<unsigned char, SaltSize> salt{};
    std::array<unsigned char, KeySize> check{};
};

QByteArray encodeHeader(const Params &p)
{
    // Filling with zeros first also sets bytes 13 to 15, which nothing below writes.
    QByteArray h(HeaderSize, '\0');
    auto *b = reinterpret_cast<unsigned char *>(h.data());
    std::memcpy(b, Magic, 8);
    b[8] = FormatVersion;
    b[9] = KdfScrypt;
    b[10] = p.log2N;
    b[11] = p.r;
    b[12] = p.p;
    qToLittleEndian<quint32>(p.chunkSize, b + 16);
    std::memcpy(b + 20, p.salt.data(), SaltSize);
    std::memcpy(b + 36, p.check.data(), KeySize);
    return h;
}

// The fields of *p are already overwritten when the range check fails, so they must not be used
// after false.
bool decodeHeader(const QByteArray &h, Params *p)
{
    if (h.size() < HeaderSize || std::memcmp(h.constData(), Magic, 8) != 0)
        return false;
    const auto *b = reinterpret_cast<const unsigned char *>(h.constData());
    if (b[8] != FormatVersion || b[9] != KdfScrypt)
        return false;
    p->log2N = b[10];
    p->r = b[11];
    p->p = b[12];
    p->chunkSize = qFromLittleEndian<quint32>(b + 16);
    std::memcpy(p->salt.data(), b + 20, SaltSize);
    std::memcpy(p->check.data(), b + 36, KeySize);
    // A damaged or hostile header must not make the reader spend minutes and
    // gigabytes: only what the writer writes, with a small margin.
    return p->log2N >= 10 && p->log2N <= MaxLog2N && p->r >= 1 && p->r <= MaxR && p->p >= 1 && p->p <= MaxP
           && p->chunkSize >= 1 && p->chunkSize <= quint32(MaxChunkSize);
}

// scrypt output: the first half is the key, the second the stored check.
bool deriveKey(const QString &password, const Params &p, unsigned char *out64)
{
    // The suite stores the Persian ye as the Arabic one everywhere, so a
    // password typed with either opens the file.
    const QByteArray pass = NormalizePersian(password).toUtf8();
    // With log2N = 15, r = 8 and p = 1 the limit is 32 + 32 + 16 = 80 MiB; at the largest accepted
    // values it is 128 + 64 + 16 = 208 MiB. It has to be passed because the library's own default
    // limit is too low for these parameters.
    const quint64 n = quint64(1) << p.log2N;
    const quint64 maxMem = 128ull * p.r * n * p.p + 128ull * p.r * n + (16ull << 20);
    return EVP_PBE_scrypt(pass.constData(), size_t(pass.size()), p.salt.data(), SaltSize, n, p.r, p.p,
                          maxMem, out64, 2 * KeySize)
           == 1;
}

// Four zero bytes, then the sequence as eight big-endian bytes: chunk 1 gets eleven zeros and a 1.
// GCM must not see a nonce twice under one key; the counter ensures this within a file, and the
// new salt gives each file its own key.
void nonceFor(quint64 sequence, unsigned char *nonce)
{
    std::memset(nonce, 0, NonceSize);
    qToBigEndian<quint64>(sequence, nonce + 4);
}

// Owns the OpenSSL context. The pointer is null if the allocation failed, which both begin()
// methods check; freeing null does nothing.
struct CipherCtx
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

} // namespace

// Eight bytes are enough to decide; fewer count as not encrypted.
bool isEncrypted(const QByteArray &firstBytes)
{
    return firstBytes.size() >= 8 && std::memcmp(firstBytes.constData(), Magic, 8) == 0;
}

struct Sealer::Private
{
    Params params;
    QByteArray header;
    std::array<unsigned char, KeySize> key{};
    CipherCtx cipher;
    quint64 sequence = 0;
    bool ready = false;
    bool finished = false;
    // OPENSSL_cleanse is used because a plain memset before the memory is released may be
    // optimized away.
    ~Private() { OPENSSL_cleanse(key.data(), key.size()); }
};

Sealer::Sealer() : d(std::make_unique<Private>()) {}
Sealer::~Sealer() = default;

bool Sealer::begin(const QString &password, QString *error)
{
    if (!d->cipher.ctx || RAND_bytes(d->params.salt.data(), SaltSize) != 1) {
        if (error)
            *error = u"no random numbers for the key"_s;
        return false;
    }
    // Bytes 0 to 31 become the key and bytes 32 to 63 the check stored in the file.
    std::array<unsigned char, 2 * KeySize> derived{};
    if (!deriveKey(password, d->params, derived.data())) {
        if (error)
            *error = u"the key could not be derived"_s;
        return false;
    }
    std::memcpy(d->key.data(), derived.data(), KeySize);
    std::memcpy(d->params.check.data(), derived.data() + KeySize, KeySize);
    OPENSSL_cleanse(derived.data(), derived.size());
    // The salt and the check must be in place by now, since these exact bytes are written to the
    // file and authenticated with every chunk.
    d->header = encodeHeader(d->params);
    // The cipher is chosen first, then the nonce length, then the key; the nonce itself is set
    // anew for each chunk.
    if (EVP_EncryptInit_ex(d->cipher.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(d->cipher.ctx, EVP_CTRL_GCM_SET_IVLEN, NonceSize, nullptr) != 1
        || EVP_EncryptInit_ex(d->cipher.ctx, nullptr, nullptr, d->key.data(), nullptr) != 1) {
        if (error)
            *error = u"the cipher could not be set up"_s;
        return false;
    }
    d->ready = true;
    return true;
}

QByteArray Sealer::header() const
{
    return d->header;
}

int Sealer::chunkSize() const
{
    return int(d->params.chunkSize);
}

// Refuses to work before begin(), after the final chunk, and for more than one chunk of data. A
// size of 0 is allowed and gives 21 bytes, which is how an empty last chunk is written.
bool Sealer::seal(const char *data, qsizetype size, bool final, QByteArray *out)
{
    if (!d->ready || d->finished || size < 0 || size > qsizetype(d->params.chunkSize))
        return false;
    unsigned char prefix[5];
    prefix[0] = final ? 1 : 0;
    qToLittleEndian<quint32>(quint32(size), prefix + 1);
    unsigned char nonce[NonceSize];
    nonceFor(d->sequence, nonce);

    const qsizetype start = out->size();
    // A full chunk of 1048576 bytes grows *out by 1048597.
    out->resize(start + 5 + size + TagSize);
    // The address is taken after the resize, because growing may move the buffer.
    auto *dst = reinterpret_cast<unsigned char *>(out->data()) + start;
    std::memcpy(dst, prefix, 5);
    int len = 0;
    EVP_CIPHER_CTX *ctx = d->cipher.ctx;
    // Null for cipher and key keeps those set in begin(). An update with a null output only feeds
    // authenticated data: first the header, then the flags and length, an order that open() must
    // repeat.
    bool ok = EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, nonce) == 1
              && EVP_EncryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char *>(d->header.constData()),
                                   int(d->header.size()))
                     == 1
              && EVP_EncryptUpdate(ctx, nullptr, &len, prefix, 5) == 1;
    int written = 0;
    if (ok && size > 0) {
        ok = EVP_EncryptUpdate(ctx, dst + 5, &len, reinterpret_cast<const unsigned char *>(data), int(size)) == 1;
        written = len;
    }
    // GCM writes no further bytes at the end, so the tag can go straight behind the ciphertext.
    ok = ok && EVP_EncryptFinal_ex(ctx, dst + 5 + written, &len) == 1
         && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, TagSize, dst + 5 + size) == 1;
    if (!ok) {
        // Takes *out back to its former length, so that a failed chunk leaves no partial bytes.
        out->resize(start);
        return false;
    }
    // Moves on only after success, so the numbers of the chunks handed out have no gaps.
    ++d->sequence;
    d->finished = final;
    return true;
}

struct Opener::Private
{
    Params params;
    QByteArray header;
    std::array<unsigned char, KeySize> key{};
    CipherCtx cipher;
    quint64 sequence = 0;
    bool ready = false;
    bool finished = false;
    ~Private() { OPENSSL_cleanse(key.data(), key.size()); }
};

Opener::Opener() : d(std::make_unique<Private>()) {}
Opener::~Opener() = default;

Opener::Status Opener::begin(const QByteArray &header, const QString &password)
{
    // Tells Damaged from WrongPassword: an unreadable header or a failing library gives the first,
    // only a differing check the second.
    if (!decodeHeader(header, &d->params) || !d->cipher.ctx)
        return Status::Damaged;
    std::array<unsigned char, 2 * KeySize> derived{};
    if (!deriveKey(password, d->params, derived.data()))
        return Status::Damaged;
    // Compares in a time that does not depend on where the bytes differ.
    const bool match = CRYPTO_memcmp(derived.data() + KeySize, d->params.check.data(), KeySize) == 0;
    std::memcpy(d->key.data(), derived.data(), KeySize);
    OPENSSL_cleanse(derived.data(), derived.size());
    // ready is still false here, so open() goes on refusing after a wrong password.
    if (!match)
        return Status::WrongPassword;
    // The caller may pass more than the header; only its 68 bytes are what the writer
    // authenticated.
    d->header = header.left(HeaderSize);
    if (EVP_DecryptInit_ex(d->cipher.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(d->cipher.ctx, EVP_CTRL_GCM_SET_IVLEN, NonceSize, nullptr) != 1
        || EVP_DecryptInit_ex(d->cipher.ctx, nullptr, nullptr, d->key.data(), nullptr) != 1)
        return Status::Damaged;
    d->ready = true;
    return Status::Ok;
}

// Needs begin() to have run, as the limit comes from the file's header. A length field of 100
// gives 5 + 100 + 16 = 121.
qint64 Opener::chunkBytes(const QByteArray &prefix) const
{
    if (prefix.size() < 5)
        return -1;
    const auto *b = reinterpret_cast<const unsigned char *>(prefix.constData());
    if (b[0] > 1)
        return -1;
    const quint32 size = qFromLittleEndian<quint32>(b + 1);
    // Bounds what a caller allocates for a chunk before anything about it has been authenticated.
    if (size > d->params.chunkSize)
        return -1;
    return 5 + qint64(size) + TagSize;
}

bool Opener::open(const QByteArray &chunk, QByteArray *plain, bool *final)
{
    plain->clear();
    // The comparison also covers the -1 of an invalid prefix and a chunk that is cut short, so
    // size below cannot be negative.
    if (!d->ready || d->finished || chunkBytes(chunk) != chunk.size())
        return false;
    const auto *src = reinterpret_cast<const unsigned char *>(chunk.constData());
    const int size = int(chunk.size()) - 5 - TagSize;
    unsigned char nonce[NonceSize];
    nonceFor(d->sequence, nonce);
    unsigned char tag[TagSize];
    // Copied out because the control call takes a pointer to writable memory and the chunk is
    // const.
    std::memcpy(tag, src + 5 + size, TagSize);
    plain->resize(size);
    auto *dst = reinterpret_cast<unsigned char *>(plain->data());
    EVP_CIPHER_CTX *ctx = d->cipher.ctx;
    int len = 0;
    bool ok = EVP_DecryptInit_ex(ctx, nullptr, nullptr, nullptr, nonce) == 1
              && EVP_DecryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char *>(d->header.constData()),
                                   int(d->header.size()))
                     == 1
              && EVP_DecryptUpdate(ctx, nullptr, &len, src, 5) == 1;
    int written = 0;
    if (ok && size > 0) {
        ok = EVP_DecryptUpdate(ctx, dst, &len, src + 5, size) == 1;
        written = len;
    }
    // The tag must be set before the final call, which is where it is verified.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, TagSize, tag) == 1
         && EVP_DecryptFinal_ex(ctx, dst + written, &len) == 1;
    if (!ok) {
        // Until the tag is verified the decrypted bytes prove nothing, so they are wiped and not
        // handed to the caller.
        OPENSSL_cleanse(plain->data(), size_t(plain->size()));
        plain->clear();
        return false;
    }
    // A chunk from another position fails above, because it was sealed with a different nonce.
    // *final is written only when the chunk is accepted.
    ++d->sequence;
    *final = src[0] == 1;
    d->finished = *final;
    return true;
}

} // namespace BackupCrypto
