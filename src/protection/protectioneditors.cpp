/*
 * Loads, checks and writes the users admitted to a system, their menu rights and their periods.
 * AdmissionEditor is the master; both detail editors keep a reference to it, so it must outlive
 * them, and take their keys from its listed row. A typed code raises valueChanged, whose slot
 * fills in the display fields, and the before-hooks then check permission, complete the keys and
 * stamp who wrote the row. Before the master moves, inserts, edits or deletes, it has the details
 * settle their pending rows. A right is stored as a code computed from system, user, menu item and
 * column.
 */
#include "protection/protectioneditors.h"

#include "base/centraldm.h"
#include "base/curuser.h"
#include "base/messenger.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace Protection {

namespace {

const QString kDeleteCaption = u"تاييد حذف"_s;

// UserName and UserFamily come from the join and are for display, so they stay out of
// writeColumns. The left join keeps an admission listed even when its user is no longer in Users.
RecordTable admissionsTable()
{
    RecordTable t;
    t.table = u"UserSys"_s;
    t.keyColumns = {u"Uss01"_s, u"Uss02"_s};
    t.writeColumns = {u"Uss01"_s, u"Uss02"_s, u"Uss98"_s, u"Uss99"_s};
    t.selectSql = u"SELECT s.*, u.Use03 AS UserName, u.Use02 AS UserFamily FROM UserSys s"
                  " LEFT JOIN Users u ON u.Use01 = s.Uss02 WHERE s.Uss01 = ? ORDER BY s.Uss02"_s;
    t.selectValues = {0};
    return t;
}

// The three placeholders are system, user and kind, in the order RightsEditor::selectValues
// returns them. The filter uses the kind stored in the right itself, so a row whose menu item has
// vanished from Menues still appears, without a title.
RecordTable rightsTable()
{
    RecordTable t;
    t.table = u"UserTool"_s;
    t.keyColumns = {u"Utl01"_s, u"Utl02"_s, u"Utl03"_s};
    t.writeColumns = {u"Utl01"_s, u"Utl02"_s, u"Utl03"_s, u"Utl04"_s, u"Utl05"_s, u"Utl06"_s,
                      u"Utl07"_s, u"Utl08"_s, u"Utl98"_s, u"Utl99"_s};
    t.selectSql = u"SELECT t.Utl01, t.Utl02, t.Utl03, t.Utl04, t.Utl05, t.Utl06, t.Utl07, t.Utl08, t.Utl98, t.Utl99,"
                  " m.Mns04 AS MenuName, m.Mns03 AS KindMenu FROM UserTool t"
                  " LEFT JOIN Menues m ON m.Mns01 = t.Utl01 AND m.Mns02 = t.Utl03"
                  " WHERE t.Utl01 = ? AND t.Utl02 = ? AND t.Utl04 = ? ORDER BY t.Utl03"_s;
    return t;
}

// The two placeholders are system and user, as AdmissionDetailEditor::selectValues returns them.
// The period's name and dates are joined in for display and are not written back.
RecordTable periodsTable()
{
    RecordTable t;
    t.table = u"DUsers"_s;
    t.keyColumns = {u"Dus01"_s, u"Dus02"_s, u"Dus03"_s};
    t.writeColumns = {u"Dus01"_s, u"Dus02"_s, u"Dus03"_s, u"Dus98"_s, u"Dus99"_s};
    t.selectSql = u"SELECT d.*, o.Dor03 AS DorehName, o.Dor04 AS FirstDate, o.Dor05 AS LastDate FROM DUsers d"
                  " LEFT JOIN Doreh o ON o.Dor01 = d.Dus01 AND o.Dor02 = d.Dus03"
                  " WHERE d.Dus01 = ? AND d.Dus02 = ? ORDER BY d.Dus03"_s;
    return t;
}

const RightColumn kRights[] = {RightColumn::View, RightColumn::Insert, RightColumn::Delete, RightColumn::Edit};

QString rightField(RightColumn column)
{
    return u"Utl0"_s + QString::number(int(column));
}

bool isNull(const QSqlRecord &row, const QString &column)
{
    return row.value(column).isNull();
}

} // namespace

