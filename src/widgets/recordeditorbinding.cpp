/*
 * Keeps a window's edits, radio buttons, grid and actions in step with one RecordEditor, in both
 * directions. The editor's signals lead to the show, sync and update methods, which read the
 * current state back from the editor; the controls' signals lead to calls on the editor, and when
 * it refuses a value the control is shown again from it. Two flags break the loops: m_syncing
 * while the grid is moved by code, m_typing while a keystroke is being stored. Controls are shown
 * once as they are bound, so the editor has to exist first and must stay alive while they can
 * still signal.
 */
#include "widgets/recordeditorbinding.h"

#include "widgets/clientdatasetgrid.h"

#include "platform/persiantext.h"
#include "base/recordeditor.h"

#include <QAbstractItemView>
#include <QAction>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QSqlField>

// The window is the parent and so deletes the binding. The editor is held by reference and is not
// owned.
RecordEditorBinding::RecordEditorBinding(RecordEditor &editor, QWidget *window)
    : QObject(window), m_editor(editor), m_window(window)
{
    connect(&editor, &RecordEditor::recordChanged, this, &RecordEditorBinding::refreshAll);
    connect(&editor, &RecordEditor::valueChanged, this, &RecordEditorBinding::refreshColumn);
    connect(&editor, &RecordEditor::modeChanged, this, &RecordEditorBinding::updateActions);
    connect(&editor, &RecordEditor::currentChanged, this, [this] {
        syncGrid();
        updateActions();
    });
    connect(&editor, &RecordEditor::rowsReset, this, [this] {
        syncGrid();
        updateActions();
    });
    connect(&editor, &RecordEditor::rowRemoved, this, &RecordEditorBinding::updateActions);
    connect(&editor, &RecordEditor::rowInserted, this, &RecordEditorBinding::updateActions);
}

void RecordEditorBinding::bindActions(const Actions &actions)
{
    m_actions = actions;
    // An action left null is skipped, so a window may offer just some of the commands. Each call
    // adds new connections: binding the same action twice would run its step twice per trigger.
    auto on = [this](QAction *action, auto step) {
        if (action)
            connect(action, &QAction::triggered, this, [this, step] { step(m_editor); });
    };
    on(actions.first, [](RecordEditor &e) { e.first(); });
    on(actions.prior, [](RecordEditor &e) { e.prior(); });
    on(actions.next, [](RecordEditor &e) { e.next(); });
    on(actions.last, [](RecordEditor &e) { e.last(); });
    on(actions.insert, [](RecordEditor &e) { e.insert(); });
    on(actions.remove, [](RecordEditor &e) { e.remove(); });
    on(actions.post, [](RecordEditor &e) { e.post(); });
    on(actions.cancel, [](RecordEditor &e) { e.cancel(); });
    updateActions();
}

// Works everything out anew from the editor, so it can follow any signal. With 3 rows and current
// row 2, first and prior are on, next and last off; with no current row (-1) all four are off,
// while insert needs just an open editor.
void RecordEditorBinding::updateActions()
{
    const bool open = m_editor.isOpen();
    const int current = m_editor.currentIndex();
    const int count = m_editor.rowCount();
    const bool editing = m_editor.isEditing();
    auto enable = [](QAction *action, bool on) {
        if (action)
            action->setEnabled(on);
    };
    enable(m_actions.first, open && current > 0);
    enable(m_actions.prior, open && current > 0);
    enable(m_actions.next, open && current >= 0 && current + 1 < count);
    enable(m_actions.last, open && current >= 0 && current + 1 < count);
    enable(m_actions.insert, open);
    enable(m_actions.remove, open && count > 0);
    enable(m_actions.post, editing);
    enable(m_actions.cancel, editing);
}

