/*
 * Edits the error-file settings in its controls and hands them over as one ErrFileValues, put in
 * by setValues and read back by values(). Accepting and rejecting only close the dialog; the
 * controls keep their contents either way, so a caller that wants the earlier values back must set
 * them again.
 */
#include "backup/gui/fmerrfile.h"
#include "ui_fmerrfile.h"

#include "backup/gui/fmshowerr.h"
#include "widgets/filedialogs.h"

using namespace Qt::StringLiterals;

TFmErrFile::TFmErrFile(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TFmErrFile>())
{
    ui->setupUi(this);
    m_chooser = [](QWidget *owner, const QString &current) { return ChooseFileToOpen(owner, current); };
    // The signal comes only when the tick changes, so the form has to supply the matching enabled
    // state at the start.
    connect(ui->CHBDelete, &QCheckBox::toggled, ui->SPDate, &QWidget::setEnabled);
    connect(ui->CHBDelete, &QCheckBox::toggled, ui->CMBDate, &QWidget::setEnabled);
    connect(ui->SpeedButton1, &QToolButton::clicked, this, &TFmErrFile::chooseFile);
    connect(ui->BitBtn3, &QPushButton::clicked, this, [this] {
        if (m_notice)
            m_notice->exec();
    });
    connect(ui->BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

TFmErrFile::~TFmErrFile() = default;

void TFmErrFile::setFileChooser(std::function<QString(QWidget *, const QString &)> chooser)
{
    m_chooser = std::move(chooser);
}

void TFmErrFile::chooseFile()
{
    const QString file = m_chooser ? m_chooser(this, ui->EDAddress->text()) : QString();
    if (file.isEmpty())
        return;
    ui->EDAddress->setText(file);
    ui->EDAddress->setToolTip(file);
}

ErrFileValues TFmErrFile::values() const
{
    ErrFileValues v;
    v.path = ui->EDAddress->text();
    v.deleteOld = ui->CHBDelete->isChecked();
    v.age = ui->SPDate->value();
    v.unit = ui->CMBDate->currentIndex();
    return v;
}

void TFmErrFile::setValues(const ErrFileValues &v)
{
    ui->EDAddress->setText(v.path);
    ui->EDAddress->setToolTip(v.path);
    ui->CHBDelete->setChecked(v.deleteOld);
    ui->SPDate->setValue(v.age);
    // Keeps the index within 0 to 2: a unit of 5 becomes 2, and -1 becomes 0.
    ui->CMBDate->setCurrentIndex(qBound(0, v.unit, 2));
}

void TFmErrFile::reset()
{
    ui->EDAddress->clear();
    ui->EDAddress->setToolTip(QString());
    // The age and unit keep their values.
    ui->CHBDelete->setChecked(false);
}
