#pragma once

#include <QString>
#include <QTime>

// The output forms of both exports, as KindTransferRG lists them.
enum class TransferKind { SqlServer = 0, Csv = 1 };

// The CustomerProfile values that have an export tag: only under these does
// the main window show its export menu. Each tag goes into the name of the
// text file.
namespace ExportProfiles {
inline constexpr int Virsolekt = 12;
inline constexpr int Celdrumo = 13;
inline constexpr int Jolbratsi = 14;
inline constexpr int Horvelsiq = 15;

// The tag of a profile; empty when it has none.
QString Tag(int customerProfile);
bool HasTag(int customerProfile);
} // namespace ExportProfiles

// The file name the export windows propose: the program's folder, then
// "BackupData_<stamp>.dat" or "Hesab_<tag>_<stamp>.csv", where the stamp is
// the login date "YYYY-MM-DD", "_" and the hour and minutes "HH-MM" of `now`.
// appPath may end with "/" or not.
QString ProposedExportFileName(TransferKind kind, const QString &appPath, const QString &loginDate,
                               const QTime &now, int customerProfile);
