/*
 * Shows the menu items of a system and kind beside the users who hold the current item, with a
 * column for each right. The TakhsisMenu manager keeps the lists, the kind and any pending toggle,
 * and the window passes clicks and keys to it. After each change of kind or system, showKind reads
 * the manager's state back into the buttons and columns, so the window does not assume that a
 * request was granted. Closing runs through done, which lets the manager finish or refuse first.
 * New holders are added in a second dialog over a TakhsisMenuTool.
 */
#include "protection/gui/fmtakhsismenu.h"
#include "ui_fmtakhsismenu.h"
#include "ui_fmtakhsismenutool.h"

#include "protection/gui/takhsisgrid.h"
#include "protection/gui/takhsiswindow.h"
#include "protection/takhsismenu.h"
#include "protection/takhsistexts.h"

#include "base/centraldm.h"
#include "base/messenger.h"
#include "base/recordlistmodel.h"
#include "widgets/recordeditorbinding.h"

#include <QButtonGroup>
#include <QShowEvent>

using namespace Qt::StringLiterals;

TFmTakhsisMenu::TFmTakhsisMenu(Messenger &messenger, const TakhsisPlace &place, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TFmTakhsisMenu>())
    , m_messenger(messenger)
    , m_place(place)
    , m_manager(std::make_unique<TakhsisMenu>(*CentralDm, messenger))
{
    ui->setupUi(this);
    TakhsisMenu &m = *m_manager;
    SetUpListGrid(ui->MenuGD, new RecordListModel(m.menus(), {{u"Mns04"_s, TakhsisTexts::MenuTitle}}, this));
    (new RecordEditorBinding(m.menus(), this))->bindGrid(ui->MenuGD);
    // Edit comes before delete, as the other rights grids show them.
    m_holderModel = new RightsListModel(m.holders(),
                                        {{u"Utl02"_s, TakhsisTexts::UserCode},
                                         {u"Use02"_s, TakhsisTexts::UserFamily},
                                         {u"Use03"_s, TakhsisTexts::UserFirstName},
                                         {u"Utl05"_s, TakhsisTexts::RightView},
                                         {u"Utl06"_s, TakhsisTexts::RightInsert},
                                         {u"Utl08"_s, TakhsisTexts::RightEdit},
                                         {u"Utl07"_s, TakhsisTexts::RightDelete}},
                                        this);
    // Single cells are selected rather than rows, because the toggle applies to the right in the
    // current column.
    SetUpListGrid(ui->UserDBGrid, m_holderModel, QAbstractItemView::SelectItems);
    KeepColumnWidths(ui->UserDBGrid, {60, Stretch, Stretch, 60, 60, 60, 60});
    (new RecordEditorBinding(m.holders(), this))->bindGrid(ui->UserDBGrid);
    new RightsKeys(ui->UserDBGrid, m_holderModel, [this](RightColumn right) { m_manager->toggle(right); });

    BindSystemCombo(ui->SystemDBLookupComboBox, m.systems(), this);

    auto *kinds = new QButtonGroup(this);
    kinds->addButton(ui->KindEditButton, 0);
    kinds->addButton(ui->KindReportButton, 1);
    kinds->addButton(ui->KindFeatureButton, 2);
    kinds->addButton(ui->KindSideButton, 3);
    connect(kinds, &QButtonGroup::idClicked, this, &TFmTakhsisMenu::chooseKind);
    // The system decides which kinds can be chosen, so the buttons are worked out again whenever
    // its current row moves.
    connect(&m.systems(), &RecordEditor::currentChanged, this, [this] { showKind(); });

    for (QAction *action : {ui->InsertAction, ui->DeleteAction})
        action->setToolTip(action->text());
    WireTakhsisActions(this,
                       {ui->InsertAction, ui->DeleteAction, ui->ExitAction, ui->EscAction, ui->DataSetPrior1,
                        ui->DataSetNext1, ui->BitBtn2, ui->BitBtn1, ui->BitBtn62},
                       {[this] { insertHolders(); }, [this] { m_manager->deleteCurrent(); }, [this] { escape(); },
                        [this] { m_manager->menus().prior(); }, [this] { m_manager->menus().next(); }});
    // Nothing is open yet; with m_opened still false, showKind leaves all kinds enabled instead of
    // reading a system code.
    showKind();
}

TFmTakhsisMenu::~TFmTakhsisMenu()
{
    // The models refer to lists inside m_manager, which is destroyed as soon as this body ends,
    // before the window's child objects.
    DropListViews(this);
}

void TFmTakhsisMenu::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous() || m_opened)
        return;
    // Set before open, so that a showKind triggered by the systems list during opening already
    // judges the real system row.
    m_opened = true;
    m_manager->open(m_place);
    showKind();
    ui->MenuGD->setFocus();
}

