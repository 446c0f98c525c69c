#include "widgets/dateedit.h"

#include "platform/persiantext.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QValidator>

using namespace Qt::StringLiterals;

namespace {

// Only digits enter a part; Persian and Arabic-Indic digits become ASCII
// ones. A validator sees typing, paste, drop and setText alike.
class DatePartValidator final : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString &input, int &pos) const override
    {
        QString kept;
        int newPos = pos;
        for (qsizetype i = 0; i < input.size(); ++i) {
            const QChar c = NormalizeDigit(input.at(i));
            if (c >= u'0' && c <= u'9')
                kept += c;
            else if (i < pos)
                --newPos;
        }
        input = kept;
        pos = qBound(0, newPos, int(kept.size()));
        return Acceptable;
    }
};

bool isNonAsciiDigit(const QString &text, QChar *ascii)
{
    if (text.size() != 1)
        return false;
    const QChar normal = NormalizeDigit(text.at(0));
    if (normal == text.at(0))
        return false;
    *ascii = normal;
    return true;
}

} // namespace

TCustomDateEdit::TCustomDateEdit(QWidget *parent) : QFrame(parent)
{
    // The single border is drawn as the style draws a line edit's
    // (paintEvent), so the date reads as one field among the window's
    // other fields; the parts keep their one-pixel inset.
    setFrameStyle(QFrame::NoFrame);
    setLayoutDirection(Qt::RightToLeft);
    setBackgroundRole(QPalette::Base);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    // Created in tab order: year, month, day, the order a date is written
    // in; the focus enters by the year part.
    m_year = createPart(u"YearEdit"_s, DatePart::Year);
    m_month = createPart(u"MonthEdit"_s, DatePart::Month);
    m_day = createPart(u"DayEdit"_s, DatePart::Day);
    setTabOrder(m_year, m_month);
    setTabOrder(m_month, m_day);
    setFocusProxy(m_year);

    for (QLabel **label : {&m_separator1, &m_separator2}) {
        *label = new QLabel(u"/"_s, this);
        (*label)->setAlignment(Qt::AlignCenter);
        (*label)->setForegroundRole(QPalette::Text);
    }
    m_separator1->setObjectName(u"Separator1"_s);
    m_separator2->setObjectName(u"Separator2"_s);

    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        m_focusConnection = connect(app, &QApplication::focusChanged, this, &TCustomDateEdit::focusChanged);

    resize(sizeHint());
    layoutParts();
}

TCustomDateEdit::~TCustomDateEdit()
{
    // The parts lose the focus while the panel is torn down: no checks then.
    disconnect(m_focusConnection);
}

QLineEdit *TCustomDateEdit::createPart(const QString &name, DatePart part)
{
    auto *edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setFrame(false);
    edit->setMaxLength(DatePartMaxLength(part));
    edit->setAlignment(Qt::AlignCenter);
    edit->setLayoutDirection(Qt::LeftToRight);
    edit->setTextMargins(0, 0, 0, 0);
    edit->setValidator(new DatePartValidator(edit));
    edit->installEventFilter(this);
    connect(edit, &QLineEdit::textChanged, this, [this, edit] { partTextChanged(edit); });
    return edit;
}

QString TCustomDateEdit::Date() const
{
    return parts().date();
}

void TCustomDateEdit::setDate(const QString &date)
{
    const DateParts p = DateParts::fromDate(date);
    m_writing = true;
    m_year->setText(p.year);
    m_month->setText(p.month);
    m_day->setText(p.day);
    m_writing = false;
    checkPart(DatePart::Day);
    checkPart(DatePart::Month);
    checkPart(DatePart::Year);
}

QString TCustomDateEdit::Day() const
{
    return m_day->text().left(2);
}

void TCustomDateEdit::setDay(const QString &day)
{
    m_writing = true;
    m_day->setText(day.left(2));
    m_writing = false;
    checkPart(DatePart::Day);
}

QString TCustomDateEdit::Month() const
{
    return m_month->text().left(2);
}

void TCustomDateEdit::setMonth(const QString &month)
{
    m_writing = true;
    m_month->setText(month.left(2));
    m_writing = false;
    checkPart(DatePart::Month);
}

QString TCustomDateEdit::Year() const
{
    return m_year->text().left(4);
}

void TCustomDateEdit::setYear(const QString &year)
{
    m_writing = true;
    m_year->setText(year.left(4));
    m_writing = false;
    checkPart(DatePart::Year);
}

void TCustomDateEdit::ClearDate()
{
    setDate(QString());
}

void TCustomDateEdit::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    applyPartsReadOnly(readOnly);
}

void TCustomDateEdit::applyPartsReadOnly(bool readOnly)
{
    for (QLineEdit *part : {m_day, m_month, m_year})
        part->setReadOnly(readOnly);
}

void TCustomDateEdit::Change()
{
    emit OnChange();
}

DateParts TCustomDateEdit::parts() const
{
    return {m_year->text(), m_month->text(), m_day->text()};
}

