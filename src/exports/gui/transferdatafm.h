#pragma once

#include "exports/transferdata.h"

#include <QDialog>

#include <memory>
#include <optional>

class Clock;
class Messenger;
class QCheckBox;
class QFileDialog;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStandardItemModel;
class QTableView;
class QToolButton;
class TDateEdit;

// What the financial and the personnel export windows share: the periods of
// system 101 in DBGrid1, the date range, the output kind with its proposed
// file name, the file dialog and the export itself, which runs on a worker
// thread behind the copy-wait window while the window takes no input.
class TransferDataFm : public QDialog
{
    Q_OBJECT

public:
    ~TransferDataFm() override;

    // The period of DBGrid1's current row; none when the list is empty.
    std::optional<TransferPeriod> chosenPeriod() const;
    TransferKind kind() const;
    QStandardItemModel *DorehQuery() const { return m_doreh; }

    // The event handlers.
    void FormShow();
    void KindTransferRGClick();
    void TarCheckBoxClick();
    void LTarEditExit();
    void OpenBitBtnClick();
    void OkBitBtnClick();

    // The save dialog of OpenBitBtn as it opens: the filter of the output
    // kind, in the output folder of "Config.cfg" with the proposed name.
    std::unique_ptr<QFileDialog> fileDialog() const;

protected:
    struct Controls
    {
        QTableView *DBGrid1 = nullptr;
        QCheckBox *TarCheckBox = nullptr;
        TDateEdit *FTarEdit = nullptr;
        TDateEdit *LTarEdit = nullptr;
        QRadioButton *KindSqlServerRB = nullptr;
        QRadioButton *KindCsvRB = nullptr;
        QLineEdit *BackupFileNameEdit = nullptr;
        QToolButton *OpenBitBtn = nullptr;
        QPushButton *OkBitBtn = nullptr;
        QPushButton *CancelBitBtn = nullptr;
    };

    TransferDataFm(TransferContent content, Messenger &messenger, const Clock &clock, QWidget *parent);
    // Called by the window's constructor after its form is set up.
    void bindControls(const Controls &controls);

    // The ranges as the window holds them; the financial window adds its
    // number range.
    virtual TransferRange readRange() const;
    // Shows the completed range in the controls (step 5.1 and 5.2).
    virtual void showRange(const TransferRange &range);
    // FormShow's handlers of the range boxes.
    virtual void showRanges();

    void showEvent(QShowEvent *event) override;

private:
    QStringList fileFilters() const;
    QString fileDialogStart() const;

    TransferContent m_content;
    Messenger &m_messenger;
    const Clock &m_clock;
    Controls m_c;
    QStandardItemModel *m_doreh = nullptr;
};
