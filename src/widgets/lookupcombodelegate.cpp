/*
 * Edits a grid cell through a combo box whose entries show a name and carry its code as item data.
 * The editor is filled when created, set to the cell's code, and read back when a choice is
 * committed.
 */
#include "widgets/lookupcombodelegate.h"

#include <QComboBox>
#include <QTimer>

LookupComboDelegate::LookupComboDelegate(std::function<Items()> items, int visibleRows, QObject *parent)
    : QStyledItemDelegate(parent), m_items(std::move(items)), m_visibleRows(visibleRows)
{
}

QWidget *LookupComboDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QStringLiteral("LookupCombo"));
    combo->setMaxVisibleItems(m_visibleRows);
    const Items items = m_items ? m_items() : Items();
    for (const auto &[code, name] : items)
        combo->addItem(name, code);
    // A choice is taken at once, as the grid's drop-down took it.
    connect(combo, &QComboBox::activated, this, [this, combo] {
        auto *self = const_cast<LookupComboDelegate *>(this);
        // Commit comes before close, since the value is read from the combo.
        emit self->commitData(combo);
        emit self->closeEditor(combo);
    });
    // Deferred to the event loop so that the view can first place the editor and set its data.
    QTimer::singleShot(0, combo, &QComboBox::showPopup);
    return combo;
}

void LookupComboDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *combo = static_cast<QComboBox *>(editor);
    const QVariant code = index.data(Qt::EditRole);
    // The null test keeps an empty cell from selecting code 0; an unlisted code also gives -1, no
    // selection.
    combo->setCurrentIndex(code.isNull() ? -1 : combo->findData(code.toInt()));
}

void LookupComboDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *combo = static_cast<QComboBox *>(editor);
    if (combo->currentIndex() < 0)
        return;
    const QVariant code = combo->currentData();
    if (code == index.data(Qt::EditRole))
        return;
    model->setData(index, code, Qt::EditRole);
}
