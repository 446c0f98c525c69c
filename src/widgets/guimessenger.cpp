#include "widgets/guimessenger.h"

#include "widgets/msgfm.h"
#include "widgets/yesnofm.h"
#include "widgets/zoltamsgfm.h"

GuiMessenger::GuiMessenger() = default;

GuiMessenger::~GuiMessenger() = default;

TMsgFM *GuiMessenger::msgFM()
{
    if (!m_msgFM)
        m_msgFM = std::make_unique<TMsgFM>();
    return m_msgFM.get();
}

TYesNoFM *GuiMessenger::yesNoFM()
{
    if (!m_yesNoFM)
        m_yesNoFM = std::make_unique<TYesNoFM>();
    return m_yesNoFM.get();
}

// A message raised while the same box is already up (from a timer, say) gets
// a box of its own: a modal dialog cannot be shown twice, and the message
// must not be lost.

void GuiMessenger::showMsg(const QString &caption, const QString &text, int kind)
{
    if (m_msgFM && m_msgFM->isVisible()) {
        TMsgFM extra;
        extra.showMessage(caption, text, kind);
        return;
    }
    msgFM()->showMessage(caption, text, kind);
}

void GuiMessenger::showZoltaMsg(const QString &caption, const QString &text, int kind)
{
    if (!m_zoltaMsgFm)
        m_zoltaMsgFm = std::make_unique<TZoltaMsgFm>();
    if (m_zoltaMsgFm->isVisible()) {
        TZoltaMsgFm extra;
        extra.showMessage(caption, text, kind);
        return;
    }
    m_zoltaMsgFm->showMessage(caption, text, kind);
}

int GuiMessenger::askYesNo(const QString &caption, const QString &question)
{
    if (m_yesNoFM && m_yesNoFM->isVisible()) {
        TYesNoFM extra;
        return extra.ask(caption, question);
    }
    return yesNoFM()->ask(caption, question);
}
