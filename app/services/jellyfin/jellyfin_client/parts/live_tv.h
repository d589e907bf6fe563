#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace zorvan {

class MediaServerClient;
class PlaybackReportSession;

// The progress reports of one Jellyfin or Emby live stream, all "Transcode"
// with the negotiated live stream: the first report starts the server's
// session, later ones are progress, "stopped" ends it. One report session is
// made by the first report and kept. UI thread only.
class JellyfinLiveSessionTracker
{
public:
    // Without a play session id from the server a new one is made.
    JellyfinLiveSessionTracker(std::optional<QString> liveStreamId, std::optional<QString> mediaSourceId,
                               std::optional<QString> playSessionId = std::nullopt);
    ~JellyfinLiveSessionTracker();
    JellyfinLiveSessionTracker(const JellyfinLiveSessionTracker &) = delete;
    JellyfinLiveSessionTracker &operator=(const JellyfinLiveSessionTracker &) = delete;

    const QString &playSessionId() const { return m_playSessionId; }
    const std::optional<QString> &mediaSourceId() const { return m_mediaSourceId; }
    const std::optional<QString> &liveStreamId() const { return m_liveStreamId; }
    QString playMethod() const { return QStringLiteral("Transcode"); }
    const std::shared_ptr<PlaybackReportSession> &reportSession() const { return m_reportSession; }

    // Reports `state` ("playing", "paused", "stopped") of the live item
    // (the channel's key). A failure is logged and otherwise ignored.
    QCoro::Task<void> report(std::shared_ptr<MediaServerClient> client, std::chrono::milliseconds duration,
                             QString itemId, std::chrono::milliseconds position, QString state);

private:
    QString m_playSessionId;
    std::optional<QString> m_mediaSourceId;
    std::optional<QString> m_liveStreamId;
    std::shared_ptr<PlaybackReportSession> m_reportSession;
};

} // namespace zorvan
