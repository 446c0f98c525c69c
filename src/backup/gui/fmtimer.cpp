/*
 * Copies a schedule between a TimerValues structure and the widgets: setValues() fills them and
 * values() reads them back. The frequency buttons choose one of three pages, the repeat box
 * enables the interval controls, and the unit limits the repeat count. These links run through
 * signals when the user acts, and setValues() also calls the same methods directly. Weekdays
 * travel as one bit mask.
 */
#include "backup/gui/fmtimer.h"
#include "ui_fmtimer.h"

#include <QButtonGroup>

using namespace Qt::StringLiterals;

namespace {

// A masked time field without any digit counts as empty.
QString maskedText(const QLineEdit *edit)
{
    const QString text = edit->text();
    // An input mask leaves its separators in the text, so isEmpty() would not detect an unfilled
    // field. A lone ":" gives an empty string, while "8:" is returned unchanged.
    for (const QChar c : text) {
        if (c.isDigit())
            return text;
    }
    return {};
}

} // namespace

TFMTimer::TFMTimer(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TFMTimer>())
{
    ui->setupUi(this);
    auto *group = new QButtonGroup(this);
    group->addButton(ui->RadioDaily, 0);
    group->addButton(ui->RadioWeekly, 1);
    group->addButton(ui->RadioMonthly, 2);
    // idClicked comes from user clicks, not from setChecked(), so setValues() has to switch the
    // page itself.
    connect(group, &QButtonGroup::idClicked, this, &TFMTimer::showFrequencyPage);
    connect(ui->CHBHour, &QCheckBox::toggled, this, &TFMTimer::repeatToggled);
    connect(ui->CMBHourMin, &QComboBox::currentIndexChanged, this, &TFMTimer::unitChanged);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->BitBtn15, &QPushButton::clicked, this, &QDialog::reject);
    ui->Notebook1->setCurrentIndex(0);
}

TFMTimer::~TFMTimer() = default;

void TFMTimer::showFrequencyPage(int index)
{
    ui->Notebook1->setCurrentIndex(index == 0 ? 0 : index == 1 ? 1 : 2);
}

void TFMTimer::repeatToggled(bool on)
{
    ui->SPHour->setEnabled(on);
    ui->CMBHourMin->setEnabled(on);
    ui->TimeEnd->setEnabled(on);
}

void TFMTimer::unitChanged(int index)
{
    // Lowering the maximum also lowers a larger value: a count of 45 becomes 24 when index 1 is
    // chosen.
    ui->SPHour->setMaximum(index == 1 ? 24 : 60);
}

TimerValues TFMTimer::values() const
{
    TimerValues v;
    v.name = ui->EDTimeName->text();
    v.enabled = ui->CHBEnable->isChecked();
    // The ids match the button group: 1 weekly, 2 monthly, and 0 for daily or when no button is
    // checked.
    v.frequency = ui->RadioWeekly->isChecked() ? 1 : ui->RadioMonthly->isChecked() ? 2 : 0;
    v.dailyEvery = ui->SPDailyNum->value();
    v.weeklyEvery = ui->SPWeekNum->value();
    v.monthDay = ui->SPMounDay->value();
    v.monthlyEvery = ui->SPMonNum->value();
    int mask = 0;
    const struct
    {
        QCheckBox *box;
        int bit;
    } days[] = {{ui->Sun, WeekdayBit::Sunday},     {ui->Mon, WeekdayBit::Monday},
                {ui->Thues, WeekdayBit::Tuesday},  {ui->Wen, WeekdayBit::Wednesday},
                {ui->Ther, WeekdayBit::Thursday},  {ui->Fri, WeekdayBit::Friday},
                {ui->Satr, WeekdayBit::Saturday}};
    // Each checked day adds its bit, so Sunday and Tuesday give the two bits combined, and no day
    // gives 0.
    for (const auto &day : days) {
        if (day.box->isChecked())
            mask |= day.bit;
    }
    v.weekMask = mask;
    v.timeBegin = maskedText(ui->TimeBegin);
    v.timeEnd = maskedText(ui->TimeEnd);
    v.dateBegin = ui->DateBegin->Date();
    v.dateEnd = ui->DateEnd->Date();
    v.repeat = ui->CHBHour->isChecked();
    // Count and unit are read even with repeat off, so their settings are kept in the structure.
    v.repeatCount = ui->SPHour->value();
    v.repeatUnit = ui->CMBHourMin->currentIndex();
    return v;
}

void TFMTimer::setValues(const TimerValues &v)
{
    ui->EDTimeName->setText(v.name);
    ui->CHBEnable->setChecked(v.enabled);
    QRadioButton *radio[] = {ui->RadioDaily, ui->RadioWeekly, ui->RadioMonthly};
    // Keeps the array index in range: 5 becomes 2 and -1 becomes 0.
    const int frequency = qBound(0, v.frequency, 2);
    radio[frequency]->setChecked(true);
    showFrequencyPage(frequency);
    ui->SPDailyNum->setValue(v.dailyEvery);
    ui->SPWeekNum->setValue(v.weeklyEvery);
    ui->SPMounDay->setValue(v.monthDay);
    ui->SPMonNum->setValue(v.monthlyEvery);
    ui->Sun->setChecked(v.weekMask & WeekdayBit::Sunday);
    ui->Mon->setChecked(v.weekMask & WeekdayBit::Monday);
    ui->Thues->setChecked(v.weekMask & WeekdayBit::Tuesday);
    ui->Wen->setChecked(v.weekMask & WeekdayBit::Wednesday);
    ui->Ther->setChecked(v.weekMask & WeekdayBit::Thursday);
    ui->Fri->setChecked(v.weekMask & WeekdayBit::Friday);
    ui->Satr->setChecked(v.weekMask & WeekdayBit::Saturday);
    ui->TimeBegin->setText(v.timeBegin);
    ui->TimeEnd->setText(v.timeEnd);
    ui->DateBegin->setDate(v.dateBegin);
    ui->DateEnd->setDate(v.dateEnd);
    ui->CHBHour->setChecked(v.repeat);
    // toggled is emitted only on a change. The direct call sets the enabled state even when the
    // box already had this value.
    repeatToggled(v.repeat);
    // The unit first: it sets the count's maximum.
    ui->CMBHourMin->setCurrentIndex(qBound(0, v.repeatUnit, 1));
    // Called directly because an unchanged index emits no signal. With a stale maximum of 24,
    // setting a count of 45 would be cut to 24.
    unitChanged(ui->CMBHourMin->currentIndex());
    ui->SPHour->setValue(v.repeatCount);
}

void TFMTimer::reset()
{
    // The enabled box, the frequency and the repeat count and unit keep their values through a
    // reset.
    ui->EDTimeName->clear();
    ui->DateBegin->ClearDate();
    ui->DateEnd->ClearDate();
    ui->TimeBegin->setText(QString());
    ui->TimeEnd->setText(QString());
    // If the box was checked, its signal also disables the count, unit and end time through
    // repeatToggled().
    ui->CHBHour->setChecked(false);
    for (QCheckBox *day : {ui->Satr, ui->Sun, ui->Mon, ui->Thues, ui->Wen, ui->Ther, ui->Fri})
        day->setChecked(false);
    ui->SPDailyNum->setValue(1);
    ui->SPWeekNum->setValue(1);
    ui->SPMounDay->setValue(1);
    ui->SPMonNum->setValue(1);
}
