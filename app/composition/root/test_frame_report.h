#pragma once

class QQuickWindow;

namespace zorvan {

// Test builds (ZORVAN_TEST_HOOKS) only: with ZORVAN_TEST_FRAME_REPORT naming a
// file, the program keeps in it what the end-to-end suite waits on instead of
// a clock: the frames `window` has shown, when the last one was shown and
// when the last one began (its scene's synchronisation), the key
// presses (modifiers aside), button presses and wheel turns its windows were
// given, and a beat of the UI thread's event loop every 50 ms, all times in
// milliseconds of CLOCK_MONOTONIC, and where the keyboard focus is: the
// bounds of the item that holds it in the window's coordinates (-1 and 0s
// when none does) and whether that item is shown. The file holds one line,
// rewritten in place:
//   frames N frame_ms T sync_ms T keys N buttons N wheels N beat_ms T
//   focus_x X focus_y Y focus_w W focus_h H focus_shown 0|1
// A program whose last frame was shown (none begun since) a quiet span
// before its latest beat is idle: it had the time to draw and drew nothing.
// A beat that does not come means a program starved of time, not a settled one. Other builds, or
// the variable unset: nothing.
void startTestFrameReport(QQuickWindow &window);

} // namespace zorvan
