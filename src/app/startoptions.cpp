/*
 * Sorts the command line into one start mode and fills only the fields that mode reads. Mode words
 * are tested before the bare count, so "Zip_File" with three more arguments is never taken for a
 * silent login.
 */
#include "app/startoptions.h"

StartOptions ParseStartOptions(const QStringList &arguments)
{
    StartOptions options;
    const qsizetype count = arguments.size();
    const auto arg = [&](qsizetype index) {
        // A missing argument reads as an empty string, so a short "Zip_File" line gives code 0 and
        // no zipping instead of an index out of range.
        return index < count ? arguments.at(index).trimmed() : QString();
    };
    const QString first = arg(0);

    options.interactiveForLock = count == 0 || (count == 4 && first != ModeWord::zipFile());

    if (count > 0 && first == ModeWord::zipFile()) {
        options.mode = StartOptions::Mode::ZipFile;
        options.zipFile = arg(1);
        options.agentCode = arg(2).toInt();
        options.zipFirst = arg(3) == u'1';
    } else if (count > 0 && first == ModeWord::runAutoBackup()) {
        options.mode = StartOptions::Mode::RunAutoBackup;
    } else if (count > 0 && first == ModeWord::autoBackup()) {
        options.mode = StartOptions::Mode::AutoBackup;
    } else if (count == 1 && first == ModeWord::jobAgent()) {
        // This word counts only when it stands alone.
        options.mode = StartOptions::Mode::JobAgent;
    } else if (count == 0) {
        options.mode = StartOptions::Mode::Interactive;
    } else if (count == 4) {
        options.mode = StartOptions::Mode::SilentLogin;
        options.loginId = first;
        options.password = arg(1);
        options.menuTag = arg(2).toInt(); // 0 when it is not a number
        options.closeAfterMenu = arg(3) == u'1';
    } else {
        options.mode = StartOptions::Mode::Unknown;
    }
    return options;
}
