#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class TLoadFm;
}

// The splash of the interactive start: borderless and centred; closing it
// frees it.
class TLoadFm : public QWidget
{
    Q_OBJECT

public:
    explicit TLoadFm(QWidget *parent = nullptr);
    ~TLoadFm() override;

    // Shows it without waiting and paints it at once.
    void showAndPaint();

private:
    std::unique_ptr<Ui::TLoadFm> ui;
};
