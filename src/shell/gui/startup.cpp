/*
 * Creates the Qt application object and makes its layout right-to-left.
 */
#include "shell/startup.h"

#include <QApplication>

int RunProgram(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setLayoutDirection(Qt::RightToLeft);
    return 0;
}
