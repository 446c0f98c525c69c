/*
 * Runs the protection window, where admissions of users to a system are edited together with each
 * admission's menu rights and periods. Choosing a system reloads the lookup lists and the
 * admissions; a change of the current admission then reloads the two detail editors, and a change
 * of tab renews the rights filter. Pending rows are posted before the system or tab changes,
 * another writing window opens or this one closes, and a refused post stops that step. Post,
 * cancel and delete go to the editor whose widgets hold the focus.
 */
#include "protection/gui/userfm.h"
#include "ui_userfm.h"

#include "protection/gui/assignmentwindows.h"
#include "protection/gui/fmtakhsis.h"
#include "protection/protectioneditors.h"
#include "users/gui/defuserfm.h"
#include "widgets/clientdatasetgrid.h"
#include "widgets/fmlist.h"
#include "widgets/help1fm.h"
#include "widgets/lookupcombodelegate.h"
#include "widgets/recordeditorbinding.h"
#include "widgets/waitfm.h"
#include "widgets/windowplacement.h"
#include "base/centraldm.h"
#include "base/curuser.h"
#include "base/messenger.h"
#include "base/recordlistmodel.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace Protection;

namespace {

const QString kError = u"خطا"_s;
const QString kEnterCode = u"كد شناسـايي را وارد كنيد."_s;

// A null widget is inside nothing, so callers can pass focusWidget() unchecked. The container
// itself counts as inside.
bool isInside(const QWidget *widget, const QWidget *container)
{
    return widget && container && (widget == container || container->isAncestorOf(widget));
}

} // namespace

TUserFm::TUserFm(Messenger &messenger, ProcessRunner &runner, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TUserFm>())
    , m_messenger(messenger)
    , m_runner(runner)
    , m_admissions(std::make_unique<AdmissionEditor>(*CentralDm, messenger))
    , m_rights(std::make_unique<RightsEditor>(*CentralDm, messenger, *m_admissions))
    , m_periods(std::make_unique<PeriodRightsEditor>(*CentralDm, messenger, *m_admissions))
{
    ui->setupUi(this);
    // Both detail editors are built on the admission editor and registered with it before the
    // widgets are bound.
    m_admissions->addDetail(m_rights.get());
    m_admissions->addDetail(m_periods.get());

    setUpActions();
    setUpAdmissions();
    setUpPeriods();
    setUpRightsTabs();
    m_admissionBinding->giveActionKeysPrecedence();

    // Connected after the tabs are set up, so changes made during set-up do not run the handlers.
    // focusChanged belongs to the application, so its handler has to sort out moves in other
    // windows.
    connect(ui->SystemDBLookupComboBox, &QComboBox::activated, this, &TUserFm::chooseSystem);
    connect(ui->UserPC, &QTabWidget::currentChanged, this, &TUserFm::tabChanging);
    connect(qApp, &QApplication::focusChanged, this, &TUserFm::focusChanged);
}

TUserFm::~TUserFm()
{
    // Hiding the dialog on its way out moves the focus: nothing to check then.
    disconnect(qApp, nullptr, this, nullptr);
    // The bindings and models hold on to the editors: they go first.
    for (RightsTab &tab : m_tabs) {
        delete tab.binding;
        delete tab.model;
    }
    delete m_admissionBinding;
    delete m_periodBinding;
    delete m_admissionModel;
    delete m_periodModel;
    // The rights and period editors were given a reference to the admission editor, so they are
    // destroyed before it.
    m_periods.reset();
    m_rights.reset();
    m_admissions.reset();
}

