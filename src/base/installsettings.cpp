/*
 * Answers the installation's settings from an INI file in the program's folder. Only the path is
 * kept; the getters go through value, which looks at the file anew on each call and falls back to
 * the default given for that key.
 */
#include "base/installsettings.h"

#include "base/configfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

using namespace Qt::StringLiterals;

InstallSettings::InstallSettings(const QString &appPath)
    : m_path(QDir(appPath).filePath(fileName()))
{
}

QVariant InstallSettings::value(const QString &key, const QVariant &defaultValue) const
{
    // Far over any real size: the program's defaults, as without the file.
    const QFileInfo info(m_path);
    // A folder or other non-regular file of that name gets the defaults too.
    if (info.exists() && (!info.isFile() || info.size() > ConfigFileLimit))
        return defaultValue;
    QSettings settings(m_path, QSettings::IniFormat);
    return settings.value(key, defaultValue);
}

int InstallSettings::customerProfile() const
{
    return value(u"Installation/CustomerProfile"_s, 0).toInt();
}

bool InstallSettings::decimalAmounts() const
{
    return value(u"Installation/DecimalAmounts"_s, false).toBool();
}

bool InstallSettings::backupWithPassword() const
{
    return value(u"Installation/BackupWithPassword"_s, false).toBool();
}

QString InstallSettings::toolsAccessCode() const
{
    return value(u"Installation/ToolsAccessCode"_s, u"ZLTA1383"_s).toString();
}

QString InstallSettings::toolsProgram() const
{
    // filePath leaves an absolute setting as it is and places a relative one in the program's
    // folder.
    return QFileInfo(m_path).dir().filePath(
        value(u"Commands/ToolsProgram"_s, u"Radezuvada"_s).toString());
}
