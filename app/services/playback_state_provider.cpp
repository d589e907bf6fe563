/*
 * Stores the queue and its source before emitting changed(), so listeners read a matching pair.
 */
#include "app/services/playback_state_provider.h"

namespace zorvan {

void PlaybackStateProvider::setPlaybackFromLocalQueue(LocalPlayQueue queue, QString sourceId)
{
    m_queue = std::move(queue);
    m_sourceId = std::move(sourceId);
    Q_EMIT changed();
}

} // namespace zorvan
