#pragma once

#include "backup/backupmachine.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TFMTimer;
}

// The schedule dialog of both backup settings windows. It stores nothing:
// the values stay in its controls, also after "انصراف", and the window reads
// them with values() when it saves.
class TFMTimer : public QDialog
{
    Q_OBJECT

public:
    explicit TFMTimer(QWidget *parent = nullptr);
    ~TFMTimer() override;

    TimerValues values() const;
    void setValues(const TimerValues &values);
    // Empties the name, the dates, the times and the repeat box, unticks the
    // weekdays and sets the four counts to 1 (before a row is loaded).
    void reset();

private:
    void showFrequencyPage(int index);
    void repeatToggled(bool on);
    void unitChanged(int index);

    std::unique_ptr<Ui::TFMTimer> ui;
};
