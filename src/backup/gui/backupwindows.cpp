/*
 * Supplies the file dialogs for backup files. Both functions pass the same filters and the dat
 * suffix to the save or the open variant, so the ready-made dialog and the browse button offer the
 * same choice.
 */
#include "backup/gui/backupwindows.h"

#include "widgets/filedialogs.h"

#include <QFileDialog>

using namespace Qt::StringLiterals;

namespace BackupWindows {

namespace {

QStringList backupFilters()
{
    return {u"فايلهاي پشتيبان \u2066(*.dat)"_s, u"همه فايلها \u2066( *.* )"_s};
}

} // namespace

std::unique_ptr<QFileDialog> backupFileDialog(QWidget *parent, const QString &current, bool saving)
{
    return saving ? SaveFileDialog(parent, current, backupFilters(), u"dat"_s)
                  : OpenFileDialog(parent, current, backupFilters(), u"dat"_s);
}

QString chooseBackupFile(QWidget *parent, const QString &current, bool saving)
{
    return saving ? ChooseFileToSave(parent, current, backupFilters(), u"dat"_s)
                  : ChooseFileToOpen(parent, current, backupFilters(), u"dat"_s);
}

} // namespace BackupWindows
