#include "backup/gui/backupwindows.h"

#include "backup/gui/lefttorightcolumns.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace BackupWindows {

std::unique_ptr<QFileDialog> backupFileDialog(QWidget *parent, const QString &current)
{
    auto dialog = std::make_unique<QFileDialog>(parent);
    // Qt's own dialog everywhere: it speaks the program's language and takes the proxy below.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(u"dat"_s);
    // The pattern is isolated left to right up to the end of the line, so
    // "(*.dat)" is not turned around; the dialog still finds it in the parentheses.
    dialog->setNameFilters({u"فايلهاي پشتيبان \u2066(*.dat)"_s, u"همه فايلها \u2066( *.* )"_s});
    // The file model's columns: name, size, type, date modified.
    dialog->setProxyModel(new LeftToRightColumns({1, 3}, dialog.get()));
    for (const char *name : {"lookInCombo", "fileNameEdit"}) {
        if (QWidget *path = dialog->findChild<QWidget *>(QLatin1StringView(name)))
            path->setLayoutDirection(Qt::LeftToRight);
    }
    const QFileInfo info(current);
    if (!current.isEmpty()) {
        dialog->setDirectory(info.isDir() ? current : info.absolutePath());
        if (!info.isDir())
            dialog->selectFile(info.fileName());
    }
    return dialog;
}

QString chooseBackupFile(QWidget *parent, const QString &current)
{
    const std::unique_ptr<QFileDialog> dialog = backupFileDialog(parent, current);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return {};
    return dialog->selectedFiles().first();
}

} // namespace BackupWindows
