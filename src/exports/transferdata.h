#pragma once

#include "exports/exportnames.h"
#include "platform/pgconnection.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

// The financial export (TFmTransferDataMali) and the personnel export
// (TFmTransferDataSala) of one period of system 101: the scratch database
// BackupData, filled on the server and backed up through Db_Backup_Restore,
// or a ";"-separated text file in code page 1256.
//
// BackupData is filled by the server itself: it reads the period database
// through a postgres_fdw link (dblink over the same link where a whole query
// must run there) that logs in as a login made for this export alone, so
// the period's views and functions run as nobody else. The link objects,
// the login's password among them, live only inside the transaction that
// fills BackupData and are dropped before it commits; the read rights that
// the login is given in the period database are revoked and the login is
// dropped when the export ends, whatever happened.
// A server-wide advisory lock lets one such export run at a time.

enum class TransferContent { Mali, Sala };

// The ranges of the windows, as the user left them.
struct TransferRange
{
    bool numbers = false;           // ShoCheckBox (financial only)
    QString firstNumber = QStringLiteral("1");
    QString lastNumber = QStringLiteral("99999");
    bool dates = false;             // TarCheckBox
    QString firstDate;
    QString lastDate;
};

// The chosen period (a row of DorehQuery).
struct TransferPeriod
{
    int Dor02 = 0;
    QString Dor03;
    QString Dor04;  // start date
    QString Dor05;  // end date
    QString Dor06;  // database name
};

// Step 5.1 and 5.2 of the export: empty numbers become 1 and 99999, dates
// shorter than 10 characters the period's start and end dates.
TransferRange CompleteRange(const TransferRange &range, const TransferPeriod &period);

struct TransferRequest
{
    TransferContent content = TransferContent::Mali;
    TransferKind kind = TransferKind::SqlServer;
    TransferPeriod period;
    TransferRange range;   // completed
    QString fileName;      // BackupFileNameEdit
};

struct TransferResult
{
    enum Outcome {
        Done,    // "آماده سازي فايل انتقالي انجام شد."
        NoData,  // "اطلاعاتي پيدا نشد."
        Failed,  // "آماده سازي فايل انتقالي مقدور نمي باشد."
        Busy,    // another export holds BackupData
    };
    Outcome outcome = Failed;
    QString error;   // why it failed, for the log
    QString fileError; // why the text file could not be written to the end, in Persian for the user
    qint64 rows = 0; // lines of the text file, or rows of Sanad / Personel
};

// The message a failed export shows: the program's words, and why the file
// could not be written when that was the cause.
QString TransferFailureText(const TransferResult &result);
// Persian for a write that failed with the system's errno (its own words kept).
QString FileWriteErrorText(int errorNumber);

// The fixed name of the scratch database.
QString BackupDataName();
// The application-name prefix of the export's sessions.
QString TransferSessionPrefix();
// The key of the advisory lock (in CentralDB) that guards BackupData.
qint64 BackupDataLockKey();

// What one export reads and writes; built by the two definitions below.
struct TransferDefinition
{
    QStringList sourceObjects;     // period-database objects the link reads (lower case, schema dbo)
    QStringList sourceFunctions;   // functions the link runs, as regprocedure text
    bool needsDblink = false;
    QStringList createTables;      // S2, in BackupData
    QStringList copySteps;         // title tables, from the link schema "src"
    QStringList fixedRows;         // the fixed tables
    QString mainInsert;            // Sanad / Personel: its row count decides "no data"
    QVariantList mainValues;       // bound to mainInsert
    QString header;                // first line of the text file
    QString textQuery;             // one column: the data line, in order
    QList<QPair<QString, QString>> textSettings; // set_config() values textQuery reads
};

TransferDefinition MaliDefinition(const TransferRange &range);
TransferDefinition SalaDefinition(const TransferRange &range, const QString &periodEnd);

// Runs one export on connections of its own (any thread). params: the
// program's server and login; the database is chosen per step.
class TransferData
{
public:
    explicit TransferData(const ConnectionParams &params);

    TransferResult run(const TransferRequest &request);

private:
    TransferResult runText(const TransferRequest &request, const TransferDefinition &definition);
    TransferResult runScratch(const TransferRequest &request, const TransferDefinition &definition);

    ConnectionParams m_params;
};

// Runs the export on a worker thread and waits for it in a local event loop
// that takes no user input, so the windows keep painting and the busy
// indicators turn.
TransferResult RunTransferAwaiting(const ConnectionParams &params, const TransferRequest &request);
