#pragma once

#include "widgets/busywindow.h"

#include <memory>

namespace Ui {
class TWaitFm;
}

// The wait window: the owner sets the caption (setWindowTitle) and the
// information line, shows it with showAndPaint(), does its work, frees it.
class TWaitFm : public BusyWindow
{
    Q_OBJECT

public:
    explicit TWaitFm(QWidget *parent);
    ~TWaitFm() override;

    void setInfo(const QString &text);
    QString info() const;

private:
    std::unique_ptr<Ui::TWaitFm> ui;
};
