// varskad-shots [--out DIR] [--list] [NAME...]
// Renders the registered shots (all of them when no name is given) into
// DIR/NAME.png with QWidget::grab() (or the shot's own grab). Meant to run under Xvfb through
// scripts/screenshots; any Qt platform works.
#include "shots.h"

#include "widgets/appfont.h"
#include "widgets/programstyle.h"
#include "widgets/qttranslations.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Takes one shot: builds the widget, waits for its window, runs the optional hook, then grabs and
// saves. Each failure prints the shot's name and returns false, which leaves it to main to go on.
// The widget is owned here, so it is gone on return and does not linger in a later grab of the
// whole screen.
bool take(const Shot &shot, const QDir &out)
{
    std::unique_ptr<QWidget> widget = shot.make();
    if (!widget) {
        std::fprintf(stderr, "%s: nothing to show\n", qPrintable(shot.name));
        return false;
    }
    widget->show();
    if (!QTest::qWaitForWindowExposed(widget.get())) {
        std::fprintf(stderr, "%s: the window was not shown\n", qPrintable(shot.name));
        return false;
    }
    // The first wait lets the activation be processed before the hook types or clicks; the second
    // lets what the hook changed be painted before the grab.
    widget->activateWindow();
    QTest::qWait(50);
    if (shot.shown)
        shot.shown(widget.get());
    QTest::qWait(50);
    const QPixmap picture = shot.grab ? shot.grab(widget.get()) : widget->grab();
    if (picture.isNull()) {
        std::fprintf(stderr, "%s: no picture\n", qPrintable(shot.name));
        return false;
    }
    QString name = shot.name;
    const QScreen *screen = widget->screen();
    // Compares device independent sizes, since a scaled screen yields more pixels than its logical
    // size: a picture of 2560x1600 pixels at ratio 2 matches a 1280x800 screen, and shot x is
    // saved as x_1280x800.png.
    if (screen && picture.deviceIndependentSize().toSize() == screen->size())
        name += u"_%1x%2"_s.arg(screen->size().width()).arg(screen->size().height());
    const QString path = out.filePath(name + u".png"_s);
    if (!picture.save(path)) {
        std::fprintf(stderr, "%s: cannot write %s\n", qPrintable(shot.name), qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(QDir::toNativeSeparators(path)));
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Direction, translations, font and style are set before a shot builds its widget, so the
    // windows start out with them.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    InstallQtTranslations(app);
    ApplyProgramFont(app);
    ApplyProgramStyle(app);

    QCommandLineParser parser;
    parser.setApplicationDescription(u"Renders windows of the program into PNG files."_s);
    parser.addHelpOption();
    const QCommandLineOption outOption(u"out"_s, u"Folder of the PNG files."_s, u"dir"_s, u"screenshots"_s);
    const QCommandLineOption listOption(u"list"_s, u"Lists the shots and ends."_s);
    parser.addOption(outOption);
    parser.addOption(listOption);
    parser.addPositionalArgument(u"names"_s, u"Shots to take (all when none)."_s, u"[name...]"_s);
    parser.process(app);

    if (parser.isSet(listOption)) {
        for (const Shot &shot : std::as_const(ShotTable()))
            std::printf("%-20s %s\n", qPrintable(shot.name), qPrintable(shot.description));
        return 0;
    }

    QList<Shot> selected;
    const QStringList names = parser.positionalArguments();
    for (const QString &name : names) {
        // Names must match exactly. An unknown one ends with 2 before any picture is taken, and a
        // name given twice is taken twice.
        auto it = std::find_if(ShotTable().cbegin(), ShotTable().cend(),
                               [&](const Shot &s) { return s.name == name; });
        if (it == ShotTable().cend()) {
            std::fprintf(stderr, "unknown shot: %s (--list shows them)\n", qPrintable(name));
            return 2;
        }
        selected.append(*it);
    }
    if (names.isEmpty())
        selected = ShotTable();

    QDir out(parser.value(outOption));
    if (!out.mkpath(u"."_s)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(out.path()));
        return 1;
    }
    bool ok = true;
    // take stands left of && so that it runs even after an earlier failure; one false result keeps
    // ok false and makes the exit code 1.
    for (const Shot &shot : std::as_const(selected))
        ok = take(shot, out) && ok;
    return ok ? 0 : 1;
}
