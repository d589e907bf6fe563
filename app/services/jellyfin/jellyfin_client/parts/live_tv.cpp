/*
 * Turns a Jellyfin-dialect server's live TV endpoints into channels, guide programmes, stored
 * favourites and playable HLS streams. A tune runs from the support object through a PlaybackInfo
 * negotiation to a playback session, which holds the resolved URL and a tracker for its progress
 * reports. The playback session holds only a pointer to the client and checks a life token before
 * using it, while the support object holds plain references and must not outlive the client. The
 * availability answer is shared through an object the client owns. Favourites are read from the
 * preference store, changed on the server, then written back.
 */
#include "app/services/jellyfin/jellyfin_client/parts/live_tv.h"
#include "app/services/jellyfin/jellyfin_client.h"

#include "app/live_tv/core/live_tv_readers.h"
#include "app/utils/session_identifier.h"

#include "app/exceptions/media_server_exceptions.h"
#include "app/models/plex/plex_json_rules.h"
#include "app/services/jellyfin/jellyfin_playback_urls.h"
#include "app/services/playback/playback_initialization_types.h"
#include "app/services/playback/playback_report_session.h"
#include "app/services/services_log.h"
#include "app/services/settings/favorite_channels_repository.h"
#include "app/services/settings/preference_services.h"
#include "app/services/startup/storage_service.h"
#include "app/utils/json/jellyfin_time.h"
#include "app/utils/json/json_value_readers.h"
#include "app/utils/logging/app_logger.h"

#include <QSet>
#include <QUrlQuery>