void TUserFm::setUpActions()
{
    addActions({ui->UserSysFirst, ui->UsersysPrior, ui->UsersysNext, ui->UsersysLast, ui->UsersysInsert,
                ui->UsersysDelete, ui->UsersysPost, ui->UsersysCancel, ui->Tools_DorehDelete, ui->UserAction,
                ui->ListAction, ui->EmkanAction, ui->UsersManagmentAction, ui->MenuAction, ui->DorehAction,
                ui->ChangeTabSheetAction, ui->SearshSharhAction, ui->Help, ui->ExitAction, ui->Tools});
    ui->UsersysInsert->setShortcuts({QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_Insert)});
    struct ButtonIcon
    {
        QToolButton *button;
        QAction *action;
        QStyle::StandardPixmap icon;
    };
    for (const ButtonIcon &b :
         {ButtonIcon{ui->UserSysFirstButton, ui->UserSysFirst, QStyle::SP_MediaSkipBackward},
          ButtonIcon{ui->UsersysPriorButton, ui->UsersysPrior, QStyle::SP_ArrowUp},
          ButtonIcon{ui->UsersysNextButton, ui->UsersysNext, QStyle::SP_ArrowDown},
          ButtonIcon{ui->UsersysLastButton, ui->UsersysLast, QStyle::SP_MediaSkipForward},
          ButtonIcon{ui->UsersysInsertButton, ui->UsersysInsert, QStyle::SP_FileDialogNewFolder},
          ButtonIcon{ui->UsersysDeleteButton, ui->UsersysDelete, QStyle::SP_TrashIcon},
          ButtonIcon{ui->UsersysPostButton, ui->UsersysPost, QStyle::SP_DialogApplyButton},
          ButtonIcon{ui->UsersysCancelButton, ui->UsersysCancel, QStyle::SP_DialogCancelButton},
          ButtonIcon{ui->HelpButton, ui->Help, QStyle::SP_MessageBoxQuestion}}) {
        b.action->setIcon(style()->standardIcon(b.icon, nullptr, this));
        // The button takes its icon, text and enabled state from the action from here on, so
        // disabling the action is enough to disable the button.
        b.button->setDefaultAction(b.action);
    }
    ui->BitBtn1->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView, nullptr, this));
    ui->ExitBitBtn->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton, nullptr, this));
    ui->BitBtn2->setText(ui->UsersManagmentAction->text());

    connect(ui->UsersysInsert, &QAction::triggered, this, &TUserFm::insertAdmission);
    connect(ui->UsersysPost, &QAction::triggered, this, &TUserFm::postFocused);
    connect(ui->UsersysCancel, &QAction::triggered, this, &TUserFm::cancelFocused);
    connect(ui->Tools_DorehDelete, &QAction::triggered, this, &TUserFm::deleteFocused);
    connect(ui->UserAction, &QAction::triggered, this, &TUserFm::openUserEditor);
    connect(ui->BitBtn1, &QToolButton::clicked, ui->UserAction, &QAction::trigger);
    connect(ui->ListAction, &QAction::triggered, this, &TUserFm::pickCode);
    connect(ui->EmkanAction, &QAction::triggered, this, &TUserFm::openRightsCopy);
    connect(ui->TakhsisBitBtn, &QPushButton::clicked, ui->EmkanAction, &QAction::trigger);
    connect(ui->UsersManagmentAction, &QAction::triggered, this,
            [this] { openAssignment(int(AssignmentWindow::User)); });
    connect(ui->BitBtn2, &QPushButton::clicked, ui->UsersManagmentAction, &QAction::trigger);
    connect(ui->MenuAction, &QAction::triggered, this, [this] { openAssignment(int(AssignmentWindow::Menu)); });
    connect(ui->MenuBitBtn, &QPushButton::clicked, ui->MenuAction, &QAction::trigger);
    connect(ui->DorehAction, &QAction::triggered, this, [this] { openAssignment(int(AssignmentWindow::Doreh)); });
    connect(ui->DorehBitBtn, &QPushButton::clicked, ui->DorehAction, &QAction::trigger);
    connect(ui->ChangeTabSheetAction, &QAction::triggered, this, &TUserFm::previousTab);
    connect(ui->SearshSharhAction, &QAction::triggered, this, &TUserFm::searchMenuItem);
    connect(ui->Help, &QAction::triggered, this, &TUserFm::help);
    connect(ui->ExitAction, &QAction::triggered, this, &QDialog::close);
    connect(ui->ExitBitBtn, &QPushButton::clicked, ui->ExitAction, &QAction::trigger);
}

