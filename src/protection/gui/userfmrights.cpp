// The four rights tabs of the protection window: their grids over the
// rights of the current admission, the check marks, the space-bar toggle,
// the Enter movement, the search and the select-all boxes.
#include "protection/gui/userfm.h"
#include "ui_userfm.h"

#include "protection/protectioneditors.h"
#include "widgets/clientdatasetgrid.h"
#include "widgets/fmlist.h"
#include "widgets/lookupcombodelegate.h"
#include "widgets/recordeditorbinding.h"
#include "base/centraldm.h"
#include "base/curuser.h"
#include "base/messenger.h"
#include "base/recordlistmodel.h"

#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QSqlRecord>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace Protection;

namespace {

const QString kCheckMark = u"✔"_s;
const QColor kViewColor(Qt::red);
const QColor kInsertColor(Qt::blue);
const QColor kEditColor(Qt::darkGreen);
const QColor kDeleteColor(128, 0, 128);

// The column name is built like the editor's rightField, so a right numbered 5 reads Utl05. The
// lambda captures the right and the colour by value, because the model keeps calling it after this
// function has returned.
RecordListModel::Column rightColumn(const QString &title, RightColumn right, const QColor &color)
{
    RecordListModel::Column c;
    c.name = u"Utl0"_s + QString::number(int(right));
    c.title = title;
    c.data = [right, color](const QSqlRecord &row, int role) -> QVariant {
        switch (role) {
        case Qt::DisplayRole:
            // The mark depends on the stored code matching this row, not on the field merely being
            // filled, so a row without a menu item shows no marks.
            return RightsEditor::granted(row, right) ? kCheckMark : QString();
        case Qt::ForegroundRole:
            return color;
        case Qt::FontRole: {
            QFont font;
            font.setBold(true);
            return font;
        }
        case Qt::TextAlignmentRole:
            return int(Qt::AlignCenter);
        default:
            return {};
        }
    };
    return c;
}

RecordListModel::Column titleColumn(const QString &title)
{
    RecordListModel::Column c;
    c.name = u"MenuName"_s;
    c.title = title;
    // The cell displays MenuName, but its edit column is the code in Utl03. A change of Utl03
    // makes RightsEditor::menuItemChosen refill MenuName, so the shown title follows the chosen
    // code.
    c.editColumn = u"Utl03"_s;
    return c;
}

} // namespace

