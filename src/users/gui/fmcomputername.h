#pragma once

#include "users/netcomputers.h"

#include <QDialog>
#include <memory>

class Messenger;
class ProcessRunner;
class QListWidgetItem;

namespace Ui {
class TFmComputerName;
}

// The computer picker of the user editor: the computers of the network, and
// the address of the one selected. Ends with 1 (OK) or 2.
class TFmComputerName : public QDialog
{
    Q_OBJECT

public:
    enum Result { Ok = 1, Cancelled = 2 };
    // Shown in the window, under the list, when the listing names no computer.
    static const QString kNoComputer;

    // appPath: where the installation settings name the two commands.
    TFmComputerName(ProcessRunner &runner, Messenger &messenger, const QString &appPath,
                    QWidget *parent = nullptr);
    ~TFmComputerName() override;

    // The selected entry of ListBox1 (trimmed), empty for none.
    QString selectedEntry() const;
    // The text of IPLabel.
    QString address() const;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void entrySelected(QListWidgetItem *item);

    std::unique_ptr<Ui::TFmComputerName> ui;
    NetComputers m_net;
};
