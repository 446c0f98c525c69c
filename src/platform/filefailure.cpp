/*
 * Turns system error numbers into messages for the user. FileWriteFailureText() only chooses which
 * path to name and leaves the wording to WriteFailureText(), while WriteCauseText() has wording of
 * its own without a path.
 */
#include "platform/filefailure.h"

#include "platform/persiantext.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

QString WriteFailureText(int error, const QString &path)
{
    const QString at = QuotedPath(path);
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return u"پوشه %1 وجود ندارد."_s.arg(at);
    case EACCES:
    case EPERM:
        return u"اجازه نوشتن در پوشه %1 وجود ندارد."_s.arg(at);
    case EROFS:
        return u"پوشه %1 فقط خواندني است و در آن نوشته نمي شود."_s.arg(at);
    case ENOSPC:
    case EDQUOT:
        return u"فضاي ديسك پر است؛ در %1 نوشته نشد."_s.arg(at);
    default:
        // Both values go in with one arg() call, so a "%2" inside the path is not taken for a
        // placeholder.
        return u"در %1 نوشته نشد: %2"_s.arg(at, QString::fromLocal8Bit(std::strerror(error)));
    }
}

QString FileWriteFailureText(int error, const QString &file)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case EPERM:
    case EROFS:
        // The trouble lies with the folder here: ENOENT for /a/b.dump names /a, while a full disk
        // names the file itself.
        return WriteFailureText(error, QFileInfo(file).absolutePath());
    default:
        return WriteFailureText(error, file);
    }
}

QString WriteCauseText(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return u"اجازه نوشتن وجود ندارد."_s;
    case EROFS:
        return u"ديسك فقط خواندني است."_s;
    case ENOSPC:
    case EDQUOT:
        return u"فضاي ديسك پر است."_s;
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}