void TUserFm::setUpRightsTabs()
{
    // Grid column c stands for entry c - 1 of the tab's rights, and box i stands above column i +
    // 1. The rights list, the boxes and the model columns below must therefore keep the same
    // order; swapping two in one place would make the space bar or a box change a different right
    // from the one shown.
    m_tabs[0] = {EditorPage, EditForms, ui->EditGD, ui->EditStrip,
                 {RightColumn::View, RightColumn::Insert, RightColumn::Edit, RightColumn::Delete},
                 {{ui->ViewCB, RightColumn::View}, {ui->InsertCB, RightColumn::Insert},
                  {ui->EditCB, RightColumn::Edit}, {ui->DeleteCB, RightColumn::Delete}}, nullptr, nullptr};
    m_tabs[1] = {ReportPage, Reports, ui->ReportGD, ui->ReportStrip,
                 {RightColumn::View, RightColumn::Edit},
                 {{ui->ReportCB, RightColumn::View}, {ui->EditReportCB, RightColumn::Edit}}, nullptr, nullptr};
    m_tabs[2] = {EmkanPage, Features, ui->EmkanGD, ui->EmkanStrip, {RightColumn::View},
                 {{ui->EmkanCB, RightColumn::View}}, nullptr, nullptr};
    m_tabs[3] = {SayerEmkanPage, SideFeatures, ui->SabtGd, ui->SabtStrip, {RightColumn::View},
                 {{ui->JanebiCB, RightColumn::View}}, nullptr, nullptr};

    // Entry i belongs to m_tabs[i], since the loop below pairs them by index alone.
    const QList<QList<RecordListModel::Column>> columns{
        {titleColumn(u"عـنــوان فــرم"_s), rightColumn(u"مشاهده"_s, RightColumn::View, kViewColor),
         rightColumn(u"درج "_s, RightColumn::Insert, kInsertColor),
         rightColumn(u"ويرايش"_s, RightColumn::Edit, kEditColor),
         rightColumn(u"حـذف "_s, RightColumn::Delete, kDeleteColor)},
        {titleColumn(u"عـنــوان گـزارش "_s), rightColumn(u"دسـتـرسي "_s, RightColumn::View, kViewColor),
         rightColumn(u"ويرايش"_s, RightColumn::Edit, kViewColor)},
        {titleColumn(u"عـنــوان "_s), rightColumn(u"دسـتـرسي "_s, RightColumn::View, kViewColor)},
        {titleColumn(u"عـنــوان "_s), rightColumn(u"دسـتـرسي "_s, RightColumn::View, kViewColor)},
    };
    for (size_t i = 0; i < m_tabs.size(); ++i) {
        RightsTab &tab = m_tabs[i];
        // All four models sit on the one RightsEditor, which holds the rows of a single kind at a
        // time. That is why a page change has to go through applyRightsFilter before another tab
        // shows its own rows.
        tab.model = new RecordListModel(*m_rights, columns.at(qsizetype(i)));
        tab.grid->setModel(tab.model);
        tab.grid->setSelectionMode(QAbstractItemView::SingleSelection);
        tab.grid->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::DoubleClicked);
        tab.grid->verticalHeader()->hide();
        // The right columns alike, as wide as their widest title; the title
        // column takes the rest, so every column stays in view.
        QHeaderView *titles = tab.grid->horizontalHeader();
        titles->setSectionResizeMode(0, QHeaderView::Stretch);
        // The width starts at 64 and grows to the widest title. With size hints of 50, 70 and 90
        // every right column gets 90; with hints all below 64 every one gets 64.
        int rightWidth = 64;
        for (int c = 1; c < tab.model->columnCount(); ++c)
            rightWidth = qMax(rightWidth, titles->sectionSizeHint(c));
        for (int c = 1; c < tab.model->columnCount(); ++c) {
            titles->setSectionResizeMode(c, QHeaderView::Fixed);
            titles->resizeSection(c, rightWidth);
        }
        tab.grid->setItemDelegateForColumn(
            0, new LookupComboDelegate([this] { return tabMenuChoices(); }, tab.kind == EditForms ? 10 : 8, tab.grid));
        tab.grid->installEventFilter(this);
        tab.binding = new RecordEditorBinding(*m_rights, this);
        tab.binding->bindGrid(tab.grid);

        tab.strip->installEventFilter(this);
        QHeaderView *header = tab.grid->horizontalHeader();
        // Capturing the tab by reference works because m_tabs is a fixed array member whose
        // elements never move. The zero timer puts the placing off until the event loop runs
        // again, when the header has finished the change it is signalling; with this as context, a
        // closed window cancels it.
        auto place = [this, &tab] { QTimer::singleShot(0, this, [this, &tab] { placeBoxes(tab); }); };
        connect(header, &QHeaderView::sectionResized, this, place);
        connect(header, &QHeaderView::geometriesChanged, this, place);
        for (const auto &[box, right] : std::as_const(tab.boxes)) {
            // Plain copies for the lambda to capture, as a structured binding cannot be captured
            // before C++20.
            QCheckBox *b = box;
            const RightColumn r = right;
            const int kind = tab.kind;
            // clicked comes from the user only: setting the state writes nothing.
            connect(b, &QCheckBox::clicked, this, [this, b, r, kind](bool checked) {
                selectAllClicked(b, r, kind, checked);
            });
        }
    }
    // One posted row can make or break "all granted" for a column, so the boxes are worked out
    // again after each post of a right.
    connect(m_rights.get(), &RightsEditor::rightsPosted, this, &TUserFm::RefreshSelectAll);
}

