#pragma once

#include "backup/backupcatalog.h"

#include <QObject>
#include <QSqlDatabase>

#include <optional>

class QComboBox;
class Messenger;

// The system and period combos of the backup, restore and re-index windows:
// the system combo lists systems by title (key Sys01), the period combo the
// chosen system's periods by name (key Dor02). Choosing a system empties the
// period choice; choosing a period announces it.
class SystemPeriodCombos : public QObject
{
    Q_OBJECT

public:
    SystemPeriodCombos(QComboBox *systemCB, QComboBox *cycleCB, const QSqlDatabase &db,
                       Messenger &messenger, QObject *parent = nullptr);

    // Reads the systems and selects the wanted one (the first when it is not
    // listed) and its first period. False after a message when the lists
    // cannot be read.
    bool load(BackupCatalog::Systems which, std::optional<int> wantedSystem);

    std::optional<BackupCatalog::System> system() const;
    std::optional<BackupCatalog::Period> period() const;
    // The current system's row even when no period is chosen.
    const QList<BackupCatalog::Period> &periods() const { return m_periods; }

    // As a user's choice would: a system empties the period choice.
    void chooseSystem(int sys01);
    void choosePeriod(int dor02);

signals:
    void periodChosen();

private:
    void fillPeriods(bool selectFirst);
    void systemActivated(int index);
    void cycleActivated(int index);

    QComboBox *m_systemCB;
    QComboBox *m_cycleCB;
    QSqlDatabase m_db;
    Messenger &m_messenger;
    QList<BackupCatalog::System> m_systems;
    QList<BackupCatalog::Period> m_periods;
};
