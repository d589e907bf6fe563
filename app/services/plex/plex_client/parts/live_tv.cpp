/*
 * Provides the live TV and DVR side of one Plex server: channels, programme grids, hubs, favourite
 * channels, recording rules and tuning. Guide reads go through the client's EPG providers one
 * after another, logging a provider that fails and keeping what the others gave, while favourites
 * and recording calls let errors reach the caller. Playback starts with tuneChannel, whose result
 * seeds a PlexLiveTvPlaybackSession. The session asks the server for a decision before it hands
 * out an HLS address, and reports its timeline to get the capture buffer. It can outlive the live
 * TV object, so it checks for its owner before each use.
 */
#include "app/services/plex/plex_client/parts/live_tv.h"

#include "app/services/plex/plex_client.h"

#include "app/i18n/translations.h"
#include "app/live_tv/core/live_tv_readers.h"
#include "app/media/items/codec_utils.h"
#include "app/models/plex/plex_json_rules.h"
#include "app/services/playback/file_info_parser.h"
#include "app/services/plex/plex_mappers.h"
#include "app/services/services_log.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "app/utils/session_identifier.h"

#include <QMap>

#include <algorithm>

namespace zorvan {

namespace {

using json_view::member;

// Both limits are in milliseconds. Each tune attempt gets its own 30 s, so a retried tune can take
// about twice that; a guide reload gets 120 s.
constexpr qint64 kTuneTimeoutMs = 30'000;
constexpr qint64 kReloadGuideTimeoutMs = 120'000;
// Compared as a prefix: a provider whose identifier starts with it is asked at kCloudChannelsPath
// before its own lineup path.
const QString kCloudGuidePrefix = QStringLiteral("tv.plex.providers.epg");
const QString kCloudChannelsPath = QStringLiteral("/lineups/plex/channels");
const QString kGrabOperationsPath = QStringLiteral("/media/grabbers/operations/");

AppLogger liveLog()
{
    return appLogger(lcServers());
}

// The EPG provider is the account's service, not the server: the client's own
// headers (the account's token among them) are given to it by name, since the
// server's HTTP client sends its default headers only to the server.
QMap<QString, QString> providerHeaders(const PlexClient &client)
{
    QMap<QString, QString> headers = client.streamHeaders();
    headers.insert(QStringLiteral("X-Plex-Provider-Version"), QStringLiteral("5.1"));
    return headers;
}

// A list member given as a list or as one object, as the list of its objects.
QList<JsonValue> objectsOf(const JsonValue &value)
{
    QList<JsonValue> objects;
    plex_json::forEachMap(value, [&](const JsonValue &entry) { objects.append(entry); });
    return objects;
}

// The first object of a value that is a non-empty list, or the value itself
// when it is an object.
std::optional<JsonValue> firstOrSelf(const JsonValue &value)
{
    // Only the first element of a list counts: a list that starts with something other than an
    // object gives none, even if an object follows.
    if (value.isObject())
        return value;
    if (value.isList()) {
        const QList<JsonValue> elements = value.list();
        if (!elements.isEmpty() && elements.first().isObject())
            return elements.first();
    }
    return std::nullopt;
}

// Joins only the member names of an answer, so that an unexpected one can be logged without its
// values.
QString keysOf(const JsonValue &container)
{
    QStringList keys;
    container.forEachMember([&](std::string_view name, const JsonValue &) { keys.append(plex_json::keyName(name)); });
    return keys.join(u", ");
}

// The cover images of a hub entry over its own thumb and art.
void liftLiveTvImages(Json &entry)
{
    if (!entry.contains("Image") || !entry["Image"].is_array())
        return;
    // The list is copied because the loop writes to the entry it comes from.
    const Json images = entry["Image"];
    for (const Json &image : images) {
        if (!image.is_object() || !image.contains("url") || !image["url"].is_string())
            continue;
        const std::string type =
                image.contains("type") && image["type"].is_string() ? image["type"].get<std::string>() : std::string();
        // A coverPoster replaces the thumb each time, so the last one wins. Art is filled only
        // when the entry has none: its own art stays, and otherwise the first coverArt or
        // background is taken and later ones are ignored.
        if (type == "coverPoster")
            entry["thumb"] = image["url"];
        else if ((type == "coverArt" || type == "background") && !entry.contains("art"))
            entry["art"] = image["url"];
    }
}

// Keeps the JSON type of a preference when it becomes a query value. Integers are tested before
// numbers in general, because is_number() also holds for integers and would turn 7 into a double.
// Lists and objects go out as their JSON text.
QueryValue queryValueOf(const Json &value)
{
    if (value.is_string())
        return QueryValue(QString::fromStdString(value.get<std::string>()));
    if (value.is_boolean())
        return QueryValue(value.get<bool>());
    if (value.is_number_integer())
        return QueryValue(qint64(value.get<qint64>()));
    if (value.is_number())
        return QueryValue(value.get<double>());
    if (value.is_null())
        return QueryValue();
    return QueryValue(json_view::textForm(value));
}

// Covers failures where no connection was made or no answer came in time. An error of another type
// is not worth repeating, so postTuneWithRetry passes it on at once.
bool isTransient(const MediaServerHttpException &error)
{
    return error.type() == MediaServerHttpErrorType::connectionTimeout
            || error.type() == MediaServerHttpErrorType::connectionError
            || error.type() == MediaServerHttpErrorType::receiveTimeout;
}

// The settings that make the server's HLS stream fit this player: direct
// stream selection, an MPEG-TS video target and WebVTT subtitles.
const QString kLiveClientProfileExtra =
        QStringLiteral("add-settings(DirectPlayStreamSelection=true)"
                       "+add-transcode-target(type=videoProfile&context=streaming&protocol=hls&container=mpegts"
                       "&videoCodec=h264%2Chevc%2Cmpeg2video&audioCodec=aac%2Cac3%2Ceac3%2Cmp3)"
                       "+add-transcode-target(type=subtitleProfile&context=streaming&protocol=hls&container=webvtt"
                       "&subtitleCodec=webvtt)");

} // namespace

// ---- query builders ---------------------------------------------------------

QByteArray plexSubscriptionCreateQuery(const MediaSubscriptionCreateRequest &request)
{
    // The ready-made parameters come first and are taken as they stand, so they must already be
    // encoded; the fields and preferences are encoded here. Empty pieces are left out to avoid a
    // stray "&": "a=1" and "type=2" give "a=1&type=2".
    QByteArrayList pieces;
    if (request.parameters && !request.parameters->isEmpty())
        pieces.append(request.parameters->toUtf8());
    QueryParameters map{{QStringLiteral("targetLibrarySectionID"), QueryValue(request.targetLibrarySectionID)},
                        {QStringLiteral("targetSectionLocationID"), QueryValue(request.targetSectionLocationID)},
                        {QStringLiteral("type"), QueryValue(request.type)}};
    // A preference with the id x is sent under the name "prefs[x]", the same form that
    // updateRecordingRule uses.
    for (const auto &[id, value] : request.prefs)
        map.append({QStringLiteral("prefs[") + id + u']', queryValueOf(value)});
    const QByteArray encoded = encodeQueryParameters(map);
    if (!encoded.isEmpty())
        pieces.append(encoded);
    return pieces.join('&');
}

QString plexGrabOperationPath(const QString &operationId)
{
    // An empty id has to be refused, because the path would otherwise end at the operations
    // collection and cancelGrab would send its delete there.
    if (operationId.isEmpty())
        throw ArgumentError(QStringLiteral("must not be empty"), QStringLiteral("operationId"), operationId);
    if (operationId.startsWith(kGrabOperationsPath))
        return operationId;
    // Accepts the path without its leading slash. The ids "7", "media/grabbers/operations/7" and
    // "/media/grabbers/operations/7" all give the last of these.
    if (operationId.startsWith(kGrabOperationsPath.mid(1)))
        return u'/' + operationId;
    return kGrabOperationsPath + operationId;
}

// Turns the listed fields from text into numbers in place, so that PlexMetadataDto::fromJson finds
// numbers there. Only text values are touched: a field that is missing or already has another type
// stays as it is, and so does metadata that is not an object.
void plexCoerceNumericFields(Json &metadata)
{
    static const char *const keys[] = {"duration",        "year",       "addedAt",    "updatedAt",      "lastViewedAt",
                                       "parentIndex",     "index",      "viewOffset", "viewCount",      "leafCount",
                                       "viewedLeafCount", "childCount", "rating",     "audienceRating", "userRating",
                                       "ratingCount",     "skipCount",  "lastRatedAt"};
    if (!metadata.is_object())
        return;
    for (const char *key : keys) {
        if (!metadata.contains(key) || !metadata[key].is_string())
            continue;
        const QString text = QString::fromStdString(metadata[key].get<std::string>()).trimmed();
        bool ok = false;
        // Whole numbers are tried first, since a double cannot hold every 64-bit integer exactly.
        // "1994" becomes the integer 1994, while "7.5" fails here and is read as a real number
        // below.
        const qint64 integer = text.toLongLong(&ok);
        if (ok) {
            metadata[key] = integer;
            continue;
        }
        const double real = text.toDouble(&ok);
        // Text that is no number at all, such as "n/a", becomes null rather than staying text, so
        // the field reads as absent instead of as the wrong type.
        metadata[key] = ok ? Json(real) : Json();
    }
}

// ---- the live TV object -----------------------------------------------------

PlexLiveTv::PlexLiveTv(PlexClient &client, QString epgProviderBase)
    : m_client(client), m_epgProviderBase(std::move(epgProviderBase))
{}

PlexLiveTv::~PlexLiveTv() = default;

// The way to the server for reads that may move on to another endpoint. The timeline report passes
// false for allowEndpointFailover and so stays with the current endpoint.
QCoro::Task<MediaServerResponse> PlexLiveTv::getChecked(QString path, QueryParameters query, bool allowEndpointFailover)
{
    PlexGetOptions options;
    options.queryParameters = std::move(query);
    options.allowEndpointFailover = allowEndpointFailover;
    co_return co_await m_client.requests().getWithFailover(std::move(path), std::move(options));
}

QString PlexLiveTv::serverIdText() const
{
    return m_client.serverId().value();
}

QCoro::Task<bool> PlexLiveTv::selectSubtitleStream(qint64 partId, int subtitleStreamId)
{
    co_return co_await m_client.playback().selectStreams(partId, std::nullopt, subtitleStreamId);
}

QCoro::Task<bool> PlexLiveTv::isAvailable()
{
    co_return co_await hasDvr();
}

// True once one DVR has been read. Since fetchDvrs answers a failure with an empty list, a failed
// request also reads as "no DVR" here and does not throw.
QCoro::Task<bool> PlexLiveTv::hasDvr()
{
    const QList<LiveTvDvr> dvrs = co_await fetchDvrs();
    co_return !dvrs.isEmpty();
}

// The list is read as a whole or not at all. One entry of the wrong type throws out of the loop,
// and the DVRs read before it are dropped with it; the failure is logged and the result is empty.
// A missing "Dvr" member is no error and means that there are none.
QCoro::Task<QList<LiveTvDvr>> PlexLiveTv::fetchDvrs()
{
    try {
        const MediaServerResponse response = co_await m_client.requests().http().get(QStringLiteral("/livetv/dvrs"));
        QList<LiveTvDvr> dvrs;
        const std::optional<JsonValue> container = plexMediaContainer(response);
        if (!container)
            co_return dvrs;
        const JsonValue list = container->member("Dvr");
        if (list.isNull())
            co_return dvrs;
        if (!list.isList())
            throw TypeError(QStringLiteral("Plex Dvr must be a list"));
        // A ChannelMapping that stands beside the DVR list serves the DVRs that bring none or a
        // null one. A DVR's own mapping is kept.
        const Json shared = json_view::toOwned(container->member("ChannelMapping"));
        list.forEachElement([&](const JsonValue &entry) {
            if (!entry.isObject())
                throw TypeError(QStringLiteral("Plex Dvr entry must be a map"));
            Json dvr = json_view::toOwned(entry);
            if (!dvr.contains("ChannelMapping") || dvr["ChannelMapping"].is_null())
                dvr["ChannelMapping"] = shared;
            dvrs.append(liveTvDvrFromJson(dvr));
        });
        co_return dvrs;
    } catch (...) {
        liveLog().error(QStringLiteral("Failed to get DVRs"), errorText(std::current_exception()));
    }
    co_return {};
}

QCoro::Task<QList<LiveTvChannel>> PlexLiveTv::fetchChannels(std::optional<QString> lineup)
{
    co_return co_await getEpgChannels(std::move(lineup));
}

// Picks the providers whose identifier equals the lineup or whose grid path contains it. When none
// matches, all providers are returned, so an unknown lineup widens the search instead of ending
// it. The result is empty only if the client has no providers.
QList<PlexEpgProvider> PlexLiveTv::epgProvidersForLineup(const std::optional<QString> &lineup) const
{
    const QList<PlexEpgProvider> providers = m_client.epgProviders();
    if (!lineup || lineup->isEmpty())
        return providers;
    QList<PlexEpgProvider> matching;
    for (const PlexEpgProvider &provider : providers)
        if (provider.identifier == *lineup || provider.gridEndpoint.contains(*lineup))
            matching.append(provider);
    return matching.isEmpty() ? providers : matching;
}

QList<LiveTvChannel> PlexLiveTv::parseChannels(const JsonValue &body) const
{
    // The body is wrapped in a response again because plexMediaContainer and plexContainerList
    // read from one.
    MediaServerResponse response;
    response.data = ResponseData(body);
    const std::optional<JsonValue> container = plexMediaContainer(response);
    // An answer without either member gives no channels and no error. Its member names and size
    // are logged, to tell an empty lineup from an answer of another shape.
    if (!container || (!container->has("Channel") && !container->has("Metadata"))) {
        if (container)
            liveLog().debug(QStringLiteral("Channel answer without channels; keys: ") + keysOf(*container)
                            + QStringLiteral(", size: ") + json_view::textForm(container->member("size")));
        return {};
    }
    QList<LiveTvChannel> channels;
    const QList<LiveTvChannel> read = plexContainerList<LiveTvChannel>(
            response, {"Channel", "Metadata"}, [](const JsonValue &entry) { return liveTvChannelFromJson(entry); });
    for (LiveTvChannel channel : read) {
        // A channel without a key cannot be addressed, so it is dropped. The others are stamped
        // with this server's id and name.
        if (channel.key.isEmpty())
            continue;
        channel.serverId = serverIdText();
        channel.serverName = m_client.requests().serverName();
        channels.append(std::move(channel));
    }
    return channels;
}

// Lets a failure through, so that getEpgChannels can choose between falling back to another path
// and logging the error.
QCoro::Task<QList<LiveTvChannel>> PlexLiveTv::channelsAt(QString path)
{
    const MediaServerResponse response = co_await getChecked(std::move(path));
    co_return parseChannels(response.data.json());
}

// Collects the channels in provider order and does not merge duplicates: a channel that two
// providers list appears twice. A provider whose own path fails is logged and adds nothing.
QCoro::Task<QList<LiveTvChannel>> PlexLiveTv::getEpgChannels(std::optional<QString> lineup)
{
    QList<LiveTvChannel> channels;
    for (const PlexEpgProvider &provider : epgProvidersForLineup(lineup)) {
        const QString ownPath = u'/' + encodePathSegment(provider.identifier) + QStringLiteral("/lineups/dvr/channels");
        if (provider.identifier.startsWith(kCloudGuidePrefix)) {
            // Carries the outcome past the try block, because C++ allows no co_await inside a
            // catch handler and the fallback request has to wait. It stays false both when the
            // cloud path fails and when it answers without channels, so either case goes on to
            // ownPath.
            bool found = false;
            try {
                const QList<LiveTvChannel> cloud = co_await channelsAt(kCloudChannelsPath);
                found = !cloud.isEmpty();
                channels.append(cloud);
            } catch (...) {
                liveLog().debug(QStringLiteral("Cloud channel endpoint ") + kCloudChannelsPath
                                        + QStringLiteral(" unavailable, falling back to ") + ownPath,
                                errorText(std::current_exception()));
            }
            // The cloud list replaces the provider's own one; reading both would list the same
            // lineup twice.
            if (found)
                continue;
        }
        try {
            channels.append(co_await channelsAt(ownPath));
        } catch (...) {
            liveLog().error(QStringLiteral("Failed to get EPG channels from ") + provider.identifier
                                    + QStringLiteral(" via ") + ownPath,
                            errorText(std::current_exception()));
        }
    }
    co_return channels;
}

// The grid takes seconds since the epoch. The division drops the milliseconds, so 1700000000900 ms
// becomes 1700000000.
QCoro::Task<QList<LiveTvProgram>> PlexLiveTv::fetchSchedule(QDateTime start, QDateTime end)
{
    co_return co_await getEpgGrid(start.toMSecsSinceEpoch() / 1000, end.toMSecsSinceEpoch() / 1000);
}

// Gives a copy of the programme marked with this server and the provider it came from. Grid and
// hub programmes both pass through here, so they carry the same origin fields.
LiveTvProgram PlexLiveTv::stamped(LiveTvProgram program, const QString &identifier) const
{
    return program.copyWith(serverIdText(), m_client.requests().serverName(), identifier);
}

// Turns one guide entry into one programme for each airing. Errors are caught per entry, so a
// malformed one is logged and skipped while the rest of the grid is still read.
void PlexLiveTv::appendPrograms(const JsonValue &entry, const QString &identifier, QList<LiveTvProgram> &programs) const
{
    try {
        if (!entry.isObject())
            throw TypeError(QStringLiteral("Plex programme entry must be a map"));
        const JsonValue media = entry.member("Media");
        if (!media.isNull() && !media.isList())
            throw TypeError(QStringLiteral("Plex programme \"Media\" must be a list"));
        QList<JsonValue> airings;
        // Elements that are not objects are left out before counting, so a list with one object
        // and one null counts as a single airing.
        media.forEachElement([&](const JsonValue &element) {
            if (element.isObject())
                airings.append(element);
        });
        const i18n::Translations &texts = m_client.texts();
        // With no airing or just one, the reader gets a null airing and works from the entry
        // alone, giving one programme. An entry with three airings skips this branch and gives
        // three programmes that share its details.
        if (airings.size() < 2) {
            programs.append(
                    stamped(liveTvProgramFromJson(entry, static_cast<const JsonValue *>(nullptr), texts), identifier));
            return;
        }
        for (const JsonValue &airing : std::as_const(airings))
            programs.append(stamped(liveTvProgramFromJson(entry, &airing, texts), identifier));
    } catch (...) {
        liveLog().warning(QStringLiteral("LiveTvProgram parse failed"), errorText(std::current_exception()));
    }
}

// Programmes can stand directly under the container or inside its hubs. Both places are read, the
// direct ones first, and hubs without "Metadata" are passed over. A body without a container gives
// an empty list.
QList<LiveTvProgram> PlexLiveTv::parseEpgGrid(const JsonValue &body, const QString &identifier) const
{
    QList<LiveTvProgram> programs;
    const JsonValue container = body.member("MediaContainer");
    if (!container.isObject())
        return programs;
    container.member("Metadata").forEachElement([&](const JsonValue &entry) {
        appendPrograms(entry, identifier, programs);
    });
    container.member("Hub").forEachElement([&](const JsonValue &hub) {
        if (hub.isObject() && hub.has("Metadata"))
            hub.member("Metadata").forEachElement([&](const JsonValue &entry) {
                appendPrograms(entry, identifier, programs);
            });
    });
    return programs;
}

QCoro::Task<QList<LiveTvProgram>> PlexLiveTv::getEpgGrid(qint64 windowStart, qint64 windowEnd)
{
    QList<LiveTvProgram> programs;
    const QList<PlexEpgProvider> providers = m_client.epgProviders();
    // The comparison sign is part of the parameter name. The two conditions select programmes that
    // overlap the window rather than those that fit inside it: for a window from 1000 to 2000, one
    // that runs from 900 to 1100 is included.
    const QueryParameters window{{QStringLiteral("endsAt>"), QueryValue(windowStart)},
                                 {QStringLiteral("beginsAt<"), QueryValue(windowEnd)}};
    // Each provider has its own try block, so a failing grid does not discard the programmes
    // already gathered from earlier providers.
    for (const PlexEpgProvider &provider : providers) {
        try {
            MediaServerRequestOptions options;
            options.queryParameters = window;
            const MediaServerResponse response = co_await m_client.requests().http().get(
                    m_client.requests().serverKey(provider.gridEndpoint), options);
            const QList<LiveTvProgram> found = parseEpgGrid(response.data.json(), provider.identifier);
            liveLog().debug(
                    QStringLiteral("EPG grid from %1: %2 programmes").arg(provider.identifier).arg(found.size()));
            programs.append(found);
        } catch (...) {
            liveLog().error(QStringLiteral("Failed to get EPG grid from ") + provider.identifier,
                            errorText(std::current_exception()));
        }
    }
    co_return programs;
}

// Gives none for a hub without a usable entry, so callers never receive an empty one. There are
// two levels of error handling: an entry that fails is skipped, while a failure in the hub itself
// drops the whole hub with a warning.
std::optional<LiveTvHubResult> PlexLiveTv::parseLiveTvHub(const JsonValue &hub, const QString &identifier) const
{
    try {
        const JsonValue metadata = hub.member("Metadata");
        if (!metadata.isList() || metadata.size() == 0)
            return std::nullopt;
        const i18n::Translations &texts = m_client.texts();
        LiveTvHubResult result;
        metadata.forEachElement([&](const JsonValue &element) {
            if (!element.isObject())
                return;
            // The entry is copied so that its images can be changed. The media item and the
            // programme are both read from the changed copy and therefore agree on their pictures.
            Json entry = json_view::toOwned(element);
            liftLiveTvImages(entry);
            try {
                PlexMetadataDto record = PlexMetadataDto::fromJson(entry).copyWith(
                        {.serverId = serverIdText(),
                         .serverName = m_client.requests().serverName()
                                 ? Change<QString>(*m_client.requests().serverName())
                                 : Change<QString>()});
                // The cast gives the null airing the pointer type that goes with an owned Json
                // entry; the programme is read from the entry alone.
                LiveTvProgram program =
                        stamped(liveTvProgramFromJson(entry, static_cast<const Json *>(nullptr), texts), identifier);
                result.entries.append(LiveTvHubEntry{.item = MediaItem(PlexMappers::mediaItem(record)),
                                                     .program = std::move(program)});
            } catch (...) {
                // An entry that does not read is left out of its hub.
                appLogger(lcServers())
                        .debug(QStringLiteral("Skipping a live TV hub entry"), errorText(std::current_exception()));
            }
        });
        // Checked after the loop because the list may hold elements and still yield none that
        // could be read.
        if (result.entries.isEmpty())
            return std::nullopt;
        result.title = plex_json::strictTextMember(hub, "title").value_or(texts.liveTv()->unknownHub());
        result.key = plex_json::strictTextMember(hub, "key").value_or(QString());
        return result;
    } catch (...) {
        liveLog().warning(QStringLiteral("Failed to parse live TV hub"), errorText(std::current_exception()));
        return std::nullopt;
    }
}

// Asks each provider in turn and returns the hubs in that order. Hubs that parseLiveTvHub rejects
// are left out, and a provider whose request fails is logged without losing the hubs found so far.
QCoro::Task<QList<LiveTvHubResult>> PlexLiveTv::getLiveTvHubs()
{
    QList<LiveTvHubResult> hubs;
    const QueryParameters query{{QStringLiteral("count"), 12},
                                {QStringLiteral("includeStations"), 1},
                                {QStringLiteral("includeRecentChannels"), 1},
                                {QStringLiteral("includeMeta"), 1},
                                {QStringLiteral("includeExternalMetadata"), 1}};
    for (const PlexEpgProvider &provider : m_client.epgProviders()) {
        try {
            const QString path =
                    QStringLiteral("/") + encodePathSegment(provider.identifier) + QStringLiteral("/hubs/discover");
            const MediaServerResponse response = co_await getChecked(path, query);
            const JsonValue container = response.data.json().member("MediaContainer");
            container.member("Hub").forEachElement([&](const JsonValue &hub) {
                if (std::optional<LiveTvHubResult> parsed = parseLiveTvHub(hub, provider.identifier))
                    hubs.append(std::move(*parsed));
            });
        } catch (...) {
            liveLog().error(QStringLiteral("Failed to get live TV hubs from provider ") + provider.identifier,
                            errorText(std::current_exception()));
        }
    }
    co_return hubs;
}

// The trailing slash is removed first, so a base given with or without one leads to the same
// address.
QString PlexLiveTv::favoritesUrl() const
{
    return stripTrailingSlash(m_epgProviderBase) + QStringLiteral("/settings/favoriteChannels");
}

// Failures are raised here, unlike in the guide reads. An empty list standing in for a failed read
// could be taken for the real one and be written back by setFavoriteChannels, which sends the
// complete list.
QCoro::Task<QList<FavoriteChannel>> PlexLiveTv::fetchFavoriteChannels()
{
    // Another origin than the server's: a failure there says nothing about the
    // server's endpoints, so this request never fails over.
    MediaServerRequestOptions options;
    options.headers = providerHeaders(m_client);
    const MediaServerResponse response = co_await m_client.requests().http().get(favoritesUrl(), options, false);
    throwIfHttpError(response);
    const JsonValue container = response.data.json().member("MediaContainer");
    if (!container.isObject())
        throw FormatException(QStringLiteral("Plex favorite-channel response is missing MediaContainer"));
    const JsonValue list = container.member("FavoriteChannel");
    QList<FavoriteChannel> favorites;
    // A missing member means that no favourites are set, whereas a missing MediaContainer above
    // means that the answer is not a favourites answer at all and throws.
    if (list.isNull())
        co_return favorites;
    if (!list.isList())
        throw FormatException(QStringLiteral("Plex FavoriteChannel must be a list"));
    list.forEachElement([&](const JsonValue &entry) {
        // One entry of the wrong type fails the whole read, so that a shortened list is never
        // returned as if it were complete.
        if (!entry.isObject())
            throw TypeError(QStringLiteral("Plex FavoriteChannel entry must be a map"));
        favorites.append(favoriteChannelFromJson(entry));
    });
    co_return favorites;
}

// Sends the whole list in the given order, not a change to it, so a channel left out of `channels`
// is left out of the request. An empty list goes out as an empty array. Errors are logged and then
// raised again, so the caller learns that the update failed.
QCoro::Task<void> PlexLiveTv::setFavoriteChannels(QList<FavoriteChannel> channels)
{
    try {
        Json body = Json::array();
        for (const FavoriteChannel &channel : channels)
            body.push_back(favoriteChannelToJson(channel));
        MediaServerRequestOptions options;
        options.headers = providerHeaders(m_client);
        options.body = std::move(body);
        const MediaServerResponse response =
                co_await m_client.requests().http().put(favoritesUrl(), std::move(options));
        throwIfHttpError(response);
    } catch (...) {
        liveLog().error(QStringLiteral("Failed to update favorite channels"), errorText(std::current_exception()));
        throw;
    }
}

QCoro::Task<QString> PlexLiveTv::buildFavoriteChannelSource(QString lineup)
{
    const QList<PlexEpgProvider> providers = epgProvidersForLineup(lineup);
    const QString identifier =
            providers.isEmpty() ? QStringLiteral("tv.plex.provider.epg") : providers.first().identifier;
    co_return QStringLiteral("server://") + serverIdText() + u'/' + identifier;
}

// Goes together with setFavoriteChannels, which replaces the full list on each call.
FavoriteChannelPersistenceMode PlexLiveTv::favoritePersistenceMode() const
{
    return FavoriteChannelPersistenceMode::sharedFullList;
}

// Built from the client identifier and not from the server id, so Plex servers used under the same
// client identifier share one key.
QString PlexLiveTv::favoriteStoreKey() const
{
    return QStringLiteral("plex:") + m_client.config().clientIdentifier;
}

// ---- DVR --------------------------------------------------------------------

QCoro::Task<QList<MediaGrabOperation>> PlexLiveTv::fetchScheduledRecordings()
{
    const MediaServerResponse response = co_await getChecked(QStringLiteral("/media/subscriptions/scheduled"));
    co_return plexContainerList<MediaGrabOperation>(response, {"MediaGrabOperation"}, [](const JsonValue &entry) {
        return MediaGrabOperation::fromJson(entry);
    });
}

QCoro::Task<QList<MediaSubscription>> PlexLiveTv::fetchRecordingRules(bool includeStorage)
{
    const QueryParameters query{{QStringLiteral("includeGrabs"), 1},
                                {QStringLiteral("includeStorage"), includeStorage ? 1 : 0}};
    const MediaServerResponse response = co_await getChecked(QStringLiteral("/media/subscriptions"), query);
    co_return plexContainerList<MediaSubscription>(
            response, {"MediaSubscription"}, [](const JsonValue &entry) { return MediaSubscription::fromJson(entry); });
}

QCoro::Task<QList<SubscriptionTemplate>> PlexLiveTv::getSubscriptionTemplate(QString guid)
{
    const QueryParameters query{{QStringLiteral("guid"), guid}};
    const MediaServerResponse response = co_await getChecked(QStringLiteral("/media/subscriptions/template"), query);
    co_return plexContainerList<SubscriptionTemplate>(response, {"SubscriptionTemplate"}, [](const JsonValue &entry) {
        return SubscriptionTemplate::fromJson(entry);
    });
}

QCoro::Task<QList<MediaSubscription>> PlexLiveTv::fetchSubscriptionMapping(QString providerIdentifier, QStringList ids)
{
    // Without ids the path would end in an empty segment, so nothing is asked and the result is
    // empty.
    if (ids.isEmpty())
        co_return {};
    // The ids are joined first and encoded together, so "a" and "b" travel as the single path
    // segment that stands for "a,b".
    const QString path = QStringLiteral("/media/providers/") + encodePathSegment(providerIdentifier)
            + QStringLiteral("/media/subscriptions/mapping/") + encodePathSegment(ids.join(u','));
    const QueryParameters query{{QStringLiteral("includeStorage"), 1}};
    const MediaServerResponse response = co_await getChecked(path, query);
    co_return plexContainerList<MediaSubscription>(
            response, {"MediaSubscription"}, [](const JsonValue &entry) { return MediaSubscription::fromJson(entry); });
}

// Shared by creating and updating a rule. An HTTP error throws; after that the first rule in the
// answer is the result, and an accepted request whose answer lists no rule gives none.
QCoro::Task<std::optional<MediaSubscription>> PlexLiveTv::firstSubscription(MediaServerResponse response)
{
    throwIfHttpError(response);
    const QList<MediaSubscription> rules = plexContainerList<MediaSubscription>(
            response, {"MediaSubscription"}, [](const JsonValue &entry) { return MediaSubscription::fromJson(entry); });
    co_return rules.isEmpty() ? std::nullopt : std::optional(rules.first());
}

QCoro::Task<std::optional<MediaSubscription>> PlexLiveTv::createRecordingRule(MediaSubscriptionCreateRequest request)
{
    const QByteArray query = plexSubscriptionCreateQuery(request);
    // The query is attached to the path rather than passed in the options, because it can contain
    // parameters that are already encoded and must not be encoded a second time.
    QString path = QStringLiteral("/media/subscriptions");
    if (!query.isEmpty())
        path += u'?' + QString::fromLatin1(query);
    MediaServerResponse response = co_await m_client.requests().http().post(path);
    co_return co_await firstSubscription(std::move(response));
}

// Only the preferences in `prefs` are sent, each as "prefs[key]" with its JSON type kept by
// queryValueOf.
QCoro::Task<std::optional<MediaSubscription>> PlexLiveTv::updateRecordingRule(QString id,
                                                                              QList<std::pair<QString, Json>> prefs)
{
    MediaServerRequestOptions options;
    for (const auto &[key, value] : prefs)
        options.queryParameters.append({QStringLiteral("prefs[") + key + u']', queryValueOf(value)});
    MediaServerResponse response = co_await m_client.requests().http().put(
            QStringLiteral("/media/subscriptions/") + encodePathSegment(id), std::move(options));
    co_return co_await firstSubscription(std::move(response));
}

QCoro::Task<void> PlexLiveTv::deleteRecordingRule(QString id)
{
    throwIfHttpError(
            co_await m_client.requests().http().del(QStringLiteral("/media/subscriptions/") + encodePathSegment(id)));
}

QCoro::Task<void> PlexLiveTv::processRecordingRules()
{
    throwIfHttpError(co_await m_client.requests().http().post(QStringLiteral("/media/subscriptions/process")));
}

QCoro::Task<void> PlexLiveTv::cancelGrab(QString operationId)
{
    // Takes a bare operation id as well as a full operation path. An empty id throws here, before
    // a request is sent.
    const QString path = plexGrabOperationPath(operationId);
    throwIfHttpError(co_await m_client.requests().http().del(path));
}

QCoro::Task<void> PlexLiveTv::reloadGuide(QString dvrKey)
{
    MediaServerRequestOptions options;
    // Sets a limit of its own for this request, four times that of a tune attempt.
    options.timeoutMs = kReloadGuideTimeoutMs;
    throwIfHttpError(co_await m_client.requests().http().post(
            QStringLiteral("/livetv/dvrs/") + encodePathSegment(dvrKey) + QStringLiteral("/reloadGuide"),
            std::move(options)));
}

// ---- tuning -----------------------------------------------------------------

QCoro::Task<MediaServerResponse> PlexLiveTv::postTuneWithRetry(QString path, QString sessionIdentifier)
{
    // Both attempts use the same options and so the same session identifier, which is also the one
    // the playback session sends later. A retry with a new identifier would leave the session
    // without a match.
    MediaServerRequestOptions options;
    options.queryParameters = {{QStringLiteral("X-Plex-Session-Identifier"), sessionIdentifier}};
    options.timeoutMs = kTuneTimeoutMs;
    try {
        // The options are passed without std::move because a second attempt may still need them.
        co_return co_await m_client.requests().http().post(path, options);
    } catch (const MediaServerHttpException &error) {
        if (!isTransient(error))
            throw;
        liveLog().warning(QStringLiteral("Tune channel: transient failure, retrying once"),
                          errorText(std::current_exception()));
    }
    // The second attempt stands after the handler because co_await is not allowed inside a catch
    // block. An error thrown here is not caught again and ends the tune in tuneChannel.
    co_return co_await m_client.requests().http().post(path, options);
}

// Tunes the channel and collects what a playback session needs: the session path and identifier,
// the metadata, the start time, the capture buffer, the part id and the subtitles that can be
// burned in. The path and the metadata are required, and without them the result is none. The
// other values may be missing. Exceptions are logged and also give none, so callers have one
// failure case to handle.
QCoro::Task<std::optional<PlexTuneResult>> PlexLiveTv::tuneChannel(QString dvrKey, QString channelKey)
{
    try {
        PlexTuneResult result;
        result.sessionIdentifier = generateSessionIdentifier();
        const QString path = QStringLiteral("/livetv/dvrs/") + encodePathSegment(dvrKey) + QStringLiteral("/channels/")
                + encodePathSegment(channelKey) + QStringLiteral("/tune");
        const MediaServerResponse response = co_await postTuneWithRetry(path, result.sessionIdentifier);
        if (response.statusCode >= 400) {
            liveLog().warning(QStringLiteral("Tune channel returned status %1").arg(response.statusCode));
            co_return std::nullopt;
        }
        const std::optional<JsonValue> container = plexMediaContainer(response);
        if (!container)
            co_return std::nullopt;
        // The answer can report an error in its body although the HTTP status is fine. A missing
        // status, 0 and 200 count as success; another number is logged with the server's message
        // and gives none.
        const std::optional<qint64> status = json_view::flexibleInt(container->member("status"));
        const std::optional<QString> message = json_view::text(container->member("message"));
        if (status && *status != 0 && *status != 200) {
            liveLog().warning(QStringLiteral("Tune channel error: %1 (status: %2)")
                                      .arg(message.value_or(m_client.texts().liveTv()->unknownError()))
                                      .arg(*status));
            co_return std::nullopt;
        }

        // The metadata is looked for in the first grab operation of the first subscription, and
        // only if that gives nothing in the container itself.
        std::optional<JsonValue> metadata;
        const QList<JsonValue> subscriptions = objectsOf(container->member("MediaSubscription"));
        if (!subscriptions.isEmpty()) {
            const JsonValue &subscription = subscriptions.first();
            // The start time on the subscription's timeline takes precedence; the one in the
            // metadata's own media is used further down only if this one is missing.
            if (std::optional<JsonValue> timeline = firstOrSelf(subscription.member("Timeline"))) {
                const QList<JsonValue> items = timeline->member("Metadata").list();
                if (!items.isEmpty() && items.first().isObject()) {
                    const QList<JsonValue> media = items.first().member("Media").list();
                    if (!media.isEmpty() && media.first().isObject())
                        result.beginsAt = json_view::flexibleInt(media.first().member("beginsAt"));
                }
            }
            const QList<JsonValue> operations = objectsOf(subscription.member("MediaGrabOperation"));
            if (!operations.isEmpty())
                metadata = firstOrSelf(operations.first().member("Metadata"));
        }
        if (!metadata)
            metadata = firstOrSelf(container->member("Metadata"));
        if (!metadata) {
            liveLog().warning(QStringLiteral("Tune channel failed: %1 (status: %2, keys: %3)")
                                      .arg(message.value_or(QStringLiteral("no metadata")),
                                           json_view::textForm(container->member("status")), keysOf(*container)));
            co_return std::nullopt;
        }

        // The record is read from a copy in which numbers given as text have been converted, so a
        // duration of "3600000" arrives as 3600000.
        Json owned = json_view::toOwned(*metadata);
        plexCoerceNumericFields(owned);
        result.metadata = PlexMetadataDto::fromJson(owned).copyWith(
                {.serverId = serverIdText(),
                 .serverName = m_client.requests().serverName() ? Change<QString>(*m_client.requests().serverName())
                                                                : Change<QString>()});
        // The key becomes the path that the decision request and the timeline report send, so a
        // tune without it cannot be played, even though its metadata was read.
        if (!owned.contains("key") || !owned["key"].is_string()) {
            liveLog().warning(QStringLiteral("Tune channel: no session path in metadata key"));
            co_return std::nullopt;
        }
        result.sessionPath = QString::fromStdString(owned["key"].get<std::string>());

        // The transcode session on the container is preferred, and the one inside the metadata is
        // used only when the container has no such member. If neither is an object, the capture
        // buffer stays unset.
        const JsonValue transcode = container->has("TranscodeSession") ? container->member("TranscodeSession")
                                                                       : metadata->member("TranscodeSession");
        if (std::optional<JsonValue> session = firstOrSelf(transcode))
            result.captureBuffer = captureBufferFromTranscodeSession(*session);

        // Read from the original value and not from the converted copy, whose conversion reaches
        // only top-level fields. flexibleInt does the number reading for the nested ones.
        const QList<JsonValue> media = objectsOf(metadata->member("Media"));
        if (!media.isEmpty()) {
            if (!result.beginsAt)
                result.beginsAt = json_view::flexibleInt(media.first().member("beginsAt"));
            const QList<JsonValue> parts = objectsOf(media.first().member("Part"));
            if (!parts.isEmpty()) {
                // The part id is what a subtitle selection refers to. If it is missing, the
                // channel still plays, but confirmBurnSelection refuses each new track.
                result.partId = json_view::flexibleInt(parts.first().member("id"));
                const MalformedStreamCallback<JsonValue> skip = [](std::exception_ptr error, const JsonValue &) {
                    appLogger(lcServers())
                            .debug(QStringLiteral("Skipping malformed live subtitle stream"), errorText(error));
                };
                // A stream that does not read is handed to the callback, which logs it and lets
                // the walk go on, so it costs one track and not the tune.
                const FileInfoStreams<JsonValue> streams =
                        walkStreams(parts.first().member("Stream"), PlexFileInfoStreamReader(), skip);
                // Keeps only image subtitles that are inside the broadcast. Text tracks and
                // external ones are left out of the list the session receives.
                for (const MediaSubtitleTrack &track : streams.subtitleTracks)
                    if (!track.isExternal() && CodecUtils::isImageSubtitleCodec(track.codec))
                        result.subtitleTracks.append(track);
            }
        }
        co_return result;
    } catch (...) {
        liveLog().error(QStringLiteral("Failed to tune channel"), errorText(std::current_exception()));
    }
    co_return std::nullopt;
}

// The first start asks for direct streaming of both video and audio; other combinations come in
// through the session's recover().
QCoro::Task<std::shared_ptr<LiveTvPlaybackSession>> PlexLiveTv::startPlayback(QString channelKey, QString dvrKey)
{
    co_return co_await startSession(std::move(channelKey), std::move(dvrKey), true, true);
}

QCoro::Task<std::shared_ptr<LiveTvPlaybackSession>> PlexLiveTv::startSession(QString channelKey, QString dvrKey,
                                                                             bool directStream, bool directStreamAudio)
{
    // Mind the order of the arguments: tuneChannel takes the DVR key first, startSession the
    // channel key. Both are strings, so a swap would compile. The keys are copied here because
    // they are moved into the session afterwards, which needs them for recover().
    std::optional<PlexTuneResult> tune = co_await tuneChannel(dvrKey, channelKey);
    if (!tune)
        co_return std::shared_ptr<LiveTvPlaybackSession>();
    // The session receives the client's life token along with the reference to this object, so
    // that it can tell later whether the reference may still be used.
    co_return std::make_shared<PlexLiveTvPlaybackSession>(*this, m_client.lifeToken(), std::move(dvrKey),
                                                          std::move(channelKey), std::move(*tune), directStream,
                                                          directStreamAudio);
}

// ---- the live session -------------------------------------------------------

PlexLiveTvPlaybackSession::PlexLiveTvPlaybackSession(PlexLiveTv &owner, LifeGuard::Token ownerAlive, QString dvrKey,
                                                     QString channelKey, PlexTuneResult tune, bool directStream,
                                                     bool directStreamAudio)
    : m_owner(owner),
      m_ownerAlive(std::move(ownerAlive)),
      m_dvrKey(std::move(dvrKey)),
      m_channelKey(std::move(channelKey)),
      m_sessionPath(std::move(tune.sessionPath)),
      m_sessionIdentifier(std::move(tune.sessionIdentifier)),
      m_playbackSessionId(generateSessionIdentifier()),
      m_partId(tune.partId),
      m_directStream(directStream),
      m_directStreamAudio(directStreamAudio),
      m_program{.ratingKey = tune.metadata.ratingKey.isEmpty() ? std::nullopt : std::optional(tune.metadata.ratingKey),
                .durationMs = tune.metadata.duration,
                .beginsAt = tune.beginsAt},
      m_captureBuffer(tune.captureBuffer),
      m_subtitleTracks(std::move(tune.subtitleTracks))
{}

// The one place where m_owner is read. The reference dangles once the client is gone, so a method
// must call this before it uses the owner and call it again after a co_await, during which the
// client may have been destroyed.
PlexLiveTv *PlexLiveTvPlaybackSession::liveOwner() const
{
    return m_ownerAlive.alive() ? &m_owner : nullptr;
}

// Tunes the same channel again and returns a new session with its own identifiers, part id and
// capture buffer; this session is not changed. Gives none when the owner is gone or the tune
// fails.
QCoro::Task<std::shared_ptr<LiveTvPlaybackSession>> PlexLiveTvPlaybackSession::recover(bool directStream,
                                                                                       bool directStreamAudio)
{
    PlexLiveTv *owner = liveOwner();
    if (!owner)
        co_return std::shared_ptr<LiveTvPlaybackSession>();
    co_return co_await owner->startSession(m_channelKey, m_dvrKey, directStream, directStreamAudio);
}

// Makes the server select the subtitle track that the next stream is to burn in. It has to succeed
// before the stream path is built, since that path says only "burn" and names no track.
QCoro::Task<bool> PlexLiveTvPlaybackSession::confirmBurnSelection(MediaSubtitleTrack track)
{
    // A track the server has already accepted is not selected again, which saves a request when
    // the stream address is rebuilt, for example at another offset.
    if (m_burnedSubtitleStreamId == track.id)
        co_return true;
    if (!m_partId) {
        liveLog().warning(QStringLiteral("Live subtitle burn requested but the tune exposed no part id"));
        co_return false;
    }
    try {
        PlexLiveTv *owner = liveOwner();
        if (!owner)
            co_return false;
        const bool accepted = co_await owner->selectSubtitleStream(*m_partId, track.id);
        if (accepted) {
            // Remembered only after the server has accepted it, so a refused or failed selection
            // is tried again on the next call.
            m_burnedSubtitleStreamId = track.id;
            co_return true;
        }
        liveLog().warning(QStringLiteral("Server refused to select live subtitle stream %1 on part %2 for burn-in")
                                  .arg(track.id)
                                  .arg(*m_partId));
    } catch (...) {
        liveLog().warning(QStringLiteral("Failed to select live subtitle stream %1 on part %2 for burn-in")
                                  .arg(track.id)
                                  .arg(*m_partId),
                          errorText(std::current_exception()));
    }
    co_return false;
}

// Asks the server for a playback decision and, if it agrees, returns the path of the HLS playlist
// with the same parameters. The path carries neither the server's base address nor the token;
// streamUrlAt adds both. A refusal or an exception is logged and gives none.
QCoro::Task<std::optional<QString>> PlexLiveTvPlaybackSession::buildLiveStreamPath(bool burn,
                                                                                   std::optional<int> offsetSeconds)
{
    PlexLiveTv *owner = liveOwner();
    if (!owner)
        co_return std::nullopt;
    try {
        // A copy, because the owner may be gone when the decision arrives; nothing after that
        // co_await reads from the owner.
        const PlexConfig config = owner->m_client.config();
        const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
        // The client's identity travels as parameters and not as headers, so the resulting address
        // is complete in itself. Two identifiers are in use: "session" is the id this object
        // created for its playback, while X-Plex-Session-Identifier repeats the one the channel
        // was tuned with.
        QueryParameters parameters{
                {QStringLiteral("hasMDE"), QStringLiteral("1")},
                {QStringLiteral("path"), m_sessionPath},
                {QStringLiteral("mediaIndex"), QStringLiteral("0")},
                {QStringLiteral("partIndex"), QStringLiteral("0")},
                {QStringLiteral("protocol"), QStringLiteral("hls")},
                {QStringLiteral("fastSeek"), QStringLiteral("1")},
                {QStringLiteral("directPlay"), QStringLiteral("0")},
                {QStringLiteral("directStream"), flag(m_directStream)},
                {QStringLiteral("subtitleSize"), QStringLiteral("100")},
                {QStringLiteral("audioBoost"), QStringLiteral("100")},
                {QStringLiteral("location"), QStringLiteral("lan")},
                {QStringLiteral("addDebugOverlay"), QStringLiteral("0")},
                {QStringLiteral("autoAdjustQuality"), QStringLiteral("0")},
                {QStringLiteral("directStreamAudio"), flag(m_directStreamAudio)},
                {QStringLiteral("mediaBufferSize"), QStringLiteral("157286")},
                {QStringLiteral("session"), m_playbackSessionId},
                {QStringLiteral("subtitles"), burn ? QStringLiteral("burn") : QStringLiteral("none")},
                {QStringLiteral("copyts"), QStringLiteral("0")},
                {QStringLiteral("Accept-Language"), QStringLiteral("en")},
                {QStringLiteral("X-Plex-Session-Identifier"), m_sessionIdentifier},
                {QStringLiteral("X-Plex-Client-Profile-Extra"), kLiveClientProfileExtra},
                {QStringLiteral("X-Plex-Incomplete-Segments"), QStringLiteral("1")},
                {QStringLiteral("X-Plex-Product"), QStringLiteral("Zorvan")},
                {QStringLiteral("X-Plex-Version"), config.version},
                {QStringLiteral("X-Plex-Client-Identifier"), config.clientIdentifier},
                {QStringLiteral("X-Plex-Platform"), QStringLiteral("Generic")},
                {QStringLiteral("X-Plex-Client-Profile-Name"), QStringLiteral("Generic")},
        };
        // Without an offset the parameter is left out altogether, which differs from sending 0; an
        // offset of 90 seconds is sent as "90".
        if (offsetSeconds)
            parameters.append({QStringLiteral("offset"), QString::number(*offsetSeconds)});
        // Copied before the token is added. The decision request needs the token, but the returned
        // path must not contain it, or streamUrlAt would add it a second time.
        const QueryParameters startParameters = parameters;
        parameters.append({QStringLiteral("X-Plex-Token"), config.token});

        // The decision goes to this endpoint only, on the client's own connections.
        MediaServerHttpClient decisionClient(MediaServerHttpClientOptions{
                .baseUrl = config.baseUrl,
                .client = owner->m_client.requests().http().client(),
                .defaultHeaders = {{QStringLiteral("Accept-Language"), QStringLiteral("en")}},
        });
        MediaServerRequestOptions options;
        options.queryParameters = std::move(parameters);
        const MediaServerResponse decision =
                co_await decisionClient.get(QStringLiteral("/video/:/transcode/universal/decision"), options);
        // Only 200 counts as consent. With another status no playlist path is returned.
        if (decision.statusCode != 200) {
            liveLog().warning(QStringLiteral("Decision returned %1").arg(decision.statusCode));
            co_return std::nullopt;
        }
        const QString body = decision.data.text();
        // The body is redacted before it is cut to 500 characters, since a cut in the middle of a
        // secret could leave a piece that is no longer recognised.
        if (!body.isEmpty())
            liveLog().debug(QStringLiteral("Live decision: ") + LogRedactionManager::redactThenCut(body, 500));
        // Uses the parameters of the decision request, including the session ids, so that the
        // playlist request matches what the server has just decided on.
        co_return QStringLiteral("/video/:/transcode/universal/start.m3u8?")
                + QString::fromLatin1(encodeQueryParameters(startParameters));
    } catch (...) {
        liveLog().error(QStringLiteral("Failed to build live stream path"), errorText(std::current_exception()));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>>
PlexLiveTvPlaybackSession::streamUrlAt(std::optional<int> offsetSeconds,
                                       std::optional<MediaSubtitleTrack> subtitleTrack)
{
    // If the requested track cannot be selected, the result is none instead of a stream that
    // silently lacks the subtitles. Without a track this step is skipped and the path asks for no
    // subtitles.
    if (subtitleTrack) {
        const bool confirmed = co_await confirmBurnSelection(*subtitleTrack);
        if (!confirmed)
            co_return std::nullopt;
    }
    const std::optional<QString> path = co_await buildLiveStreamPath(subtitleTrack.has_value(), offsetSeconds);
    // Looked up only now because both calls above can suspend, and the owner may have gone away in
    // the meantime.
    PlexLiveTv *owner = liveOwner();
    if (!path || !owner)
        co_return std::nullopt;
    const PlexConfig config = owner->m_client.config();
    QString url = stripTrailingSlash(config.baseUrl) + *path;
    // The path from buildLiveStreamPath already contains a "?", so the token normally follows an
    // "&". An empty token is left out.
    if (!config.token.isEmpty())
        url += (url.contains(u'?') ? u'&' : u'?') + QStringLiteral("X-Plex-Token=") + config.token;
    co_return url;
}

// Tells the server the playback state and position, and returns the capture buffer from its
// answer. None means that there is no new buffer information: the owner is gone, the status was
// not 200, or the answer held no transcode session.
QCoro::Task<std::optional<CaptureBuffer>> PlexLiveTvPlaybackSession::reportTimeline(qint64 durationMs,
                                                                                    qint64 positionMs, QString state)
{
    // The channel key stands in when the tune gave no rating key. The duration is never sent
    // smaller than the position, so a live programme with an unknown duration of 0 at position
    // 5000 reports 5000 for both.
    const QueryParameters query{
            {QStringLiteral("ratingKey"), m_program.ratingKey.value_or(m_channelKey)},
            {QStringLiteral("key"), m_sessionPath},
            {QStringLiteral("state"), state},
            {QStringLiteral("hasMDE"), QStringLiteral("1")},
            {QStringLiteral("time"), positionMs},
            {QStringLiteral("duration"), std::max(durationMs, positionMs)},
            {QStringLiteral("playbackTime"), positionMs},
            {QStringLiteral("X-Plex-Session-Identifier"), m_sessionIdentifier},
    };
    PlexLiveTv *owner = liveOwner();
    if (!owner)
        co_return std::nullopt;
    // Sent without endpoint failover. It also stands outside the try block below, so a failing
    // request reaches the caller as an exception, while an answer that does not read is only
    // logged.
    const MediaServerResponse response = co_await owner->getChecked(QStringLiteral("/:/timeline"), query, false);
    if (response.statusCode != 200) {
        liveLog().error(
                QStringLiteral("Live timeline returned %1: %2").arg(response.statusCode).arg(response.data.text()));
        co_return std::nullopt;
    }
    try {
        const JsonValue body = response.data.json();
        // The answer is accepted with or without the MediaContainer wrapper.
        const JsonValue container = body.member("MediaContainer").isObject() ? body.member("MediaContainer") : body;
        // The transcode session inside CaptureBuffer comes first. The one directly on the
        // container is used when CaptureBuffer is missing or holds none.
        if (std::optional<JsonValue> capture = firstOrSelf(container.member("CaptureBuffer"))) {
            if (std::optional<JsonValue> session = firstOrSelf(capture->member("TranscodeSession")))
                co_return captureBufferFromTranscodeSession(*session);
        }
        if (std::optional<JsonValue> session = firstOrSelf(container.member("TranscodeSession")))
            co_return captureBufferFromTranscodeSession(*session);
    } catch (...) {
        liveLog().debug(QStringLiteral("Live timeline answer did not read"), errorText(std::current_exception()));
    }
    co_return std::nullopt;
}

} // namespace zorvan
