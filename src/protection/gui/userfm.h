#pragma once

#include "protection/protectionqueries.h"

#include <QDialog>
#include <QList>
#include <QPair>

#include <array>
#include <memory>

class Messenger;
class ProcessRunner;
class QCheckBox;
class QTableView;
class RecordEditorBinding;
class RecordListModel;
class TClientDataSetGrid;
class TWaitFm;

namespace Protection {
class AdmissionEditor;
class PeriodRightsEditor;
class RightsEditor;
} // namespace Protection

namespace Ui {
class TUserFm;
}

// The protection window (tool 3): system by system, the users admitted to
// it, their rights on its menu items (one tab per kind of menu item) and the
// periods they may open. Its rules live in the three editors of
// protection/protectioneditors.h; the window shows their rows, passes on
// what is typed and clicked, and opens the user editor, the rights copy
// window and the assignment windows.
class TUserFm : public QDialog
{
    Q_OBJECT

public:
    // Page indexes of UserPC, as the assignment windows receive them.
    enum Page { DorehPage = 0, SayerEmkanPage = 1, EmkanPage = 2, ReportPage = 3, EditorPage = 4 };

    // Works on CentralDm, which must exist. The runner serves the user
    // editor's computer picker.
    TUserFm(Messenger &messenger, ProcessRunner &runner, QWidget *parent = nullptr);
    ~TUserFm() override;

    Messenger &messenger() const { return m_messenger; }
    // Selects a page before the window is shown (the main window's tool
    // button selects the editing forms).
    void setActivePage(Page page);

    // What the assignment windows read: the chosen system, the current
    // admission (0 without one), the current rights row's menu item and the
    // current period row's period (0 without one), and the current page.
    int currentSystem() const;
    QString currentSystemTitle() const;
    int admissionSystem() const;
    int admissionUser() const;
    int currentMenuItem() const;
    int currentPeriod() const;
    int currentPageIndex() const;

    Protection::AdmissionEditor &admissions() const { return *m_admissions; }
    Protection::RightsEditor &rights() const { return *m_rights; }
    Protection::PeriodRightsEditor &periods() const { return *m_periods; }
    TWaitFm *WaitFm() const { return m_waitFm; }

    // Runs the tab change's refresh of the select-all boxes.
    void RefreshSelectAll();

    // Closing posts every pending row first; a refused post keeps the window open.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct RightsTab
    {
        int page = 0;
        int kind = 0;
        TClientDataSetGrid *grid = nullptr;
        QWidget *strip = nullptr;
        QList<RightColumn> columns;                   // right of model columns 1..n
        QList<QPair<QCheckBox *, RightColumn>> boxes; // select-all boxes of the tab
        RecordListModel *model = nullptr;
        RecordEditorBinding *binding = nullptr;
    };

    // Frame.
    void setUpActions();
    void setUpAdmissions();
    void setUpPeriods();
    void openWindow();
    void chooseSystem(int index);
    void systemChanged();
    void admissionChanged();
    void showAdmissionNames();
    void focusChanged(QWidget *old, QWidget *now);
    bool postAll();
    bool postDetails();
    void tabChanging(int index);
    void tabChanged();
    void previousTab();
    void insertAdmission();
    void postFocused();
    void cancelFocused();
    void deleteFocused();
    void pickCode();
    void openUserEditor();
    void openRightsCopy();
    void openAssignment(int which);
    void help();
    void periodsGridKey(QKeyEvent *event, bool *handled);

    // Rights tabs (userfmrights.cpp).
    void setUpRightsTabs();
    RightsTab *tabOfPage(int page);
    RightsTab *focusedRightsTab();
    void applyRightsFilter();
    void placeBoxes(RightsTab &tab);
    void selectAllClicked(QCheckBox *box, RightColumn column, int kind, bool checked);
    void rightsGridKey(RightsTab &tab, QKeyEvent *event, bool *handled);
    void moveInRightsGrid(RightsTab &tab, bool back);
    void searchMenuItem();
    QList<QPair<int, QString>> tabMenuChoices() const;

    std::unique_ptr<Ui::TUserFm> ui;
    Messenger &m_messenger;
    ProcessRunner &m_runner;
    std::unique_ptr<Protection::AdmissionEditor> m_admissions;
    std::unique_ptr<Protection::RightsEditor> m_rights;
    std::unique_ptr<Protection::PeriodRightsEditor> m_periods;
    RecordListModel *m_admissionModel = nullptr;
    RecordListModel *m_periodModel = nullptr;
    RecordEditorBinding *m_admissionBinding = nullptr;
    RecordEditorBinding *m_periodBinding = nullptr;
    std::array<RightsTab, 4> m_tabs;
    TWaitFm *m_waitFm = nullptr;
    QList<Protection::SystemItem> m_systems;
    QList<Protection::MenuItem> m_menuItems;
    QList<int> m_reportOwners;
    int m_systemIndex = -1;
    int m_tabIndex = EditorPage;
    QPair<int, int> m_detailsOf{-1, -1};
    bool m_opened = false;
    bool m_inFocusCheck = false;
    bool m_changingTab = false;
};

// The protection window on `owner`, shown modally and freed when it closes;
// from the main window's tool button the editing forms come first.
void ShowUserFm(QWidget *owner, Messenger &messenger, ProcessRunner &runner, bool editingFormsFirst = false);
