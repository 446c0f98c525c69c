#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class THelp2Fm;
}

// The key help of the users and periods windows. The owner sets the title
// (Label2) and may hide the search row; Esc (Action1) closes it and closing
// frees it.
class THelp2Fm : public QDialog
{
    Q_OBJECT

public:
    explicit THelp2Fm(QWidget *parent);
    ~THelp2Fm() override;

    void setTitle(const QString &text);
    QString title() const;
    // FehrestLabel and FehrestKeyLabel together.
    void setSearchRowVisible(bool visible);

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::THelp2Fm> ui;
};