namespace zorvan {

namespace {

// Percent-encoded text is pure ASCII, so reading the bytes as Latin-1 loses nothing.
QString encodedLiveTv(const QString &text)
{
    return QString::fromLatin1(encodeUriComponent(text));
}

// The input has whole seconds, so the millisecond part is always .000: 0 gives
// "1970-01-01T00:00:00.000Z". The time is formatted in UTC, which the literal Z at the end
// promises to the server.
QString isoUtcOfSeconds(qint64 epochSeconds)
{
    return QDateTime::fromSecsSinceEpoch(epochSeconds, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

// A missing item and an item with an empty value both give none, so a caller can treat them alike.
// The value comes back fully decoded: "a%2Fb" in the URL is returned as "a/b".
std::optional<QString> nonEmptyQueryItem(const QUrlQuery &query, const char *key)
{
    const QString value = query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

} // namespace

// ---- live progress ---------------------------------------------------------------

JellyfinLiveSessionTracker::JellyfinLiveSessionTracker(std::optional<QString> liveStreamId,
                                                       std::optional<QString> mediaSourceId,
                                                       std::optional<QString> playSessionId)
    : m_playSessionId(playSessionId ? std::move(*playSessionId) : generateSessionIdentifier()),
      m_mediaSourceId(std::move(mediaSourceId)),
      m_liveStreamId(std::move(liveStreamId))
{}

JellyfinLiveSessionTracker::~JellyfinLiveSessionTracker() = default;

// The first call builds the report session from `client`, `itemId` and the three negotiated
// values. Later calls reuse it and ignore their own `client` and `itemId`, so one tracker can
// serve only one channel. Position, duration and state are taken fresh from each call and handed
// over as an immutable snapshot.
QCoro::Task<void> JellyfinLiveSessionTracker::report(std::shared_ptr<MediaServerClient> client,
                                                     std::chrono::milliseconds duration, QString itemId,
                                                     std::chrono::milliseconds position, QString state)
{
    if (!m_reportSession) {
        m_reportSession = PlaybackReportSession::create({.client = std::move(client),
                                                         .itemId = std::move(itemId),
                                                         .playSessionId = m_playSessionId,
                                                         .playMethod = playMethod(),
                                                         .liveStreamId = m_liveStreamId});
    }
    // A local copy lets the callback below capture a value and not `this`, so the snapshot stays
    // usable even if the tracker is destroyed before the callback runs.
    const std::optional<QString> mediaSourceId = m_mediaSourceId;
    auto snapshot = std::make_shared<const PlaybackReportSnapshot>(
            PlaybackReportSnapshot{.state = std::move(state),
                                   .position = position,
                                   .duration = duration,
                                   .metadata = PlaybackReportMetadata{.origin = PlaybackReportOrigin::live},
                                   .streamSelection = [mediaSourceId]() -> QCoro::Task<PlaybackStreamSelection> {
                                       co_return PlaybackStreamSelection{.mediaSourceId = mediaSourceId};
                                   }});
    // This copy keeps the report session alive across the suspension, even if the tracker and its
    // own pointer go away while the report is in flight.
    const std::shared_ptr<PlaybackReportSession> session = m_reportSession;
    try {
        co_await session->report(std::move(snapshot));
    } catch (const std::exception &) {
        appLogger(lcServers())
                .debug(QStringLiteral("Jellyfin live progress report failed"), errorText(std::current_exception()));
    }
}

// One tuned channel: its HLS stream and the live progress reports of the
// server's session.
class JellyfinLiveTvPlaybackSession : public LiveTvPlaybackSession,
                                      public std::enable_shared_from_this<JellyfinLiveTvPlaybackSession>
{
public:
    // The tracker is built from `m_resolution`, not from the parameter, which has been moved from
    // by then. This works because members are initialized in declaration order, with
    // `m_resolution` ahead of `m_tracker`.
    JellyfinLiveTvPlaybackSession(JellyfinClient &client, QString channelId, LiveTvStreamResolution resolution)
        : m_client(&client),
          m_clientAlive(client.lifeToken()),
          m_channelId(std::move(channelId)),
          m_resolution(std::move(resolution)),
          m_tracker(m_resolution.liveStreamId, m_resolution.mediaSourceId, m_resolution.playSessionId)
    {}

    // There is one negotiated URL and no way to start it elsewhere or with another subtitle track.
    // Any offset, even 0, or any subtitle track therefore gives none; only a plain request gets
    // the URL.
    QCoro::Task<std::optional<QString>> streamUrlAt(std::optional<int> offsetSeconds,
                                                    std::optional<MediaSubtitleTrack> subtitleTrack) override
    {
        if (offsetSeconds || subtitleTrack)
            co_return std::nullopt;
        co_return QString(m_resolution.streamUrl);
    }

    // Passes the times on as milliseconds with the channel id as the reported item. The result is
    // always none, since no capture buffer exists for these streams.
    QCoro::Task<std::optional<CaptureBuffer>> reportTimeline(qint64 durationMs, qint64 positionMs,
                                                             QString state) override
    {
        // A session can outlive its client; then nothing is reported.
        if (!m_clientAlive.alive())
            co_return std::nullopt;
        // The client is not owned here: its life token is checked before each
        // report, and it ends its own requests when it goes.
        std::shared_ptr<MediaServerClient> client(std::shared_ptr<void>(), m_client);
        // The client pointer passed here shares no ownership, so holding it does not keep the
        // client alive. The life check above must therefore stay ahead of this call on every
        // report.
        co_await m_tracker.report(std::move(client), std::chrono::milliseconds(durationMs), m_channelId,
                                  std::chrono::milliseconds(positionMs), std::move(state));
        co_return std::nullopt;
    }

    // Recovery negotiates nothing: the same session with the same URL is returned, whatever the
    // two flags say. `shared_from_this` needs the object to be owned by a shared_ptr already,
    // which startPlayback ensures with make_shared; otherwise it throws.
    QCoro::Task<std::shared_ptr<LiveTvPlaybackSession>> recover(bool, bool) override { co_return shared_from_this(); }
    LiveTvBackgroundPolicy backgroundPolicy() const override { return LiveTvBackgroundPolicy::stopAndExit; }
    LiveProgramInfo program() const override { return {}; }
    QList<MediaSubtitleTrack> subtitleTracks() const override { return {}; }
    // No buffer to seek in, which agrees with streamUrlAt refusing every offset.
    std::optional<CaptureBuffer> captureBuffer() const override { return std::nullopt; }

private:
    JellyfinClient *m_client;
    // Tells whether `m_client` may still be dereferenced; check it first.
    LifeGuard::Token m_clientAlive;
    QString m_channelId;
    // Must stay declared before `m_tracker`, whose constructor arguments are read from it.
    LiveTvStreamResolution m_resolution;
    JellyfinLiveSessionTracker m_tracker;
};

// The live TV side of one client: the server's channels and guide, the
// favourites kept in the preference store and mirrored as server favourites,
// and HLS live streams negotiated through PlaybackInfo.
class JellyfinLiveTvSupport : public LiveTvSupport
{
public:
    // `probe` keeps the server's answer to whether it offers live TV; the
    // client owns it and forgets it when it closes.
    JellyfinLiveTvSupport(JellyfinClient &client, SharedAnswer<std::optional<bool>> &probe)
        : m_client(client), m_probe(probe)
    {}

    // Goes through the shared answer, so a kept result is reused and probeLiveTv need not ask the
    // server on each call. An unknown result is reported to the caller as false but is not kept.
    QCoro::Task<bool> isAvailable() override
    {
        const auto probe = [this] { return probeLiveTv(); };
        // Decides what may be kept. A definite "no" counts as an answer just like a definite
        // "yes"; only an empty optional is left to be asked again.
        const auto answered = [](const std::optional<bool> &available) { return available.has_value(); };
        // The answer is stored under the requests' current answer key, so it is tied to that key
        // and not to this object.
        const SharedFuture<std::optional<bool>> available =
                m_probe.get(m_client.requests().answerKey(), probe, answered);
        co_return (co_await available).value_or(false);
    }

    // Asks for all channels of the user in name order. The argument is ignored. A failed request
    // yields an empty list, so a caller cannot tell it from a server without channels.
    QCoro::Task<QList<LiveTvChannel>> fetchChannels(std::optional<QString>) override
    {
        QueryParameters query{{QStringLiteral("userId"), userId()},
                              {QStringLiteral("enableImages"), QStringLiteral("true")},
                              {QStringLiteral("enableUserData"), QStringLiteral("true")},
                              {QStringLiteral("sortBy"), QStringLiteral("SortName")},
                              {QStringLiteral("sortOrder"), QStringLiteral("Ascending")}};
        const QList<JsonValue> rows = co_await safeFetchItems(QStringLiteral("/LiveTv/Channels"), std::move(query));
        QList<LiveTvChannel> channels;
        for (const JsonValue &row : rows)
            channels.append(channelFromJson(row));
        co_return channels;
    }

    // Both bounds go out as limits on a programme's start date, cut to whole seconds. As with the
    // channels, a failed request gives an empty list and no exception.
    QCoro::Task<QList<LiveTvProgram>> fetchSchedule(QDateTime start, QDateTime end) override
    {
        QueryParameters query{{QStringLiteral("userId"), userId()},
                              {QStringLiteral("enableImages"), QStringLiteral("true")},
                              {QStringLiteral("sortBy"), QStringLiteral("StartDate")},
                              {QStringLiteral("sortOrder"), QStringLiteral("Ascending")},
                              {QStringLiteral("minStartDate"), isoUtcOfSeconds(start.toSecsSinceEpoch())},
                              {QStringLiteral("maxStartDate"), isoUtcOfSeconds(end.toSecsSinceEpoch())}};
        const QList<JsonValue> rows = co_await safeFetchItems(QStringLiteral("/LiveTv/Programs"), std::move(query));
        QList<LiveTvProgram> programs;
        for (const JsonValue &row : rows)
            programs.append(programFromJson(row));
        co_return programs;
    }

    // Gives a null session when the server offers no usable HLS stream, so callers must test the
    // pointer. Malformed source data, in contrast, leaves resolveStreamUrl as a PlaybackException.
    // `channelId` is first passed by copy and moved only afterwards, when the session takes it.
    QCoro::Task<std::shared_ptr<LiveTvPlaybackSession>> startPlayback(QString channelId, QString) override
    {
        std::optional<LiveTvStreamResolution> resolution = co_await resolveStreamUrl(channelId);
        if (!resolution)
            co_return std::shared_ptr<LiveTvPlaybackSession>();
        co_return std::make_shared<JellyfinLiveTvPlaybackSession>(m_client, std::move(channelId),
                                                                  std::move(*resolution));
    }

    // Reads the preference store alone; the server's own favourite marks are not consulted.
    QCoro::Task<QList<FavoriteChannel>> fetchFavoriteChannels() override { return readPersistedFavoriteChannels(); }

    // Sends the server only the differences between the stored and requested lists, then stores
    // what the server accepted. With A, B stored and B, C requested, C is added and A removed. If
    // removing A fails, the stored list becomes B, C, A and the error is thrown at the end.
    // Reading the store comes first, so a missing preference store throws before the server is
    // changed.
    QCoro::Task<void> setFavoriteChannels(QList<FavoriteChannel> requested) override
    {
        const QList<FavoriteChannel> stored = co_await readPersistedFavoriteChannels();
        QSet<QString> storedIds;
        for (const FavoriteChannel &f : stored)
            storedIds.insert(f.id);
        QSet<QString> requestedIds;
        for (const FavoriteChannel &f : requested)
            requestedIds.insert(f.id);
        // The ids believed to be favourites on the server. It starts as the stored set and changes
        // only after a successful request, so a failed addition never enters and a failed removal
        // stays in.
        QSet<QString> confirmed = storedIds;
        std::exception_ptr firstError;
        // Returns false on failure and does not throw, so one refused channel does not stop the
        // remaining changes. It captures locals by reference, which holds because each call is
        // awaited before this coroutine goes on.
        const auto change = [&](const QString &id, bool favorite) -> QCoro::Task<bool> {
            try {
                co_await m_client.setItemFavorite(id, favorite);
                co_return true;
            } catch (const std::exception &) {
                appLogger(lcServers())
                        .warning(QStringLiteral("Failed to update a ") + m_client.requests().dialectWord()
                                         + QStringLiteral(" favorite channel"),
                                 errorText(std::current_exception()));
                // Only the first failure is kept for the caller; later ones appear in the log
                // alone.
                if (!firstError)
                    firstError = std::current_exception();
                co_return false;
            }
        };
        // Shared by both loops, so an id listed twice is sent to the server once, even if its
        // first attempt failed.
        QSet<QString> done;
        for (const FavoriteChannel &f : requested) {
            if (storedIds.contains(f.id) || done.contains(f.id))
                continue;
            done.insert(f.id);
            if (co_await change(f.id, true))
                confirmed.insert(f.id);
        }
        // The removal pass: ids that are stored but no longer requested.
        for (const FavoriteChannel &f : stored) {
            if (requestedIds.contains(f.id) || done.contains(f.id))
                continue;
            done.insert(f.id);
            if (co_await change(f.id, false))
                confirmed.remove(f.id);
        }
        // The new list takes its order and its records from the request, so reordering or changed
        // channel details are saved even when no id was added or removed.
        QList<FavoriteChannel> kept;
        for (const FavoriteChannel &f : requested) {
            if (confirmed.contains(f.id))
                kept.append(f);
        }
        // Channels whose removal failed go to the end with their old records. They are still
        // favourites on the server, and dropping them here would leave the store out of step with
        // it.
        for (const FavoriteChannel &f : stored) {
            if (!requestedIds.contains(f.id) && confirmed.contains(f.id))
                kept.append(f);
        }
        // The write must come before the rethrow: otherwise the changes that did succeed would be
        // missing from the store after a partial failure.
        co_await writeFavorites(kept);
        if (firstError)
            std::rethrow_exception(firstError);
    }

    QCoro::Task<QString> buildFavoriteChannelSource(QString) override
    {
        co_return QStringLiteral("server://") + machineId() + QStringLiteral("/jellyfin");
    }
    FavoriteChannelPersistenceMode favoritePersistenceMode() const override
    {
        return FavoriteChannelPersistenceMode::serverSlice;
    }
    // A different prefix from favoritesKey, though both end in the same scoped server id; the two
    // are not interchangeable.
    QString favoriteStoreKey() const override { return QStringLiteral("jellyfin:") + m_client.scopedServerId(); }

    // The availability probe: none when the server gave no answer to keep
    // (a failed request, a server error, a refused sign-in), which counts as
    // no live TV for now and is asked again next time.
    QCoro::Task<std::optional<bool>> probeLiveTv()
    {
        try {
            // One row is enough, since the answer is read from the total count or from whether any
            // row came back.
            QueryParameters query{{QStringLiteral("limit"), QStringLiteral("1")}, {QStringLiteral("userId"), userId()}};
            const MediaServerResponse response =
                    co_await m_client.requests()._get(QStringLiteral("/LiveTv/Channels"), std::move(query));
            if (response.statusCode == 404) // a server without the live TV service
                co_return false;
            // Any other status says nothing lasting about live TV, so it gives no answer to keep.
            // The 404 case has to be tested before this one.
            if (response.statusCode != 200)
                co_return std::nullopt;
            const JsonValue body = response.data.json();
            // A successful reply that is not an object is a definite "no" and is kept. If reading
            // the JSON throws, the handler below turns that into no answer.
            if (!body.isObject())
                co_return false;
            // The total wins when it is present: 0 means no live TV whatever "Items" holds, and 12
            // means yes.
            if (const std::optional<qint64> total = body.member("TotalRecordCount").integer())
                co_return *total > 0;
            // Used only when the reply carries no integer total.
            const JsonValue items = body.member("Items");
            co_return items.isList() && items.size() > 0;
        } catch (const std::exception &) {
            appLogger(lcServers())
                    .debug(m_client.requests().dialectWord() + QStringLiteral(" Live TV probe failed"),
                           errorText(std::current_exception()));
            co_return std::nullopt;
        }
    }

    // Asks PlaybackInfo to open the live stream, takes the first media source and accepts it only
    // if its transcoding URL is an HLS playlist. Session, source and stream ids come from the JSON
    // first, with gaps filled from the URL's query. None means there is nothing to play; an
    // exception means the reply was malformed or the request failed.
    QCoro::Task<std::optional<LiveTvStreamResolution>> resolveStreamUrl(QString channelId)
    {
        JellyfinPlaybackInfoOptions options;
        // Opens the live stream as part of this one request, so the reply can already carry a live
        // stream id for the progress reports.
        options.autoOpenLiveStream = true;
        // Direct play and direct stream are turned off because only a "TranscodingUrl" is read
        // below; a source offered in another way would be rejected. Stream copy stays allowed, so
        // the server may repackage video and audio into HLS without re-encoding them.
        options.enableDirectPlay = false;
        options.enableDirectStream = false;
        options.enableTranscoding = true;
        options.allowVideoStreamCopy = true;
        options.allowAudioStreamCopy = true;
        const JsonValue response = co_await m_client.playback().getPlaybackInfo(channelId, options);
        const QList<JsonValue> sources = response.member("MediaSources").list();
        if (sources.isEmpty())
            co_return std::nullopt;
        // Further sources are ignored, even when the first one turns out to be unusable.
        const JsonValue source = sources.first();
        // No sources is an ordinary "nothing to play", while a first entry that is not an object
        // is broken data, so this case throws with a reason the player can show.
        if (!source.isObject())
            throw PlaybackException(m_client.requests()._texts().liveTv()->invalidPlaybackData(
                                            {.product = m_client.requests().dialectWord()}),
                                    PlaybackFailureReason::invalidPlaybackData);
        LiveTvStreamResolution resolution;
        resolution.playSessionId = json_value::nonEmptyText(response.member("PlaySessionId"));
        resolution.mediaSourceId = json_value::nonEmptyText(source.member("Id"));
        resolution.liveStreamId = json_value::nonEmptyText(source.member("LiveStreamId"));
        const std::optional<QString> transcodingUrl = json_value::nonEmptyText(source.member("TranscodingUrl"));
        // Parsed from the server's own text, before the API key is added, and used for the checks
        // and the query lookups below. The URL with the key is the one handed to the player.
        const QUrl url = transcodingUrl ? QUrl(*transcodingUrl) : QUrl();
        const QString streamUrl = transcodingUrl ? m_client.requests()._withApiKey(*transcodingUrl) : QString();
        // Only the path is compared, in lower case, so a query does not get in the way:
        // "/videos/7/Master.M3U8?PlaySessionId=p1" passes, while a path ending in ".ts" does not.
        // Without this check a stream that is not HLS would reach the player.
        if (streamUrl.isEmpty() || !url.isValid() || !url.path().toLower().endsWith(u".m3u8")) {
            appLogger(lcServers())
                    .warning(m_client.requests().dialectWord()
                             + QStringLiteral(" Live TV negotiation returned no HLS transcode URL"));
            co_return std::nullopt;
        }
        resolution.streamUrl = streamUrl;
        // The fallback source for missing ids. If the JSON has no "PlaySessionId" and the URL ends
        // in "?PlaySessionId=p1", the session id becomes p1; a value from the JSON is never
        // replaced. An id found in neither place stays empty, and the tracker then makes its own
        // play session id.
        const QUrlQuery query(url);
        if (!resolution.playSessionId)
            resolution.playSessionId = nonEmptyQueryItem(query, "PlaySessionId");
        if (!resolution.mediaSourceId)
            resolution.mediaSourceId = nonEmptyQueryItem(query, "MediaSourceId");
        if (!resolution.liveStreamId)
            resolution.liveStreamId = nonEmptyQueryItem(query, "LiveStreamId");
        // The same text that the tracker's playMethod() reports; keep the two equal.
        resolution.playMethod = QStringLiteral("Transcode");
        co_return resolution;
    }

private:
    // Read from the connection on every call and not stored, so a request uses the user the client
    // has at that moment.
    QString userId() const { return m_client.connection().userId; }
    QString machineId() const { return m_client.connection().serverMachineId; }
    // The current key uses the scoped server id and the legacy key the bare machine id. Changing
    // either text would leave already stored favourites unfound.
    QString favoritesKey() const { return QStringLiteral("jellyfin_fav_channels:") + m_client.scopedServerId(); }
    QString legacyFavoritesKey() const { return QStringLiteral("jellyfin_fav_channels:") + machineId(); }

    // The rows of a list answer; a failed request gives none (logged).
    QCoro::Task<QList<JsonValue>> safeFetchItems(QString path, QueryParameters query)
    {
        try {
            // `path` is copied and not moved, because the handler below still needs it for the
            // log.
            const JsonValue body = co_await m_client.requests()._getJson(path, std::move(query));
            // Accepts both reply shapes: a bare list, or an object with the rows under "Items".
            co_return body.isList() ? body.list() : body.member("Items").list();
        } catch (const std::exception &) {
            appLogger(lcServers())
                    .warning(QStringLiteral("Failed to load ") + path, errorText(std::current_exception()));
            co_return QList<JsonValue>{};
        }
    }

    // Needs both the id and a "Primary" tag; without a tag the row has no such image and no URL is
    // built. Both parts are encoded, since they end up in a path and in a query.
    std::optional<QString> primaryImage(const std::optional<QString> &id, const JsonValue &row) const
    {
        const std::optional<QString> tag = row.member("ImageTags").member("Primary").text();
        if (!id || !tag)
            return std::nullopt;
        return m_client.requests()._absolutizeImagePath(QStringLiteral("/Items/") + encodedLiveTv(*id)
                                                        + QStringLiteral("/Images/Primary?tag=") + encodedLiveTv(*tag));
    }

    // Key and identifier are the same server id, and programFromJson puts "ChannelId" into
    // channelIdentifier, so guide entries can be matched to channels on it.
    LiveTvChannel channelFromJson(const JsonValue &row) const
    {
        LiveTvChannel channel;
        const std::optional<QString> id = row.member("Id").text();
        channel.key = id.value_or(QString());
        channel.identifier = channel.key;
        channel.callSign = row.member("CallSign").text();
        channel.title = row.member("Name").text();
        channel.thumb = primaryImage(channel.key, row);
        channel.number = row.member("Number").text();
        // "Number" is preferred; "ChannelNumber" is read only when the first is absent.
        if (!channel.number)
            channel.number = row.member("ChannelNumber").text();
        channel.hd = false;
        channel.serverId = machineId();
        channel.serverName = m_client.serverName();
        return channel;
    }

    // Maps a guide row onto the season and series fields used for episodes. A row for season 2,
    // episode 5 gets parentIndex 2 and index 5, with the series name as grandparentTitle and the
    // season name as parentTitle.
    LiveTvProgram programFromJson(const JsonValue &row) const
    {
        LiveTvProgram program;
        program.key = row.member("Id").text();
        program.ratingKey = program.key;
        // The title always has text: a row without a name gets the translated "unknown programme"
        // wording.
        program.title = row.member("Name").text().value_or(m_client.requests()._texts().liveTv()->unknownProgram());
        program.summary = row.member("Overview").text();
        // Set for every row, films and news included, so this field cannot be used to tell kinds
        // of programme apart.
        program.type = QStringLiteral("episode");
        program.year = plex_json::intMember(row, "ProductionYear");
        // Start and end become epoch seconds, the same unit that fetchSchedule starts from for its
        // bounds.
        program.beginsAt = jellyfinIsoToEpochSeconds(row.member("StartDate").text());
        program.endsAt = jellyfinIsoToEpochSeconds(row.member("EndDate").text());
        program.grandparentTitle = row.member("SeriesName").text();
        program.parentTitle = row.member("SeasonName").text();
        program.index = plex_json::intMember(row, "IndexNumber");
        program.parentIndex = plex_json::intMember(row, "ParentIndexNumber");
        program.thumb = primaryImage(program.key, row);
        program.channelIdentifier = row.member("ChannelId").text();
        program.channelCallSign = row.member("ChannelCallSign").text();
        // A channel name stands in when the row has no call sign.
        if (!program.channelCallSign)
            program.channelCallSign = row.member("ChannelName").text();
        program.isLive = row.member("IsLive").boolean().value_or(false);
        program.isPremiere = row.member("IsPremiere").boolean().value_or(false);
        program.serverId = machineId();
        program.serverName = m_client.serverName();
        return program;
    }

    // The favourites repository over the client's preference store.
    SharedPreferencesFavoriteChannelsRepository favoritesRepository() const
    {
        // The preference store may be absent from the environment. Every read and write of
        // favourites passes through here, so each of them throws StateError in that case.
        PreferenceServices *preferences = m_client.requests().environment().preferences;
        if (!preferences)
            throw StateError(QStringLiteral("No preference store for Jellyfin favourite channels"));
        return SharedPreferencesFavoriteChannelsRepository(*preferences);
    }

    // The stored favourites; a value under the older key moves to the current one.
    QCoro::Task<QList<FavoriteChannel>> readPersistedFavoriteChannels()
    {
        // The repository is a temporary. Awaiting within the same expression keeps it alive until
        // the read has finished; handing out the unfinished task would not.
        co_return co_await favoritesRepository().read(favoritesKey(), legacyFavoritesKey());
    }

    QCoro::Task<void> writeFavorites(const QList<FavoriteChannel> &favorites)
    {
        // The temporary repository lives until the write is done, as in the read above. The list
        // is held by reference, so the caller must await this task while its list still exists.
        co_await favoritesRepository().write(favoritesKey(), favorites);
    }

    // Not owned and not guarded by a life token, unlike the pointer in the playback session.
    JellyfinClient &m_client;
    SharedAnswer<std::optional<bool>> &m_probe;
};

// Passes in the client's own probe answer, so a kept answer does not depend on the life of any one
// support object.
std::unique_ptr<LiveTvSupport> JellyfinClient::makeLiveTvSupport()
{
    return std::make_unique<JellyfinLiveTvSupport>(*this, m_liveTvProbe);
}

} // namespace zorvan
