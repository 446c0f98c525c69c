#pragma once

#include <QObject>

// While it lives, the keyboard and the mouse reach no window of the program:
// long work runs, the windows paint and timers fire, but nothing typed or
// clicked meanwhile acts, then or later (the input is dropped, not held
// back). A close of a window from outside is refused as well.
class UserInputBlocker final : public QObject
{
    Q_OBJECT

public:
    UserInputBlocker();
    ~UserInputBlocker() override;

    // How many user events were dropped (for tests).
    int dropped() const { return m_dropped; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int m_dropped = 0;
};