void TCustomDateEdit::writePartsSilently(const DateParts &p)
{
    const bool wasDetached = m_detached;
    m_detached = true;
    if (m_year->text() != p.year)
        m_year->setText(p.year);
    if (m_month->text() != p.month)
        m_month->setText(p.month);
    if (m_day->text() != p.day)
        m_day->setText(p.day);
    m_detached = wasDetached;
}

void TCustomDateEdit::checkPart(DatePart part)
{
    DateParts p = parts();
    CheckDatePart(p, part, m_kindYear);
    writePartsSilently(p);
}

void TCustomDateEdit::checkWholeDate()
{
    DateParts p = parts();
    CheckWholeDate(p, m_kindYear);
    writePartsSilently(p);
}

bool TCustomDateEdit::isPart(const QObject *object) const
{
    return object && (object == m_day || object == m_month || object == m_year);
}

DatePart TCustomDateEdit::partOf(const QLineEdit *part) const
{
    return part == m_year ? DatePart::Year : part == m_month ? DatePart::Month : DatePart::Day;
}

void TCustomDateEdit::partTextChanged(QLineEdit *part)
{
    if (m_detached)
        return;
    m_detached = true;
    Change();
    m_detached = false;
    // A text written by a property writer leaves the focus where it is.
    if (m_writing)
        return;
    // Typing runs year, month, day, next control, wherever it began.
    const int caret = part->cursorPosition();
    if (m_year->hasFocus() && caret == 4)
        advanceTo(m_month);
    else if (m_month->hasFocus() && caret == 2)
        advanceTo(m_day);
    else if (m_day->hasFocus() && caret == 2)
        postNextControl();
}

void TCustomDateEdit::advanceTo(QLineEdit *part)
{
    part->setFocus(Qt::TabFocusReason);
}

void TCustomDateEdit::postNextControl()
{
    // Posted, so the digit is in place before the focus moves on. The Tab
    // goes out of the day part, the last part of the control's tab order.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_day->hasFocus())
                return;
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QCoreApplication::sendEvent(m_day, &tab);
        },
        Qt::QueuedConnection);
}

void TCustomDateEdit::focusChanged(QWidget *old, QWidget *now)
{
    if (isPart(old) || isPart(now))
        update(); // the frame shows where the focus is
    // A window that loses activation keeps its focus widget: no exit.
    if (!now || !isPart(old))
        return;
    checkPart(partOf(static_cast<QLineEdit *>(old)));
    if (!isPart(now))
        controlExit();
}

void TCustomDateEdit::controlExit()
{
    checkWholeDate();
    emit OnExit();
}

bool TCustomDateEdit::partKeyPress(QLineEdit *, QKeyEvent *)
{
    return false;
}

bool TCustomDateEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn && isPart(watched))
        partEntered(static_cast<QLineEdit *>(watched), static_cast<QFocusEvent *>(event)->reason());
    if (event->type() == QEvent::KeyPress && isPart(watched)) {
        auto *part = static_cast<QLineEdit *>(watched);
        auto *key = static_cast<QKeyEvent *>(event);
        QChar ascii;
        if (isNonAsciiDigit(key->text(), &ascii)) {
            QKeyEvent digit(QEvent::KeyPress, Qt::Key_0 + (ascii.unicode() - u'0'), key->modifiers(),
                            QString(ascii), key->isAutoRepeat());
            QCoreApplication::sendEvent(watched, &digit);
            return true;
        }
        if (partKeyPress(part, key))
            return true;
        const QString text = key->text();
        const bool digit = text.size() == 1 && text.at(0) >= u'0' && text.at(0) <= u'9';
        if (digit && part == m_fresh && !part->isReadOnly()) {
            // The first digit typed in a part just entered replaces it, as
            // when the part is entered by Tab: a full part would take none.
            DateParts p = parts();
            (part == m_year ? p.year : part == m_month ? p.month : p.day).clear();
            writePartsSilently(p);
        }
        // After any other key (Backspace, arrows) the part is edited in place.
        if (!isFocusKey(key->key()))
            m_fresh = nullptr;
        return false;
    }
    return QFrame::eventFilter(watched, event);
}

bool TCustomDateEdit::isFocusKey(int key)
{
    return key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Shift || key == Qt::Key_Control
        || key == Qt::Key_Alt || key == Qt::Key_Meta;
}

void TCustomDateEdit::partEntered(QLineEdit *part, Qt::FocusReason reason)
{
    // A window that comes back to the front, or a closed menu, gives the
    // part back as the user left it.
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason || reason == Qt::MenuBarFocusReason)
        return;
    m_fresh = part;
    // Shift+Tab from the next control lands on the day part, the last of
    // the chain: the control is entered by its year part all the same, so
    // that a whole date can be typed however the field is entered.
    if (reason == Qt::BacktabFocusReason && part == m_day) {
        QMetaObject::invokeMethod(
            this, [this] { if (m_day->hasFocus()) m_year->setFocus(Qt::BacktabFocusReason); }, Qt::QueuedConnection);
        return;
    }
    // A click leaves the caret where it fell; the part shows that typing
    // replaces it once the click is done.
    if (reason == Qt::MouseFocusReason)
        QMetaObject::invokeMethod(
            part, [this, part] { if (part->hasFocus() && m_fresh == part) part->selectAll(); }, Qt::QueuedConnection);
}

