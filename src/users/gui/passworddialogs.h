#pragma once

#include <QDialog>
#include <memory>

class Messenger;
class QLineEdit;

namespace Ui {
class TRamzDialog;
}

// The layout the two password dialogs of the user editor share. They end with
// 1 (OK) or 2 (any way of cancelling).
class TRamzDialogBase : public QDialog
{
    Q_OBJECT

public:
    enum Result { Ok = 1, Cancelled = 2 };

    ~TRamzDialogBase() override;

    QLineEdit *RamzEdit2() const;
    // What RamzEdit2 holds (after the dialog closed: what it held then).
    QString typedText() const;

protected:
    TRamzDialogBase(Messenger &messenger, const QString &labelText, QWidget *parent);
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // The OK button's check; false keeps the dialog open.
    virtual bool check() = 0;
    void retry();

    std::unique_ptr<Ui::TRamzDialog> ui;
    Messenger &m_messenger;

private:
    void ok();
};

// The previous-password dialog: OK only with the password whose digest the
// row holds.
class TFmConfirmRamz final : public TRamzDialogBase
{
    Q_OBJECT

public:
    explicit TFmConfirmRamz(Messenger &messenger, QWidget *parent = nullptr);
    void setStoredDigest(qint32 digest) { m_digest = digest; }

public slots:
    void reject() override;

protected:
    bool check() override;

private:
    qint32 m_digest = 0;
};

// The repeat dialog: OK only with the new password typed again. Cancelling by
// its button or Esc warns that the password stays; Ctrl+Q and the close box
// do not.
class TFmChangeRamz final : public TRamzDialogBase
{
    Q_OBJECT

public:
    explicit TFmChangeRamz(Messenger &messenger, QWidget *parent = nullptr);
    void setNewPassword(const QString &password) { m_newPassword = password; }

public slots:
    void reject() override;

protected:
    bool check() override;

private:
    QString m_newPassword;
};