void TUserFm::setUpAdmissions()
{
    m_admissionModel = new RecordListModel(*m_admissions, {{u"UserFamily"_s, u"نام خانوادگي"_s}});
    ui->DBGrid1->setModel(m_admissionModel);
    ui->DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->DBGrid1->verticalHeader()->hide();
    ui->DBGrid1->horizontalHeader()->setStretchLastSection(true);

    // Digits only, Persian and Arabic-Indic ones too.
    ui->UserDBEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(u"[0-9\u06F0-\u06F9\u0660-\u0669]*"_s), ui->UserDBEdit));

    m_admissionBinding = new RecordEditorBinding(*m_admissions, this);
    // The null slots are insert, post and cancel, which setUpActions connects to the window's own
    // methods: insert also moves the focus, while post and cancel depend on where the focus is.
    // Binding them here too would run them twice.
    m_admissionBinding->bindActions({ui->UserSysFirst, ui->UsersysPrior, ui->UsersysNext, ui->UsersysLast, nullptr,
                                     ui->UsersysDelete, nullptr, nullptr});
    m_admissionBinding->bindGrid(ui->DBGrid1);
    m_admissionBinding->bindLineEdit(ui->UserDBEdit, u"Uss02"_s);

    connect(m_admissions.get(), &RecordEditor::recordChanged, this, &TUserFm::showAdmissionNames);
    // recordChanged alone would leave the old names standing while a new code is entered in the
    // same row, so a changed value refreshes them as well.
    connect(m_admissions.get(), &RecordEditor::valueChanged, this, &TUserFm::showAdmissionNames);
    connect(m_admissions.get(), &RecordEditor::currentChanged, this, &TUserFm::admissionChanged);
    // The mode counts too, because showsDetails decides whether the tabs list rows at all.
    connect(m_admissions.get(), &RecordEditor::modeChanged, this, &TUserFm::admissionChanged);
    connect(m_admissions.get(), &AdmissionEditor::codeFocusRequested, this, [this] { ui->UserDBEdit->setFocus(); });
    // The wait window exists from openWindow until done, so both cascade handlers check for it.
    connect(m_admissions.get(), &AdmissionEditor::cascadeStarted, this, [this] {
        if (!m_waitFm)
            return;
        m_waitFm->setWindowTitle(u"حذف كاربر و امكانات"_s);
        m_waitFm->setInfo(QString());
        m_waitFm->showAndPaint();
    });
    connect(m_admissions.get(), &AdmissionEditor::cascadeFinished, this, [this] {
        if (m_waitFm)
            m_waitFm->hide();
    });
}

void TUserFm::setUpPeriods()
{
    RecordListModel::Column name{u"DorehName"_s, u"نــام دوره "_s};
    // The column shows the period's name but edits its code, Dus03; the delegate set below offers
    // pairs of code and name for it.
    name.editColumn = u"Dus03"_s;
    m_periodModel = new RecordListModel(
        *m_periods, {name, {u"FirstDate"_s, u"تـاريخ شروع"_s}, {u"LastDate"_s, u"تـاريخ پايان"_s}});
    ui->DorehGD->setModel(m_periodModel);
    ui->DorehGD->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->DorehGD->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::DoubleClicked);
    ui->DorehGD->verticalHeader()->hide();
    ui->DorehGD->horizontalHeader()->setStretchLastSection(true);
    ui->DorehGD->setColumnWidth(0, 220);
    // The delegate gets a function rather than a list, since setPeriods replaces the periods with
    // each system and a copy taken now would be stale.
    ui->DorehGD->setItemDelegateForColumn(0, new LookupComboDelegate(
                                                 [this] {
                                                     LookupComboDelegate::Items items;
                                                     for (const PeriodItem &p : m_periods->periods())
                                                         items << qMakePair(p.Dor02, p.Dor03);
                                                     return items;
                                                 },
                                                 10, ui->DorehGD));
    // Brings Enter to periodsGridKey before the grid handles it.
    ui->DorehGD->installEventFilter(this);
    m_periodBinding = new RecordEditorBinding(*m_periods, this);
    m_periodBinding->bindGrid(ui->DorehGD);
}

void TUserFm::setActivePage(Page page)
{
    // Records the page and switches with signals blocked, so tabChanging does not try to post or
    // filter. ShowUserFm calls this before the window opens; systemChanged then works from the
    // page it finds.
    m_tabIndex = page;
    const QSignalBlocker blocker(ui->UserPC);
    ui->UserPC->setCurrentIndex(page);
}

void TUserFm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A show event is spontaneous when it comes from the window system, such as after minimising.
    // Together with m_opened this lets the data load once, at the first real show.
    if (event->spontaneous() || m_opened)
        return;
    m_opened = true;
    openWindow();
}