int TCustomDateEdit::fieldFrameWidth() const
{
    QStyleOptionFrame option;
    option.initFrom(this);
    return style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
}

void TCustomDateEdit::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    QStyleOptionFrame option;
    option.initFrom(this);
    option.rect = rect();
    option.lineWidth = fieldFrameWidth();
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const QWidget *focus = QApplication::focusWidget();
    if (focus && isAncestorOf(focus))
        option.state |= QStyle::State_HasFocus;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
}

QSize TCustomDateEdit::sizeHint() const
{
    // 84 x 22, widened when the font needs it for four digits.
    const QFontMetrics fm(font());
    const int yearWidth = fm.horizontalAdvance(u"0000"_s) + 6;
    const int unit = qMax(5, (yearWidth + 5) / 6);
    return {qMax(84, 16 * unit + 2), qMax(22, fm.height() + 4)};
}

QSize TCustomDateEdit::minimumSizeHint() const
{
    return sizeHint();
}

void TCustomDateEdit::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    layoutParts();
}

void TCustomDateEdit::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateGeometry();
}

void TCustomDateEdit::layoutParts()
{
    // Sixteen units across: label 1, year 6, month and day 4 each; the
    // year on the left whatever the window's direction.
    const int unit = (width() - 2) / 16;
    const int height = qMax(0, this->height() - 2);
    int x = 1;
    auto place = [&](QWidget *w, int units) {
        w->setGeometry(x, 1, units * unit, height);
        x += units * unit;
    };
    place(m_year, 6);
    place(m_separator1, 1);
    place(m_month, 4);
    place(m_separator2, 1);
    place(m_day, 4);
}

TDateEdit::TDateEdit(QWidget *parent) : TCustomDateEdit(parent) {}

TDBDateEdit::TDBDateEdit(QWidget *parent) : TCustomDateEdit(parent)
{
    applyPartsReadOnly(true);
}

void TDBDateEdit::setFieldText(const QString &text)
{
    m_fieldValue = text;
    if (text.isNull())
        ClearDate();
    else
        setDate(text.left(10));
    m_modified = false;
}

QString TDBDateEdit::fieldText()
{
    checkWholeDate();
    return Date();
}

void TDBDateEdit::setReadOnly(bool readOnly)
{
    TCustomDateEdit::setReadOnly(readOnly);
    applyPartsReadOnly(readOnly || !m_editing);
}

void TDBDateEdit::setEditing(bool editing)
{
    m_editing = editing;
    applyPartsReadOnly(ReadOnly() || !m_editing);
}

bool TDBDateEdit::startEdit()
{
    if (m_editing)
        return true;
    if (m_editStarter && !m_editStarter())
        return false;
    setEditing(true);
    return true;
}

void TDBDateEdit::Change()
{
    m_modified = true;
    TCustomDateEdit::Change();
}

void TDBDateEdit::updateRecord()
{
    checkWholeDate();
    // The mapper's delegate commits an editor when the editor loses the
    // focus; the focus left a part, never the panel, so tell it here.
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(this, &out);
    m_modified = false;
}

void TDBDateEdit::controlExit()
{
    if (m_editing && m_modified)
        updateRecord();
    TCustomDateEdit::controlExit();
}

bool TDBDateEdit::partKeyPress(QLineEdit *part, QKeyEvent *event)
{
    const int key = event->key();
    // Focus moves and the dialog's own keys are never the part's to drop.
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return || key == Qt::Key_Enter)
        return false;
    if (ReadOnly())
        return true;

    if (key == Qt::Key_Escape) {
        setFieldText(m_fieldValue);
        return true;
    }
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        if (!m_editing && startEdit()) {
            if ((part == dayPart() || part == monthPart()) && part->text().size() == 2) {
                DateParts p = parts();
                (part == dayPart() ? p.day : p.month).clear();
                writePartsSilently(p);
                Change();
            }
        }
        return false;
    }
    const QString text = event->text();
    if (text.isEmpty() || !text.at(0).isPrint())
        return false;
    const bool digit = text.size() == 1 && text.at(0) >= u'0' && text.at(0) <= u'9';
    if (digit) {
        if (!startEdit())
            return true;
        // A full day or month starts again with the digit typed.
        if ((part == dayPart() || part == monthPart()) && part->hasFocus() && part->text().size() == 2) {
            DateParts p = parts();
            (part == dayPart() ? p.day : p.month).clear();
            writePartsSilently(p);
        }
    }
    Change();
    return false;
}
