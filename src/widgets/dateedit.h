#pragma once

#include "base/datepartcheck.h"

#include <QFrame>

#include <functional>

class QLabel;
class QLineEdit;
class QKeyEvent;

// The date entry control: a bordered panel holding the year, month and day
// parts, left to right also in a right-to-left window, with "/" labels
// between them; its date is the Persian text "YYYY/MM/DD". The focus enters
// by the year part (a click: the part clicked), and typing runs year, month,
// day, next control; the first digit typed in a part just entered replaces
// what it held. Each part is checked silently when it is left,
// and an incomplete date is emptied when the whole control is left. Persian
// and Arabic-Indic digits count as digits; nothing else enters a part, typed
// or pasted. Parts: objectName "DayEdit", "MonthEdit", "YearEdit".
class TCustomDateEdit : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(QString Date READ Date WRITE setDate NOTIFY OnChange)
    Q_PROPERTY(QString Day READ Day WRITE setDay NOTIFY OnChange)
    Q_PROPERTY(QString Month READ Month WRITE setMonth NOTIFY OnChange)
    Q_PROPERTY(QString Year READ Year WRITE setYear NOTIFY OnChange)
    Q_PROPERTY(DateKinds::TKindYear KindYear READ KindYear WRITE setKindYear)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE setReadOnly)

public:
    explicit TCustomDateEdit(QWidget *parent = nullptr);
    ~TCustomDateEdit() override;

    // "YYYY/MM/DD" of the three parts as they stand; empty when any is empty.
    QString Date() const;
    // Takes characters 1-4, 6-7 and 9-10 as year, month and day, then checks
    // the day, the month and the year part.
    void setDate(const QString &date);
    QString Day() const;
    void setDay(const QString &day);
    QString Month() const;
    void setMonth(const QString &month);
    QString Year() const;
    void setYear(const QString &year);
    void ClearDate();

    TKindYear KindYear() const { return m_kindYear; }
    void setKindYear(TKindYear kind) { m_kindYear = kind; }
    bool ReadOnly() const { return m_readOnly; }
    virtual void setReadOnly(bool readOnly);

    QLineEdit *yearPart() const { return m_year; }
    QLineEdit *monthPart() const { return m_month; }
    QLineEdit *dayPart() const { return m_day; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // Once for every change of a part by typing or by a property writer;
    // not for the silent corrections of a check.
    void OnChange();
    // The focus left the whole control (after its checks).
    void OnExit();

protected:
    // Fires OnChange.
    virtual void Change();
    // The whole control lost the focus: checks, then OnExit.
    virtual void controlExit();
    // A key pressed in a part, digits already made ASCII; true drops it.
    virtual bool partKeyPress(QLineEdit *part, QKeyEvent *event);

    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

    DateParts parts() const;
    // Writes the parts with the change handling detached: no OnChange.
    void writePartsSilently(const DateParts &parts);
    void checkPart(DatePart part);
    void checkWholeDate();
    void applyPartsReadOnly(bool readOnly);
    bool isPart(const QObject *object) const;
    DatePart partOf(const QLineEdit *part) const;

private:
    QLineEdit *createPart(const QString &name, DatePart part);
    void partTextChanged(QLineEdit *part);
    void focusChanged(QWidget *old, QWidget *now);
    // Moves the focus on while typing.
    void advanceTo(QLineEdit *part);
    void partEntered(QLineEdit *part, Qt::FocusReason reason);
    static bool isFocusKey(int key);
    // The focus to the window's control after this one, once the digit is in.
    void postNextControl();
    void layoutParts();
    int fieldFrameWidth() const;

    QLineEdit *m_day = nullptr;
    QLineEdit *m_month = nullptr;
    QLineEdit *m_year = nullptr;
    QLabel *m_separator1 = nullptr;
    QLabel *m_separator2 = nullptr;
    TKindYear m_kindYear = kyPersian;
    bool m_readOnly = false;
    bool m_detached = false;
    bool m_writing = false;
    QLineEdit *m_fresh = nullptr; // the part just entered, not typed in yet
    QMetaObject::Connection m_focusConnection;
};

// The date edit of the dialogs.
class TDateEdit : public TCustomDateEdit
{
    Q_OBJECT

public:
    explicit TDateEdit(QWidget *parent = nullptr);
};

// The date edit bound to a text field of a record. Any record model binds it
// through QDataWidgetMapper (its user property is the field's text): the
// mapper's writes show a record without marking it modified; the mapper's
// reads check the parts and give "YYYY/MM/DD", or the empty text for an
// incomplete date. Leaving the control after a change commits the field
// through the mapper (AutoSubmit).
//
// The parts are writable only while the record is being edited. Typing a
// digit, Backspace or Delete starts the edit through the edit starter (by
// default the edit always starts; a window with its own edit state sets a
// starter and calls setEditing(false) after posting or cancelling). Escape
// restores the field's value. With a read-only link every key is dropped.
class TDBDateEdit : public TCustomDateEdit
{
    Q_OBJECT
    Q_PROPERTY(QString fieldText READ fieldText WRITE setFieldText USER true)

public:
    explicit TDBDateEdit(QWidget *parent = nullptr);

    // The record's value as the mapper shows it (data change).
    void setFieldText(const QString &text);
    // The value to store (update of the record): the checked date or "".
    QString fieldText();

    // The link's read-only flag.
    void setReadOnly(bool readOnly) override;
    bool isEditing() const { return m_editing; }
    void setEditing(bool editing);
    // Asked to put the record into edit mode; returns whether it did.
    void setEditStarter(std::function<bool()> starter) { m_editStarter = std::move(starter); }
    bool isModified() const { return m_modified; }

protected:
    void Change() override;
    void controlExit() override;
    bool partKeyPress(QLineEdit *part, QKeyEvent *event) override;

private:
    bool startEdit();
    void updateRecord();

    std::function<bool()> m_editStarter;
    QString m_fieldValue;
    bool m_editing = false;
    bool m_modified = false;
};
