#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>

class GuiMessenger;
class Messenger;
class QFileSystemModel;
class QModelIndex;

namespace Ui {
class TSelectDirectoryFm;
}

// The one folder picker of the program. Linux has no drives: DriveComboBox1
// offers the places a folder is looked for from ("/", the home folder and
// the folder last chosen; none of the system's own mounts),
// DirectoryListBox1 the folders, FileListBox1 the files of the chosen
// folder. PathEdit shows the chosen folder and takes a typed one. OkBtn
// accepts a folder that exists, cancelBtn rejects.
class TSelectDirectoryFm : public QDialog
{
    Q_OBJECT

public:
    // messenger: where a typed path that is no folder is reported; null for
    // the program's message box.
    explicit TSelectDirectoryFm(QWidget *parent, Messenger *messenger = nullptr);
    ~TSelectDirectoryFm() override;

    // The folder chosen, an absolute path without a trailing "/".
    QString selectedDirectory() const;
    // Opens the lists at path; a folder that does not exist opens at its
    // nearest existing parent, an empty path at the folder last chosen
    // (else the home folder).
    void setDirectory(const QString &path);

    // Shows the picker modally at folder; only OK changes folder.
    bool chooseDirectory(QString &folder);

    // OK: the folder of PathEdit when it is one, else a message and the
    // picker stays open with the text as typed.
    void accept() override;

    // The folder last taken with OK in this run of the program (empty for none).
    static QString lastChosen();
    // "/", home and last, each an existing folder, once, in that order.
    static QStringList places(const QString &home, const QString &last);
    // A typed path as a clean absolute folder ("~" is home); empty, with
    // *problem set to the message, when it is not an existing folder.
    static QString typedFolder(const QString &typed, const QString &home, QString *problem);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // For a picker that names its buttons after its caller's window.
    void nameButtons(const QString &ok, const QString &cancel);

private:
    void fillPlaces();
    void placeChosen(int index);
    void directoryChosen(const QModelIndex &current);
    void showFolder(const QString &folder);
    void reveal();
    QString treeRootFor(const QString &folder) const;
    Messenger &messenger();

    std::unique_ptr<Ui::TSelectDirectoryFm> ui;
    QFileSystemModel *m_dirs = nullptr;
    QFileSystemModel *m_files = nullptr;
    QString m_directory;
    bool m_revealing = false; // until the user takes the folder list over
    Messenger *m_messenger = nullptr;
    std::unique_ptr<GuiMessenger> m_ownMessenger;
};
