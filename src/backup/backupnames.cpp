#include "backup/backupnames.h"

#include "base/persiancalendar.h"

using namespace Qt::StringLiterals;

namespace BackupNames {

namespace {
// A folder typed with a closing "/" must not give "//" in the middle of a name.
QString folderPrefix(const QString &folder)
{
    QString f = folder;
    while (f.size() > 1 && f.endsWith(u'/'))
        f.chop(1);
    return f == u"/"_s ? QString() : f;
}
} // namespace

QString stamp(const Clock &clock)
{
    // Date and time of one reading: a name proposed just after midnight
    // carries the new day.
    const QDateTime now = clock.now();
    const QString today = GregorianToPersianText(now.date());
    return today.mid(0, 4) + u'-' + today.mid(5, 2) + u'-' + today.mid(8, 2) + u'_'
           + now.time().toString(u"HH-mm"_s);
}

QString proposedFileName(const QString &backupFolder, const QString &databaseName,
                         const Clock &clock)
{
    return folderPrefix(backupFolder) + u"/C_"_s + databaseName + u'_' + stamp(clock)
           + u".dat"_s;
}

QString safetyFolder(const QString &backupFolder)
{
    return folderPrefix(backupFolder) + u"/ZoltaBackupDef"_s;
}

QString safetyFileName(const QString &backupFolder, const QString &databaseName,
                       const Clock &clock)
{
    return safetyFolder(backupFolder) + u'/' + databaseName + u'_' + stamp(clock)
           + u".dat"_s;
}

} // namespace BackupNames