// The grid must already have its model: the connection is made to the selection model of this
// moment, and a later setModel() would put another in its place.
void RecordEditorBinding::bindGrid(QAbstractItemView *grid)
{
    m_grid = grid;
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                // syncGrid() moves the current row itself; without the flag that move would come
                // back here as if the user had made it.
                if (m_syncing || !current.isValid())
                    return;
                // A refused post keeps the row: the grid goes back to it.
                const int row = editorRow(current.row());
                if (row != m_editor.currentIndex())
                    m_editor.moveTo(row);
                // The result of moveTo() is not needed: whatever the editor now calls its current
                // row is what the grid is set to.
                syncGrid();
            });
    syncGrid();
}

void RecordEditorBinding::syncGrid()
{
    if (!m_grid || !m_grid->model() || m_syncing)
        return;
    // No path between here and the reset below may return early, or the grid would stop following
    // the editor and its own moves would be ignored.
    m_syncing = true;
    const int row = gridRow(m_editor.currentIndex());
    QItemSelectionModel *selection = m_grid->selectionModel();
    if (row < 0) {
        selection->clearCurrentIndex();
        selection->clearSelection();
    } else {
        // An editable grid keeps the column the user is in.
        const int column = qMax(0, selection->currentIndex().column());
        // With no current index the column is -1, which qMax turned into the first column.
        const QModelIndex index = m_grid->model()->index(row, column);
        if (selection->currentIndex().row() != row)
            selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        else
            selection->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_grid->scrollTo(index);
    }
    m_syncing = false;
}

int RecordEditorBinding::editorRow(int gridRow) const
{
    // A sorting grid shows the editor's rows through its proxy.
    if (auto *sorting = qobject_cast<TClientDataSetGrid *>(m_grid.data()))
        return sorting->sourceRow(gridRow);
    return gridRow;
}

// The reverse of editorRow(). A negative row means no current row; it passes through unmapped so
// that syncGrid() clears the selection.
int RecordEditorBinding::gridRow(int editorRow) const
{
    if (auto *sorting = qobject_cast<TClientDataSetGrid *>(m_grid.data()); sorting && editorRow >= 0)
        return sorting->sortProxy()->proxyRow(editorRow);
    return editorRow;
}

void RecordEditorBinding::bindLineEdit(QLineEdit *edit, const QString &column)
{
    EditField field{edit, column};
    m_edits << field;
    // textEdited comes from the user's typing and not from setText(), so showing a value never
    // stores it again. The lambda holds its own copy of the field, whose QPointer turns null if
    // the edit is deleted.
    connect(edit, &QLineEdit::textEdited, this, [this, field] { edited(field); });
    showEdit(field);
}

// Stores each keystroke in the editor at once. For an integer column the text is first turned into
// a number, and the edit is then rewritten from what the editor holds.
void RecordEditorBinding::edited(const EditField &field)
{
    QLineEdit *edit = field.edit;
    if (!edit)
        return;
    const int cursor = edit->cursorPosition();
    const QString text = edit->text();
    QVariant value = text;
    const QMetaType type = m_editor.record().field(field.column).metaType();
    const bool integer = type.id() == QMetaType::Int || type.id() == QMetaType::LongLong
                         || type.id() == QMetaType::Short;
    if (integer) {
        bool ok = false;
        const qlonglong number = NormalizeDigits(text).trimmed().toLongLong(&ok);
        // Text that is no number, such as an empty edit or "12a", is stored as null.
        value = ok ? QVariant(number) : QVariant();
    }
    // While this edit is typed in, a reload of the row (the edit's lock read
    // it anew) must not overwrite the keystroke.
    m_typing = edit;
    const bool taken = m_editor.setValue(field.column, value);
    // Must be cleared before showEdit() below, which would otherwise skip this very edit and leave
    // the refused text standing.
    m_typing = nullptr;
    if (!taken) {
        showEdit(field);
        return;
    }
    // A number shows as the number it was read as.
    if (integer) {
        const QVariant stored = m_editor.value(field.column);
        const QString shown = stored.isNull() ? QString() : stored.toString();
        // If "007" was typed and the editor gives back 7, the edit changes to "7" and a cursor at
        // 3 is pulled back to 1. Equal text is left alone, so normal typing does not disturb the
        // cursor.
        if (shown != text) {
            edit->setText(shown);
            edit->setCursorPosition(qMin(cursor, int(shown.size())));
        }
    }
}