// A window that was not shown has nothing to write and skips the exit check. The lists are closed
// only once exit has agreed, so a refused close leaves them usable.
void TFmTakhsisMenu::done(int result)
{
    // A pending toggle is written (or its refusal keeps the window open).
    if (m_opened && !m_manager->exit())
        return;
    m_manager->close();
    QDialog::done(result);
}

void TFmTakhsisMenu::chooseKind(int item)
{
    if (item != m_manager->kindItem())
        m_manager->setKindItem(item);
    // Runs even when the item is unchanged or was refused, since the click has already moved the
    // radio mark.
    showKind();
}

void TFmTakhsisMenu::showKind()
{
    // A refused kind snaps back to the item in effect.
    const int item = m_manager->kindItem();
    // The order must match the button ids 0 to 3 given in the constructor, because the kind item
    // is used directly as the index.
    QRadioButton *buttons[] = {ui->KindEditButton, ui->KindReportButton, ui->KindFeatureButton, ui->KindSideButton};
    buttons[item]->setChecked(true);
    // Systems below 101 offer editing forms only: the other kinds cannot be
    // chosen there, and look it.
    const bool otherKinds = !m_opened || m_manager->systems().intValue(u"Sys01"_s) >= 101;
    // With system 100 and item 0, buttons 1 to 3 are disabled; with system 101 all stay enabled.
    // The button of the item in effect is kept enabled in either case, so the checked one is not
    // greyed out.
    for (int other = 1; other < 4; ++other)
        buttons[other]->setEnabled(otherKinds || other == item);
    const bool all = m_manager->allRightsShown();
    // Column 3 is Utl05 and columns 4 to 6 are insert, edit and delete. When only one right
    // applies, column 3 stands alone and is titled as plain access. These numbers follow the
    // column list in the constructor.
    m_holderModel->setColumnTitle(3, all ? TakhsisTexts::RightView : TakhsisTexts::RightAccess);
    for (int column = 4; column <= 6; ++column)
        ui->UserDBGrid->setColumnHidden(column, !all);
}

void TFmTakhsisMenu::escape()
{
    if (m_manager->escape())
        close();
}

void TFmTakhsisMenu::insertHolders()
{
    TakhsisMenuTool logic(*m_manager);
    // The list is opened before the dialog exists, so that an empty one can be reported without
    // showing the dialog.
    if (!logic.open())
        return;
    // Only users admitted to the system are offered: an empty list would
    // leave the operator wondering where a user who is not admitted went.
    if (logic.list().rowCount() == 0) {
        // The dialog's destructor normally closes this list; no dialog is made on this path, so it
        // is closed here.
        logic.list().close();
        m_manager->messenger().showMsg(TakhsisTexts::MenuToolCaption, TakhsisTexts::NobodyToAssignMenu,
                                       Msg::Information);
        return;
    }
    TFmTakhsisMenuTool dialog(logic, this);
    m_dialog = &dialog;
    const int result = dialog.exec();
    m_dialog = nullptr;
    // A walk that failed half way wrote rows the list must show.
    if (result != QDialog::Accepted && logic.written() > 0) {
        TakhsisList &holders = m_manager->holders();
        // Reopening with the values of the last select reads the same menu item's holders again.
        holders.reopen(holders.table().selectValues);
    }
}

// --- The assignment dialog ---

TFmTakhsisMenuTool::TFmTakhsisMenuTool(TakhsisMenuTool &logic, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFmTakhsisMenuTool>()), m_logic(logic)
{
    ui->setupUi(this);
    ui->SystemLabel->setText(logic.systemLabel());
    ui->MenuLabel->setText(logic.menuLabel());
    SetUpListGrid(ui->UserSysDBGrid,
                  new RecordListModel(logic.list(),
                                      {{u"Use01"_s, TakhsisTexts::UserCode},
                                       {u"Use02"_s, TakhsisTexts::UserFamily},
                                       {u"Use03"_s, TakhsisTexts::UserFirstName}},
                                      this),
                  QAbstractItemView::SelectRows, QAbstractItemView::ExtendedSelection);
    KeepColumnWidths(ui->UserSysDBGrid, {70, Stretch, Stretch});
    WireToolButtons(this, ui->InsertBitBtn, ui->CancelBitBtn, [this] { confirm(); });
}

TFmTakhsisMenuTool::~TFmTakhsisMenuTool()
{
    m_logic.list().close();
}

void TFmTakhsisMenuTool::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    // insertHolders has already opened the list, so it is normally not read a second time; a
    // dialog shown over a closed list opens it here.
    if (!m_logic.list().isOpen())
        m_logic.open();
    ui->UserSysDBGrid->setFocus();
}

void TFmTakhsisMenuTool::confirm()
{
    // Only Done closes the dialog; after any other outcome the operator can change the selection
    // and confirm again.
    if (m_logic.confirm(SelectedListRows(ui->UserSysDBGrid)) == TakhsisMenuTool::Outcome::Done)
        accept();
}
