#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QFileDialog;
class QWidget;

// Qt's own open-file dialog (its texts in Persian), starting at current, with
// sizes, dates, paths and patterns read left to right inside it. A pattern in
// nameFilters stands after U+2066 so that "(*.dat)" is not turned around.
std::unique_ptr<QFileDialog> OpenFileDialog(QWidget *parent, const QString &current,
                                            const QStringList &nameFilters = {},
                                            const QString &defaultSuffix = {});

// The same dialog in its save form: titled and buttoned for saving, for a
// file that is to be written (it need not exist yet).
std::unique_ptr<QFileDialog> SaveFileDialog(QWidget *parent, const QString &current,
                                            const QStringList &nameFilters = {},
                                            const QString &defaultSuffix = {});

// That dialog, shown; the chosen file, or empty when cancelled.
QString ChooseFileToOpen(QWidget *parent, const QString &current, const QStringList &nameFilters = {},
                         const QString &defaultSuffix = {});
QString ChooseFileToSave(QWidget *parent, const QString &current, const QStringList &nameFilters = {},
                         const QString &defaultSuffix = {});
