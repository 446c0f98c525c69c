#pragma once

#include <QString>

// This computer's host name and then its official (canonical) name from the
// resolver. False when the system has no host name or the resolver does not
// know it: then the network settings of this computer are wrong.
bool LookUpOfficialHostName(QString *name);

// The official name of the host `host` as the resolver knows it; false when
// it does not know the name.
bool LookUpOfficialName(const QString &host, QString *official);