void TUserFm::openWindow()
{
    m_waitFm = new TWaitFm(this);
    ui->UserAction->setEnabled(CurUser.hasRight(1, Right::View));
    ui->BitBtn1->setEnabled(ui->UserAction->isEnabled());
    // openUserEditor sets this again after the user editor returns, so the window goes on with the
    // same value whatever was left there.
    CurMenu = ThisTool;
    bool ok = true;
    m_systems = InstalledSystems(CentralDm->CentralAdoConnection(), &ok);
    if (!ok)
        m_messenger.showMsg(kError, DbErrorText(CentralDm->CentralAdoConnection().lastError()), Msg::Information);
    {
        // Filling the combo must not look like a choice of system; the first system is selected
        // explicitly below.
        const QSignalBlocker blocker(ui->SystemDBLookupComboBox);
        ui->SystemDBLookupComboBox->clear();
        for (const SystemItem &system : std::as_const(m_systems))
            ui->SystemDBLookupComboBox->addItem(system.Sys02, system.Sys01);
    }
    // With no systems the index is -1, currentSystem() gives 0 and systemChanged empties the lists
    // instead of querying.
    m_systemIndex = m_systems.isEmpty() ? -1 : 0;
    ui->SystemDBLookupComboBox->setCurrentIndex(m_systemIndex);
    systemChanged();
}

int TUserFm::currentSystem() const
{
    // Returns 0 when no system is chosen, which the callers treat as "none".
    return m_systemIndex >= 0 && m_systemIndex < m_systems.size() ? m_systems.at(m_systemIndex).Sys01 : 0;
}

QString TUserFm::currentSystemTitle() const
{
    return m_systemIndex >= 0 && m_systemIndex < m_systems.size() ? m_systems.at(m_systemIndex).Sys02 : QString();
}

int TUserFm::admissionSystem() const
{
    return m_admissions->hasAdmission() ? m_admissions->admissionSystem() : 0;
}

int TUserFm::admissionUser() const
{
    return m_admissions->hasAdmission() ? m_admissions->admissionUser() : 0;
}

int TUserFm::currentMenuItem() const
{
    // A missing or null value converts to 0, which openAssignment takes as no item to return to.
    return m_rights->listedRecord().value(u"Utl03"_s).toInt();
}

int TUserFm::currentPeriod() const
{
    return m_periods->listedRecord().value(u"Dus03"_s).toInt();
}

int TUserFm::currentPageIndex() const
{
    return ui->UserPC->currentIndex();
}

bool TUserFm::postDetails()
{
    return m_rights->checkBrowseMode() && m_periods->checkBrowseMode();
}

bool TUserFm::postAll()
{
    // The admission is posted before the rows that hang on it. If it is refused, the details are
    // not tried and stay pending.
    return m_admissions->checkBrowseMode() && postDetails();
}

void TUserFm::chooseSystem(int index)
{
    if (index == m_systemIndex)
        return;
    // Pending rows belong to the system being left.
    if (!postAll()) {
        // The combo already shows the new system, so it is put back to the one still loaded.
        const QSignalBlocker blocker(ui->SystemDBLookupComboBox);
        ui->SystemDBLookupComboBox->setCurrentIndex(m_systemIndex);
        return;
    }
    m_systemIndex = index;
    systemChanged();
}

void TUserFm::systemChanged()
{
    const int system = currentSystem();
    const QSqlDatabase db = CentralDm->CentralAdoConnection();
    // The menu items and periods are handed to the editors before openSystem below, so that rows
    // loaded by it meet the lists of the new system.
    m_menuItems = system ? SystemMenuItems(db, system) : QList<MenuItem>();
    m_rights->setMenuItems(m_menuItems);
    m_periods->setPeriods(system ? SystemPeriods(db, system) : QList<PeriodItem>());
    // Assigned on every change, so owners read for system 360 do not linger under another system.
    m_reportOwners = system == 360 ? ReportOwnerSystems(db) : QList<int>();

    const bool onlyEditForms = system != 0 && OnlyEditFormsTab(system);
    for (int page : {DorehPage, SayerEmkanPage, EmkanPage, ReportPage})
        ui->UserPC->setTabVisible(page, !onlyEditForms);
    // If the current page is one of those hidden, the window moves to the remaining one silently,
    // and m_tabIndex is read back afterwards so a later refused tab change returns to a visible
    // page.
    if (onlyEditForms && ui->UserPC->currentIndex() != EditorPage) {
        const QSignalBlocker blocker(ui->UserPC);
        ui->UserPC->setCurrentIndex(EditorPage);
    }
    m_tabIndex = ui->UserPC->currentIndex();

    // {-1, -1} equals neither the last key nor the {0, 0} used for "no rows". It is set before
    // openSystem so that signals raised while the admissions open lead to a reload, even if the
    // same user is current again.
    m_detailsOf = {-1, -1};
    m_admissions->openSystem(system);
    tabChanged();
}

