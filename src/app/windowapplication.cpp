#include "app/windowapplication.h"

#include "platform/systemlog.h"

#include <QtGlobal>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

const QString kFallback = u"offscreen"_s;
// Platforms that draw without a display: nothing to ask.
const QStringList kWithoutDisplay = {kFallback,    u"minimal"_s, u"vnc"_s,
                                     u"linuxfb"_s, u"eglfs"_s,   u"vkkhrdisplay"_s};

// A display that has just been left by another client may refuse the next
// one for a moment: about 1.5 s in all before the start gives up.
constexpr int kTries = 6;
constexpr int kFirstPauseMs = 50;

QString pluginOf(const QString &entry)
{
    return entry.section(u':', 0, 0).trimmed();
}

// Whether the environment names a display for the platform (a plugin that
// needs none of these variables is left to Qt to try).
bool named(const QString &plugin)
{
    if (plugin == u"xcb"_s)
        return !qEnvironmentVariableIsEmpty("DISPLAY");
    if (plugin.startsWith(u"wayland"_s))
        return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    return true;
}

// The displays asked, for the log.
QString displaysOf(const QStringList &platforms)
{
    QStringList names;
    for (const QString &entry : platforms) {
        const QString plugin = pluginOf(entry);
        if (plugin == u"xcb"_s)
            names << u"X display "_s + qEnvironmentVariable("DISPLAY");
        else if (plugin.startsWith(u"wayland"_s))
            names << u"Wayland display "_s + qEnvironmentVariable("WAYLAND_DISPLAY");
        else
            names << plugin;
    }
    return names.join(u", "_s);
}

// The platforms to try in order, as QT_QPA_PLATFORM writes them: the
// variable's own list, else the desktop's (Wayland before X, as Qt prefers).
QStringList platformsAsked()
{
    const QString variable = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (!variable.isEmpty())
        return variable.split(u';', Qt::SkipEmptyParts);
    QStringList order;
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        order << u"wayland"_s;
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        order << u"xcb"_s;
    return order;
}

QtMessageHandler g_passOn = nullptr;

// Qt's "could not load the platform plugin" would be wrong here: the plugin
// loaded, its display did not answer (which its own line says).
void WithoutPluginNotice(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (context.category && qstrcmp(context.category, "qt.qpa.plugin") == 0 && type == QtInfoMsg)
        return;
    g_passOn(type, context, text);
}

// QT_QPA_PLATFORM for the making of the application only: what the program's
// own children inherit stays as it was.
class PlatformVariable
{
public:
    PlatformVariable()
        : m_was(qgetenv("QT_QPA_PLATFORM"))
        , m_set(qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
    {
    }
    ~PlatformVariable()
    {
        if (m_set)
            qputenv("QT_QPA_PLATFORM", m_was);
        else
            qunsetenv("QT_QPA_PLATFORM");
    }
    void set(const QString &platforms) { qputenv("QT_QPA_PLATFORM", platforms.toLocal8Bit()); }

private:
    QByteArray m_was;
    bool m_set;
};

} // namespace

WindowApplication MakeWindowApplication(int &argc, char **argv)
{
    WindowApplication made;
    const QStringList asked = platformsAsked();
    if (!asked.isEmpty() && kWithoutDisplay.contains(pluginOf(asked.first()))) {
        made.app = std::make_unique<QApplication>(argc, argv);
        made.onDisplay = true;
        return made;
    }

    PlatformVariable variable;
    QStringList reachable;
    for (const QString &entry : asked) {
        if (named(pluginOf(entry)))
            reachable << entry;
    }
    if (reachable.isEmpty()) {
        variable.set(kFallback);
        made.app = std::make_unique<QApplication>(argc, argv);
        return made;
    }

    // Qt tries the list in order and takes the fallback only when no display
    // answered: the application that answered is the one the program uses.
    QStringList platforms = reachable;
    const bool ownFallback = !std::any_of(reachable.cbegin(), reachable.cend(),
                                          [](const QString &e) { return pluginOf(e) == kFallback; });
    if (ownFallback)
        platforms << kFallback;
    variable.set(platforms.join(u';'));
    g_passOn = qInstallMessageHandler(WithoutPluginNotice);
    int pauseMs = kFirstPauseMs;
    for (int attempt = 1;; ++attempt) {
        made.app = std::make_unique<QApplication>(argc, argv);
        if (!ownFallback || QGuiApplication::platformName() != kFallback) {
            made.onDisplay = true;
            break;
        }
        if (attempt == kTries)
            break;
        SystemLog::warning(u"the %1 did not answer (try %2 of %3): asking again"_s
                               .arg(displaysOf(reachable))
                               .arg(attempt)
                               .arg(kTries));
        made.app.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        pauseMs *= 2;
    }
    qInstallMessageHandler(g_passOn);
    return made;
}
