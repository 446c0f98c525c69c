#pragma once

#include "widgets/busywindow.h"

#include <memory>

namespace Ui {
class TWaitCopyFm;
}

// The wait window of a backup: it says a backup is being made until its
// owner frees it.
class TWaitCopyFm : public BusyWindow
{
    Q_OBJECT

public:
    explicit TWaitCopyFm(QWidget *parent);
    ~TWaitCopyFm() override;

    void setInfo(const QString &text);
    QString info() const;

private:
    std::unique_ptr<Ui::TWaitCopyFm> ui;
};
