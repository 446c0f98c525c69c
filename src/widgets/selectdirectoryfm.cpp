/*
 * Runs a folder picker made of a list of places, a folder tree, a file list and an edit for the
 * path. setDirectory() turns a wanted path into an existing folder and roots the tree;
 * showFolder() then records it in m_directory and passes it to the file list and the edit. Because
 * the tree loads in the background, reveal() is repeated as rows arrive until a key, click or
 * wheel turn clears m_revealing. accept() goes by the text of the edit, checks it, and keeps the
 * result for later pickers in the same run.
 */
#include "widgets/selectdirectoryfm.h"
#include "ui_selectdirectoryfm.h"

#include "platform/persiantext.h"
#include "widgets/guimessenger.h"
#include "widgets/msgfm.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QShowEvent>
#include <QSignalBlocker>

using namespace Qt::StringLiterals;

namespace {

// Remembered for the run of the program, so that every picker opens where
// the user last was.
QString &lastChosenFolder()
{
    static QString folder;
    return folder;
}

// Paths are compared as plain strings here, so they need one spelling: "/home/a/../b/" becomes
// "/home/b". Links are not resolved.
QString cleanFolder(const QString &path)
{
    return QDir::cleanPath(QDir(path).absolutePath());
}

// True when folder is root or lies below it.
bool isUnder(const QString &folder, const QString &root)
{
    // The general test below would look for "//" when the root is "/".
    if (root == "/"_L1)
        return folder.startsWith(u'/');
    // The added slash stops at a whole name: "/home/ab" does not lie under "/home/a".
    return folder == root || folder.startsWith(root + u'/');
}

} // namespace

