#pragma once

#include "base/messenger.h"

// The Messenger of the unattended modes: every message goes to standard error
// and the system log; a question is answered "no" at once.
class LogMessenger final : public Messenger
{
public:
    void showMsg(const QString &caption, const QString &text, int kind) override;
    void showZoltaMsg(const QString &caption, const QString &text, int kind) override;
    int askYesNo(const QString &caption, const QString &question) override;
};