// --- AdmissionEditor ---

AdmissionEditor::AdmissionEditor(TCentralDm &dm, Messenger &messenger, QObject *parent)
    : RecordEditor(dm, messenger, admissionsTable(),
                   {u"اين كد كاربر تعريف نشده و يا از اين كد استفاده شده است  ."_s, u"كـد  تكراري است."_s},
                   parent)
{
    connect(this, &RecordEditor::valueChanged, this, &AdmissionEditor::fillNames);
}

// System 0 means none is chosen: the editor closes, and that counts as success. m_system is set
// first because beforeInsert and beforePost rely on it.
bool AdmissionEditor::openSystem(int system)
{
    m_system = system;
    if (system == 0) {
        close();
        return true;
    }
    setSelectValues({system});
    return open();
}

// This looks at the listed row, not at what is being typed, so an admission counts only once both
// its keys are there.
bool AdmissionEditor::hasAdmission() const
{
    const QSqlRecord listed = listedRecord();
    return !listed.isEmpty() && !isNull(listed, u"Uss01"_s) && !isNull(listed, u"Uss02"_s);
}

// With no listed row the value is an invalid QVariant, which converts to 0; callers read 0 as no
// admission.
int AdmissionEditor::admissionSystem() const
{
    return listedRecord().value(u"Uss01"_s).toInt();
}

int AdmissionEditor::admissionUser() const
{
    return listedRecord().value(u"Uss02"_s).toInt();
}

void AdmissionEditor::fillNames(const QString &column)
{
    // The names follow the code as it is typed; an unknown code shows none.
    if (column.compare(u"Uss02"_s, Qt::CaseInsensitive) != 0)
        return;
    const QVariant code = value(u"Uss02"_s);
    TCentralDm::Lookup found;
    if (!code.isNull())
        found = dm().LookupName(TCentralDm::UserKind, code.toInt());
    setPendingValue(u"UserFamily"_s, found.found ? found.name : QString());
    // The lower-case use03 finds the field because QSqlRecord compares field names without regard
    // to case. It is the same column the select lists as UserName, so a typed row and a loaded one
    // show the same text.
    setPendingValue(u"UserName"_s, found.found ? found.row.value(u"use03"_s).toString() : QString());
}

// Stops at the first detail that refuses; details settled before it stay settled.
bool AdmissionEditor::postDetails()
{
    for (RecordEditor *detail : std::as_const(m_details)) {
        if (!detail->checkBrowseMode())
            return false;
    }
    return true;
}

// The details read the admission's keys at the moment they post. If the master moved first, a
// right pending for one user would be written under the next one, so a detail that cannot be
// settled has to hold the move back.
bool AdmissionEditor::beforeScroll()
{
    return postDetails();
}

bool AdmissionEditor::beforeInsert()
{
    // The order matters: without a system or the insert right the chain ends before any detail is
    // posted.
    return m_system != 0 && CurMenuAllows(Right::Insert) && postDetails();
}

bool AdmissionEditor::beforeEdit()
{
    return CurMenuAllows(Right::Edit) && postDetails();
}

// The system always comes from m_system, whatever the row held. Only the user code can be missing,
// and then the window is asked to focus it and the post is refused.
bool AdmissionEditor::beforePost(QSqlRecord &row)
{
    if (isNull(row, u"Uss02"_s)) {
        emit codeFocusRequested();
        showError(u"كد شناسـايي را وارد كنيد."_s);
        return false;
    }
    row.setValue(u"Uss01"_s, m_system);
    row.setValue(u"Uss98"_s, int(CurUser.UserCode));
    row.setValue(u"Uss99"_s, CurUser.LoginDate);
    return true;
}

