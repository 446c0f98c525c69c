#pragma once

#include "base/messenger.h"

#include <memory>

class TMsgFM;
class TYesNoFM;
class TZoltaMsgFm;

// The program's Messenger: the three modal boxes, each made once, on its
// first use, and reused: a start does not wait for boxes it may never show.
class GuiMessenger final : public Messenger
{
public:
    GuiMessenger();
    ~GuiMessenger() override;

    void showMsg(const QString &caption, const QString &text, int kind) override;
    void showZoltaMsg(const QString &caption, const QString &text, int kind) override;
    int askYesNo(const QString &caption, const QString &question) override;

    // The boxes, made when first asked for.
    TMsgFM *msgFM();
    TYesNoFM *yesNoFM();
    // Null until the first ShowZoltaMsg.
    TZoltaMsgFm *zoltaMsgFm() const { return m_zoltaMsgFm.get(); }

private:
    std::unique_ptr<TMsgFM> m_msgFM;
    std::unique_ptr<TYesNoFM> m_yesNoFM;
    std::unique_ptr<TZoltaMsgFm> m_zoltaMsgFm;
};
