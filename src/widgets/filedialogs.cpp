#include "widgets/filedialogs.h"

#include "platform/persiantext.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QTreeView>

using namespace Qt::StringLiterals;

namespace {

// The file model's columns as the program's grids show them: the size and
// the time isolated left to right, the time as digits, and the kind in
// Persian (Qt's translation leaves "Folder" and the MIME comments English).
// Sorting still runs on the file model's own values.
class FileColumns final : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        const QVariant value = QSortFilterProxyModel::data(index, role);
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || !files || index.column() == 0)
            return value;
        const QModelIndex source = mapToSource(index);
        switch (index.column()) {
        case 1: {
            const QString size = value.toString().trimmed();
            return size.isEmpty() ? size : LeftToRight(size);
        }
        case 2: {
            if (files->isDir(source))
                return u"پوشه"_s;
            const QString suffix = files->fileInfo(source).suffix();
            return suffix.isEmpty() ? u"فايل"_s : u"فايل "_s + LeftToRight(suffix.toUpper());
        }
        case 3: {
            const QDateTime modified = files->lastModified(source);
            return modified.isValid() ? LeftToRight(modified.toString(u"yyyy/MM/dd HH:mm:ss"_s)) : QVariant();
        }
        default:
            return value;
        }
    }
};

} // namespace

namespace {

std::unique_ptr<QFileDialog> FileDialog(QWidget *parent, const QString &current, const QStringList &nameFilters,
                                        const QString &defaultSuffix, QFileDialog::AcceptMode mode)
{
    auto dialog = std::make_unique<QFileDialog>(parent);
    // Qt's own dialog everywhere: it speaks the program's language and takes the proxy below.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (mode == QFileDialog::AcceptSave) {
        dialog->setWindowTitle(u"ذخيره"_s);
        dialog->setLabelText(QFileDialog::Accept, u"ذخيره"_s);
    }
    if (!defaultSuffix.isEmpty())
        dialog->setDefaultSuffix(defaultSuffix);
    if (!nameFilters.isEmpty())
        dialog->setNameFilters(nameFilters);
    dialog->setProxyModel(new FileColumns(dialog.get()));
    for (const char *name : {"lookInCombo", "fileNameEdit"}) {
        if (QWidget *path = dialog->findChild<QWidget *>(QLatin1StringView(name)))
            path->setLayoutDirection(Qt::LeftToRight);
    }
    // The time as written above is wider than the column Qt gives it.
    if (auto *details = dialog->findChild<QTreeView *>(u"treeView"_s))
        details->header()->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    // Wide enough for the name, size, kind and time columns side by side,
    // within the screen it opens on.
    if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        dialog->resize(qMin(900, available.width() * 9 / 10), qMin(560, available.height() * 8 / 10));
    }
    const QFileInfo info(current);
    if (!current.isEmpty()) {
        dialog->setDirectory(info.isDir() ? current : info.absolutePath());
        if (!info.isDir())
            dialog->selectFile(info.fileName());
    }
    return dialog;
}

QString Choose(const std::unique_ptr<QFileDialog> &dialog)
{
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return {};
    return dialog->selectedFiles().first();
}

} // namespace

std::unique_ptr<QFileDialog> OpenFileDialog(QWidget *parent, const QString &current, const QStringList &nameFilters,
                                            const QString &defaultSuffix)
{
    return FileDialog(parent, current, nameFilters, defaultSuffix, QFileDialog::AcceptOpen);
}

std::unique_ptr<QFileDialog> SaveFileDialog(QWidget *parent, const QString &current, const QStringList &nameFilters,
                                            const QString &defaultSuffix)
{
    return FileDialog(parent, current, nameFilters, defaultSuffix, QFileDialog::AcceptSave);
}

QString ChooseFileToSave(QWidget *parent, const QString &current, const QStringList &nameFilters,
                         const QString &defaultSuffix)
{
    return Choose(SaveFileDialog(parent, current, nameFilters, defaultSuffix));
}

QString ChooseFileToOpen(QWidget *parent, const QString &current, const QStringList &nameFilters,
                         const QString &defaultSuffix)
{
    return Choose(OpenFileDialog(parent, current, nameFilters, defaultSuffix));
}