bool AdmissionEditor::beforeDelete()
{
    // The details are settled before the question appears, so they stay posted even if the answer
    // is no.
    if (!CurMenuAllows(Right::Delete) || !postDetails())
        return false;
    if (messenger().askYesNo(kDeleteCaption, u"كاربر جاري  و تمام امكانات را حذف مي كنيد؟"_s) != Msg::Yes)
        return false;
    // Deleting an admission to this very system must leave another holder of the protection. A
    // negative result is a failed query and shows the database error, 0 refuses the delete, and a
    // positive result lets it go on.
    if (m_system == ThisSystem) {
        QSqlError error;
        const int held = OtherProtectionHolder(database(), admissionUser(), &error);
        if (held < 0) {
            showError(DbErrorText(error));
            return false;
        }
        if (held == 0) {
            showError(u"مجاز به حذف تمامي کاربران نمي باشيد"_s);
            return false;
        }
    }
    return true;
}

// Removes the user's rights and then the periods, keyed by the row passed in. The first failure
// ends the loop and hands back its error, so the periods are not touched if the rights could not
// be deleted.
bool AdmissionEditor::deleteDependents(const QSqlRecord &listed, QSqlError *error)
{
    emit cascadeStarted();
    const int system = listed.value(u"Uss01"_s).toInt();
    const int user = listed.value(u"Uss02"_s).toInt();
    bool done = true;
    for (const QString &sql : {u"DELETE FROM UserTool WHERE Utl01 = ? AND Utl02 = ?"_s,
                               u"DELETE FROM DUsers WHERE Dus01 = ? AND Dus02 = ?"_s}) {
        QSqlQuery q(database());
        q.prepare(sql);
        q.addBindValue(system);
        q.addBindValue(user);
        if (!execGuarded(q)) {
            *error = q.lastError();
            done = false;
            break;
        }
    }
    // Sent on failure too, so each cascadeStarted gets its counterpart.
    emit cascadeFinished();
    return done;
}

// --- AdmissionDetailEditor ---

AdmissionDetailEditor::AdmissionDetailEditor(TCentralDm &dm, Messenger &messenger,
                                             const AdmissionEditor &admissions, RecordTable table,
                                             RecordErrorTexts texts, QObject *parent)
    : RecordEditor(dm, messenger, std::move(table), std::move(texts), parent), m_admissions(admissions)
{
}

QVariantList AdmissionDetailEditor::selectValues() const
{
    return {m_admissions.admissionSystem(), m_admissions.admissionUser()};
}

// While the admission has no details to show, closing is the right outcome and counts as success.
// Otherwise the keys are read afresh on every call, with the kind added by RightsEditor, so this
// has to run after the admission or the kind changes.
bool AdmissionDetailEditor::reload()
{
    if (!m_admissions.showsDetails()) {
        close();
        return true;
    }
    setSelectValues(selectValues());
    return open();
}

// Whatever the action, the lock is on the parent admission in UserSys rather than on the detail
// row. Rights and periods of one user in one system therefore share one lock, while those of
// different users do not collide.
RecordLock AdmissionDetailEditor::lockFor(Action) const
{
    return RecordLock::row(u"UserSys"_s, {m_admissions.admissionSystem(), m_admissions.admissionUser()});
}

bool AdmissionDetailEditor::beforeInsert()
{
    return CurMenuAllows(Right::Insert) && m_admissions.hasAdmission();
}

bool AdmissionDetailEditor::beforeEdit()
{
    return CurMenuAllows(Right::Edit) && m_admissions.hasAdmission();
}

bool AdmissionDetailEditor::askDelete(const QString &question)
{
    // Permission is tested first, so a user without the delete right never sees the question.
    if (!CurMenuAllows(Right::Delete))
        return false;
    return messenger().askYesNo(kDeleteCaption, question) == Msg::Yes;
}

// --- RightsEditor ---

