/*
 * Keeps two linked combo boxes in step with the lists read from the catalog, where row i of a
 * combo stands for element i of its list. Loading or choosing a system refills the periods, and
 * the current choice is looked up by combo index. Code changes to a combo do not fire its
 * activated signal, so the choose methods call the slots themselves.
 */
#include "backup/gui/systemperiodcombos.h"

#include "base/messenger.h"

#include <QComboBox>

using namespace Qt::StringLiterals;

SystemPeriodCombos::SystemPeriodCombos(QComboBox *systemCB, QComboBox *cycleCB,
                                       const QSqlDatabase &db, Messenger &messenger,
                                       QObject *parent)
    : QObject(parent), m_systemCB(systemCB), m_cycleCB(cycleCB), m_db(db), m_messenger(messenger)
{
    connect(m_systemCB, &QComboBox::activated, this, &SystemPeriodCombos::systemActivated);
    connect(m_cycleCB, &QComboBox::activated, this, &SystemPeriodCombos::cycleActivated);
}

bool SystemPeriodCombos::load(BackupCatalog::Systems which, std::optional<int> wantedSystem)
{
    QSqlError error;
    m_systems = BackupCatalog::readSystems(m_db, which, &error);
    m_systemCB->clear();
    m_cycleCB->clear();
    m_periods.clear();
    if (error.isValid()) {
        // No message of its own: the standard error box with the server's text.
        m_messenger.showMsg(u"خطا"_s, error.text(), Msg::Error);
        // Both combos are empty here, so system() and period() return nothing whatever the lists
        // hold.
        return false;
    }
    int current = m_systems.isEmpty() ? -1 : 0;
    for (int i = 0; i < m_systems.size(); ++i) {
        m_systemCB->addItem(m_systems[i].Sys05, m_systems[i].Sys01);
        // With keys 3, 7, 9, a wanted 7 selects row 1, while a wanted 8 leaves row 0.
        if (wantedSystem && m_systems[i].Sys01 == *wantedSystem)
            current = i;
    }
    m_systemCB->setCurrentIndex(current);
    // Selects the first period without emitting periodChosen, so the caller must act on the loaded
    // choice itself.
    fillPeriods(true);
    return true;
}

std::optional<BackupCatalog::System> SystemPeriodCombos::system() const
{
    const int i = m_systemCB->currentIndex();
    if (i < 0 || i >= m_systems.size())
        return std::nullopt;
    return m_systems[i];
}

std::optional<BackupCatalog::Period> SystemPeriodCombos::period() const
{
    const int i = m_cycleCB->currentIndex();
    if (i < 0 || i >= m_periods.size())
        return std::nullopt;
    return m_periods[i];
}

void SystemPeriodCombos::chooseSystem(int sys01)
{
    const int i = m_systemCB->findData(sys01);
    // An unlisted key gives -1, which clears the selection and leaves the period combo empty.
    m_systemCB->setCurrentIndex(i);
    systemActivated(i);
}

void SystemPeriodCombos::choosePeriod(int dor02)
{
    const int i = m_cycleCB->findData(dor02);
    m_cycleCB->setCurrentIndex(i);
    cycleActivated(i);
}

void SystemPeriodCombos::fillPeriods(bool selectFirst)
{
    m_cycleCB->clear();
    m_periods.clear();
    const auto sys = system();
    if (!sys)
        return;
    QSqlError error;
    m_periods = BackupCatalog::readPeriods(m_db, sys->Sys01, &error);
    if (error.isValid()) {
        m_messenger.showMsg(u"خطا"_s, error.text(), Msg::Error);
        return;
    }
    for (const auto &p : std::as_const(m_periods))
        m_cycleCB->addItem(p.Dor03, p.Dor02);
    // Qt selects the first item added to an empty combo, so "none chosen" needs an explicit -1.
    m_cycleCB->setCurrentIndex(selectFirst && !m_periods.isEmpty() ? 0 : -1);
}

void SystemPeriodCombos::systemActivated(int)
{
    // A new system leaves the period to be chosen again.
    fillPeriods(false);
}

void SystemPeriodCombos::cycleActivated(int index)
{
    if (index >= 0)
        emit periodChosen();
}
