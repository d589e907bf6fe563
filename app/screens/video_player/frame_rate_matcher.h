#pragma once

#include "app/utils/clock.h"

namespace zorvan {

// Holds off pause commands of the system transport controls while the display
// switches its refresh rate: a window of the switch's delay plus 3 s. One per
// player screen; UI thread only.
class FrameRateMatcher
{
public:
    static constexpr qint64 kSettleMs = 3000;

    FrameRateMatcher() = default;
    FrameRateMatcher(const FrameRateMatcher &) = delete;
    FrameRateMatcher &operator=(const FrameRateMatcher &) = delete;

    // Ends a running window and opens a new one of `delaySeconds` + 3 s.
    void beginSuppressWindow(int delaySeconds);
    void dispose();

    bool suppressesMediaPause() const { return m_window.isActive(); }

private:
    ClockTimer m_window;
};

} // namespace zorvan
