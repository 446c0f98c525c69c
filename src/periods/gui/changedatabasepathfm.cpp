/*
 * Lets the user type or pick a new folder for the current period and hands it to
 * DorehEditor::ChangeDataBasePath, which does the checking and saving. The dialog keeps no state
 * of its own beyond the text field, and the result of that call decides whether it closes.
 */
#include "periods/gui/changedatabasepathfm.h"
#include "ui_changedatabasepathfm.h"

#include "periods/doreheditor.h"
#include "widgets/selectdirectoryfm.h"

#include <QShowEvent>
#include <QStyle>

using namespace Qt::StringLiterals;

TFmChangeDataBasePath::TFmChangeDataBasePath(DorehEditor &editor, TSelectDirectoryFm &picker, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFmChangeDataBasePath>()), m_editor(editor), m_picker(picker)
{
    ui->setupUi(this);
    ui->Exit->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Q), QKeySequence(Qt::Key_Escape)});
    addActions({ui->Save, ui->Exit});
    ui->BitBtn1->setText(ui->Save->text());
    ui->BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton, nullptr, this));
    ui->BitBtn2->setText(ui->Exit->text());
    ui->BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton, nullptr, this));
    ui->Dor07BitBtn->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon, nullptr, this));
    connect(ui->BitBtn1, &QPushButton::clicked, ui->Save, &QAction::trigger);
    connect(ui->BitBtn2, &QPushButton::clicked, ui->Exit, &QAction::trigger);
    connect(ui->Save, &QAction::triggered, this, &TFmChangeDataBasePath::save);
    connect(ui->Exit, &QAction::triggered, this, &QDialog::reject);
    connect(ui->Dor07BitBtn, &QToolButton::clicked, this, &TFmChangeDataBasePath::chooseFolder);
}

TFmChangeDataBasePath::~TFmChangeDataBasePath() = default;

void TFmChangeDataBasePath::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimised window is restored;
    // reloading then would overwrite what the user has typed.
    if (event->spontaneous())
        return;
    ui->Dor07Edit->setText(m_editor.value(u"Dor07"_s).toString());
    ui->Dor07Edit->setFocus();
}

void TFmChangeDataBasePath::chooseFolder()
{
    QString folder = ui->Dor07Edit->text();
    if (m_picker.chooseDirectory(folder))
        ui->Dor07Edit->setText(folder);
}

// An unchanged folder closes the dialog as a saved one does. After Refused and NotSaved it stays
// open with the text kept, so the user can correct it or leave; the editor has the message to
// show, so none is added here.
void TFmChangeDataBasePath::save()
{
    switch (m_editor.ChangeDataBasePath(ui->Dor07Edit->text())) {
    case DorehEditor::FolderChange::Unchanged:
    case DorehEditor::FolderChange::Saved:
        accept();
        break;
    case DorehEditor::FolderChange::Refused:
        ui->Dor07Edit->setFocus();
        break;
    case DorehEditor::FolderChange::NotSaved:
        break;
    }
}