void TUserFm::admissionChanged()
{
    // While an admission is typed the tabs show no rows: those listed
    // belong to the admission that was current before.
    const QPair<int, int> key = m_admissions->showsDetails() ? qMakePair(admissionSystem(), admissionUser())
                                                             : qMakePair(0, 0);
    if (key == m_detailsOf)
        return;
    // Stored before the reloads, so a signal that leads back here during them finds the key
    // unchanged and stops.
    m_detailsOf = key;
    m_rights->reload();
    m_periods->reload();
    RefreshSelectAll();
}

void TUserFm::showAdmissionNames()
{
    ui->DBText1->setText(m_admissions->value(u"UserName"_s).toString().trimmed());
    ui->DBText2->setText(m_admissions->value(u"UserFamily"_s).toString().trimmed());
}

void TUserFm::tabChanging(int index)
{
    // currentChanged arrives when the tab has already switched. Putting the old tab back raises
    // the signal again, and this guard ends that second call.
    if (m_changingTab)
        return;
    // Leaving a tab posts its pending row; a refused post keeps the tab.
    if (!postDetails()) {
        m_changingTab = true;
        ui->UserPC->setCurrentIndex(m_tabIndex);
        m_changingTab = false;
        return;
    }
    // Updated after the details are posted, so until then it names the page to go back to.
    m_tabIndex = index;
    tabChanged();
}

void TUserFm::tabChanged()
{
    QTabBar *bar = ui->UserPC->tabBar();
    // An invalid QColor() returns a tab to its normal text colour, which clears the mark from the
    // tab left behind.
    for (int i = 0; i < ui->UserPC->count(); ++i)
        bar->setTabTextColor(i, i == ui->UserPC->currentIndex() ? QColor(Qt::darkBlue) : QColor());
    applyRightsFilter();
}

void TUserFm::previousTab()
{
    const int count = ui->UserPC->count();
    int index = ui->UserPC->currentIndex();
    // Steps left and wraps at the start, skipping hidden tabs: of five tabs, index 0 goes to 4.
    // The walk is at most one full round, so if no other tab is visible it ends where it began and
    // nothing changes.
    for (int step = 0; step < count; ++step) {
        index = index > 0 ? index - 1 : count - 1;
        if (ui->UserPC->isTabVisible(index))
            break;
    }
    if (index != ui->UserPC->currentIndex())
        ui->UserPC->setCurrentIndex(index);
}

void TUserFm::focusChanged(QWidget *old, QWidget *now)
{
    // Entering the tabs from elsewhere in this window needs a saved admission.
    if (m_inFocusCheck || !isVisible() || !isInside(now, ui->UserPC) || isInside(old, ui->UserPC)
        || !old || old->window() != this)
        return;
    // The message and the setFocus below move the focus again, so the flag stays set until both
    // are finished; otherwise the check would start anew inside itself.
    m_inFocusCheck = true;
    bool back = false;
    // With no row or no code there is nothing to save and the user is told to enter one. Otherwise
    // a pending admission is posted, and a refusal sends the focus back without a further message
    // from here.
    if (m_admissions->rowCount() == 0 || m_admissions->value(u"Uss02"_s).isNull()) {
        m_messenger.showMsg(kError, kEnterCode, Msg::Information);
        back = true;
    } else if (!m_admissions->checkBrowseMode()) {
        back = true;
    }
    if (back)
        ui->UserDBEdit->setFocus();
    m_inFocusCheck = false;
}

