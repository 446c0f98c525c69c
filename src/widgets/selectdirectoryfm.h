#pragma once

#include <QDialog>

#include <memory>

class QFileSystemModel;
class QModelIndex;

namespace Ui {
class TSelectDirectoryFm;
}

// The folder picker. Linux has no drives: DriveComboBox1 lists the mounted
// volumes ("/" first), DirectoryListBox1 the folders of the chosen volume and
// FileListBox1 the files of the chosen folder. OkBtn accepts, cancelBtn rejects.
class TSelectDirectoryFm : public QDialog
{
    Q_OBJECT

public:
    explicit TSelectDirectoryFm(QWidget *parent);
    ~TSelectDirectoryFm() override;

    // The folder chosen in DirectoryListBox1, an absolute path without a trailing "/".
    QString selectedDirectory() const;
    // Opens the lists at path; a folder that does not exist opens at its
    // nearest existing parent, an empty path at the home folder.
    void setDirectory(const QString &path);

    // Shows the picker modally at folder; only OK changes folder.
    bool chooseDirectory(QString &folder);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fillDrives();
    void driveChosen(int index);
    void directoryChosen(const QModelIndex &current);
    void showVolume(const QString &root);
    void showFolder(const QString &folder);
    int driveIndexFor(const QString &folder) const;

    std::unique_ptr<Ui::TSelectDirectoryFm> ui;
    QFileSystemModel *m_dirs = nullptr;
    QFileSystemModel *m_files = nullptr;
    QString m_directory;
};
