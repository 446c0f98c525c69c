/*
 * Holds the captions, labels, questions and messages of the assignment windows as shared
 * constants, so that the window code names a text instead of repeating it. Being inline, each
 * constant is one object for the whole program, however many sources include the header. The
 * literal operators are brought in inside the namespace, which keeps them out of the including
 * file's global scope. Spaces, stretched letters and letter forms are part of the texts, so
 * near-equal ones are not interchangeable.
 */
#pragma once

#include <QString>

// The texts of the period, menu and user assignment windows, as the suite
// has always shown them (their spelling included).
namespace TakhsisTexts {

using namespace Qt::StringLiterals;

inline const QString Error = u"خطا"_s;
// Caption of the question that TakhsisList::beforeDelete asks, whichever list is deleting.
inline const QString DeleteCaption = u"تاييد حذف"_s;
inline const QString NoDeleteRight = u"مجاز به حذف نيستيد."_s;
// TakhsisMenuTool::confirm passes this, NothingSelectedUser and MenuAssignFailed to insertChosen
// as one group, so their order there matters.
inline const QString NoInsertUserRight = u"مجاز به درج كاربر نيستيد."_s;
inline const QString NoInsertPeriodRight = u"مجاز به درج دوره نيستيد."_s;
inline const QString NothingSelectedPeriod = u"هيچ دوره اي انتخاب نشده است."_s;
inline const QString NothingSelectedUser = u"هيچ كاربري انتخاب نشده است."_s;
inline const QString NothingSelectedMenu = u"هيچ منويي انتخاب نشده است."_s;
inline const QString Exit = u"خـروج"_s;
inline const QString Cancel = u"انصراف"_s;
inline const QString DorehCaption = u"مديريت دوره ها"_s;
// The blanks on both sides belong to the text; trimming them changes the width it takes.
inline const QString DorehKindCaption = u"  بر اساس    "_s;
inline const QString DorehKindSystem = u"سيستم"_s;
inline const QString DorehKindPeriod = u"دوره"_s;
// Written with the Persian kaf, while UserCode below uses the Arabic one. They are different
// characters, so a search or comparison with one form does not find the other.
inline const QString DorehKindUser = u"کاربر"_s;
inline const QString SystemTitleLabel = u" عنـوان سيستـم :"_s;
inline const QString PeriodName = u"نــام دوره "_s;
inline const QString PeriodStart = u"تـاريخ شروع"_s;
inline const QString PeriodEnd = u"تـاريخ پايان"_s;
inline const QString UserCode = u"كد كاربر"_s;
inline const QString UserFamily = u"نام خانوادگي كاربر"_s;
inline const QString UserFirstName = u"نام كاربر"_s;
// Contains the stretching character, so it does not compare equal to UserSystemTitle, which has
// the same words without it.
inline const QString SystemTitle = u"عنـوان سيستـم"_s;
inline const QString DorehInsertUsers = u"تخصيص كاربر به دوره"_s;
inline const QString DorehInsertPeriods = u"تخصيص دوره به کاربر"_s;
inline const QString DorehDeleteUser = u"حدف كاربر از دوره تخصيص يافته"_s;
inline const QString DorehDeletePeriod = u"حدف دوره از کاربر تخصيص يافته"_s;
inline const QString DorehOnvanSystem = u"نام سيستم :"_s;
inline const QString DorehOnvanPeriod = u"نام دوره      :"_s;
inline const QString DorehOnvanUser = u"عنوان کاربر:"_s;
inline const QString DorehUserInsertPeriods = u"تخصيص دوره"_s;
inline const QString DorehUserInsertUsers = u"تخصيص كاربر"_s;
inline const QString DorehUserFailedUsers = u"خطا در تحصيص دوره به كاربر !"_s;
inline const QString DorehUserFailedPeriods = u"خطا در تخصيص کاربر به دوره!"_s;
// Question and failure text form a pair, in the shape setDeleteTexts takes them.
inline const QString DorehDeleteQuestion = u"آيا دوره تخصيص يافته به اين كاربر حذف شود ؟"_s;
inline const QString DorehDeleteFailed = u"خطا در حذف دوره تحصيص يافته به كاربر !"_s;
inline const QString MenuCaption = u"مديريت منوها"_s;
// The four names from here follow the kind items 0 to 3: editing forms, reports, features, side
// features. Periods has no item in the menu manager, which refuses anything above 3.
inline const QString KindEditForms = u"فرمهاي ويرايش"_s;
inline const QString KindReports = u"گزارشات"_s;
inline const QString KindFeatures = u"امكانات"_s;
inline const QString KindSideFeatures = u"امكانات جانبي"_s;
inline const QString KindPeriods = u"دوره ها"_s;
inline const QString MenuTitle = u"عنوان منو"_s;
// New rows grant view, insert, edit and delete for every kind, although the last three are shown
// only for editing forms.
inline const QString RightView = u"مشاهده"_s;
inline const QString RightInsert = u"درج"_s;
inline const QString RightEdit = u"ويرايش"_s;
inline const QString RightDelete = u"حذف"_s;
inline const QString RightAccess = u"دسترسي"_s;
inline const QString MenuInsert = u"تخصيص كاربر به منو"_s;
inline const QString MenuDelete = u"حدف كاربر از منو تخصيص يافته"_s;
inline const QString MenuToolCaption = u"تخصيص منو به كاربر"_s;
// Tells the user both conditions of the dialog's select, admission to the system and no row yet
// for this menu, so it has to change whenever that select does.
inline const QString NobodyToAssignMenu =
    u"كاربري براي تخصيص اين منو نيست: فقط كاربراني كه به اين سيستم دسترسي دارند و اين منو را ندارند در اين فهرست مي آيند. كاربر را نخست در پنجره حفاظت به سيستم تخصيص دهيد."_s;
inline const QString MenuToolMenuLabel = u"نام منو        :"_s;
inline const QString MenuToolSystemLabel = u"نام سيستم :"_s;
inline const QString MenuToolInsert = u"تخصيص كاربر"_s;
inline const QString MenuDeleteQuestion = u"آيا منوي تخصيص يافته به اين كاربر حذف شود ؟"_s;
// Replaces the server's own message while a holder is being deleted, so the database's reason does
// not appear in it.
inline const QString MenuDeleteFailed = u"خطا در حذف منوي تحصيص يافته به كاربر !"_s;
// A refused post in a walk shows nothing by itself, so the wording for that failure has to come
// from the caller, as here.
inline const QString MenuAssignFailed = u"خطا در تحصيص منو به كاربر !"_s;
inline const QString UserCaption = u"ورسكاد"_s;
inline const QString UserSystemTitle = u"عنوان سيستم"_s;
inline const QString UserInsertMenu = u"تخصيص منو به كاربر"_s;
inline const QString UserInsertPeriod = u"تخصيص دوره به كاربر"_s;
inline const QString UserDeleteMenu = u"حدف منو تخصيص يافته به كاربر"_s;
inline const QString UserDeletePeriod = u"حدف دوره تخصيص يافته به كاربر"_s;
inline const QString UserToolUserLabel = u"نام كاربر      :"_s;
inline const QString UserToolPeriodStart = u"تاريخ شروع"_s;
inline const QString UserToolPeriodEnd = u"تاريخ پايان"_s;
inline const QString UserToolInsert = u"تخصيص منو"_s;
inline const QString UserAssignPeriodFailed = u"خطا در تحصيص دوره به كاربر !"_s;

} // namespace TakhsisTexts
