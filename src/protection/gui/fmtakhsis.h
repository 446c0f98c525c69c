#pragma once

#include <QDialog>

#include <memory>

class Messenger;
class TWaitFm;

namespace Ui {
class TFmTakhsis;
}

// The rights copy window: a small borderless popup of the protection window
// that adds rights rows for its current admission, either every menu item
// of the ticked kinds (no source user) or what a source user holds of them.
// Accepted after a successful copy (the caller re-reads its rights),
// rejected otherwise.
class TFmTakhsis : public QDialog
{
    Q_OBJECT

public:
    // `waitFm`, the protection window's wait window, may be null.
    TFmTakhsis(Messenger &messenger, int system, int user, TWaitFm *waitFm, QWidget *parent = nullptr);
    ~TFmTakhsis() override;

    // The confirm button (BitBtn1).
    void confirm();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The source user look-up: false after "كد كاربر پيدا نشد." (the focus
    // goes back to the code edit).
    bool lookUpSource();
    void pickUser();

    std::unique_ptr<Ui::TFmTakhsis> ui;
    Messenger &m_messenger;
    int m_system;
    int m_user;
    TWaitFm *m_waitFm;
    bool m_exitLookUpDue = false;
};
