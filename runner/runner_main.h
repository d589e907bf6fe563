#pragma once

#include "runner/display/display_backend.h"
#include "runner/window/main_window.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace engine {
class EngineHost;
}

namespace zorvan::runner {

// What the program's entry may be given beyond its command line.
struct RunnerOptions
{
    // Where the program keeps its files: the platform's folders when empty,
    // else every folder below this one.
    QString dataRoot;
    // The displays to switch (the platform's when not given).
    std::function<std::unique_ptr<DisplayBackend>()> displays;
    // The application's entry (the application module's when not given).
    MainWindow::AppEntry entry;
    // Runs once the window is open and earlier display changes are undone.
    std::function<void(engine::EngineHost &, MainWindow &)> started;
};

// The desktop's one name for the program: its launcher ("<id>.desktop"), its
// AppStream entry and its icon carry it, and the window is tagged with it, so a
// Wayland compositor matches the window to its launcher.
inline const QString kApplicationId = QStringLiteral("com.feldane.Zorvan");

// Names the application before its window opens: name "zorvan" (as its
// folders), organisation domain "feldane.com", desktop file kApplicationId.
void setDesktopIdentity();

// The program: one copy per user (a second start hands its arguments and its
// activation token to the first one, which brings its window forward, and ends
// with 0), the log file opened in the state folder, older data folders moved,
// the engine and its main window opened ("Zorvan", 1280 by 720 at 10,10, kept
// inside the screen's free area), display changes of an earlier run undone,
// then the event loop until the window closes. 1 when the window cannot be
// opened, and (with a message on standard error, before the application object
// exists) when no display can be reached.
int runRunner(int argc, char **argv, RunnerOptions options = {});

// The program's arguments for the application: every argument after the
// program's path, as UTF-8; one that is not valid UTF-8 becomes an empty text
// at its place.
QStringList applicationArguments(int argc, char **argv);

} // namespace zorvan::runner
