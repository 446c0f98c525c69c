#pragma once

#include <QProxyStyle>

class QApplication;

// The program's style: the platform's own, with the label of a push button
// that has both an icon and a text laid out right to left by the program.
// Qt 6.4 aligns such a text against the button's left edge in a
// right-to-left window and cuts off its last letter; here the icon and the
// text are centred together, the icon on the right.
class ProgramStyle : public QProxyStyle
{
    Q_OBJECT

public:
    ProgramStyle();

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
};

// Installs ProgramStyle for the whole application (every window, every test
// and screenshot that shows them).
void ApplyProgramStyle(QApplication &app);
