/*
 * Lists the computers found on the network and looks up the address of the selected one. showEvent
 * fills the list, a change of selection runs entrySelected, and the caller reads selectedEntry and
 * address after the dialog ends with Ok. Both lookups hold up the window until they return, hence
 * the wait cursor around each.
 */
#include "users/gui/fmcomputername.h"
#include "ui_fmcomputername.h"

#include <QApplication>
#include <QListWidget>
#include <QShowEvent>
#include <QStyle>

using namespace Qt::StringLiterals;

const QString TFmComputerName::kNoComputer = u"هيچ كامپيوتري در شبكه پيدا نشد."_s;

TFmComputerName::TFmComputerName(ProcessRunner &runner, Messenger &messenger, const QString &appPath,
                                 QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFmComputerName>()), m_net(runner, messenger, appPath)
{
    ui->setupUi(this);
    ui->BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton, nullptr, this));
    ui->BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton, nullptr, this));
    // OK takes the selected entry: there is none to take at first.
    ui->BitBtn1->setEnabled(false);
    connect(ui->BitBtn1, &QPushButton::clicked, this, [this] { done(Ok); });
    connect(ui->BitBtn2, &QPushButton::clicked, this, &TFmComputerName::reject);
    connect(ui->ListBox1, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem *current) { entrySelected(current); });
}

TFmComputerName::~TFmComputerName() = default;

void TFmComputerName::reject()
{
    // QDialog's own reject would end with 0. Esc and closing the window come through here too, so
    // they give the same result as the cancel button.
    done(Cancelled);
}

void TFmComputerName::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Restoring a minimized window must not read the network again.
    if (event->spontaneous())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QStringList names = m_net.GetNetComputers();
    QApplication::restoreOverrideCursor();
    ui->ListBox1->clear();
    ui->ListBox1->addItems(names);
    ui->IPLabel->clear();
    // An empty list alone would look like a window still reading.
    ui->NoComputerLabel->setText(kNoComputer);
    ui->NoComputerLabel->setVisible(names.isEmpty());
}

void TFmComputerName::entrySelected(QListWidgetItem *item)
{
    // The item is null when no entry is current; then OK is disabled and the old address is
    // cleared.
    ui->BitBtn1->setEnabled(item != nullptr);
    if (!item) {
        ui->IPLabel->clear();
        return;
    }
    const QString trimmed = item->text().trimmed();
    // Changing an item's text does not change the current item, so this does not trigger the
    // method again.
    if (trimmed != item->text())
        item->setText(trimmed);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString address = m_net.GetComputerIP(NetComputers::EntryName(trimmed));
    QApplication::restoreOverrideCursor();
    ui->IPLabel->setText(address);
}

QString TFmComputerName::selectedEntry() const
{
    const QListWidgetItem *item = ui->ListBox1->currentItem();
    return item ? item->text().trimmed() : QString();
}

QString TFmComputerName::address() const
{
    return ui->IPLabel->text();
}
