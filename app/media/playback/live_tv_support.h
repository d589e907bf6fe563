#pragma once

#include "app/media/items/media_stream.h"
#include "app/models/live_tv/dvr_models.h"
#include "app/utils/enum_traits.h"
#include "app/utils/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace zorvan {

// One channel of a server's live TV.
struct LiveTvChannel
{
    QString key;
    std::optional<QString> identifier;
    std::optional<QString> callSign;
    std::optional<QString> title;
    std::optional<QString> thumb;
    std::optional<QString> art;
    std::optional<QString> number;
    bool hd = false;
    std::optional<QString> lineup;
    std::optional<QString> slug;
    bool drm = false;
    std::optional<QString> serverId;
    std::optional<QString> serverName;
    std::optional<QString> liveDvrKey;
    std::optional<QString> liveTvSourceTitle;
    std::optional<QString> favoriteSource;
    std::optional<QString> favoriteStoreKey;
};

// One programme airing on a channel.
struct LiveTvProgram
{
    std::optional<QString> key;
    std::optional<QString> ratingKey;
    std::optional<QString> guid;
    QString title;
    std::optional<QString> summary;
    std::optional<QString> type;
    std::optional<int> year;
    std::optional<qint64> beginsAt; // epoch seconds
    std::optional<qint64> endsAt; // epoch seconds
    std::optional<QString> grandparentTitle;
    std::optional<QString> parentTitle;
    std::optional<int> index;
    std::optional<int> parentIndex;
    std::optional<QString> thumb;
    std::optional<QString> art;
    std::optional<QString> channelIdentifier;
    std::optional<QString> channelCallSign;
    bool live = false;
    bool premiere = false;
    std::optional<QString> providerIdentifier;
    std::optional<QString> serverId;
    std::optional<QString> serverName;
};

// A channel the user marked; `source` names the server side it belongs to.
struct FavoriteChannel
{
    QString source;
    QString id;
    std::optional<QString> title;
    std::optional<QString> thumb;
    std::optional<QString> vcn;

    friend bool operator==(const FavoriteChannel &, const FavoriteChannel &) = default;
};

// The timeshift window of a live stream.
struct CaptureBuffer
{
    double timeStamp = 0;
    double minOffsetAvailable = 0;
    double maxOffsetAvailable = 0;
};

// One DVR of a server: its key, lineup and channel mappings.
struct LiveTvDvr
{
    QString key;
    std::optional<QString> lineup;
    std::optional<QString> lineupTitle;
    std::optional<QString> lineupUrl;
    QList<Json> channelMappings;
};

// One live-TV-capable server or DVR. `dvrKey` is the DVR key of a Plex DVR,
// else the backend id ("plex", "jellyfin", "emby").
struct LiveTvServerInfo
{
    QString serverId;
    QString dvrKey;
    std::optional<QString> lineup;
    QList<LiveTvDvr> dvrs; // every DVR of that server for a DVR entry
};

// The airing programme of a tuned stream; every field optional.
struct LiveProgramInfo
{
    std::optional<QString> ratingKey;
    std::optional<qint64> durationMs;
    std::optional<qint64> beginsAt; // epoch seconds
};

// The negotiated Jellyfin/Emby live stream.
struct LiveTvStreamResolution
{
    QString streamUrl;
    std::optional<QString> playSessionId;
    std::optional<QString> mediaSourceId;
    std::optional<QString> liveStreamId;
    QString playMethod = QStringLiteral("Transcode");
};

ZORVAN_ENUM(FavoriteChannelPersistenceMode, serverSlice, sharedFullList)
// What the player does with a live session when the application goes to the background.
ZORVAN_ENUM(LiveTvBackgroundPolicy, retainSession, stopAndExit)

// One tuned live stream.
class LiveTvPlaybackSession
{
public:
    virtual ~LiveTvPlaybackSession() = default;

    // The stream's URL, optionally that many seconds into the timeshift buffer
    // and for the given subtitle track.
    virtual QCoro::Task<std::optional<QString>>
    streamUrlAt(std::optional<int> offsetSeconds = std::nullopt,
                std::optional<MediaSubtitleTrack> subtitleTrack = std::nullopt) = 0;
    // Reports the live timeline ("playing", "paused", "stopped"); the updated
    // timeshift window where the server keeps one.
    virtual QCoro::Task<std::optional<CaptureBuffer>> reportTimeline(qint64 durationMs, qint64 positionMs,
                                                                     QString state) = 0;
    // Tunes again (or keeps this session) with the given stream flags.
    virtual QCoro::Task<std::shared_ptr<LiveTvPlaybackSession>> recover(bool first, bool second) = 0;
    virtual LiveTvBackgroundPolicy backgroundPolicy() const = 0;
    virtual LiveProgramInfo program() const = 0;
    virtual QList<MediaSubtitleTrack> subtitleTracks() const = 0;
    virtual std::optional<CaptureBuffer> captureBuffer() const = 0;
};

// The live TV side of a client.
class LiveTvSupport
{
public:
    virtual ~LiveTvSupport() = default;

    virtual QCoro::Task<bool> isAvailable() = 0;
    virtual QCoro::Task<QList<LiveTvChannel>> fetchChannels(std::optional<QString> lineup = std::nullopt) = 0;
    virtual QCoro::Task<QList<LiveTvProgram>> fetchSchedule(QDateTime start, QDateTime end) = 0;
    // Null when no stream could be negotiated.
    virtual QCoro::Task<std::shared_ptr<LiveTvPlaybackSession>> startPlayback(QString channelKey, QString dvrKey) = 0;
    virtual QCoro::Task<QList<FavoriteChannel>> fetchFavoriteChannels() = 0;
    virtual QCoro::Task<void> setFavoriteChannels(QList<FavoriteChannel> channels) = 0;
    // "server://<server id>/" followed by the backend's lineup part.
    virtual QCoro::Task<QString> buildFavoriteChannelSource(QString lineup) = 0;
    virtual FavoriteChannelPersistenceMode favoritePersistenceMode() const = 0;
    virtual QString favoriteStoreKey() const = 0;
};

// The DVR operations of a server that has DVRs.
class LiveTvDvrSupport
{
public:
    virtual ~LiveTvDvrSupport() = default;

    virtual QCoro::Task<QList<LiveTvDvr>> fetchDvrs() = 0;
    // The recording jobs the server has scheduled or runs.
    virtual QCoro::Task<QList<MediaGrabOperation>> fetchScheduledRecordings() = 0;
    // The recording rules with their jobs; their storage only when asked.
    virtual QCoro::Task<QList<MediaSubscription>> fetchRecordingRules(bool includeStorage = true) = 0;
};

} // namespace zorvan
