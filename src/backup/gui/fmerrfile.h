#pragma once

#include "backup/backupmachine.h"

#include <QDialog>

#include <functional>
#include <memory>

class TFmShowErr;

namespace Ui {
class TFmErrFile;
}

// The error-file dialog: the path of the error files and the removal of old
// ones. It stores nothing; "اعلام وضعيت" opens the notice dialog.
class TFmErrFile : public QDialog
{
    Q_OBJECT

public:
    explicit TFmErrFile(QWidget *parent = nullptr);
    ~TFmErrFile() override;

    ErrFileValues values() const;
    void setValues(const ErrFileValues &values);
    // The path emptied and the removal unticked.
    void reset();

    // The notice dialog that "اعلام وضعيت" shows (owned by the caller).
    void setNoticeDialog(TFmShowErr *dialog) { m_notice = dialog; }
    // The file chooser of SpeedButton1; by default a file dialog. Returns the
    // chosen path, empty when cancelled.
    void setFileChooser(std::function<QString(QWidget *, const QString &)> chooser);

private:
    void chooseFile();

    std::unique_ptr<Ui::TFmErrFile> ui;
    TFmShowErr *m_notice = nullptr;
    std::function<QString(QWidget *, const QString &)> m_chooser;
};