void TUserFm::insertAdmission()
{
    // If the insert is refused, the focus stays where it was.
    if (m_admissions->insert())
        ui->UserDBEdit->setFocus();
}

void TUserFm::postFocused()
{
    // The periods grid is tested first, then the rights tabs. Focus anywhere else, even on a
    // button, means the admission.
    QWidget *focus = QApplication::focusWidget();
    if (isInside(focus, ui->DorehGD))
        m_periods->post();
    else if (focusedRightsTab())
        m_rights->post();
    else
        m_admissions->post();
}

void TUserFm::cancelFocused()
{
    // Uses the same order as postFocused, so that cancel undoes the row that post would have
    // written.
    QWidget *focus = QApplication::focusWidget();
    if (isInside(focus, ui->DorehGD))
        m_periods->cancel();
    else if (focusedRightsTab())
        m_rights->cancel();
    else
        m_admissions->cancel();
}

void TUserFm::deleteFocused()
{
    // Unlike post and cancel, delete has no fallback: the admission is removed only with the focus
    // in its code field or its grid, so a stray key elsewhere deletes nothing.
    QWidget *focus = QApplication::focusWidget();
    if (isInside(focus, ui->DorehGD))
        m_periods->remove();
    else if (focusedRightsTab())
        m_rights->remove();
    else if (isInside(focus, ui->UserDBEdit) || isInside(focus, ui->DBGrid1))
        m_admissions->remove();
}

void TUserFm::pickCode()
{
    QWidget *focus = QApplication::focusWidget();
    const int system = currentSystem();
    // The focused widget decides which list opens: users for the code field, menu items of the
    // tab's kind for a rights grid, periods for the periods grid. A result of 0 leaves the value
    // as it was.
    if (focus == ui->UserDBEdit) {
        TFmList list(*CentralDm, this);
        const int code = list.ListSelect(u"UserTB"_s, -1, QString(), -1);
        if (code != 0)
            m_admissions->setValue(u"Uss02"_s, code);
        return;
    }
    if (RightsTab *tab = focusedRightsTab()) {
        // The code belongs to column 0. With no current cell the column is -1, which is accepted,
        // as it is for the periods below.
        if (tab->grid->currentIndex().column() > 0)
            return;
        TFmList list(*CentralDm, this);
        const int code = list.ListSelect(u"SysMenu"_s, system, currentSystemTitle(), tab->kind);
        if (code != 0)
            m_rights->setValue(u"Utl03"_s, code);
        return;
    }
    if (isInside(focus, ui->DorehGD) && ui->DorehGD->currentIndex().column() <= 0) {
        TFmList list(*CentralDm, this);
        const int code = list.ListSelect(u"SysDoreh"_s, system, currentSystemTitle(), -1);
        if (code != 0)
            m_periods->setValue(u"Dus03"_s, code);
    }
}

void TUserFm::openUserEditor()
{
    if (!ui->UserAction->isEnabled())
        return;
    ShowDefUserFm(this, m_messenger, m_runner, m_admissions->value(u"Uss02"_s).toInt());
    CurMenu = ThisTool;
}

void TUserFm::openRightsCopy()
{
    // The right to edit is checked first, so a user without it causes no message about the code
    // and no post.
    if (!CurMenuAllows(Right::Edit))
        return;
    if (m_admissions->rowCount() == 0 || m_admissions->value(u"Uss02"_s).isNull()) {
        m_messenger.showMsg(kError, kEnterCode, Msg::Information);
        ui->UserDBEdit->setFocus();
        return;
    }
    // The copy writes on its own: nothing may be pending in a transaction.
    if (!postAll())
        return;
    TFmTakhsis copy(m_messenger, admissionSystem(), admissionUser(), m_waitFm, this);
    copy.adjustSize();
    // Just above the button's row, so that the window's own buttons stay in
    // view, with its right edge 20 px past the button's right edge (the
    // layout is mirrored; left to right, its left edge 20 px before the
    // button's). Placed again once shown, when its frame is known.
    const auto place = [this, &copy] {
        // Screen coordinates, as the dialog is a window of its own. For a button 100 wide at x
        // 300, y 500, right() is 399: the mirrored frame ends at x 419 and its bottom is at y 494.
        const QRect button(ui->TakhsisBitBtn->mapToGlobal(QPoint(0, 0)), ui->TakhsisBitBtn->size());
        QRect frame(QPoint(0, 0), copy.frameGeometry().size());
        frame.moveBottom(button.top() - 6);
        if (layoutDirection() == Qt::RightToLeft)
            frame.moveRight(button.right() + 20);
        else
            frame.moveLeft(button.left() - 20);
        PlaceOnOwnerScreen(&copy, frame.topLeft(), this);
    };
    place();
    // Runs once exec has started its event loop. With the dialog as context, the call is dropped
    // if the dialog is gone by then.
    QTimer::singleShot(0, &copy, place);
    // A dialog left without accepting does not cause a reload, so the list keeps its rows.
    if (copy.exec() == QDialog::Accepted)
        m_rights->reload();
}

