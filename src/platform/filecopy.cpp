#include "platform/filecopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

using namespace Qt::StringLiterals;

bool CopyFileInto(const QString &sourcePath, const QString &folder, QString *error,
                  const QString &targetName)
{
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    const QFileInfo source(sourcePath);
    const QString target =
        QDir(folder).filePath(targetName.isEmpty() ? source.fileName() : targetName);
    if (QFileInfo(target).canonicalFilePath() == source.canonicalFilePath() && source.exists())
        return true; // the file is already there

    QFile in(sourcePath);
    if (!in.open(QIODevice::ReadOnly))
        return fail(in.errorString() + u": "_s + sourcePath);
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return fail(out.errorString() + u": "_s + target);
    QByteArray buffer;
    while (!in.atEnd()) {
        buffer = in.read(1 << 20);
        if (buffer.isEmpty() && in.error() != QFile::NoError) {
            out.cancelWriting();
            return fail(in.errorString() + u": "_s + sourcePath);
        }
        if (out.write(buffer) != buffer.size()) {
            out.cancelWriting();
            return fail(out.errorString() + u": "_s + target);
        }
    }
    if (!out.commit())
        return fail(out.errorString() + u": "_s + target);
    return true;
}
