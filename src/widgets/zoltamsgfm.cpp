/*
 * Shows a message with a picture for its kind and one button that closes it. showMessage() loads
 * the box through setMessage() and blocks in exec() until it is closed. Because the same box can
 * be loaded again, setMessage() sets caption, text, picture, focus and size every time.
 */
#include "widgets/zoltamsgfm.h"
#include "ui_zoltamsgfm.h"

#include "widgets/msgfm.h"
#include "platform/persiantext.h"

#include <QShowEvent>
#include <QStyle>

using namespace Qt::StringLiterals;

TZoltaMsgFm::TZoltaMsgFm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , ui(std::make_unique<Ui::TZoltaMsgFm>())
{
    ui->setupUi(this);
    m_textArea = MsgBox::makeScrollable(ui->InfoLabel);
    MsgBox::setImages({ui->InfoLabel, ui->WarningImage, ui->ErrorImage, ui->InformationImage,
                       ui->ConfirmationImage},
                      this);
    ui->BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton, nullptr, this));
    connect(ui->BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
}

TZoltaMsgFm::~TZoltaMsgFm() = default;

// The caption outranks the caller's kind: "خطا" passed with kind 2 still gives 1, and an empty
// caption with kind 1 gives 2.
int TZoltaMsgFm::kindForCaption(const QString &caption, int kind)
{
    const QString normalized = NormalizePersian(caption);
    if (normalized == u"خطا"_s)
        return 1;
    // Compared with normalized text, so a caption added here must be spelled as NormalizePersian()
    // returns it.
    if (normalized == u"پيام"_s || normalized.isEmpty())
        return 2;
    return kind;
}

void TZoltaMsgFm::showMessage(const QString &caption, const QString &text, int kind)
{
    setMessage(caption, text, kind);
    exec();
}

void TZoltaMsgFm::setMessage(const QString &caption, const QString &text, int kind)
{
    setWindowTitle(u"  "_s + caption);
    ui->InfoLabel->setText(text);
    MsgBox::applyKind({ui->InfoLabel, ui->WarningImage, ui->ErrorImage, ui->InformationImage,
                       ui->ConfirmationImage},
                      kindForCaption(caption, kind));
    // Focus is given back to the button on each load, so the keyboard can close the box.
    ui->BitBtn1->setFocus();
    // The box fits each text anew, and its screen.
    MsgBox::fitText(this, m_textArea, ui->InfoLabel);
}

void TZoltaMsgFm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A box restored from minimised stays where it is.
    if (!event->spontaneous())
        MsgBox::centreOnScreen(this);
}
