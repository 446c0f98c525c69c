/*
 * Drives the two one-field password dialogs of the user editor. The base class wires the shared
 * form: OK leads through ok() to the subclass's check(), which either closes with Ok or hands the
 * focus back. The caller must set the stored digest or the new password before showing the dialog,
 * since check() compares against it.
 */
#include "users/gui/passworddialogs.h"
#include "ui_ramzdialog.h"

#include "users/passwordchecks.h"

#include <QCloseEvent>
#include <QShowEvent>
#include <QStyle>

using namespace Qt::StringLiterals;

TRamzDialogBase::TRamzDialogBase(Messenger &messenger, const QString &labelText, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TRamzDialog>()), m_messenger(messenger)
{
    ui->setupUi(this);
    ui->Label1->setText(labelText);
    ui->BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton, nullptr, this));
    ui->BitBtn15->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton, nullptr, this));
    addAction(ui->Exit);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TRamzDialogBase::ok);
    // reject() is virtual, so the button reaches the subclass's version, as Esc does; Exit calls
    // done() itself and so bypasses it.
    connect(ui->BitBtn15, &QPushButton::clicked, this, &TRamzDialogBase::reject);
    connect(ui->Exit, &QAction::triggered, this, [this] { done(Cancelled); });
}

TRamzDialogBase::~TRamzDialogBase() = default;

QLineEdit *TRamzDialogBase::RamzEdit2() const
{
    return ui->RamzEdit2;
}

QString TRamzDialogBase::typedText() const
{
    return ui->RamzEdit2->text();
}

void TRamzDialogBase::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window restored by the desktop also gets a show event; clearing then would wipe half-typed
    // text.
    if (event->spontaneous())
        return;
    ui->RamzEdit2->clear();
    ui->RamzEdit2->setFocus();
}

void TRamzDialogBase::closeEvent(QCloseEvent *event)
{
    // The close box cancels without the repeat dialog's warning.
    if (isVisible())
        done(Cancelled);
    event->accept();
}

void TRamzDialogBase::ok()
{
    if (check())
        done(Ok);
    else
        retry();
}

// The wrong text stays in the field for correction.
void TRamzDialogBase::retry()
{
    ui->RamzEdit2->setFocus();
}

TFmConfirmRamz::TFmConfirmRamz(Messenger &messenger, QWidget *parent)
    : TRamzDialogBase(messenger, u"رمز ورود قبلي را وارد نماييد  :"_s, parent)
{
    setObjectName(u"FmConfirmRamz"_s);
}

void TFmConfirmRamz::reject()
{
    // QDialog::reject() would end with 0, which is not a Result value.
    done(Cancelled);
}

bool TFmConfirmRamz::check()
{
    return CheckPreviousPassword(m_messenger, typedText(), m_digest);
}

TFmChangeRamz::TFmChangeRamz(Messenger &messenger, QWidget *parent)
    : TRamzDialogBase(messenger, u"رمز ورود جديد را مجددا وارد نماييد  :"_s, parent)
{
    setObjectName(u"FmChangeRamz"_s);
}

void TFmChangeRamz::reject()
{
    WarnPasswordUnchanged(m_messenger);
    done(Cancelled);
}

bool TFmChangeRamz::check()
{
    return CheckRepeatedPassword(m_messenger, typedText(), m_newPassword);
}
