/*
 * Holds the wiring that the assignment windows share: actions to commands, dialog buttons to
 * confirm or reject, and a combo box to a list of systems. The combo and the list drive each
 * other: a user's choice moves the list, and the list's signals update the combo with its own
 * signals blocked. The window's models and bindings can be dropped here ahead of the lists they
 * refer to.
 */
#include "protection/gui/takhsiswindow.h"

#include "protection/takhsislist.h"
#include "protection/takhsistexts.h"

#include "base/recordlistmodel.h"
#include "widgets/recordeditorbinding.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>

using namespace Qt::StringLiterals;

void WireTakhsisActions(QDialog *window, const TakhsisActions &actions, const TakhsisCommands &commands)
{
    actions.insert->setShortcuts({QKeySequence(Qt::Key_F11), QKeySequence(Qt::Key_F5)});
    QList<QAction *> all{actions.insert, actions.remove, actions.exit, actions.escape, actions.prior, actions.next};
    // The escape action may be null, and a null pointer must not reach addActions. Adding the
    // actions to the window lets their shortcuts work without a menu.
    all.removeAll(nullptr);
    window->addActions(all);
    QStyle *style = window->style();
    actions.insert->setIcon(style->standardIcon(QStyle::SP_FileDialogNewFolder, nullptr, window));
    actions.remove->setIcon(style->standardIcon(QStyle::SP_TrashIcon, nullptr, window));
    actions.exit->setIcon(style->standardIcon(QStyle::SP_DialogCloseButton, nullptr, window));
    actions.insertButton->setDefaultAction(actions.insert);
    actions.removeButton->setDefaultAction(actions.remove);
    actions.exitButton->setDefaultAction(actions.exit);
    QObject::connect(actions.insert, &QAction::triggered, window, commands.insert);
    QObject::connect(actions.remove, &QAction::triggered, window, commands.remove);
    QObject::connect(actions.exit, &QAction::triggered, window, &QDialog::close);
    if (actions.escape)
        QObject::connect(actions.escape, &QAction::triggered, window, commands.escape);
    QObject::connect(actions.prior, &QAction::triggered, window, commands.prior);
    QObject::connect(actions.next, &QAction::triggered, window, commands.next);
}

void WireToolButtons(QDialog *dialog, QToolButton *insert, QToolButton *cancel, const std::function<void()> &confirm)
{
    insert->setToolTip(insert->text());
    cancel->setToolTip(TakhsisTexts::Cancel);
    insert->setIcon(dialog->style()->standardIcon(QStyle::SP_DialogApplyButton, nullptr, dialog));
    cancel->setIcon(dialog->style()->standardIcon(QStyle::SP_DialogCancelButton, nullptr, dialog));
    QObject::connect(insert, &QToolButton::clicked, dialog, confirm);
    QObject::connect(cancel, &QToolButton::clicked, dialog, &QDialog::reject);
}

namespace {

void fillSystems(QComboBox *combo, const TakhsisList &systems)
{
    // clear and addItem move the current index by themselves; the blocker keeps those passing
    // values from anyone listening to the combo.
    const QSignalBlocker blocker(combo);
    combo->clear();
    for (int i = 0; i < systems.rowCount(); ++i)
        combo->addItem(systems.row(i).value(u"Sys02"_s).toString().trimmed(), systems.row(i).value(u"Sys01"_s));
    // The items are in list order, so list row and combo index are the same number; -1 leaves the
    // combo without a choice.
    combo->setCurrentIndex(systems.currentIndex());
}

} // namespace

void BindSystemCombo(QComboBox *combo, TakhsisList &systems, QObject *context)
{
    // Nothing is filled at binding time, so the list has to be read after this call for the
    // systems to appear.
    QObject::connect(&systems, &RecordEditor::rowsReset, context, [combo, &systems] { fillSystems(combo, systems); });
    QObject::connect(&systems, &RecordEditor::currentChanged, context, [combo](int row) {
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(row);
    });
    // QComboBox emits activated for a user's choice and not for setCurrentIndex, so following the
    // list does not move it again.
    QObject::connect(combo, &QComboBox::activated, context, [&systems](int index) { systems.moveTo(index); });
}

void DropListViews(QObject *window)
{
    // Bindings go before models. The search stops at direct children, so those owned by a nested
    // dialog are left alone.
    qDeleteAll(window->findChildren<RecordEditorBinding *>(Qt::FindDirectChildrenOnly));
    qDeleteAll(window->findChildren<RecordListModel *>(Qt::FindDirectChildrenOnly));
}
