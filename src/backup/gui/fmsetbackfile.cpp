#include "backup/gui/fmsetbackfile.h"
#include "ui_fmsetbackfile.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QShowEvent>
#include <QStorageInfo>

using namespace Qt::StringLiterals;

TFmSetBackFile::TFmSetBackFile(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFmSetBackFile>()), m_dirs(new QFileSystemModel(this))
{
    ui->setupUi(this);
    m_dirs->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    ui->DirectoryListBox1->setModel(m_dirs);
    for (int column = 1; column < m_dirs->columnCount(); ++column)
        ui->DirectoryListBox1->hideColumn(column);

    QStringList roots{u"/"_s};
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        const QString root = volume.rootPath();
        if (volume.isValid() && volume.isReady() && !roots.contains(root)
            && !root.startsWith(u"/proc"_s) && !root.startsWith(u"/sys"_s) && !root.startsWith(u"/dev"_s)
            && !root.startsWith(u"/run"_s))
            roots << root;
    }
    ui->DriveComboBox1->addItems(roots);

    connect(ui->DriveComboBox1, &QComboBox::activated, this, &TFmSetBackFile::driveChosen);
    connect(ui->DirectoryListBox1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid())
                    showFolder(m_dirs->filePath(current));
            });
    // The model reads and sorts folders in the background: the chosen folder
    // is opened out and brought into sight again as rows arrive and move,
    // until the user takes over.
    const auto again = [this] {
        if (m_revealing)
            reveal();
    };
    connect(m_dirs, &QFileSystemModel::directoryLoaded, this, again);
    connect(m_dirs, &QAbstractItemModel::layoutChanged, this, again);
    ui->DirectoryListBox1->installEventFilter(this);
    ui->DirectoryListBox1->viewport()->installEventFilter(this);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->BitBtn15, &QPushButton::clicked, this, &QDialog::reject);
    setDirectory(QDir::homePath());
}

TFmSetBackFile::~TFmSetBackFile() = default;

void TFmSetBackFile::driveChosen(int index)
{
    setDirectory(ui->DriveComboBox1->itemText(index));
}

void TFmSetBackFile::setDirectory(const QString &path)
{
    QString folder = path.isEmpty() ? QDir::homePath() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (!QFileInfo(folder).isDir() && folder != u"/"_s)
        folder = QFileInfo(folder).path();
    // The volume holding the folder: the longest listed root that is its prefix.
    int best = 0;
    for (int i = 0; i < ui->DriveComboBox1->count(); ++i) {
        const QString root = ui->DriveComboBox1->itemText(i);
        const QString prefix = root.endsWith(u'/') ? root : root + u'/';
        if ((folder == root || folder.startsWith(prefix))
            && root.size() > ui->DriveComboBox1->itemText(best).size())
            best = i;
    }
    ui->DriveComboBox1->setCurrentIndex(best);
    const QString root = ui->DriveComboBox1->itemText(best);
    ui->DirectoryListBox1->setRootIndex(m_dirs->setRootPath(root));
    showFolder(folder);
    m_revealing = true;
    reveal();
}

// The chosen folder opened out, current and in sight.
void TFmSetBackFile::reveal()
{
    const QString folder = m_directory;
    const QModelIndex index = m_dirs->index(folder);
    if (!index.isValid())
        return;
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
        ui->DirectoryListBox1->expand(parent);
    ui->DirectoryListBox1->setCurrentIndex(index);
    ui->DirectoryListBox1->scrollTo(index, QAbstractItemView::PositionAtCenter);
    // The current-row signal names the folder as the model spells it.
    showFolder(folder);
}

bool TFmSetBackFile::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::Wheel:
        m_revealing = false;
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void TFmSetBackFile::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        reveal();
}

void TFmSetBackFile::showFolder(const QString &folder)
{
    m_directory = folder;
    ui->PathLabel->setText(folder);
}
