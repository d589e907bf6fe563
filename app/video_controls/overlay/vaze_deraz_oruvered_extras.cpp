// The chapters and markers of the playing item.

#include "app/video_controls/overlay/vaze_deraz_oruvered_state.h"

namespace zorvan {

QCoro::Task<void> VazeDerazOruveredState::loadPlaybackExtras(bool forceRefresh)
{
    Q_UNUSED(forceRefresh);
    co_return;
}

} // namespace zorvan
