/*
 * Restarts or ends the timed window; negative delays count as zero, so 2 gives 5000 ms.
 */
#include "app/screens/video_player/frame_rate_matcher.h"

#include <algorithm>

namespace zorvan {

void FrameRateMatcher::beginSuppressWindow(int delaySeconds)
{
    m_window.stop();
    m_window.start(qint64(std::max(delaySeconds, 0)) * 1000 + kSettleMs, [] {});
}

void FrameRateMatcher::dispose()
{
    m_window.stop();
}

} // namespace zorvan
