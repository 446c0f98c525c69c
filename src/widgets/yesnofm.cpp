/*
 * Asks a yes/no question in a modal box and returns the answer as a number. The form is built and
 * wired once; ask() then loads each question through setQuestion() and runs exec(), which returns
 * the code that a button or reject() gave to done().
 */
#include "widgets/yesnofm.h"
#include "ui_yesnofm.h"

#include "widgets/msgfm.h"
#include "base/messenger.h"

#include <QShowEvent>
#include <QStyle>

using namespace Qt::StringLiterals;

TYesNoFM::TYesNoFM(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , ui(std::make_unique<Ui::TYesNoFM>())
{
    ui->setupUi(this);
    m_textArea = MsgBox::makeScrollable(ui->Panel1);
    ui->YesBitBtn->setIcon(style()->standardIcon(QStyle::SP_DialogYesButton, nullptr, this));
    ui->NoBitBtn->setIcon(style()->standardIcon(QStyle::SP_DialogNoButton, nullptr, this));
    connect(ui->YesBitBtn, &QPushButton::clicked, this, [this] { done(Msg::Yes); });
    connect(ui->NoBitBtn, &QPushButton::clicked, this, [this] { done(Msg::No); });
}

TYesNoFM::~TYesNoFM() = default;

int TYesNoFM::ask(const QString &caption, const QString &question)
{
    setQuestion(caption, question);
    return exec();
}

void TYesNoFM::setQuestion(const QString &caption, const QString &question)
{
    setWindowTitle(u"  "_s + caption);
    ui->Panel1->setText(question);
    // Fitted after setText(), since the size depends on the new text.
    MsgBox::fitText(this, m_textArea, ui->Panel1);
}

// Esc lands here; QDialog's own reject() would return 0, which is neither answer.
void TYesNoFM::reject()
{
    done(Msg::No);
}

void TYesNoFM::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show, such as a restore from minimised, keeps position and focus.
    if (event->spontaneous())
        return;
    MsgBox::centreOnScreen(this);
    // Whatever had the focus last time, an Enter typed ahead must answer no.
    ui->NoBitBtn->setFocus(Qt::OtherFocusReason);
}