// The periods page has no rights tab and yields null, so callers must test the result.
TUserFm::RightsTab *TUserFm::tabOfPage(int page)
{
    for (RightsTab &tab : m_tabs) {
        if (tab.page == page)
            return &tab;
    }
    return nullptr;
}

TUserFm::RightsTab *TUserFm::focusedRightsTab()
{
    const QWidget *focus = QApplication::focusWidget();
    for (RightsTab &tab : m_tabs) {
        // While a cell is being edited the focus is on an editor widget inside the grid, hence the
        // ancestor test beside the plain comparison.
        if (focus && (focus == tab.grid || tab.grid->isAncestorOf(focus)))
            return &tab;
    }
    return nullptr;
}

// The title column's delegate reaches this through a lambda, so the list is worked out from the
// current system and kind when it is asked for, not when the tabs are set up.
QList<QPair<int, QString>> TUserFm::tabMenuChoices() const
{
    QList<QPair<int, QString>> items;
    for (const MenuItem &item : TabMenuItems(m_menuItems, currentSystem(), m_rights->kind(), m_reportOwners))
        items << qMakePair(item.Mns02, item.Mns04);
    return items;
}

void TUserFm::applyRightsFilter()
{
    const bool reportEdit = currentSystem() == 360;
    ui->ReportGD->setColumnHidden(2, !reportEdit);
    ui->EditReportCB->setVisible(reportEdit);
    // The periods tab keeps the rights as they were filtered.
    if (const RightsTab *tab = tabOfPage(ui->UserPC->currentIndex()))
        m_rights->setKind(tab->kind);
    // The kind has to be set before this, because RightsEditor::selectValues passes it to the
    // query as the third value. The boxes are placed last, since hiding or showing the report
    // grid's second right shifts its neighbours.
    m_rights->reload();
    RefreshSelectAll();
    for (RightsTab &tab : m_tabs)
        placeBoxes(tab);
}

void TUserFm::RefreshSelectAll()
{
    RightsTab *tab = tabOfPage(ui->UserPC->currentIndex());
    if (!tab)
        return;
    const int system = admissionSystem();
    const int user = admissionUser();
    for (const auto &[box, right] : std::as_const(tab->boxes)) {
        // Without an admission, or while one is typed, there are no rows:
        // the box shows as for none.
        bool checked = true;
        if (m_admissions->showsDetails())
            checked = SelectAllChecked(CentralDm->CentralAdoConnection(), system, user, right, tab->kind);
        box->setChecked(checked);
    }
}

// By the time clicked arrives the box has already changed its state, so every way out that writes
// nothing has to put it back. The order is permission, pending rows, question, update.
void TUserFm::selectAllClicked(QCheckBox *box, RightColumn column, int kind, bool checked)
{
    auto restore = [box, checked] { box->setChecked(!checked); };
    if (!CurMenuAllows(Right::Edit) || !m_admissions->hasAdmission()) {
        restore();
        return;
    }
    // The update runs on its own: a pending row is posted first, so a later
    // cancel of that row cannot take the update back with it.
    if (!postAll()) {
        restore();
        return;
    }
    // Only clearing a whole column asks first; granting it goes straight to the update.
    if (!checked
        && m_messenger.askYesNo(u"تاييد"_s, u"آيا از لغو کليه دسترسي ها اطمينان داريد؟"_s) != Msg::Yes) {
        restore();
        return;
    }
    QSqlError error;
    if (!SetRightForKind(CentralDm->CentralAdoConnection(), admissionSystem(), admissionUser(), column, kind,
                         checked, &error)) {
        m_messenger.showMsg(u"خطا"_s, DbErrorText(error), Msg::Information);
        restore();
        return;
    }
    // The update went to the database past the editor, so the rows it holds are out of date until
    // they are read again.
    m_rights->requery();
}

