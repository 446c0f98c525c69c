#include "backup/backupnames.h"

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

QString stamp(const QString &loginDate, const Clock &clock)
{
    return loginDate.mid(0, 4) + u'-' + loginDate.mid(5, 2) + u'-' + loginDate.mid(8, 2) + u'_'
           + clock.now().time().toString(u"HH-mm"_s);
}

QString proposedFileName(const QString &backupFolder, const QString &databaseName,
                         const QString &loginDate, const Clock &clock)
{
    return folderPrefix(backupFolder) + u"/C_"_s + databaseName + u'_' + stamp(loginDate, clock)
           + u".dat"_s;
}

QString safetyFolder(const QString &backupFolder)
{
    return folderPrefix(backupFolder) + u"/ZoltaBackupDef"_s;
}

QString safetyFileName(const QString &backupFolder, const QString &databaseName,
                       const QString &loginDate, const Clock &clock)
{
    return safetyFolder(backupFolder) + u'/' + databaseName + u'_' + stamp(loginDate, clock)
           + u".dat"_s;
}

} // namespace BackupNames
