/*
 * Shows period assignments in three views, by system, by period and by user, each a panel of grids
 * over lists owned by the TakhsisDoreh manager. The constructor binds every list to its grid, and
 * the first show opens the manager at the given place. Choosing a view changes the manager first,
 * then the panel and the captions. Inserting builds a request from the current rows and runs a
 * second dialog on a logic object that lives on the stack.
 */
#include "protection/gui/fmtakhsisdoreh.h"
#include "ui_fmtakhsisdoreh.h"
#include "ui_fmtakhsisdorehuser.h"

#include "protection/gui/takhsisgrid.h"
#include "protection/gui/takhsiswindow.h"
#include "protection/takhsisdoreh.h"
#include "protection/takhsistexts.h"

#include "base/centraldm.h"
#include "base/recordlistmodel.h"
#include "widgets/recordeditorbinding.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QShowEvent>

using namespace Qt::StringLiterals;

namespace {

using Columns = QList<RecordListModel::Column>;

Columns periodColumns()
{
    return {{u"Dor03"_s, TakhsisTexts::PeriodName},
            {u"Dor04"_s, TakhsisTexts::PeriodStart},
            {u"Dor05"_s, TakhsisTexts::PeriodEnd}};
}

// The code field is a parameter because assignment rows carry the user code in Dus02, while plain
// user rows carry it in Use01.
Columns userColumns(const QString &code)
{
    return {{code, TakhsisTexts::UserCode},
            {u"Use02"_s, TakhsisTexts::UserFamily},
            {u"Use03"_s, TakhsisTexts::UserFirstName}};
}

Columns systemColumns()
{
    return {{u"Sys02"_s, TakhsisTexts::SystemTitle}};
}

} // namespace

TFmTakhsisDoreh::TFmTakhsisDoreh(Messenger &messenger, const TakhsisPlace &place, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TFmTakhsisDoreh>())
    , m_messenger(messenger)
    , m_place(place)
    , m_manager(std::make_unique<TakhsisDoreh>(*CentralDm, messenger))
{
    ui->setupUi(this);
    TakhsisDoreh &m = *m_manager;
    struct GridList
    {
        TClientDataSetGrid *grid;
        TakhsisList &list;
        Columns columns;
    };
    // Each entry ties one grid to one manager list. The list is held by reference, so the manager
    // must outlive the models made here.
    for (const GridList &g : {GridList{ui->DorehGD, m.b1Doreh(), periodColumns()},
                              GridList{ui->DBGrid1, m.b1DUsers(), userColumns(u"Dus02"_s)},
                              GridList{ui->B2_DorehGrid, m.b2Doreh(), periodColumns()},
                              GridList{ui->B2_SystemGrid, m.b2System(), systemColumns()},
                              GridList{ui->B2_DUserGrid, m.b2DUsers(), userColumns(u"Dus02"_s)},
                              GridList{ui->UserGD, m.b3Users(), userColumns(u"Use01"_s)},
                              GridList{ui->B3_SystemGrid, m.b3System(), systemColumns()},
                              GridList{ui->B3_DorehGrid, m.b3Doreh(), periodColumns()}}) {
        SetUpListGrid(g.grid, new RecordListModel(g.list, g.columns, this));
        KeepColumnWidths(g.grid, ListColumnWidths(g.columns));
        (new RecordEditorBinding(g.list, this))->bindGrid(g.grid);
    }
    BindSystemCombo(ui->SystemDBLookupComboBox, m.b1System(), this);

    auto *kinds = new QButtonGroup(this);
    // The ids do double duty: chooseView casts them to a View and also uses them as the page index
    // of Panels, so the enum values and the page order must agree.
    kinds->addButton(ui->KindSystemButton, TakhsisDoreh::BySystem);
    kinds->addButton(ui->KindPeriodButton, TakhsisDoreh::ByPeriod);
    kinds->addButton(ui->KindUserButton, TakhsisDoreh::ByUser);
    ui->KindSystemButton->setChecked(true);
    connect(kinds, &QButtonGroup::idClicked, this, &TFmTakhsisDoreh::chooseView);

    ui->ExitAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Q), QKeySequence(Qt::Key_Escape)});
    // The actions and handlers are matched by position. The fourth action is null and the third
    // handler empty because this window has no separate escape action: ExitAction takes the Escape
    // key itself.
    WireTakhsisActions(this,
                       {ui->InsertAction, ui->DeleteAction, ui->ExitAction, nullptr, ui->DataSetPrior1,
                        ui->DataSetNext1, ui->TakhsisBitBtn, ui->BitBtn1, ui->BitBtn62},
                       {[this] { insertAssignments(); }, [this] { m_manager->deleteCurrent(); }, {},
                        [this] { m_manager->b1Doreh().prior(); }, [this] { m_manager->b1Doreh().next(); }});
    updateCaptions();
}

