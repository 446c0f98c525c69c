#pragma once

#include <QDialog>

#include <memory>

class QFileSystemModel;

namespace Ui {
class TFmSetBackFile;
}

// The folder chooser of the backup settings windows. Linux has no drives:
// DriveComboBox1 lists the mounted volumes, DirectoryListBox1 the folders of
// the chosen one. The caller takes selectedDirectory() after OK.
class TFmSetBackFile : public QDialog
{
    Q_OBJECT

public:
    explicit TFmSetBackFile(QWidget *parent = nullptr);
    ~TFmSetBackFile() override;

    // An absolute path without a trailing "/" (except the root itself).
    QString selectedDirectory() const { return m_directory; }
    // Opens at path, or at its nearest existing parent.
    void setDirectory(const QString &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void driveChosen(int index);
    void showFolder(const QString &folder);
    void reveal();

    std::unique_ptr<Ui::TFmSetBackFile> ui;
    QFileSystemModel *m_dirs;
    QString m_directory;
    bool m_revealing = false; // until the user takes the folder list over
};
