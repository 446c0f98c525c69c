/*
 * Starts from the users: for the current one it shows the systems, and for these either the rights
 * on menu items or the periods. The TakhsisUser manager holds the four lists and decides which
 * kind is in effect, and the window only forwards requests. showKind then brings the radio
 * buttons, the visible page, the rights columns and the action captions in line with the manager.
 * The first show opens the manager, and done asks it to exit before closing. Rows are added in a
 * second dialog, whose logic works on either menu items or periods.
 */
#include "protection/gui/fmtakhsisuser.h"
#include "ui_fmtakhsisuser.h"
#include "ui_fmtakhsisusertool.h"

#include "protection/gui/takhsisgrid.h"
#include "protection/gui/takhsiswindow.h"
#include "protection/takhsistexts.h"
#include "protection/takhsisuser.h"

#include "base/centraldm.h"
#include "base/recordlistmodel.h"
#include "widgets/recordeditorbinding.h"

#include <QButtonGroup>
#include <QShowEvent>

using namespace Qt::StringLiterals;

namespace {

// The start and end titles are parameters because the assignment dialog words them differently
// from the main window; the fields are the same.
QList<RecordListModel::Column> periodColumns(const QString &start, const QString &end)
{
    return {{u"Dor03"_s, TakhsisTexts::PeriodName}, {u"Dor04"_s, start}, {u"Dor05"_s, end}};
}

} // namespace

TFmTakhsisUser::TFmTakhsisUser(Messenger &messenger, const TakhsisPlace &place, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TFmTakhsisUser>())
    , m_messenger(messenger)
    , m_place(place)
    , m_manager(std::make_unique<TakhsisUser>(*CentralDm, messenger))
{
    ui->setupUi(this);
    TakhsisUser &m = *m_manager;
    SetUpListGrid(ui->UserDBGrid, new RecordListModel(m.users(),
                                                      {{u"Use01"_s, TakhsisTexts::UserCode},
                                                       {u"Use02"_s, TakhsisTexts::UserFamily},
                                                       {u"Use03"_s, TakhsisTexts::UserFirstName}},
                                                      this));
    KeepColumnWidths(ui->UserDBGrid, {70, Stretch, Stretch});
    (new RecordEditorBinding(m.users(), this))->bindGrid(ui->UserDBGrid);
    SetUpListGrid(ui->DBGrid1,
                  new RecordListModel(m.userSystems(), {{u"Sys02"_s, TakhsisTexts::UserSystemTitle}}, this));
    (new RecordEditorBinding(m.userSystems(), this))->bindGrid(ui->DBGrid1);
    // Edit comes before delete, as the other rights grids show them.
    m_rightsModel = new RightsListModel(m.rights(),
                                        {{u"Mns04"_s, TakhsisTexts::MenuTitle},
                                         {u"Utl05"_s, TakhsisTexts::RightView},
                                         {u"Utl06"_s, TakhsisTexts::RightInsert},
                                         {u"Utl08"_s, TakhsisTexts::RightEdit},
                                         {u"Utl07"_s, TakhsisTexts::RightDelete}},
                                        this);
    // Cells are selected instead of rows, since the current column tells which right a key press
    // toggles.
    SetUpListGrid(ui->MenuGD, m_rightsModel, QAbstractItemView::SelectItems);
    // One width per column in the order above: the menu title takes the free space and the four
    // rights get 80 each.
    KeepColumnWidths(ui->MenuGD, {Stretch, 80, 80, 80, 80});
    (new RecordEditorBinding(m.rights(), this))->bindGrid(ui->MenuGD);
    new RightsKeys(ui->MenuGD, m_rightsModel, [this](RightColumn right) { m_manager->toggle(right); });
    SetUpListGrid(ui->DorehGD, new RecordListModel(m.periods(),
                                                   periodColumns(TakhsisTexts::PeriodStart, TakhsisTexts::PeriodEnd),
                                                   this));
    KeepColumnWidths(ui->DorehGD, {Stretch, 100, 100});
    (new RecordEditorBinding(m.periods(), this))->bindGrid(ui->DorehGD);

    auto *kinds = new QButtonGroup(this);
    kinds->addButton(ui->KindEditButton, 0);
    kinds->addButton(ui->KindReportButton, 1);
    kinds->addButton(ui->KindFeatureButton, 2);
    kinds->addButton(ui->KindSideButton, 3);
    // showKind uses this id as an index into its button array, where the period button comes
    // fifth, so PeriodsItem has to stay equal to 4.
    kinds->addButton(ui->KindPeriodButton, TakhsisUser::PeriodsItem);
    connect(kinds, &QButtonGroup::idClicked, this, &TFmTakhsisUser::chooseKind);

    // Handlers are matched by position: insert, delete, escape, prior, next. Prior and next go
    // through moveFocused because four grids share the two actions.
    WireTakhsisActions(this,
                       {ui->InsertAction, ui->DeleteAction, ui->ExitAction, ui->EscAction, ui->DataSetPrior1,
                        ui->DataSetNext1, ui->BitBtn2, ui->BitBtn1, ui->BitBtn62},
                       {[this] { insertRows(); }, [this] { m_manager->deleteCurrent(); }, [this] { escape(); },
                        [this] { moveFocused(-1); }, [this] { moveFocused(1); }});
    showKind();
}

