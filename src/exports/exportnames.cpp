/*
 * Builds the proposed path of an export file from the program folder, the login date, the clock
 * and, for text files only, the customer profile's tag. A profile without a tag leaves that part
 * of the name empty.
 */
#include "exports/exportnames.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace ExportProfiles {

QString Tag(int customerProfile)
{
    switch (customerProfile) {
    case Virsolekt:
        return u"Virsolekt"_s;
    case Celdrumo:
        return u"Celdrumo"_s;
    case Jolbratsi:
        return u"Jolbratsi"_s;
    case Horvelsiq:
        return u"Horvelsiq"_s;
    }
    return {};
}

bool HasTag(int customerProfile)
{
    return !Tag(customerProfile).isEmpty();
}

} // namespace ExportProfiles

QString ProposedExportFileName(TransferKind kind, const QString &appPath, const QString &loginDate,
                               const QTime &now, int customerProfile)
{
    QString folder = QDir::fromNativeSeparators(appPath);
    // The names below bring their own slash: "C:/App//" becomes "C:/App".
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    // Separators are skipped by position: "1402/07/15" at 09:05 gives "1402-07-15_09-05".
    const QString stamp = loginDate.mid(0, 4) + u'-' + loginDate.mid(5, 2) + u'-' + loginDate.mid(8, 2) + u'_'
                          + now.toString(u"HH"_s) + u'-' + now.toString(u"mm"_s);
    if (kind == TransferKind::SqlServer)
        return folder + u"/BackupData_"_s + stamp + u".dat"_s;
    return folder + u"/Hesab_"_s + ExportProfiles::Tag(customerProfile) + u'_' + stamp + u".csv"_s;
}
