#pragma once

#include "app/media/items/media_stream.h"
#include "app/utils/enum_traits.h"
#include "app/utils/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

namespace zorvan {

namespace i18n {
class Translations;
}

// The fields of a channel that the server client and the live TV screen fill
// in; each one given replaces the channel's own (see LiveTvChannel::copyWith).
struct LiveTvChannelChanges
{
    std::optional<QString> serverId;
    std::optional<QString> serverName;
    std::optional<QString> liveDvrKey;
    std::optional<QString> liveTvSourceTitle;
    std::optional<QString> favoriteSource;
    std::optional<QString> favoriteStoreKey;
};

// One channel of a server's live TV. The first eleven fields come from the
// server, `serverId` and `serverName` from its client, the last four from the
// live TV screen when it gathers the channels.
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
    std::optional<bool> drm; // absent when the server does not say
    std::optional<QString> serverId;
    std::optional<QString> serverName;
    std::optional<QString> liveDvrKey; // the DVR key the screen loaded the channel through
    std::optional<QString> liveTvSourceTitle;
    std::optional<QString> favoriteSource;
    std::optional<QString> favoriteStoreKey;

    // The call sign, else the title, else "Channel <number>", else "Unknown channel".
    QString displayName(const i18n::Translations &texts) const;
    // A copy with the given fields replaced; the server's own fields never change.
    LiveTvChannel copyWith(const LiveTvChannelChanges &changes) const;

    friend bool operator==(const LiveTvChannel &, const LiveTvChannel &) = default;
};

// One programme airing on a channel. Times are whole seconds since the epoch.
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
    std::optional<bool> isLive; // always present when read from JSON
    std::optional<bool> isPremiere;
    std::optional<QString> serverId;
    std::optional<QString> serverName;
    // The guide (EPG) provider the programme came from (Plex only).
    std::optional<QString> providerIdentifier;

    // `beginsAt` and `endsAt` as local date-times; none when absent.
    std::optional<QDateTime> startTime() const;
    std::optional<QDateTime> endTime() const;
    // The length rounded to whole minutes (halves away from zero); 0 without both times.
    int durationMinutes() const;
    // beginsAt <= now < endsAt, now from the application clock.
    bool isCurrentlyAiring() const;
    bool isCurrentlyAiringAt(qint64 nowSeconds) const;
    // "Show - S2E5 - Title" (or "E5" without a season) for an episode, else the title.
    QString displayTitle() const;
    // A copy with the server id and provider taken from the arguments (an
    // omitted one becomes absent) and the server name replaced when given.
    LiveTvProgram copyWith(std::optional<QString> serverId, std::optional<QString> serverName,
                           std::optional<QString> providerIdentifier) const;

    friend bool operator==(const LiveTvProgram &, const LiveTvProgram &) = default;
};

// A channel the user marked; `source` names the server side it belongs to.
struct FavoriteChannel
{
    QString source;
    QString id;
    std::optional<QString> title;
    std::optional<QString> thumb;
    std::optional<QString> vcn;

    // The favourite of a channel under a source: the channel's key, its title
    // (else call sign), logo and number.
    static FavoriteChannel fromLiveTvChannel(const LiveTvChannel &channel, QString source)
    {
        return FavoriteChannel{.source = std::move(source),
                               .id = channel.key,
                               .title = channel.title ? channel.title : channel.callSign,
                               .thumb = channel.thumb,
                               .vcn = channel.number};
    }

    friend bool operator==(const FavoriteChannel &, const FavoriteChannel &) = default;
};

// The timeshift window of a live stream.
struct CaptureBuffer
{
    double startedAt = 0;
    double minOffsetAvailable = 0;
    double maxOffsetAvailable = 0;
};

// One tuner channel of a DVR.
struct ChannelMapping
{
    std::optional<QString> channelKey;
    bool enabled = false; // the DVR carries the channel

    friend bool operator==(const ChannelMapping &, const ChannelMapping &) = default;
};

// One DVR of a server: its key, lineup and channel mappings.
struct LiveTvDvr
{
    QString key;
    std::optional<QString> lineup;
    std::optional<QString> lineupTitle;
    std::optional<QString> lineupURL;
    QList<ChannelMapping> channelMappings;

    friend bool operator==(const LiveTvDvr &, const LiveTvDvr &) = default;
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

// How a favourites store takes a list: every favourite that belongs to it
// (Plex), or only the saving server's own source (Jellyfin, Emby).
ZORVAN_ENUM(FavoriteChannelPersistenceMode, sharedFullList, serverSlice)
// The tabs of the live TV screen, in the order it shows them.
ZORVAN_ENUM(LiveTvTab, guide, whatsOn, recordings)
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

struct MediaGrabOperation;
struct MediaSubscription;
struct MediaSubscriptionCreateRequest;
struct SubscriptionTemplate;

// The DVR operations of a server that has DVRs (app/live_tv/core/dvr_models.h
// holds the records). Server refusals raise the client's HTTP error.
class LiveTvDvrSupport
{
public:
    virtual ~LiveTvDvrSupport() = default;

    virtual QCoro::Task<QList<LiveTvDvr>> fetchDvrs() = 0;
    virtual QCoro::Task<QList<MediaGrabOperation>> fetchScheduledRecordings() = 0;
    virtual QCoro::Task<QList<MediaSubscription>> fetchRecordingRules(bool includeStorage = true) = 0;
    // The rules the server proposes for recording the programme of `guid`.
    virtual QCoro::Task<QList<SubscriptionTemplate>> getSubscriptionTemplate(QString guid) = 0;
    // The rules covering the given programmes of one guide provider.
    virtual QCoro::Task<QList<MediaSubscription>> fetchSubscriptionMapping(QString providerIdentifier,
                                                                           QStringList ids) = 0;
    virtual QCoro::Task<std::optional<MediaSubscription>>
    createRecordingRule(MediaSubscriptionCreateRequest request) = 0;
    // Sends only the given preferences; a null value is left out.
    virtual QCoro::Task<std::optional<MediaSubscription>>
    updateRecordingRule(QString ruleKey, QList<std::pair<QString, Json>> prefs) = 0;
    virtual QCoro::Task<void> deleteRecordingRule(QString ruleKey) = 0;
    virtual QCoro::Task<void> processRecordingRules() = 0;
    // `operationKey` is the job's key or id; it may already be the path.
    virtual QCoro::Task<void> cancelGrab(QString operationKey) = 0;
    virtual QCoro::Task<void> reloadGuide(QString dvrKey) = 0;
};

} // namespace zorvan