TSelectDirectoryFm::TSelectDirectoryFm(QWidget *parent, Messenger *messenger)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TSelectDirectoryFm>())
    , m_messenger(messenger)
{
    ui->setupUi(this);

    m_dirs = new QFileSystemModel(this);
    m_dirs->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    m_dirs->setReadOnly(true);
    ui->DirectoryListBox1->setModel(m_dirs);
    // Column 0 holds the name; size, type and date are of no use in the tree.
    for (int column = 1; column < m_dirs->columnCount(); ++column)
        ui->DirectoryListBox1->hideColumn(column);
    ui->DirectoryListBox1->sortByColumn(0, Qt::AscendingOrder);
    ui->DirectoryListBox1->setSortingEnabled(true);

    m_files = new QFileSystemModel(this);
    m_files->setFilter(QDir::Files | QDir::NoDotAndDotDot);
    m_files->setReadOnly(true);
    ui->FileListBox1->setModel(m_files);

    fillPlaces();

    connect(ui->DriveComboBox1, &QComboBox::activated, this, &TSelectDirectoryFm::placeChosen);
    // The view has its selection model for m_dirs just after setModel(), so this cannot move
    // further up.
    connect(ui->DirectoryListBox1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TSelectDirectoryFm::directoryChosen);
    // The model reads and sorts folders in the background: the chosen folder
    // is opened out and brought into sight again as rows arrive and move,
    // until the user takes over.
    const auto again = [this] {
        if (m_revealing)
            reveal();
    };
    connect(m_dirs, &QFileSystemModel::directoryLoaded, this, again);
    connect(m_dirs, &QAbstractItemModel::layoutChanged, this, again);
    // The viewport receives the tree's clicks and wheel turns, while keys go to the tree or the
    // edit themselves; all three are needed to notice the user.
    for (QWidget *watched : {static_cast<QWidget *>(ui->DirectoryListBox1), ui->DirectoryListBox1->viewport(),
                             static_cast<QWidget *>(ui->PathEdit)})
        watched->installEventFilter(this);
    connect(ui->OkBtn, &QPushButton::clicked, this, &TSelectDirectoryFm::accept);
    connect(ui->cancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // Comes last, as it uses both models, the filled place list and the connections.
    setDirectory(QString());
}

TSelectDirectoryFm::~TSelectDirectoryFm() = default;

QString TSelectDirectoryFm::lastChosen()
{
    return lastChosenFolder();
}

QStringList TSelectDirectoryFm::places(const QString &home, const QString &last)
{
    // The root is put in without a check, so the list is never empty and index 0 is a valid
    // fallback for the callers.
    QStringList result{u"/"_s};
    for (const QString &place : {home, last}) {
        if (place.isEmpty() || !QFileInfo(place).isDir())
            continue;
        const QString clean = cleanFolder(place);
        if (!result.contains(clean))
            result.append(clean);
    }
    return result;
}

// Returns the cleaned folder, or an empty string with the reason in problem, which must not be
// null. It touches no widget.
QString TSelectDirectoryFm::typedFolder(const QString &typed, const QString &home, QString *problem)
{
    problem->clear();
    QString path = typed.trimmed();
    if (path.isEmpty()) {
        *problem = u"مسير پوشه را وارد كنيد."_s;
        return {};
    }
    // With the home "/home/u", "~/docs" becomes "/home/u/docs". A form such as "~name" is not
    // expanded and fails the next check.
    if (path == u'~' || path.startsWith("~/"_L1))
        path = home + path.mid(1);
    if (!path.startsWith(u'/')) {
        *problem = u"مسير %1 كامل نيست؛ مسير را از ريشه (/) بنويسيد."_s.arg(QuotedPath(path));
        return {};
    }
    const QString folder = QDir::cleanPath(path);
    const QFileInfo info(folder);
    if (!info.exists()) {
        *problem = u"پوشه %1 وجود ندارد."_s.arg(QuotedPath(folder));
        return {};
    }
    if (!info.isDir()) {
        *problem = u"%1 پوشه نيست؛ يك پوشه انتخاب كنيد."_s.arg(QuotedPath(folder));
        return {};
    }
    return folder;
}

QString TSelectDirectoryFm::selectedDirectory() const
{
    return m_directory;
}

// With the home "/home/u", the folder "/home/u/docs" gives a tree that starts at the home, while
// "/srv" gives one that starts at "/".
QString TSelectDirectoryFm::treeRootFor(const QString &folder) const
{
    const QString home = cleanFolder(QDir::homePath());
    return home != "/"_L1 && isUnder(folder, home) ? home : u"/"_s;
}

void TSelectDirectoryFm::setDirectory(const QString &path)
{
    QString folder = path;
    if (folder.isEmpty())
        folder = lastChosenFolder();
    folder = cleanFolder(folder.isEmpty() ? QDir::homePath() : folder);
    // A folder that is gone is replaced by its nearest existing parent: "/srv/a/b" may end as
    // "/srv". The test for "/" ends the climb in any case.
    while (!QFileInfo(folder).isDir() && folder != "/"_L1)
        folder = QFileInfo(folder).path();

    const QString root = treeRootFor(folder);
    if (m_dirs->rootPath() != root) {
        ui->DirectoryListBox1->setRootIndex(m_dirs->setRootPath(root));
        // Clearing the current row can call directoryChosen(), which sets m_directory to the new
        // root; showFolder() further down puts the wanted folder back, so it has to come after
        // this.
        ui->DirectoryListBox1->setCurrentIndex({});
    }
    // The place of the folder itself when it is one, else the place the list starts from.
    {
        const QSignalBlocker block(ui->DriveComboBox1);
        int place = ui->DriveComboBox1->findData(folder);
        if (place < 0)
            place = qMax(0, ui->DriveComboBox1->findData(root));
        ui->DriveComboBox1->setCurrentIndex(place);
    }
    showFolder(folder);
    // reveal() reads m_directory, so showFolder() comes first. The flag lets the model's signals
    // continue the work when the rows are not there yet.
    m_revealing = true;
    reveal();
}

// folder is both the starting point and the result; on cancel it keeps its value.
bool TSelectDirectoryFm::chooseDirectory(QString &folder)
{
    setDirectory(folder);
    if (exec() != QDialog::Accepted)
        return false;
    folder = selectedDirectory();
    return true;
}

// The text of the edit decides, not the tree's current row, so a typed path needs no Enter or
// click in the tree. On a problem the dialog stays open with the focus in the edit.
void TSelectDirectoryFm::accept()
{
    QString problem;
    const QString folder = typedFolder(ui->PathEdit->text(), cleanFolder(QDir::homePath()), &problem);
    if (!problem.isEmpty()) {
        messenger().showMsg(u"خطا"_s, problem, Msg::Error);
        ui->PathEdit->setFocus();
        return;
    }
    // Stored before QDialog::accept(), so that whoever reacts to the closing already finds the
    // result.
    m_directory = folder;
    lastChosenFolder() = folder;
    QDialog::accept();
}

// A messenger passed in is used but not owned; without one, a GuiMessenger is made at the first
// message and kept by the dialog.
Messenger &TSelectDirectoryFm::messenger()
{
    if (m_messenger)
        return *m_messenger;
    if (!m_ownMessenger)
        m_ownMessenger = std::make_unique<GuiMessenger>();
    return *m_ownMessenger;
}

void TSelectDirectoryFm::nameButtons(const QString &ok, const QString &cancel)
{
    // The connections and ui pointers do not depend on object names, so they still hold after
    // renaming.
    ui->OkBtn->setObjectName(ok);
    ui->cancelBtn->setObjectName(cancel);
}

void TSelectDirectoryFm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for example after minimising; the user's
    // text and place are left as they are.
    if (event->spontaneous())
        return;
    // The folder last chosen may have changed since the picker was made.
    fillPlaces();
    {
        // Refilling the list lost its current entry, so it is chosen again: the folder itself,
        // else the tree's root, else the first.
        const QSignalBlocker block(ui->DriveComboBox1);
        int place = ui->DriveComboBox1->findData(m_directory);
        if (place < 0)
            place = qMax(0, ui->DriveComboBox1->findData(m_dirs->rootPath()));
        ui->DriveComboBox1->setCurrentIndex(place);
    }
    reveal();
    ui->PathEdit->setFocus();
    ui->PathEdit->selectAll();
    MsgBox::centreOnScreen(this);
}

