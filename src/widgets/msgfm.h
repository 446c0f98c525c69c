#pragma once

#include <QDialog>

#include <memory>

class QScreen;

class QLabel;
class QScrollArea;

namespace Ui {
class TMsgFM;
}

namespace MsgBox {
// Kind as the captions of ShowMsg decide it: "خطا" error, "پيام" and an empty
// caption information, "هشدار" warning; any other caption keeps kind.
int kindForCaption(const QString &caption, int kind);

// The look of a kind: exactly one of the four images and the colour of the
// text. A kind outside 0-3 leaves the previous look as it was.
struct Look
{
    QLabel *infoLabel = nullptr;
    QLabel *warningImage = nullptr;
    QLabel *errorImage = nullptr;
    QLabel *informationImage = nullptr;
    QLabel *confirmationImage = nullptr;
};
void applyKind(const Look &look, int kind);
void setImages(const Look &look, QWidget *styleSource);

// Centres a window on its screen; called from showEvent, when the frame is known.
void centreOnScreen(QWidget *window);

// The screen a box is shown on: its owner's, else the one under the mouse.
QScreen *screenFor(const QWidget *window);

// Puts a box's text label into a frameless scroll area in its place (once,
// when the box is made), so that a text too tall for the screen scrolls.
QScrollArea *makeScrollable(QLabel *label);
// Sizes the text of a box for its screen: lines wrap at about two thirds of
// the screen's width, and a text still too tall for the screen scrolls
// inside the box, so that the whole box, buttons included, stays on it.
void fitText(QWidget *box, QScrollArea *area, QLabel *label);
} // namespace MsgBox

// ShowMsg: the program-wide message box, created once and reused.
class TMsgFM : public QDialog
{
    Q_OBJECT

public:
    explicit TMsgFM(QWidget *parent = nullptr);
    ~TMsgFM() override;

    // Sets caption, text and look, then shows the box modally.
    void showMessage(const QString &caption, const QString &text, int kind);
    // The same without showing: for a picture of the box.
    void setMessage(const QString &caption, const QString &text, int kind);

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TMsgFM> ui;
    QScrollArea *m_textArea = nullptr;
};
