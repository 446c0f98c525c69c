#pragma once

#include <QDialog>

#include <memory>

class QScrollArea;

namespace Ui {
class TYesNoFM;
}

// AskYesNo: created once and reused. "No" takes the focus on every showing,
// so an Enter typed ahead answers no.
class TYesNoFM : public QDialog
{
    Q_OBJECT

public:
    explicit TYesNoFM(QWidget *parent = nullptr);
    ~TYesNoFM() override;

    // 6 for yes, 7 for no (also Esc and closing the window).
    int ask(const QString &caption, const QString &question);
    // The same without showing: for a picture of the box.
    void setQuestion(const QString &caption, const QString &question);

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TYesNoFM> ui;
    QScrollArea *m_textArea = nullptr;
};
