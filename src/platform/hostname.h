#pragma once

#include <QString>

// This computer's host name and then its official (canonical) name from the
// resolver. A name the resolver does not know stays as the system gave it;
// false only when the system has no host name at all.
bool LookUpOfficialHostName(QString *name);
