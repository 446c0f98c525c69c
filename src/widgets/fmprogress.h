#pragma once

#include "widgets/busywindow.h"

#include <memory>

namespace Ui {
class TFmProgress;
}

// The progress window of a long piece of work on the user-interface thread.
// The gauge starts at 0 each time the window is shown; setInfo and
// setProgress paint at once, so the caller need not run the event loop.
// For a modal run use showModalNoWait(), then hide() or free it at the end.
class TFmProgress : public BusyWindow
{
    Q_OBJECT

public:
    explicit TFmProgress(QWidget *parent);
    ~TFmProgress() override;

    void setInfo(const QString &text);
    QString info() const;
    // Clamped to 0..100.
    void setProgress(int percent);
    int progress() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TFmProgress> ui;
};
