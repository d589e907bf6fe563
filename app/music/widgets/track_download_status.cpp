/*
 * Keeps a copy of one track's download state and signals only the parts that changed. Provider
 * signals lead to refresh(), which reads the state anew and compares it with the copy.
 */
#include "app/music/widgets/track_download_status.h"

#include "app/downloads/services/download_provider.h"

namespace zorvan {

TrackDownloadStatusState::TrackDownloadStatusState(const MediaItem &track, DownloadProvider *provider, QObject *parent)
    : QObject(parent), m_provider(provider)
{
    const std::optional<QString> &serverId = track.serverId();
    // Otherwise nothing is connected and the default triple stays, so the row draws nothing.
    m_applies = provider && serverId && !serverId->isEmpty();
    if (!m_applies)
        return;
    m_key = track.globalKey();
    connect(provider, &DownloadProvider::changed, this, &TrackDownloadStatusState::refresh);
    connect(provider, &DownloadProvider::progressChanged, this, [this](const QString &key) {
        if (key == m_key)
            refresh();
    });
    refresh();
}

void TrackDownloadStatusState::refresh()
{
    if (!m_applies || !m_provider)
        return;
    Triple triple;
    if (const std::optional<DownloadProgress> progress = m_provider->progress().getProgress(m_key)) {
        triple.status = int(toIndex(progress->status));
        // Percent to fraction: 45 becomes 0.45.
        triple.progress = progress->progress / 100.0;
    }
    triple.queueing = m_provider->queueing().isQueueing(m_key);
    if (triple == m_triple)
        return;
    const Triple was = m_triple;
    // Read before m_triple is replaced, as isVisible() looks at it. Going from queueing to a
    // status stays visible and sends no visibleChanged.
    const bool wasVisible = isVisible();
    m_triple = triple;
    if (triple.status != was.status)
        Q_EMIT statusChanged();
    if (triple.progress != was.progress)
        Q_EMIT progressChanged();
    if (triple.queueing != was.queueing)
        Q_EMIT queueingChanged();
    if (isVisible() != wasVisible)
        Q_EMIT visibleChanged();
}

} // namespace zorvan
