#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

// The systems and periods that the backup, restore and re-index windows offer,
// read from CentralDB.
namespace BackupCatalog {

struct System
{
    int Sys01 = 0;
    QString Sys05; // title shown in the lists
    QString Sys06; // base name: prefix of the system's database names
};

struct Period
{
    int Dor01 = 0;
    int Dor02 = 0;
    QString Dor03;  // name
    QString Dor06;  // database name
    QString Dor07;  // database folder
    QString Dor10;  // backup folder
};

// The program's own system, whose database is CentralDB itself.
inline constexpr int CentralSystem = 100;

enum class Systems {
    WithPeriods,              // Sys04 = 1
    WithPeriodsAndCentral     // Sys04 = 1 or Sys01 = 100 (the backup window)
};

// In Sys01 order. *error is set (and the list empty) when the read failed.
QList<System> readSystems(const QSqlDatabase &db, Systems which, QSqlError *error = nullptr);
// The periods of one system, in the server's order of Doreh rows (Dor02).
QList<Period> readPeriods(const QSqlDatabase &db, int system, QSqlError *error = nullptr);

} // namespace BackupCatalog
