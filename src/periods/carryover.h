#pragma once

#include "periods/createnewdoreh.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

// TransferDorehData: carries the base data of an earlier period into the new
// period's database, by the lists of carryoverlists.h.
//
// The rows never pass through the program: the new database reads the old
// one through a postgres_fdw link (server src_period, foreign tables in
// schema src) that logs in as a login made for this carry-over alone
// (OperationLogin), granted read access in the old database for the copy
// only, so the old period's views and policies run as nobody else. Its
// password lives only in the link's user mapping, inside the transaction.
// Everything in the new database runs in one transaction on `newDb`: a
// failure leaves nothing of the carry-over behind. When TransferDorehData
// returns, the link objects are gone, the grants are revoked, the login is
// dropped and no session of the carry-over is left in the old database,
// whatever happened.
class TCarryOver final : public CarryOver
{
public:
    struct Settings
    {
        QList<int> systems;        // every Sys01 of SysQuery (presence counts, not Sys03)
        int customerProfile = 0;   // the installation's CustomerProfile
    };

    TCarryOver() = default;
    explicit TCarryOver(const Settings &settings) : m_settings(settings) {}
    void setSettings(const Settings &settings) { m_settings = settings; }
    const Settings &settings() const { return m_settings; }

    // system 101, 201, 301 or 310 (any other carries nothing and returns
    // true at once); newDb open, no transaction in progress; oldDb the
    // source period's database on the same server; startDate the new
    // period's Dor04. The gauge of `progress` advances as the lists say.
    // false and *error (the server's text) when it failed.
    bool TransferDorehData(int system, QSqlDatabase newDb, const QString &oldDb, const QString &startDate,
                           CreationProgress &progress, QString *error) override;

    // Names of the link's objects in the new database.
    static QString linkServer();
    static QString linkSchema();
    // The application name of the carry-over's sessions in the old database
    // begins with this.
    static QString sessionPrefix();

private:
    Settings m_settings;
};
