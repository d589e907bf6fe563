#pragma once

#include "runner/display/display_backend.h"
#include "runner/display/display_journal.h"

#include <QString>

#include <vector>

class QWindow;

namespace zorvan::runner {

// What display operations work with: the process's display state, the
// displays, and the journal (with its own view of the displays for recovery).
struct DisplayContext
{
    DisplayProcessState &process;
    DisplayBackend &displays;
    DisplayRecoveryBackend &journal;
};

// This process's display changes made through one player instance.
struct DisplayModeState
{
    QString modeDevice;
    DisplayMode originalMode;
    bool modeChanged = false;
    QString hdrDevice;
    bool originalHdrEnabled = false;
    bool hdrChanged = false;
};

// Queries of the display that shows `window` (the monitor nearest to it).
// Failures give an empty list, a zero mode or false.
std::vector<DisplayMode> listDisplayModes(DisplayBackend &displays, QWindow *window);
DisplayMode currentDisplayMode(DisplayBackend &displays, QWindow *window);
bool isHdrSupported(DisplayBackend &displays, QWindow *window);
bool isHdrEnabled(DisplayBackend &displays, QWindow *window);

// Switching, journalled before the display is touched. Each holds the display
// lock for its whole run.
bool changeDisplayMode(DisplayContext &ctx, DisplayModeState &state, QWindow *window, qint32 width, qint32 height,
                       qint32 refreshRate);
bool revertDisplayMode(DisplayContext &ctx, DisplayModeState &state);
bool changeSystemHdr(DisplayContext &ctx, DisplayModeState &state, QWindow *window, bool enabled);
bool revertSystemHdr(DisplayContext &ctx, DisplayModeState &state, QWindow *window);

} // namespace zorvan::runner
