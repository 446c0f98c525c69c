#include "widgets/qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

using namespace Qt::StringLiterals;

bool InstallQtTranslations(QCoreApplication &app)
{
    // qtbase alone: the catalogue "qt_fa" only includes it and the others,
    // which the program does not use.
    auto *translator = new QTranslator(&app);
    if (!translator->load(u"qtbase_fa"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