TFmTakhsisDoreh::~TFmTakhsisDoreh()
{
    // This must happen in the destructor body, while the manager's lists still exist. The members
    // are destroyed next, and the models, as children of the window, only after them in the base
    // class.
    DropListViews(this);
}

void TFmTakhsisDoreh::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for example on restoring a minimized
    // window. Neither that nor a later show may open the manager again and lose the operator's
    // position.
    if (event->spontaneous() || m_opened)
        return;
    m_opened = true;
    ui->Panels->setCurrentWidget(ui->SysPanel);
    m_manager->open(m_place);
    ui->DorehGD->setFocus();
}

void TFmTakhsisDoreh::closeEvent(QCloseEvent *event)
{
    m_manager->close();
    QDialog::closeEvent(event);
}

void TFmTakhsisDoreh::chooseView(int view)
{
    // A click on the button that is already checked also emits idClicked; leaving here avoids
    // setting the same view again.
    if (view == m_manager->view())
        return;
    m_manager->setView(TakhsisDoreh::View(view));
    ui->Panels->setCurrentIndex(view);
    // The captions are read from the manager, so this has to follow setView.
    updateCaptions();
}

void TFmTakhsisDoreh::updateCaptions()
{
    ui->InsertAction->setText(m_manager->insertCaption());
    ui->InsertAction->setToolTip(m_manager->insertCaption());
    ui->DeleteAction->setText(m_manager->deleteCaption());
    ui->DeleteAction->setToolTip(m_manager->deleteCaption());
}

void TFmTakhsisDoreh::insertAssignments()
{
    // Without the system and the period or user of the view there is
    // nothing an assignment could be written for.
    const std::optional<DorehAssignRequest> request = m_manager->assignRequest();
    if (!request)
        return;
    // The logic is declared before the dialog, so it is destroyed after it; the dialog keeps a
    // reference and closes the logic's list in its destructor.
    TakhsisDorehUser logic(*m_manager, *request);
    TFmTakhsisDorehUser dialog(logic, this);
    // The pointer refers to a local object and is valid only while exec runs, hence the reset
    // right after it.
    m_dialog = &dialog;
    const int result = dialog.exec();
    m_dialog = nullptr;
    // A walk that failed half way wrote rows the lists must show.
    if (result != QDialog::Accepted && logic.written() > 0)
        m_manager->reloadAssignments();
}

// --- The assignment dialog ---

TFmTakhsisDorehUser::TFmTakhsisDorehUser(TakhsisDorehUser &logic, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFmTakhsisDorehUser>()), m_logic(logic)
{
    ui->setupUi(this);
    const DorehAssignRequest &request = logic.request();
    ui->OnvanLabel1->setText(request.onvan1);
    ui->OnvanLabel2->setText(request.onvan2);
    ui->SystemLabel->setText(request.systemLabel);
    ui->DorehLabel->setText(request.dorehLabel);
    // The form holds a grid for each mode. Just one is bound and shown, and showEvent and confirm
    // repeat the same choice, so the three must stay in step.
    TClientDataSetGrid *shown = logic.periodsMode() ? ui->DorehDBGrid : ui->UserSysDBGrid;
    TClientDataSetGrid *hidden = logic.periodsMode() ? ui->UserSysDBGrid : ui->DorehDBGrid;
    hidden->hide();
    const Columns columns = logic.periodsMode() ? periodColumns() : userColumns(u"Use01"_s);
    m_model = new RecordListModel(logic.list(), columns, this);
    SetUpListGrid(shown, m_model, QAbstractItemView::SelectRows, QAbstractItemView::ExtendedSelection);
    KeepColumnWidths(shown, ListColumnWidths(columns));
    ui->InsertBitBtn->setText(logic.insertCaption());
    WireToolButtons(this, ui->InsertBitBtn, ui->CancelBitBtn, [this] { confirm(); });
}

TFmTakhsisDorehUser::~TFmTakhsisDorehUser()
{
    // The caller owns the logic and its list, but the dialog opened the list and closes it however
    // it ends.
    m_logic.list().close();
}

void TFmTakhsisDorehUser::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    m_logic.open();
    (m_logic.periodsMode() ? ui->DorehDBGrid : ui->UserSysDBGrid)->setFocus();
}

void TFmTakhsisDorehUser::confirm()
{
    TClientDataSetGrid *shown = m_logic.periodsMode() ? ui->DorehDBGrid : ui->UserSysDBGrid;
    // Any outcome other than Done leaves the dialog open with its selection.
    if (m_logic.confirm(SelectedListRows(shown)) == TakhsisDorehUser::Outcome::Done)
        accept();
}
