#pragma once

#include "app/live_tv/core/dvr_models.h"
#include "app/media/items/media_item.h"
#include "app/media/playback/live_tv_support.h"
#include "app/models/plex/plex_metadata.h"
#include "app/services/plex/plex_client.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

// The published base address of the Plex EPG provider, where an account's
// favourite channels are kept.
inline constexpr QStringView kPlexEpgProviderBase = u"https://epg.provider.plex.tv";

// What a "What's On" hub holds: the item and its airing.
struct LiveTvHubEntry
{
    MediaItem item;
    LiveTvProgram program;
};
struct LiveTvHubResult
{
    QString title;
    QString key;
    QList<LiveTvHubEntry> entries;
};

// The outcome of tuning one channel.
struct PlexTuneResult
{
    std::optional<qint64> beginsAt; // epoch seconds
    std::optional<CaptureBuffer> captureBuffer;
    PlexMetadataDto metadata;
    std::optional<qint64> partId;
    QString sessionIdentifier;
    QString sessionPath;
    QList<MediaSubtitleTrack> subtitleTracks;
};

class PlexLiveTvPlaybackSession;

// The live TV, guide, favourites and DVR side of one Plex server, owned by
// its client. Channel, guide and hub reads never fail as a whole (a provider
// that fails is logged and left out); favourites and DVR writes raise the
// server's error. UI thread only.
class PlexLiveTv final : public LiveTvSupport, public LiveTvDvrSupport
{
public:
    // Reaches its client for every request; the EPG provider at
    // `epgProviderBase` keeps the account's favourite channels.
    explicit PlexLiveTv(PlexClient &client, QString epgProviderBase = kPlexEpgProviderBase.toString());
    ~PlexLiveTv() override;

    // ---- availability, channels, guide, favourites ----
    QCoro::Task<bool> isAvailable() override;
    QCoro::Task<bool> hasDvr();
    QCoro::Task<QList<LiveTvDvr>> fetchDvrs() override;
    QCoro::Task<QList<LiveTvChannel>> fetchChannels(std::optional<QString> lineup = std::nullopt) override;
    QCoro::Task<QList<LiveTvChannel>> getEpgChannels(std::optional<QString> lineup);
    QCoro::Task<QList<LiveTvProgram>> fetchSchedule(QDateTime start, QDateTime end) override;
    QCoro::Task<QList<LiveTvProgram>> getEpgGrid(qint64 windowStart, qint64 windowEnd);
    QCoro::Task<QList<LiveTvHubResult>> getLiveTvHubs();
    QCoro::Task<QList<FavoriteChannel>> fetchFavoriteChannels() override;
    QCoro::Task<void> setFavoriteChannels(QList<FavoriteChannel> channels) override;
    QCoro::Task<QString> buildFavoriteChannelSource(QString lineup) override;
    FavoriteChannelPersistenceMode favoritePersistenceMode() const override;
    QString favoriteStoreKey() const override;
    // With no line-up all providers; else those named by it or whose grid
    // path holds it, and all again when none is.
    QList<PlexEpgProvider> epgProvidersForLineup(const std::optional<QString> &lineup) const;

    // ---- DVR recordings and rules ----
    QCoro::Task<QList<MediaGrabOperation>> fetchScheduledRecordings() override;
    // The request always asks for the grab operations.
    QCoro::Task<QList<MediaSubscription>> fetchRecordingRules(bool includeStorage = true) override;
    QCoro::Task<QList<SubscriptionTemplate>> getSubscriptionTemplate(QString guid) override;
    QCoro::Task<QList<MediaSubscription>> fetchSubscriptionMapping(QString providerIdentifier,
                                                                   QStringList ids) override;
    QCoro::Task<std::optional<MediaSubscription>> createRecordingRule(MediaSubscriptionCreateRequest request) override;
    QCoro::Task<std::optional<MediaSubscription>> updateRecordingRule(QString id,
                                                                      QList<std::pair<QString, Json>> prefs) override;
    QCoro::Task<void> deleteRecordingRule(QString id) override;
    QCoro::Task<void> processRecordingRules() override;
    // `operationId` is the operation's key or id; it may already be the path.
    QCoro::Task<void> cancelGrab(QString operationId) override;
    QCoro::Task<void> reloadGuide(QString dvrKey) override;

    // ---- tuning ----
    // Tunes the channel; null when the tune failed (never raises).
    QCoro::Task<std::shared_ptr<LiveTvPlaybackSession>> startPlayback(QString channelKey, QString dvrKey) override;
    QCoro::Task<std::shared_ptr<LiveTvPlaybackSession>> startSession(QString channelKey, QString dvrKey,
                                                                     bool directStream, bool directStreamAudio);

private:
    friend class PlexLiveTvPlaybackSession;