void RecordEditorBinding::showEdit(const EditField &field)
{
    if (!field.edit || field.edit == m_typing)
        return;
    const QVariant value = m_editor.value(field.column);
    const QString text = value.isNull() ? QString() : value.toString();
    // setText() moves the cursor to the end and clears the undo history, so it is called just when
    // the text differs.
    if (field.edit->text() != text)
        field.edit->setText(text);
}

// Buttons and values are paired by position; surplus entries in the longer list are ignored.
void RecordEditorBinding::bindRadioButtons(const QList<QRadioButton *> &buttons, const QVariantList &values,
                                           const QString &column)
{
    RadioField field{buttons, values, column};
    m_radios << field;
    for (int i = 0; i < buttons.size() && i < values.size(); ++i) {
        QRadioButton *button = buttons[i];
        const QVariant value = values[i];
        // clicked is not sent by setChecked(), so showRadio() cannot set off a store. On a refusal
        // the click has already moved the mark, hence the redraw.
        connect(button, &QRadioButton::clicked, this, [this, field, value] {
            if (!m_editor.setValue(field.column, value))
                showRadio(field);
        });
    }
    showRadio(field);
}

void RecordEditorBinding::showRadio(const RadioField &field)
{
    const QVariant value = m_editor.value(field.column);
    for (int i = 0; i < field.buttons.size() && i < field.values.size(); ++i) {
        QRadioButton *button = field.buttons[i];
        // A null value, or one that matches none of the list, leaves all the buttons off.
        const bool on = !value.isNull() && !RecordValuesDiffer(value, field.values[i]);
        // Exclusive buttons cannot all be cleared one by one.
        button->setAutoExclusive(false);
        button->setChecked(on);
        button->setAutoExclusive(true);
    }
}

// Several controls may show the same column, so both lists are searched to the end. Column names
// are compared without regard to case.
void RecordEditorBinding::refreshColumn(const QString &column)
{
    for (const EditField &field : std::as_const(m_edits)) {
        if (field.column.compare(column, Qt::CaseInsensitive) == 0)
            showEdit(field);
    }
    for (const RadioField &field : std::as_const(m_radios)) {
        if (field.column.compare(column, Qt::CaseInsensitive) == 0)
            showRadio(field);
    }
}

void RecordEditorBinding::refreshAll()
{
    for (const EditField &field : std::as_const(m_edits))
        showEdit(field);
    for (const RadioField &field : std::as_const(m_radios))
        showRadio(field);
}

// Covers the child widgets that exist at the time of the call, at any depth; call it after the
// window's controls have been made.
void RecordEditorBinding::giveActionKeysPrecedence()
{
    const QList<QWidget *> children = m_window->findChildren<QWidget *>();
    for (QWidget *child : children) {
        // Dialogs owned by the window keep their own keys.
        if (child->window() == m_window)
            child->installEventFilter(this);
    }
}

// The cast holds for key events alone, so the caller checks the event type first. A disabled
// action does not count: its key is left to the focused control.
bool RecordEditorBinding::matchesActionKey(QEvent *event) const
{
    const auto *key = static_cast<QKeyEvent *>(event);
    const QKeySequence pressed(key->keyCombination());
    const QList<QAction *> actions = m_window->actions();
    for (const QAction *action : actions) {
        if (!action->isEnabled())
            continue;
        for (const QKeySequence &shortcut : action->shortcuts()) {
            if (shortcut.matches(pressed) == QKeySequence::ExactMatch)
                return true;
        }
    }
    return false;
}

bool RecordEditorBinding::eventFilter(QObject *watched, QEvent *event)
{
    // The edits claim keys such as Ctrl+Home or Ctrl+Del for themselves;
    // in this window they are the window's commands.
    if (event->type() == QEvent::ShortcutOverride && matchesActionKey(event)) {
        // Swallowing the event keeps the edit from accepting it, and leaving it ignored tells Qt
        // that nobody claimed the key, so it goes on to be tried as a shortcut.
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
