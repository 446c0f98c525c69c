/*
 * Holds the Persian captions, questions and messages of the period windows as shared string
 * constants. Each is an inline constant, so the sources that include it share one object, and the
 * literal suffix builds the strings without copying their characters at run time. The texts carry
 * no placeholders, so they are shown or joined as they stand.
 */
#pragma once

#include <QString>

// The texts of the periods window, the folder change and the creation.
namespace PeriodTexts {
using namespace Qt::StringLiterals;
// The caption holds a stretching character (tatweel) inside a word, so a search for the plainly
// typed word does not find it.
inline const QString Caption = u"مديريـت دوره ها"_s;
inline const QString GridTitle = u"نـام دوره "_s;
// The spaces at both ends are part of the text; the label of the folder change has the same words
// but no space after the colon.
inline const QString PathButton = u" مسيــر بانك اطلاعاتي (DataBase) :  "_s;
// Begins with a colon and ends with a space, so it reads as a piece between other texts.
inline const QString EntCaption = u" :  انتقال از دوره "_s;
inline const QString ReadOnlyCaption = u"فقط خواندني"_s;
inline const QString FloatingCaption = u"امکان درج مبالغ بصورت اعشاري"_s;
inline const QString CurrencyLabel = u"عنوان واحد پولي :"_s;
inline const QString Error = u"خطا"_s;
inline const QString WaitCaption = u"لطفا صبر کنيد."_s;
inline const QString MsgSourceDecimal = u"نوع مبلغ دوره مبدا و مقصد انطباق ندارند."_s;
inline const QString MsgNoSystem = u"كـد دوره را وارد كنيد."_s;
inline const QString MsgNoName = u"نام دوره را وارد كنيد."_s;
inline const QString MsgNoStart = u"تاريخ شروع دوره را وارد كنيد."_s;
inline const QString MsgNoEnd = u"تاريخ پايان دوره را وارد كنيد."_s;
// By this wording an end date equal to the start date is refused as well.
inline const QString MsgEndBeforeStart = u"تاريخ پايان دوره مي بايستي از تاريخ شروع دوره بزرگتر باشد."_s;
inline const QString MsgNoDatabase = u"نام بانك اطلاعاتي را وارد كنيد."_s;
inline const QString MsgNoFolder = u"مسير بانك اطلاعاتي را وارد كنيد."_s;
inline const QString MsgBadFolder = u"مسير بانك اطلاعاتي اشتباه است."_s;
inline const QString MsgDatabaseExists = u"نام بانك اطلاعاتي بر روي SQL Server موجود مي باشد."_s;
inline const QString MsgNoCurrency = u"واحد پولي را انتخاب کنيد."_s;
inline const QString MsgCreateFailed = u"ايجاد دوره جديد مقدور نمي باشد."_s;
inline const QString MsgFamilyFailed = u"بروز رساني فايل دوره مقدور نمي باشد."_s;
inline const QString DeleteCaption = u"تاييد حذف"_s;
inline const QString AskDelete = u"دوره  را حذف مي كنيد؟"_s;
inline const QString MsgSiblingsUsed = u"از اين دوره استفاده شده است ، بروز رساني فايل دوره مقدور نمي باشد."_s;
// Removing the period and physically dropping its database are separate questions, each with its
// own text.
inline const QString AskDrop = u"آيا بانك اطلاعاتي به طور فيريكي حذف شود ؟"_s;
inline const QString MsgDropFailed = u"حذف فيزيكي بانك اطلاعاتي مقدور نمي باشد، دوباره سعي كنيد."_s;
inline const QString HelpTitle = u"دوره "_s;
// The shorter form of the message above that begins the same way, without the part about updating
// the period file.
inline const QString MsgUsed = u"از اين دوره استفاده شده است ."_s;
inline const QString MsgDuplicateCode = u"كد دوره تكراري است."_s;
inline const QString ChangePathCaption = u"تغيير  مسيــر بانك اطلاعاتي (DataBase)"_s;
inline const QString ChangePathLabel = u" مسيــر بانك اطلاعاتي (DataBase) :"_s;
inline const QString MsgNotInFolder = u"نام بانك اطلاعاتي در مسير تعيين شده پيدا نشد."_s;
inline const QString DefaultMsath = u"تفصيلي2"_s;
inline const QString ProgressCaption = u"ايجاد دوره"_s;
inline const QString InfoCreateDatabase = u"ايجاد بانك اطلاعاتي"_s;
inline const QString InfoCreateTables = u"ايجاد جداول"_s;
inline const QString InfoUpdateDatabase = u"بروز رساني بانك اطلاعاتي"_s;
inline const QString InfoTransfer = u"انتقال اطلاعات"_s;
} // namespace PeriodTexts
