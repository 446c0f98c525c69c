#pragma once

#include <QDialog>

#include <memory>

class DorehEditor;
class TSelectDirectoryFm;

namespace Ui {
class TFmChangeDataBasePath;
}

// Records a new database folder for the current period of the periods
// window, once the database has been moved there by other means: the folder
// is accepted only where the database's tablespace lies, and the period row
// (with its siblings) is saved through the periods window's editor.
class TFmChangeDataBasePath : public QDialog
{
    Q_OBJECT

public:
    TFmChangeDataBasePath(DorehEditor &editor, TSelectDirectoryFm &picker, QWidget *parent = nullptr);
    ~TFmChangeDataBasePath() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void chooseFolder();
    void save();

    std::unique_ptr<Ui::TFmChangeDataBasePath> ui;
    DorehEditor &m_editor;
    TSelectDirectoryFm &m_picker;
};
