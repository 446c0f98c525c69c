#pragma once

#include <QDialog>

#include <memory>

class QScrollArea;

namespace Ui {
class TZoltaMsgFm;
}

// ShowZoltaMsg: the box of the configuration-file readers, created on first use.
class TZoltaMsgFm : public QDialog
{
    Q_OBJECT

public:
    explicit TZoltaMsgFm(QWidget *parent = nullptr);
    ~TZoltaMsgFm() override;

    // This box knows two captions only: "خطا" error, "پيام" and an empty
    // caption information; any other caption keeps kind.
    static int kindForCaption(const QString &caption, int kind);

    void showMessage(const QString &caption, const QString &text, int kind);
    // The same without showing: for a picture of the box.
    void setMessage(const QString &caption, const QString &text, int kind);

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TZoltaMsgFm> ui;
    QScrollArea *m_textArea = nullptr;
};