void TUserFm::placeBoxes(RightsTab &tab)
{
    // Each box sits above the middle of its column.
    QHeaderView *header = tab.grid->horizontalHeader();
    for (int i = 0; i < tab.boxes.size(); ++i) {
        QCheckBox *box = tab.boxes.at(i).first;
        const int column = i + 1;
        if (column >= header->count() || header->isSectionHidden(column))
            continue;
        // Take a column starting at 200 with width 80: its middle is 240, and a box 20 wide gets
        // its left edge at 230. The viewport position already allows for scrolling. The point
        // travels through window coordinates because header and strip are separate children of the
        // window.
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        const QPoint at = tab.strip->mapFrom(this, header->viewport()->mapTo(this, QPoint(x, 0)));
        const QSize size = box->sizeHint();
        box->setGeometry(at.x() - size.width() / 2, (tab.strip->height() - size.height()) / 2, size.width(),
                         size.height());
    }
}

void TUserFm::rightsGridKey(RightsTab &tab, QKeyEvent *event, bool *handled)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        *handled = true;
        moveInRightsGrid(tab, event->modifiers() & Qt::ControlModifier);
        return;
    }
    // The keypad flag is ignored, but any other modifier rules the toggle out.
    if (key == Qt::Key_Space && !(event->modifiers() & ~Qt::KeypadModifier)) {
        *handled = true;
        if (!m_rights->isEditing() && !m_rights->edit())
            return;
        // Column 0 is the title, and an invalid current index gives -1; neither has a right to
        // toggle.
        const int column = tab.grid->currentIndex().column();
        if (column <= 0 || column > tab.columns.size())
            return;
        m_rights->toggleRight(tab.columns.at(column - 1));
        return;
    }
    // Nothing can be typed into these grids; moving and the window's keys can.
    if (!event->text().isEmpty() && event->text().at(0).isPrint())
        *handled = true;
}

// On the editing forms Enter walks columns 0 to 4 and then on to column 0 of the next row.
// Ctrl+Enter walks the same path backwards and stops at the title of the first row.
void TUserFm::moveInRightsGrid(RightsTab &tab, bool back)
{
    QTableView *grid = tab.grid;
    const int last = tab.kind == EditForms ? 4 : 1;
    const int column = grid->currentIndex().column();
    // The row is read when go runs, not when it is defined, so a move made just before it counts.
    // The validity test keeps an absent cell from clearing the current one.
    auto go = [grid](int col) {
        const QModelIndex at = grid->model()->index(grid->currentIndex().row(), col);
        if (at.isValid())
            grid->setCurrentIndex(at);
    };
    if (!back) {
        if (column >= 0 && column < last) {
            go(column + 1);
            return;
        }
        // With 3 rows and the current index at 2, 2 + 1 >= 3 appends. An empty list appends as
        // well, and so does a row still being inserted, wherever it stands. The cell moves only if
        // the editor agrees to the step.
        const bool append = m_rights->currentIndex() + 1 >= m_rights->rowCount()
                            || m_rights->mode() == RecordEditor::Mode::Insert;
        if (append ? m_rights->append() : m_rights->next())
            go(0);
        return;
    }
    if (column > last) {
        go(last);
    } else if (column > 0) {
        go(column - 1);
    } else if (m_rights->currentIndex() > 0 && m_rights->prior()) {
        go(last);
    }
}

// The search serves the grid that has the focus and does nothing when the focus is elsewhere. The
// chosen code only moves the editor to a row it has loaded already; 0 means that nothing was
// chosen.
void TUserFm::searchMenuItem()
{
    RightsTab *found = nullptr;
    for (RightsTab *tab : {tabOfPage(SayerEmkanPage), tabOfPage(EditorPage), tabOfPage(ReportPage),
                           tabOfPage(EmkanPage)}) {
        if (tab && tab == focusedRightsTab())
            found = tab;
    }
    if (!found || !m_admissions->hasAdmission())
        return;
    TFmList list(*CentralDm, this);
    const int code = list.ListSelect(u"Usertool"_s, m_admissions->admissionSystem(), QString::number(found->kind),
                                     m_admissions->admissionUser());
    if (code != 0)
        m_rights->locate(u"Utl03"_s, code);
}
