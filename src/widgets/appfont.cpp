/*
 * Replaces only the family list of a given font, so size and weight carry over, and installs the
 * result application-wide.
 */
#include "widgets/appfont.h"

#include <QApplication>
#include <QFont>

using namespace Qt::StringLiterals;

QFont ProgramFont(const QFont &base)
{
    QFont font = base;
    font.setFamilies({u"Noto Sans Arabic"_s, u"Noto Sans"_s, u"Noto Naskh Arabic"_s, u"DejaVu Sans"_s});
    return font;
}

void ApplyProgramFont(QApplication &app)
{
    QApplication::setFont(ProgramFont(app.font()));
}
