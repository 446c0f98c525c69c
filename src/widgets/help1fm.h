#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class THelp1Fm;
}

// The key help of the protection window. Esc (Action1) closes it and
// closing frees it, so the owner creates a new one each time.
class THelp1Fm : public QDialog
{
    Q_OBJECT

public:
    explicit THelp1Fm(QWidget *parent);
    ~THelp1Fm() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::THelp1Fm> ui;
};
