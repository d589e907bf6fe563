/*
 * Ties a live query to the engine's events: a matching topic runs it again, and the engine's end
 * closes it.
 */
#include "app/iptv/store/engine/iptv_live_query.h"

#include <algorithm>

namespace zorvan {

void IptvLiveQueryBase::subscribe(IptvEngineEvents *events, TopicFilter filter)
{
    if (!events || events->isClosed()) {
        m_closed = true;
        return;
    }
    connect(events, &IptvEngineEvents::topicsReceived, this,
            [this, filter = std::move(filter)](const QSet<QString> &topics) {
                if (!m_closed && std::any_of(topics.begin(), topics.end(), filter))
                    runQuery();
            });
    connect(events, &IptvEngineEvents::closed, this, [this, events] {
        m_closed = true;
        disconnect(events, nullptr, this, nullptr);
    });
    // Comes after the connections, so no topic is missed during the first fetch. The virtual call
    // reaches the derived class because its constructor body is already running.
    runQuery();
}

} // namespace zorvan