TFmTakhsisUser::~TFmTakhsisUser()
{
    // The views must let go of the lists now: m_manager is destroyed after this body, and the
    // window's child models only later, in the base class.
    DropListViews(this);
}

void TFmTakhsisUser::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Opening happens once. A show sent by the window system, or a second show, keeps the lists
    // and their current rows as they are.
    if (event->spontaneous() || m_opened)
        return;
    m_opened = true;
    m_manager->open(m_place);
    // The constructor's call showed the state before opening; the kind may follow from the place,
    // so it is read again.
    showKind();
    ui->UserDBGrid->setFocus();
}

// When exit refuses, nothing has been closed yet and the operator can go on working. The check is
// skipped for a window that was not shown, which has no edits to settle.
void TFmTakhsisUser::done(int result)
{
    // A pending toggle is written (or its refusal keeps the window open).
    if (m_opened && !m_manager->exit())
        return;
    m_manager->close();
    QDialog::done(result);
}

void TFmTakhsisUser::chooseKind(int item)
{
    // A click on the checked button arrives here too; the manager is not asked to set a kind it
    // already has.
    if (item != m_manager->kindItem())
        m_manager->setKindItem(item);
    showKind();
}

void TFmTakhsisUser::showKind()
{
    // A refused kind snaps back to the item in effect.
    const int item = m_manager->kindItem();
    QRadioButton *buttons[] = {ui->KindEditButton, ui->KindReportButton, ui->KindFeatureButton, ui->KindSideButton,
                               ui->KindPeriodButton};
    // Checking a button in code does not emit idClicked, so this does not lead back into
    // chooseKind.
    buttons[item]->setChecked(true);
    // The periods have a page of their own. The rights grid behind it is still updated below, so
    // it is right when its page returns.
    ui->Lists->setCurrentWidget(m_manager->periodsShown() ? ui->DorehPage : ui->MenuPage);
    const bool all = m_manager->allRightsShown();
    // Column 1 is Utl05, and columns 2 to 4 are insert, edit and delete. If the kind has a single
    // right, these three are hidden and column 1 is titled as access. The column list in the
    // constructor and these numbers must change together.
    m_rightsModel->setColumnTitle(1, all ? TakhsisTexts::RightView : TakhsisTexts::RightAccess);
    for (int column = 2; column <= 4; ++column)
        ui->MenuGD->setColumnHidden(column, !all);
    // The same two actions serve menu items and periods, so their wording is taken from the
    // manager after each change of kind.
    for (QAction *action : {ui->InsertAction, ui->DeleteAction}) {
        action->setText(action == ui->InsertAction ? m_manager->insertCaption() : m_manager->deleteCaption());
        action->setToolTip(action->text());
    }
}

void TFmTakhsisUser::escape()
{
    // The window closes only when the manager agrees; a false result means the key press ends
    // here.
    if (m_manager->escape())
        close();
}

