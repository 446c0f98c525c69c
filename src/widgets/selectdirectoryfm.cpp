#include "widgets/selectdirectoryfm.h"
#include "ui_selectdirectoryfm.h"

#include "widgets/msgfm.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStorageInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QString cleanFolder(const QString &path)
{
    return QDir::cleanPath(QDir(path).absolutePath());
}

// True when folder is root or lies below it.
bool isUnder(const QString &folder, const QString &root)
{
    if (root == "/"_L1)
        return folder.startsWith(u'/');
    return folder == root || folder.startsWith(root + u'/');
}

} // namespace

TSelectDirectoryFm::TSelectDirectoryFm(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TSelectDirectoryFm>())
{
    ui->setupUi(this);

    m_dirs = new QFileSystemModel(this);
    m_dirs->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    m_dirs->setReadOnly(true);
    ui->DirectoryListBox1->setModel(m_dirs);
    for (int column = 1; column < m_dirs->columnCount(); ++column)
        ui->DirectoryListBox1->hideColumn(column);
    ui->DirectoryListBox1->sortByColumn(0, Qt::AscendingOrder);
    ui->DirectoryListBox1->setSortingEnabled(true);

    m_files = new QFileSystemModel(this);
    m_files->setFilter(QDir::Files | QDir::NoDotAndDotDot);
    m_files->setReadOnly(true);
    ui->FileListBox1->setModel(m_files);

    fillDrives();

    connect(ui->DriveComboBox1, &QComboBox::currentIndexChanged, this,
            &TSelectDirectoryFm::driveChosen);
    connect(ui->DirectoryListBox1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TSelectDirectoryFm::directoryChosen);
    // Folders are read and sorted in the background; keep the chosen one in view.
    connect(m_dirs, &QFileSystemModel::layoutChanged, this, [this] {
        ui->DirectoryListBox1->scrollTo(ui->DirectoryListBox1->currentIndex());
    });
    connect(ui->OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->cancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    setDirectory(QString());
}

TSelectDirectoryFm::~TSelectDirectoryFm() = default;

QString TSelectDirectoryFm::selectedDirectory() const
{
    return m_directory;
}

void TSelectDirectoryFm::setDirectory(const QString &path)
{
    QString folder = cleanFolder(path.isEmpty() ? QDir::homePath() : path);
    while (!QFileInfo(folder).isDir() && folder != "/"_L1)
        folder = QFileInfo(folder).path();

    const int drive = driveIndexFor(folder);
    {
        const QSignalBlocker block(ui->DriveComboBox1);
        ui->DriveComboBox1->setCurrentIndex(drive);
    }
    showVolume(ui->DriveComboBox1->itemData(drive).toString());

    if (folder == m_dirs->rootPath()) {
        showFolder(folder);
        return;
    }
    const QModelIndex index = m_dirs->index(folder);
    ui->DirectoryListBox1->setCurrentIndex(index);
    ui->DirectoryListBox1->scrollTo(index);
    // A hidden folder is not in the list; it is still the chosen one.
    showFolder(folder);
}

bool TSelectDirectoryFm::chooseDirectory(QString &folder)
{
    setDirectory(folder);
    if (exec() != QDialog::Accepted)
        return false;
    folder = selectedDirectory();
    return true;
}

void TSelectDirectoryFm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        MsgBox::centreOnScreen(this);
}

void TSelectDirectoryFm::fillDrives()
{
    QStringList roots{u"/"_s};
    const QList<QStorageInfo> volumes = QStorageInfo::mountedVolumes();
    for (const QStorageInfo &volume : volumes) {
        const QString root = cleanFolder(volume.rootPath());
        // Bind mounts of single files and volumes that cannot be read are no places for a folder.
        if (!volume.isValid() || !volume.isReady() || !QFileInfo(root).isDir())
            continue;
        if (!roots.contains(root))
            roots.append(root);
    }
    std::sort(roots.begin() + 1, roots.end());
    for (const QString &root : std::as_const(roots))
        ui->DriveComboBox1->addItem(root, root);
}

int TSelectDirectoryFm::driveIndexFor(const QString &folder) const
{
    int best = 0;
    qsizetype bestLength = 0;
    for (int i = 0; i < ui->DriveComboBox1->count(); ++i) {
        const QString root = ui->DriveComboBox1->itemData(i).toString();
        if (isUnder(folder, root) && root.size() > bestLength) {
            best = i;
            bestLength = root.size();
        }
    }
    return best;
}

void TSelectDirectoryFm::driveChosen(int index)
{
    const QString root = ui->DriveComboBox1->itemData(index).toString();
    showVolume(root);
    showFolder(root);
}

void TSelectDirectoryFm::showVolume(const QString &root)
{
    if (m_dirs->rootPath() == root)
        return;
    m_dirs->setRootPath(root);
    ui->DirectoryListBox1->setRootIndex(m_dirs->index(root));
    ui->DirectoryListBox1->setCurrentIndex({});
}

void TSelectDirectoryFm::directoryChosen(const QModelIndex &current)
{
    showFolder(current.isValid() ? cleanFolder(m_dirs->filePath(current)) : m_dirs->rootPath());
}

void TSelectDirectoryFm::showFolder(const QString &folder)
{
    m_directory = folder;
    m_files->setRootPath(folder);
    ui->FileListBox1->setRootIndex(m_files->index(folder));
}
