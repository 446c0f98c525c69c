/*
 * Asks the resolver for canonical host names and reads, classifies and prints IP addresses. The
 * two halves are independent: the lookups call getaddrinfo(), which may wait on the network, while
 * address parsing works on the text alone.
 */
#include "platform/hostname.h"

#include <QByteArray>
#include <QSysInfo>

#include <QStringList>

#include <arpa/inet.h>
#include <cstring>
#include <netdb.h>
#include <sys/socket.h>

using namespace Qt::StringLiterals;

bool LookUpOfficialName(const QString &host, QString *official)
{
    const QString trimmed = host.trimmed();
    if (trimmed.isEmpty())
        return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_flags = AI_CANONNAME;
    addrinfo *result = nullptr;
    const QByteArray name = trimmed.toUtf8();
    if (getaddrinfo(name.constData(), nullptr, &hints, &result) != 0 || !result)
        return false;
    // Stands when the resolver knows the host but gives no canonical name.
    QString canonical = trimmed;
    if (result->ai_canonname && *result->ai_canonname)
        canonical = QString::fromUtf8(result->ai_canonname);
    // The canonical name belongs to this list, so it had to be copied before.
    freeaddrinfo(result);
    if (official)
        *official = canonical;
    return true;
}

bool LookUpOfficialHostName(QString *name)
{
    // An empty machine name fails inside the call, before the resolver is asked.
    return LookUpOfficialName(QSysInfo::machineHostName(), name);
}

namespace {

bool ParseIpv4(const QString &text, quint32 *address)
{
    const QStringList parts = text.split(u'.');
    if (parts.size() > 4)
        return false;
    quint32 value = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        // Ten digits are enough for 4294967295 and cannot overflow the 64-bit number below.
        // Leading zeros are refused because inet_aton() would read such a part as octal.
        if (part.isEmpty() || part.size() > 10 || (part.size() > 1 && part.front() == u'0'))
            return false;
        for (const QChar c : part) {
            if (c < u'0' || c > u'9')
                return false;
        }
        const quint64 n = part.toULongLong();
        const bool last = i == parts.size() - 1;
        const int bytesLeft = last ? 4 - int(i) : 1;
        if (bytesLeft < 4 && n >> (8 * bytesLeft))
            return false;
        // Matters for a single number without dots, which has all four bytes and skips the check
        // above.
        if (n > 0xffffffffULL)
            return false;
        value = last ? quint32(value | n) : quint32(value | (n << (8 * (3 - i))));
    }
    *address = value;
    return true;
}

} // namespace

IpAddress ParseIpAddress(const QString &text)
{
    IpAddress ip;
    QString a = text.simplified();
    if (a.contains(u':')) {
        // inet_pton() takes no zone, so "fe80::1%eth0" is read as "fe80::1" and the zone is not
        // kept.
        a = a.section(u'%', 0, 0);
        const QByteArray latin = a.toLatin1();
        if (inet_pton(AF_INET6, latin.constData(), ip.bytes) == 1) {
            ip.valid = true;
            ip.v6 = true;
        }
        return ip;
    }
    ip.valid = ParseIpv4(a, &ip.v4);
    return ip;
}

bool IpAddress::isLoopback() const
{
    if (!valid)
        return false;
    if (!v6)
        return (v4 >> 24) == 127;
    static const unsigned char loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    // Besides ::1, an IPv4 loopback address in mapped form counts, such as ::ffff:127.0.0.1.
    return std::memcmp(bytes, loopback, 16) == 0 || (std::memcmp(bytes, mapped, 12) == 0 && bytes[12] == 127);
}

QString IpAddress::toString() const
{
    if (!valid)
        return {};
    char buffer[INET6_ADDRSTRLEN] = {};
    if (v6) {
        inet_ntop(AF_INET6, bytes, buffer, sizeof buffer);
        return QString::fromLatin1(buffer);
    }
    return u"%1.%2.%3.%4"_s.arg(v4 >> 24).arg((v4 >> 16) & 0xff).arg((v4 >> 8) & 0xff).arg(v4 & 0xff);
}