    QCoro::Task<MediaServerResponse> getChecked(QString path, QueryParameters query = {},
                                                bool allowEndpointFailover = true);
    QCoro::Task<bool> selectSubtitleStream(qint64 partId, int subtitleStreamId);
    QString serverIdText() const;
    QCoro::Task<QList<LiveTvChannel>> channelsAt(QString path);
    QList<LiveTvChannel> parseChannels(const JsonValue &body) const;
    QList<LiveTvProgram> parseEpgGrid(const JsonValue &body, const QString &identifier) const;
    void appendPrograms(const JsonValue &entry, const QString &identifier, QList<LiveTvProgram> &programs) const;
    std::optional<LiveTvHubResult> parseLiveTvHub(const JsonValue &hub, const QString &identifier) const;
    LiveTvProgram stamped(LiveTvProgram program, const QString &identifier) const;
    QString favoritesUrl() const;
    QCoro::Task<std::optional<MediaSubscription>> firstSubscription(MediaServerResponse response);
    QCoro::Task<std::optional<PlexTuneResult>> tuneChannel(QString dvrKey, QString channelKey);
    QCoro::Task<MediaServerResponse> postTuneWithRetry(QString path, QString sessionIdentifier);

    PlexClient &m_client;
    QString m_epgProviderBase;
};

// The live session on one tuned channel: its stream address, its timeline
// reports and a fresh tune when the stream breaks. Holds no local resource;
// the player ends it with a "stopped" report. UI thread only.
class PlexLiveTvPlaybackSession final : public LiveTvPlaybackSession
{
public:
    // Lives on after its client only as a husk: once the client is gone every
    // call gives none.
    PlexLiveTvPlaybackSession(PlexLiveTv &owner, LifeGuard::Token ownerAlive, QString dvrKey, QString channelKey,
                              PlexTuneResult tune, bool directStream, bool directStreamAudio);

    // With a subtitle track only when the server accepted burning it in; the
    // offset is seconds into the timeshift buffer. Never raises.
    QCoro::Task<std::optional<QString>>
    streamUrlAt(std::optional<int> offsetSeconds = std::nullopt,
                std::optional<MediaSubtitleTrack> subtitleTrack = std::nullopt) override;
    // Raises the request's HTTP and transport errors; an answer that does not
    // read, or a client that is gone, gives none.
    QCoro::Task<std::optional<CaptureBuffer>> reportTimeline(qint64 durationMs, qint64 positionMs,
                                                             QString state) override;
    // A fresh tune with fresh identifiers; this session is not told.
    QCoro::Task<std::shared_ptr<LiveTvPlaybackSession>> recover(bool directStream, bool directStreamAudio) override;
    LiveTvBackgroundPolicy backgroundPolicy() const override { return LiveTvBackgroundPolicy::retainSession; }
    LiveProgramInfo program() const override { return m_program; }
    QList<MediaSubtitleTrack> subtitleTracks() const override { return m_subtitleTracks; }
    std::optional<CaptureBuffer> captureBuffer() const override { return m_captureBuffer; }

    const QString &sessionIdentifier() const { return m_sessionIdentifier; }
    const QString &playbackSessionId() const { return m_playbackSessionId; }
    const QString &sessionPath() const { return m_sessionPath; }

private:
    PlexLiveTv *liveOwner() const;
    QCoro::Task<bool> confirmBurnSelection(MediaSubtitleTrack track);
    QCoro::Task<std::optional<QString>> buildLiveStreamPath(bool burn, std::optional<int> offsetSeconds);

    PlexLiveTv &m_owner;
    LifeGuard::Token m_ownerAlive;
    QString m_dvrKey;
    QString m_channelKey;
    QString m_sessionPath;
    QString m_sessionIdentifier;
    QString m_playbackSessionId;
    std::optional<qint64> m_partId;
    bool m_directStream;
    bool m_directStreamAudio;
    LiveProgramInfo m_program;
    std::optional<CaptureBuffer> m_captureBuffer;
    QList<MediaSubtitleTrack> m_subtitleTracks;
    std::optional<int> m_burnedSubtitleStreamId;
};

// The query of a new recording rule: the template's parameter text first and
// unchanged (already encoded by the server), then the target section, its
// location, the type and one "prefs[<id>]" per preference, encoded.
QByteArray plexSubscriptionCreateQuery(const MediaSubscriptionCreateRequest &request);
// The path of a grab operation from its key or id; ArgumentError when empty.
QString plexGrabOperationPath(const QString &operationId);
// Numbers the server sent as text in a metadata map, made numbers again
// (integer, else real, else null).
void plexCoerceNumericFields(Json &metadata);

} // namespace zorvan
