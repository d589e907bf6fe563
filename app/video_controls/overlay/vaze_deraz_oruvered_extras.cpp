// The chapters and markers of the playing item.

#include "app/video_controls/overlay/vaze_deraz_oruvered_state.h"

namespace zorvan {

// Moves the chapters and markers into place within one state change, then has m_skipMarker sync
// with the current position; when setStateIfMounted returns false, that sync is skipped.
void VazeDerazOruveredState::applyPlaybackExtras(QList<MediaChapter> chapters, QList<MediaMarker> markers)
{
    if (!setStateIfMounted([&] {
            m_chapters = std::move(chapters);
            m_skipMarker.setMarkers(std::move(markers));
            m_chaptersLoaded = true;
        }))
        return;
    m_skipMarker.syncForCurrentPosition();
}

QCoro::Task<void> VazeDerazOruveredState::loadPlaybackExtras(bool forceRefresh)
{
    Q_UNUSED(forceRefresh);
    co_return;
}

} // namespace zorvan
