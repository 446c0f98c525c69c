#pragma once

#include <QApplication>

#include <memory>

// The application object of a start that shows windows, on the display its
// environment names. Qt's own connection is the only question asked of the
// display: nothing probes it beforehand, since a probe that opens and closes
// a connection can make the next one fail.
struct WindowApplication
{
    std::unique_ptr<QApplication> app;
    // False when no display answered: the application then runs offscreen.
    bool onDisplay = false;
};

// A display that does not answer is asked again a few times, with growing
// pauses, before the start takes it as none; one that the environment does
// not name at all is not asked. A platform without a display (offscreen and
// the like) counts as one. argc must outlive the application.
WindowApplication MakeWindowApplication(int &argc, char **argv);
