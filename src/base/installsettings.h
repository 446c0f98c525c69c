#pragma once

#include <QString>
#include <QVariant>

// Settings of one installation, in "varskad.ini" beside the program. They are
// read anew on every call, as the program reads them where it needs them.
class InstallSettings
{
public:
    explicit InstallSettings(const QString &appPath);

    static QString fileName() { return QStringLiteral("varskad.ini"); }

    QVariant value(const QString &key, const QVariant &defaultValue = {}) const;

    // Selects per-customer extension scripts, carry-over tables, export tags and menus.
    int customerProfile() const;
    bool decimalAmounts() const;
    bool backupWithPassword() const;
    // The access code the suite's tools program expects as its first argument.
    QString toolsAccessCode() const;
    // The suite's tools program beside the program.
    QString toolsProgram() const;

private:
    QString m_path;
};
