#include "widgets/filedialogs.h"

#include "widgets/lefttorightcolumns.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QTreeView>

using namespace Qt::StringLiterals;

std::unique_ptr<QFileDialog> OpenFileDialog(QWidget *parent, const QString &current, const QStringList &nameFilters,
                                            const QString &defaultSuffix)
{
    auto dialog = std::make_unique<QFileDialog>(parent);
    // Qt's own dialog everywhere: it speaks the program's language and takes the proxy below.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!defaultSuffix.isEmpty())
        dialog->setDefaultSuffix(defaultSuffix);
    if (!nameFilters.isEmpty())
        dialog->setNameFilters(nameFilters);
    // The file model's columns: name, size, type, date modified.
    dialog->setProxyModel(new LeftToRightColumns({1, 3}, dialog.get()));
    for (const char *name : {"lookInCombo", "fileNameEdit"}) {
        if (QWidget *path = dialog->findChild<QWidget *>(QLatin1StringView(name)))
            path->setLayoutDirection(Qt::LeftToRight);
    }
    // The date as written above is wider than the column Qt gives it.
    if (auto *details = dialog->findChild<QTreeView *>(u"treeView"_s))
        details->header()->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    const QFileInfo info(current);
    if (!current.isEmpty()) {
        dialog->setDirectory(info.isDir() ? current : info.absolutePath());
        if (!info.isDir())
            dialog->selectFile(info.fileName());
    }
    return dialog;
}

QString ChooseFileToOpen(QWidget *parent, const QString &current, const QStringList &nameFilters,
                         const QString &defaultSuffix)
{
    const std::unique_ptr<QFileDialog> dialog = OpenFileDialog(parent, current, nameFilters, defaultSuffix);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return {};
    return dialog->selectedFiles().first();
}