RightsEditor::RightsEditor(TCentralDm &dm, Messenger &messenger, const AdmissionEditor &admissions, QObject *parent)
    : AdmissionDetailEditor(dm, messenger, admissions, rightsTable(),
                            {u"از اين كـد استفاده شده است ."_s, u"عنوان  تكراري است."_s}, parent)
{
    connect(this, &RecordEditor::valueChanged, this, &RightsEditor::menuItemChosen);
}

QVariantList RightsEditor::selectValues() const
{
    return {m_admissions.admissionSystem(), m_admissions.admissionUser(), m_kind};
}

// The result points into m_menuItems and is good only until that list changes. Null means the code
// is not in the list, which callers treat as a normal case.
const MenuItem *RightsEditor::menuItem(int code) const
{
    for (const MenuItem &item : m_menuItems) {
        if (item.Mns02 == code)
            return &item;
    }
    return nullptr;
}

// Works on the current values, typed ones included, so system and user must already be in the row.
// On a new row afterInsert provides them.
qint32 RightsEditor::currentRightCode(RightColumn column) const
{
    return RightCode(value(u"Utl01"_s).toInt(), value(u"Utl02"_s).toInt(), value(u"Utl03"_s).toInt(), column);
}

// An empty field or a row without a menu item grants nothing. Otherwise the stored number is
// checked against this row's own keys and column, so a number that belongs to another row does not
// count as a grant.
bool RightsEditor::granted(const QSqlRecord &row, RightColumn column)
{
    const QVariant stored = row.value(rightField(column));
    if (stored.isNull() || isNull(row, u"Utl03"_s))
        return false;
    return RightGranted(stored.toLongLong(), row.value(u"Utl01"_s).toInt(), row.value(u"Utl02"_s).toInt(),
                        row.value(u"Utl03"_s).toInt(), column);
}

bool RightsEditor::toggleRight(RightColumn column)
{
    // A toggle changes a right: it needs the edit right, also on a new row.
    if (!CurMenuAllows(Right::Edit))
        return false;
    if (!isEditing() && !edit())
        return false;
    const QString field = rightField(column);
    const qint32 code = currentRightCode(column);
    const QVariant stored = value(field);
    // If the row's code for the column is 7301, a stored 7301 becomes 0, while 0, null or a stray
    // 55 becomes 7301. The change stays pending until the row is posted.
    const bool isGranted = !stored.isNull() && stored.toLongLong() == code;
    setPendingValue(field, isGranted ? 0 : code);
    return true;
}

void RightsEditor::menuItemChosen(const QString &column)
{
    // A row that gets a menu item starts with every right granted.
    if (column.compare(u"Utl03"_s, Qt::CaseInsensitive) != 0)
        return;
    const QVariant code = value(u"Utl03"_s);
    // A code outside the list blanks the title and the kind but still receives its rights; only an
    // empty code stops before them. All four have to be computed again when the item changes,
    // because the old codes were made for the previous item.
    const MenuItem *item = code.isNull() ? nullptr : menuItem(code.toInt());
    setPendingValue(u"MenuName"_s, item ? item->Mns04 : QString());
    setPendingValue(u"KindMenu"_s, item ? QVariant(item->Mns03) : QVariant());
    if (code.isNull())
        return;
    for (RightColumn right : kRights)
        setPendingValue(rightField(right), currentRightCode(right));
}

void RightsEditor::afterInsert(QSqlRecord &row)
{
    // The admission's keys from the start, so the codes of a chosen menu
    // item are the row's own already while it is typed.
    row.setValue(u"Utl01"_s, m_admissions.admissionSystem());
    row.setValue(u"Utl02"_s, m_admissions.admissionUser());
    row.setValue(u"Utl04"_s, m_kind);
}