bool TSelectDirectoryFm::eventFilter(QObject *watched, QEvent *event)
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
    // The filter just takes note; the event still reaches its widget.
    return QDialog::eventFilter(watched, event);
}

void TSelectDirectoryFm::fillPlaces()
{
    const QSignalBlocker block(ui->DriveComboBox1);
    ui->DriveComboBox1->clear();
    for (const QString &place : places(QDir::homePath(), lastChosenFolder()))
        ui->DriveComboBox1->addItem(place, place);
}

void TSelectDirectoryFm::placeChosen(int index)
{
    setDirectory(ui->DriveComboBox1->itemData(index).toString());
}

// The chosen folder opened out, current and in sight.
void TSelectDirectoryFm::reveal()
{
    // A copy is needed: setCurrentIndex() below can call directoryChosen(), which writes to
    // m_directory.
    const QString folder = m_directory;
    const QModelIndex index = m_dirs->index(folder);
    if (!index.isValid() || folder == m_dirs->rootPath())
        return;
    // Each level up to the top is expanded, since a row is hidden while any folder above it is
    // closed.
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
        ui->DirectoryListBox1->expand(parent);
    ui->DirectoryListBox1->setCurrentIndex(index);
    ui->DirectoryListBox1->scrollTo(index, QAbstractItemView::PositionAtCenter);
    // The current-row signal names the folder as the model spells it.
    showFolder(folder);
}

void TSelectDirectoryFm::directoryChosen(const QModelIndex &current)
{
    // With no current row the choice falls back to the tree's root.
    showFolder(current.isValid() ? cleanFolder(m_dirs->filePath(current)) : m_dirs->rootPath());
}

// The folder on show is set through here, whatever it came from, so m_directory and the file list
// change together. The edit follows unless it has the focus and holds text the user has changed.
void TSelectDirectoryFm::showFolder(const QString &folder)
{
    m_directory = folder;
    m_files->setRootPath(folder);
    ui->FileListBox1->setRootIndex(m_files->index(folder));
    // A path being typed is not overwritten by the list catching up.
    if (!ui->PathEdit->hasFocus() || !ui->PathEdit->isModified()) {
        ui->PathEdit->setText(folder);
        ui->PathEdit->setModified(false);
    }
}
