#pragma once

#include "protection/protectionqueries.h"

#include "base/recordeditor.h"

#include <QList>
#include <QString>

// The three editable lists of the protection window on the central
// connection: the admissions of a system (UserSys), and the rights (UserTool)
// and periods (DUsers) of the current admission. Every change of an
// admission, its rights or its periods locks the admission row, so while one
// administrator edits anything of a user in a system a second one can change
// nothing of it. The rights of tool 3 of system 100 govern every action.
namespace Protection {

// The admissions of the chosen system.
class AdmissionEditor final : public RecordEditor
{
    Q_OBJECT

public:
    AdmissionEditor(TCentralDm &dm, Messenger &messenger, QObject *parent = nullptr);

    // Lists the admissions of `system` (0: none, nothing is queried).
    bool openSystem(int system);
    int system() const { return m_system; }

    // The current admission as listed: false when there is none, or the
    // current row is new and not yet saved (its rights and periods are none).
    bool hasAdmission() const;
    // The admission whose rights and periods are listed: the current one
    // while browsing, none while one is typed (a new admission, or a code
    // being changed), since the rows of the code being typed are not known.
    bool showsDetails() const { return hasAdmission() && !isEditing(); }
    int admissionSystem() const;
    int admissionUser() const;

    // The lists under the admission. Their pending rows are posted before
    // the admission is moved, inserted, edited or deleted, so their writes
    // never run inside the admission's own transaction; a refused post
    // stops the action.
    void addDetail(RecordEditor *detail) { m_details << detail; }
    bool postDetails();

signals:
    // The cascade of an admission delete runs (the window shows its wait window).
    void cascadeStarted();
    void cascadeFinished();
    // A refused check points at the user code field.
    void codeFocusRequested();

protected:
    bool beforeInsert() override;
    bool beforeEdit() override;
    bool beforePost(QSqlRecord &row) override;
    bool beforeDelete() override;
    bool deleteDependents(const QSqlRecord &listed, QSqlError *error) override;
    bool beforeScroll() override;

private:
    void fillNames(const QString &column);

    int m_system = 0;
    QList<RecordEditor *> m_details;
};

// Rights and periods: rows under the current admission, locked by it.
class AdmissionDetailEditor : public RecordEditor
{
    Q_OBJECT

public:
    AdmissionDetailEditor(TCentralDm &dm, Messenger &messenger, const AdmissionEditor &admissions,
                          RecordTable table, RecordErrorTexts texts, QObject *parent = nullptr);

    // Lists the rows of the current admission; without one, or while it is
    // typed, the list is closed (nothing is queried, and nothing can be
    // inserted or edited).
    bool reload();

protected:
    RecordLock lockFor(Action action) const override;
    bool beforeInsert() override;
    bool beforeEdit() override;
    bool askDelete(const QString &question);
    virtual QVariantList selectValues() const;

    const AdmissionEditor &m_admissions;
};

// UserToolAQ: the rights of the current admission on the menu items of one kind.
class RightsEditor final : public AdmissionDetailEditor
{
    Q_OBJECT

public:
    RightsEditor(TCentralDm &dm, Messenger &messenger, const AdmissionEditor &admissions, QObject *parent = nullptr);

    // The menu items of the chosen system (the look-ups of MenuName and KindMenu).
    void setMenuItems(const QList<MenuItem> &items) { m_menuItems = items; }
    const QList<MenuItem> &menuItems() const { return m_menuItems; }
    // The kind (Utl04) listed; takes effect at the next reload().
    void setKind(int kind) { m_kind = kind; }
    int kind() const { return m_kind; }

    // The check value of the current row for a right (from its Utl01..Utl03).
    qint32 currentRightCode(RightColumn column) const;
    // A right cell shows its check mark: its value is its row's own code.
    static bool granted(const QSqlRecord &row, RightColumn column);
    // The space bar on a right cell: starts an edit when browsing (refused
    // without the edit right or the lock), then sets 0 when granted, else
    // the row's code. False when nothing changed.
    bool toggleRight(RightColumn column);

signals:
    // A rights row was saved (the window refreshes its select-all boxes).
    void rightsPosted();

protected:
    void afterInsert(QSqlRecord &row) override;
    bool beforePost(QSqlRecord &row) override;
    void afterPost(Mode mode) override;
    bool beforeDelete() override;
    QVariantList selectValues() const override;

private:
    void menuItemChosen(const QString &column);
    const MenuItem *menuItem(int code) const;

    QList<MenuItem> m_menuItems;
    int m_kind = EditForms;
};

// DUsersAQ: the periods of the current admission.
class PeriodRightsEditor final : public AdmissionDetailEditor
{
    Q_OBJECT

public:
    PeriodRightsEditor(TCentralDm &dm, Messenger &messenger, const AdmissionEditor &admissions,
                       QObject *parent = nullptr);

    // The periods of the chosen system (the look-ups of the name and dates).
    void setPeriods(const QList<PeriodItem> &periods) { m_periods = periods; }
    const QList<PeriodItem> &periods() const { return m_periods; }

protected:
    void afterInsert(QSqlRecord &row) override;
    bool beforePost(QSqlRecord &row) override;
    void afterPost(Mode mode) override;
    bool beforeDelete() override;

private:
    void periodChosen(const QString &column);

    QList<PeriodItem> m_periods;
};

} // namespace Protection
