/*
 * Passes the engine's announcements on as signals until close() ends them for good; the stored
 * refresh states stay readable after that.
 */
#include "app/iptv/store/engine/iptv_engine_events.h"

namespace zorvan {

IptvEngineEvents::IptvEngineEvents(QObject *parent) : QObject(parent) {}

std::optional<RefreshProgress> IptvEngineEvents::currentRefreshState(const QString &playlistId) const
{
    const auto found = m_refreshStates.constFind(playlistId);
    if (found == m_refreshStates.constEnd())
        return std::nullopt;
    return *found;
}

void IptvEngineEvents::publishTopics(const QSet<QString> &topics)
{
    if (!m_closed)
        Q_EMIT topicsReceived(topics);
}

void IptvEngineEvents::publishRefreshState(const QString &playlistId, const RefreshProgress &progress)
{
    if (m_closed)
        return;
    // Stored before the signal, so a slot that asks for the current state gets this one.
    m_refreshStates.insert(playlistId, progress);
    Q_EMIT refreshStateReceived(playlistId, progress);
}

void IptvEngineEvents::close()
{
    if (m_closed)
        return;
    // Set first, so a slot on closed() that calls close() again changes nothing.
    m_closed = true;
    Q_EMIT closed();
}

} // namespace zorvan
