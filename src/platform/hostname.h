#pragma once

#include <QString>

// This computer's host name and then its official (canonical) name from the
// resolver. False when the system has no host name or the resolver does not
// know it: then the network settings of this computer are wrong.
bool LookUpOfficialHostName(QString *name);

// The official name of the host `host` as the resolver knows it; false when
// it does not know the name.
bool LookUpOfficialName(const QString &host, QString *official);

// An IP address written in `text` as the network stack reads one: IPv4 in
// decimal parts without leading zeros (the last part fills the remaining
// bytes, as in "127.1"), or IPv6 with an optional "%zone". Empty when the
// text is a host name rather than an address.
struct IpAddress
{
    bool valid = false;
    bool v6 = false;
    quint32 v4 = 0;       // host order, when !v6
    unsigned char bytes[16] = {}; // when v6
    bool isLoopback() const;
    QString toString() const;
};
IpAddress ParseIpAddress(const QString &text);
