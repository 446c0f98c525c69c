#pragma once

#include <QDialog>

// Base of the wait and progress windows. They belong to the window that shows
// them, stay up while that window's long work runs on the same thread, and
// the user cannot close them: a title bar without buttons, Esc and close()
// refused. The owner ends one with hide() or by destroying it.
class BusyWindow : public QDialog
{
    Q_OBJECT

public:
    explicit BusyWindow(QWidget *parent);

    // Shows the window without waiting and paints it at once, so it is on
    // screen before the caller's work blocks the event loop.
    void showAndPaint();
    // The same, but blocking input to every other window until it is hidden.
    void showModalNoWait();

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
};
