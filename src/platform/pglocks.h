#pragma once

#include <QString>

namespace Pg {

// An SQL condition, true while some session holds an advisory lock of the
// two-key form (lockClass, key) in the current database; keyExpr is an SQL
// expression of the key. A recovery run over a fresh session tells live
// work from dead with it before it reads more, and takes no lock for that.
QString advisoryLockHeld(int lockClass, const QString &keyExpr);

} // namespace Pg
