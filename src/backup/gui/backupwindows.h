#pragma once

#include <QString>

#include <memory>

class QFileDialog;
class QWidget;

// What the backup and restore windows share.
namespace BackupWindows {

// The open-file dialog for backup files, starting at current: Qt's own
// dialog (its texts in Persian), with sizes, dates, paths and patterns read
// left to right inside it.
// With saving true, its save form: the backup window asks where to write.
std::unique_ptr<QFileDialog> backupFileDialog(QWidget *parent, const QString &current, bool saving = false);

// The file field's browse button: that dialog, shown; empty when cancelled.
QString chooseBackupFile(QWidget *parent, const QString &current, bool saving = false);

} // namespace BackupWindows