void TUserFm::openAssignment(int which)
{
    const auto window = AssignmentWindow(which);
    const AssignmentOpener opener = AssignmentOpenerFor(window);
    // Without a registered opener the method ends before it posts anything, so pending edits stay
    // pending.
    if (!opener)
        return;
    // The assignment window writes on its own: nothing may be pending.
    if (!postAll())
        return;
    opener(*this);
    // The period window affects the periods and the other two the rights, so one editor is read
    // again.
    if (window == AssignmentWindow::Doreh) {
        m_periods->requery();
    } else {
        // Taken before the requery, which may move the current row; the item is then looked up by
        // its code, since its row number may differ.
        const int menuItem = currentMenuItem();
        if (m_rights->requery() && menuItem != 0)
            m_rights->locate(u"Utl03"_s, menuItem);
    }
}

void TUserFm::help()
{
    // The help window frees itself when it closes.
    auto *help = new THelp1Fm(this);
    help->exec();
}

void TUserFm::done(int result)
{
    // QDialog's close ends up here through reject, so the exit action passes this check as well.
    // Returning without calling the base method keeps the window open.
    if (!postAll())
        return;
    // The details are closed before the admissions they depend on.
    m_periods->close();
    m_rights->close();
    m_admissions->close();
    delete m_waitFm;
    // Cleared because the cascade handlers test this pointer and the window object outlives its
    // closing.
    m_waitFm = nullptr;
    QDialog::done(result);
}

void TUserFm::keyPressEvent(QKeyEvent *event)
{
    // Esc neither closes the window nor posts: the window has no cancel button.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // QDialog would reject on Esc, so the key is accepted here and not passed on.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TUserFm::periodsGridKey(QKeyEvent *event, bool *handled)
{
    const int key = event->key();
    // Enter is marked as handled in every column, so the grid never acts on it, but it moves in
    // the first column alone; Ctrl+Enter goes back a row.
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return;
    *handled = true;
    if (ui->DorehGD->currentIndex().column() > 0)
        return;
    if (event->modifiers() & Qt::ControlModifier) {
        m_periods->prior();
        return;
    }
    // On the last row Enter starts a new one: with 3 rows, index 2 gives 3 >= 3 and appends, while
    // index 0 moves to the next. An empty list appends too, and so does a row still being
    // inserted, wherever it stands.
    if (m_periods->currentIndex() + 1 >= m_periods->rowCount()
        || m_periods->mode() == RecordEditor::Mode::Insert)
        m_periods->append();
    else
        m_periods->next();
}

bool TUserFm::eventFilter(QObject *watched, QEvent *event)
{
    // A key that a grid's handler marks as handled stops here; others continue to the grid.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        bool handled = false;
        if (watched == ui->DorehGD) {
            periodsGridKey(key, &handled);
        } else {
            for (RightsTab &tab : m_tabs) {
                if (watched == tab.grid)
                    rightsGridKey(tab, key, &handled);
            }
        }
        if (handled)
            return true;
    }
    // The boxes are placed by hand, so they follow their strip whenever it is shown or resized.
    // The event itself is not consumed.
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
        for (RightsTab &tab : m_tabs) {
            if (watched == tab.strip)
                placeBoxes(tab);
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ShowUserFm(QWidget *owner, Messenger &messenger, ProcessRunner &runner, bool editingFormsFirst)
{
    TUserFm window(messenger, runner, owner);
    // Set before exec, so the first load in openWindow already filters for this page.
    if (editingFormsFirst)
        window.setActivePage(TUserFm::EditorPage);
    window.exec();
}
