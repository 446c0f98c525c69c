#include "platform/hostname.h"

#include <QByteArray>
#include <QSysInfo>

#include <netdb.h>
#include <sys/socket.h>

bool LookUpOfficialHostName(QString *name)
{
    const QString local = QSysInfo::machineHostName().trimmed();
    if (local.isEmpty())
        return false;
    QString official = local;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_flags = AI_CANONNAME;
    addrinfo *result = nullptr;
    const QByteArray host = local.toUtf8();
    if (getaddrinfo(host.constData(), nullptr, &hints, &result) == 0 && result) {
        if (result->ai_canonname && *result->ai_canonname)
            official = QString::fromUtf8(result->ai_canonname);
        freeaddrinfo(result);
    }
    if (name)
        *name = official;
    return true;
}
