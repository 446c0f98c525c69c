// Shots of messages that hold paths with Persian folder names and spaces:
// each path must keep its shape inside the right-to-left text.
#include "shots.h"

#include "periods/periodtablespace.h"
#include "periods/periodtexts.h"
#include "platform/filefailure.h"
#include "platform/persiantext.h"
#include "base/configfiles.h"
#include "widgets/msgfm.h"

#include <QSqlError>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace {

// Shows the message box with error texts that hold a path, to see Latin, Persian and spaces mixed
// in one line. The failures are not provoked: the factories pass a hand-made QSqlError or an errno
// constant to the program's text functions, or fill a path into a fixed sentence. All of them end
// in box(), and none needs the database.
const QString kFolder = u"/tmp/data dir/داده"_s;
const QString kBackups = u"/srv/پشتيبان ها/سال 1403"_s;

std::unique_ptr<QWidget> box(const QString &text)
{
    auto fm = std::make_unique<TMsgFM>();
    fm->setMessage(u"خطا"_s, text, 2);
    return fm;
}

std::unique_ptr<QWidget> refusedFolder()
{
    // 42501 is PostgreSQL's code for insufficient privilege. It is passed as the native error
    // code, the part that differs from the missing-folder case below.
    return box(PeriodTexts::MsgCreateFailed + u'\n'
               + PeriodTablespace::refusalMessage(kFolder, QSqlError(u""_s, u""_s, QSqlError::StatementError,
                                                                      u"42501"_s)));
}

std::unique_ptr<QWidget> missingFolder()
{
    // 58P01 is PostgreSQL's code for an undefined file.
    return box(PeriodTexts::MsgCreateFailed + u'\n'
               + PeriodTablespace::refusalMessage(kFolder, QSqlError(u""_s, u""_s, QSqlError::StatementError,
                                                                      u"58P01"_s)));
}

std::unique_ptr<QWidget> backupMissingFolder()
{
    return box(u"تهيه نسخه پشتيبان اطلاعات مقدور نمي باشد.\n"_s + WriteFailureText(ENOENT, kBackups));
}

std::unique_ptr<QWidget> backupNotWritable()
{
    // EACCES means permission denied; the sentence in front is the same as for the missing folder.
    return box(u"تهيه نسخه پشتيبان اطلاعات مقدور نمي باشد.\n"_s + WriteFailureText(EACCES, kBackups));
}

std::unique_ptr<QWidget> backupDiskFull()
{
    // arg() binds tighter than +, so the quoted path goes into %1 before the ENOSPC cause is
    // appended. The path ends in a Latin file name after two Persian folders: /srv/پشتيبان ها/سال
    // 1403/C_Acc03_1.dat.
    return box(u"تهيه نسخه پشتيبان اطلاعات مقدور نمي باشد.\n"_s
               + u"نسخه پشتيبان در %1 نوشته نشد: "_s.arg(QuotedPath(kBackups + u"/C_Acc03_1.dat"_s))
               + WriteCauseText(ENOSPC));
}

std::unique_ptr<QWidget> restoreRefusal()
{
    // Here the file name has spaces of its own, and the sentence goes on after the path.
    return box(u"فايل %1 نسخه پشتيبان اين برنامه نيست و بازيابي نمي شود. فايل پشتيبان ديگري انتخاب كنيد."_s.arg(
        QuotedPath(kBackups + u"/not a backup.dat"_s)));
}

std::unique_ptr<QWidget> looseProgramFile()
{
    // A single Persian folder with a space, between Latin parts on both sides.
    return box(LooseProgramFileMessage(u"/opt/ورسكاد جديد/ServerName.txt"_s));
}

const ShotRegistrar registrar{
    {u"path_refusedfolder"_s, u"period creation refused: a folder of another owner, Persian path"_s, &refusedFolder,
     {}},
    {u"path_missingfolder"_s, u"period creation refused: the folder does not exist, Persian path"_s, &missingFolder,
     {}},
    {u"path_backupmissing"_s, u"backup into a folder that does not exist, Persian path"_s, &backupMissingFolder, {}},
    {u"path_backupnotwritable"_s, u"backup into a folder that cannot be written, Persian path"_s,
     &backupNotWritable, {}},
    {u"path_backupdiskfull"_s, u"backup on a full disk, Persian path"_s, &backupDiskFull, {}},
    {u"path_restorerefusal"_s, u"restore refusal of a file that is no backup, Persian path"_s, &restoreRefusal, {}},
    {u"path_loosefile"_s, u"start-up refusal of a program file others can change, Persian path"_s,
     &looseProgramFile, {}},
};

} // namespace
