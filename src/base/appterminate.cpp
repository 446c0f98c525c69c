/*
 * Records a terminate request in a process-wide flag and, when an application object exists,
 * queues its quit for the event loop.
 */
#include "base/appterminate.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {
bool g_terminate = false;
}

void RequestTerminate()
{
    g_terminate = true;
    if (auto *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

bool TerminateRequested()
{
    return g_terminate;
}

void ClearTerminateRequest()
{
    g_terminate = false;
}
