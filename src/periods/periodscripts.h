#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The period database scripts compiled into the program and which of them a
// new period's database receives.
namespace PeriodScripts {

// The CustomerProfile values that choose scripts: one distribution variant
// and the extensions of the financial family. Any other value chooses none.
namespace Profile {
inline constexpr int Quorvesh = 1;        // the empty distribution script
inline constexpr int Tulmerin = 2;
inline constexpr int Hydrolic = 3;
inline constexpr int Roznameh = 4;
inline constexpr int Ulvereth = 5;
inline constexpr int Pirolund = 6;
inline constexpr int CostControl = 7;
inline constexpr int Packing = 8;
inline constexpr int BoodjehVelmorisk = 9;
inline constexpr int Boodjeh = 10;
inline constexpr int ControlDam = 11;
} // namespace Profile

// ":/sql/period/<name>.sql"
QString resourcePath(const QString &scriptName);

// The base script of a system: 101 ScriptMali, 201 DabirScript, 310
// UskaveldScript; empty for any other system.
QString baseScript(int system);
// Pakhsh_GeneralScript, or Pakhsh_QuorveshScript for its profile.
QString distributionScript(int customerProfile);
// The extension script a profile names; empty when it names none.
QString extensionScript(int customerProfile);

// The scripts a new database receives, in the order they run: the base
// script, the distribution and car-reception scripts, the profile's
// extension (financial family only), then the order-registration and cost
// scripts when `systems` (every Systems row) holds 123 and 150.
QStringList RunOrder(int system, int customerProfile, const QList<int> &systems);

// The compiled-in script's bytes; false and *error when there is none.
bool LoadResource(const QString &scriptName, QByteArray *bytes, QString *error);

// Writes the compiled-in script byte for byte to file, replacing it (a link
// there included, never written through), readable by its owner only
// (0600). false and *error when it failed.
bool SaveResourceToFile(const QString &scriptName, const QString &file, QString *error);

} // namespace PeriodScripts
