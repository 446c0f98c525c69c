#include "platform/hostname.h"

#include <QByteArray>
#include <QSysInfo>

#include <netdb.h>
#include <sys/socket.h>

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
    QString canonical = trimmed;
    if (result->ai_canonname && *result->ai_canonname)
        canonical = QString::fromUtf8(result->ai_canonname);
    freeaddrinfo(result);
    if (official)
        *official = canonical;
    return true;
}

bool LookUpOfficialHostName(QString *name)
{
    return LookUpOfficialName(QSysInfo::machineHostName(), name);
}
