#include "backup/gui/backupwindows.h"

#include <QFileDialog>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace BackupWindows {

QString chooseBackupFile(QWidget *parent, const QString &current)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(u"dat"_s);
    dialog.setNameFilters({u"فايلهاي پشتيبان (*.dat)"_s, u"همه فايلها ( *.* )"_s});
    const QFileInfo info(current);
    if (!current.isEmpty()) {
        dialog.setDirectory(info.isDir() ? current : info.absolutePath());
        if (!info.isDir())
            dialog.selectFile(info.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

} // namespace BackupWindows