// A step below zero goes to the prior row and any other step to the next, in the list whose grid
// has the focus. With the focus elsewhere the list stays null and nothing moves.
void TFmTakhsisUser::moveFocused(int step)
{
    TakhsisList *list = nullptr;
    if (ui->UserDBGrid->hasFocus())
        list = &m_manager->users();
    else if (ui->DBGrid1->hasFocus())
        list = &m_manager->userSystems();
    else if (ui->MenuGD->hasFocus())
        list = &m_manager->rights();
    else if (ui->DorehGD->hasFocus())
        list = &m_manager->periods();
    if (list)
        step < 0 ? list->prior() : list->next();
}

void TFmTakhsisUser::insertRows()
{
    // Declared ahead of the dialog so that it outlives it: the dialog holds a reference and still
    // uses the logic's list in its destructor.
    TakhsisUserTool logic(*m_manager);
    TFmTakhsisUserTool dialog(logic, this);
    // Set only for the duration of exec, because the dialog is a local object.
    m_dialog = &dialog;
    const int result = dialog.exec();
    m_dialog = nullptr;
    // A walk that failed half way wrote rows the list must show.
    if (result != QDialog::Accepted && logic.written() > 0) {
        // The logic's mode tells which list received the rows. That list alone is read again, with
        // the values of its last select, so the user and system stay the same.
        TakhsisList &list = logic.periodsMode() ? m_manager->periods() : m_manager->rights();
        list.reopen(list.table().selectValues);
    }
}

// --- The assignment dialog ---

TFmTakhsisUserTool::TFmTakhsisUserTool(TakhsisUserTool &logic, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFmTakhsisUserTool>()), m_logic(logic)
{
    ui->setupUi(this);
    ui->SystemLabel->setText(logic.systemLabel());
    ui->UserLabel->setText(logic.userLabel());
    // One of the two grids is used and the other hidden. The choice depends on periodsMode here,
    // in showEvent and in confirm, which must agree.
    TClientDataSetGrid *shown = logic.periodsMode() ? ui->DorehDBGrid : ui->MenuDBGrid;
    (logic.periodsMode() ? ui->MenuDBGrid : ui->DorehDBGrid)->hide();
    auto *model = logic.periodsMode()
                      ? new RecordListModel(logic.list(),
                                            periodColumns(TakhsisTexts::UserToolPeriodStart,
                                                          TakhsisTexts::UserToolPeriodEnd),
                                            this)
                      : new RecordListModel(logic.list(), {{u"Mns04"_s, TakhsisTexts::MenuTitle}}, this);
    SetUpListGrid(shown, model, QAbstractItemView::SelectRows, QAbstractItemView::ExtendedSelection);
    // The widths must match the model's columns: three for periods, one for menu items.
    KeepColumnWidths(shown, logic.periodsMode() ? QList<int>{Stretch, 100, 100} : QList<int>{Stretch});
    WireToolButtons(this, ui->InsertBitBtn, ui->CancelBitBtn, [this] { confirm(); });
}

TFmTakhsisUserTool::~TFmTakhsisUserTool()
{
    // Closes the list that showEvent opened, whether the dialog was confirmed or cancelled. The
    // logic itself belongs to the caller.
    m_logic.list().close();
}

void TFmTakhsisUserTool::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    // The list is read when the dialog appears, not in the constructor, so building the dialog
    // runs no select of its own.
    m_logic.open();
    (m_logic.periodsMode() ? ui->DorehDBGrid : ui->MenuDBGrid)->setFocus();
}

void TFmTakhsisUserTool::confirm()
{
    TClientDataSetGrid *shown = m_logic.periodsMode() ? ui->DorehDBGrid : ui->MenuDBGrid;
    // The selected rows of the visible grid are handed over together. Unless the outcome is Done
    // the dialog stays open, and insertRows later checks written() for rows added before a
    // failure.
    if (m_logic.confirm(SelectedListRows(shown)) == TakhsisUserTool::Outcome::Done)
        accept();
}
