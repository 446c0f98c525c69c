#pragma once

#include <QString>

class QWidget;

// What the backup and restore windows share.
namespace BackupWindows {

// The file field's browse button: an open-file dialog for backup files
// starting at the current text; empty when cancelled.
QString chooseBackupFile(QWidget *parent, const QString &current);

} // namespace BackupWindows