bool RightsEditor::beforePost(QSqlRecord &row)
{
    if (isNull(row, u"Utl03"_s)) {
        showError(u"عنوان را وارد كنيد."_s);
        return false;
    }
    const int system = m_admissions.admissionSystem();
    const int user = m_admissions.admissionUser();
    const int menu = row.value(u"Utl03"_s).toInt();
    row.setValue(u"Utl01"_s, system);
    row.setValue(u"Utl02"_s, user);
    // A menu item outside the system's list keeps the tab's kind, so the row
    // stays where it was made.
    const MenuItem *item = menuItem(menu);
    // For a listed item its own kind wins. If that differs from the tab's kind, the row drops out
    // of this tab at the next requery, as the select filters on Utl04.
    row.setValue(u"Utl04"_s, item ? item->Mns03 : m_kind);
    if (mode() == Mode::Insert) {
        for (RightColumn right : kRights)
            row.setValue(rightField(right), RightCode(system, user, menu, right));
    }
    row.setValue(u"Utl98"_s, int(CurUser.UserCode));
    row.setValue(u"Utl99"_s, CurUser.LoginDate);
    return true;
}

void RightsEditor::afterPost(Mode)
{
    // Read again before the signal, so the grid already shows the stored rows, with their joined
    // titles, when the window refreshes its select-all boxes.
    requery();
    emit rightsPosted();
}

bool RightsEditor::beforeDelete()
{
    return askDelete(u"امكان  جاري را حذف مي كنيد؟"_s);
}

// --- PeriodRightsEditor ---

PeriodRightsEditor::PeriodRightsEditor(TCentralDm &dm, Messenger &messenger, const AdmissionEditor &admissions,
                                       QObject *parent)
    : AdmissionDetailEditor(dm, messenger, admissions, periodsTable(),
                            {u"از اين دوره استفاده شده است ."_s, u"دوره  تكراري است."_s}, parent)
{
    connect(this, &RecordEditor::valueChanged, this, &PeriodRightsEditor::periodChosen);
}

// An empty or unknown code blanks the name and both dates, so the details of an earlier choice
// never linger beside a new code. The loop runs to the end, so if a code occurred twice the last
// match would be used.
void PeriodRightsEditor::periodChosen(const QString &column)
{
    if (column.compare(u"Dus03"_s, Qt::CaseInsensitive) != 0)
        return;
    const QVariant code = value(u"Dus03"_s);
    const PeriodItem *found = nullptr;
    for (const PeriodItem &period : std::as_const(m_periods)) {
        if (!code.isNull() && period.Dor02 == code.toInt())
            found = &period;
    }
    setPendingValue(u"DorehName"_s, found ? found->Dor03 : QString());
    setPendingValue(u"FirstDate"_s, found ? found->Dor04 : QString());
    setPendingValue(u"LastDate"_s, found ? found->Dor05 : QString());
}

void PeriodRightsEditor::afterInsert(QSqlRecord &row)
{
    row.setValue(u"Dus01"_s, m_admissions.admissionSystem());
    row.setValue(u"Dus02"_s, m_admissions.admissionUser());
}

bool PeriodRightsEditor::beforePost(QSqlRecord &row)
{
    if (isNull(row, u"Dus03"_s)) {
        showError(u"دوره را وارد كنيد."_s);
        return false;
    }
    // The keys are set again from the admission at post time, so the row goes to the admission
    // listed at that moment and not to whatever it held while being typed.
    row.setValue(u"Dus01"_s, m_admissions.admissionSystem());
    row.setValue(u"Dus02"_s, m_admissions.admissionUser());
    row.setValue(u"Dus98"_s, int(CurUser.UserCode));
    row.setValue(u"Dus99"_s, CurUser.LoginDate);
    return true;
}

void PeriodRightsEditor::afterPost(Mode)
{
    // Back to the posted period, among the rows as the server now has them.
    requery();
}

bool PeriodRightsEditor::beforeDelete()
{
    return askDelete(u"دوره  انتخابي را حذف مي كنيد؟"_s);
}

} // namespace Protection
