#pragma once

#include <QString>

#include <optional>

namespace zorvan::runner {

// Whether the platform plug-in the GUI application would load can reach a
// display, checked before the application object exists (Qt aborts the process
// when none can). The candidates are those Qt tries: the "-platform" argument,
// else QT_QPA_PLATFORM, else Wayland (when the session says so) and X11. An X11
// candidate needs its display to open, a Wayland one its socket to accept a
// connection; any other plug-in (offscreen, eglfs, ...) counts as usable.
// Empty when one candidate is usable, else the message for standard error.
std::optional<QString> missingDisplayMessage(int argc, char **argv);

} // namespace zorvan::runner
