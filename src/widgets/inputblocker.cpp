/*
 * Filters events at the application object from construction to destruction, so they are seen here
 * before their receivers. Input is swallowed and counted, while other events, such as paints and
 * timers, pass on. The application object must exist before a blocker is made and must outlive it.
 */
#include "widgets/inputblocker.h"

#include <QCoreApplication>
#include <QEvent>

UserInputBlocker::UserInputBlocker()
{
    QCoreApplication::instance()->installEventFilter(this);
}

UserInputBlocker::~UserInputBlocker()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

bool UserInputBlocker::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Taken as overridden: no shortcut is looked for.
        event->accept();
        ++m_dropped;
        return true;
    case QEvent::Close:
        // A close() called by the program is not spontaneous and goes through.
        if (!event->spontaneous())
            break;
        // Returning true only stops delivery; ignoring the event is what reports the close as
        // refused.
        event->ignore();
        ++m_dropped;
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::InputMethod:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
        ++m_dropped;
        return true;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
