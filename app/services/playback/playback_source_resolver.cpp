/*
 * Decides where a playback comes from, a downloaded file or the media server, and gathers what the
 * player needs with it. PlaybackSourceResolver::resolve() picks the client, lets
 * PlaybackInitializationService choose between the two sources, then derives the reporting mode
 * and stream headers from the outcome. For a local file, stream details come from the API cache
 * and subtitles from folders next to the video. Failed cache and download lookups are logged and
 * skipped, while errors from the server call reach the caller.
 */
#include "app/services/playback/playback_source_resolver.h"

#include "app/database/app_database.h"
#include "app/database/table_queries.h"
#include "app/i18n/translations.h"
#include "app/media/events/global_key_utils.h"
#include "app/media/items/server_id.h"
#include "app/services/jellyfin/jellyfin_api_cache.h"
#include "app/services/jellyfin/jellyfin_cache_resolver.h"
#include "app/services/jellyfin/jellyfin_media_info_mapper.h"
#include "app/services/playback/playback_log.h"
#include "app/services/plex/plex_playback_mapper.h"
#include "app/services/servers/api_cache.h"
#include "app/services/servers/multi_server_manager.h"
#include "app/utils/errors.h"
#include "app/utils/json.h"
#include "app/utils/json/plex_cache_parser.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/text/optional_text.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace zorvan {

namespace {

const QString kPlexSessionHeader = QStringLiteral("X-Plex-Session-Identifier");

// Serves log and error texts, as in "server1:42"; the download lookups use buildGlobalKey()
// instead.
QString itemLabel(const QString &server, const QString &key)
{
    return server + QLatin1Char(':') + key;
}

// The downloaded-media row of (server id, item key), if any.
QCoro::Task<std::optional<db::DownloadedMediaItem>> downloadRow(AppDatabase &database, QString globalKey)
{
    // The job captures globalKey by reference, which holds because the coroutine frame lives until
    // run() has been awaited. The database is borrowed, so the caller must keep it alive.
    auto job = [&](db::Connection &c) {
        const db::SqlValue params[] = {db::sqlText(globalKey)};
        return db::selectOne<db::DownloadedMediaItem>(c, "global_key = ?", params);
    };
    co_return co_await database.run(job);
}

// The first metadata entry of the cached "/library/metadata/<key>" answer.
QCoro::Task<std::optional<Json>> cachedPlexMetadata(const ApiCacheRegistry &caches, QString cacheServerId,
                                                    QString itemKey)
{
    const std::shared_ptr<ApiCache> cache = caches.forBackend(MediaBackend::plex);
    const std::optional<Json> response =
            co_await cache->get(cacheServerId, QStringLiteral("/library/metadata/") + itemKey);
    if (!response)
        co_return std::nullopt;
    const Json *metadata = PlexCacheParser::extractFirstMetadata(&*response);
    if (!metadata)
        co_return std::nullopt;
    // The pointer leads into `response`, which dies with this coroutine, so the entry is copied
    // out.
    co_return Json(*metadata);
}

// The scope travels with the item because its media segments are looked up under that scope, not
// under the server id the search began with.
struct JellyfinRawItem
{
    Json item;
    QString scopeId;
};

// The cached item record of a Jellyfin or Emby item and the scope it was cached under.
QCoro::Task<JellyfinRawItem> cachedJellyfinItem(std::shared_ptr<AppDatabase> database, QString cacheServerId,
                                                QString itemKey)
{
    const JellyfinCacheResolver resolver(std::move(database));
    const std::optional<JellyfinFoundItem> found = co_await resolver.findItem(cacheServerId, itemKey);
    // A missing or malformed record throws here. Both callers run this inside a try block that
    // logs the reason and returns an empty answer.
    if (!found)
        throw StateError(QStringLiteral("No MediaBrowser cache row for ") + itemLabel(cacheServerId, itemKey));
    Json item = parseJson(found->row.data);
    if (!item.is_object())
        throw FormatException(QStringLiteral("Cached MediaBrowser item is not an object"));
    co_return JellyfinRawItem{std::move(item), found->key.scopeId};
}

// Catches its own errors so that unreadable segments cost the markers alone: fetchPlaybackExtras()
// still builds its answer from the item record.
QCoro::Task<QList<MediaMarker>> cachedJellyfinSegmentMarkers(const ApiCacheRegistry &caches, MediaBackend backend,
                                                             QString scopeId, QString itemKey)
{
    try {
        const std::shared_ptr<ApiCache> cache = caches.forBackend(backend);
        const std::optional<Json> cached =
                co_await cache->get(scopeId, JellyfinApiCache::mediaSegmentsEndpoint(itemKey));
        if (cached)
            co_return jellyfinMediaSegmentsToMarkers(*cached);
    } catch (...) {
        appLogger(lcPlayback())
                .debug(QStringLiteral("Cached Jellyfin media segments unavailable for ") + itemLabel(scopeId, itemKey),
                       errorText(std::current_exception()));
    }
    co_return QList<MediaMarker>();
}

// The static null lets a missing name return a reference too. A found member lives inside
// `object`, which must therefore outlive the result and cannot be a temporary.
const Json &memberOrNull(const Json &object, const char *name)
{
    static const Json null;
    const auto it = object.find(name);
    return it == object.end() ? null : *it;
}

} // namespace

QString formatVideoUrl(const QString &path)
{
    if (path.contains(u"://"))
        return path;
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

// Prefers the folder of this one video over the shared one. For "/media/Vol. 2/e01.mkv" the
// pattern matches ".mkv", so "/media/Vol. 2/e01_subs" is tried; if that is no folder, the answer
// is "/media/Vol. 2/subtitles". The latter is returned unchecked, so callers must test that it
// exists.
QStringList fileSidecarSubtitleDirs(const QString &path)
{
    // Only the file's own name loses its extension: a dot in a folder name
    // ("Vol. 2/e01") never counts.
    static const QRegularExpression lastExtension(QStringLiteral("\\.[^.]+$"));
    const QFileInfo file(path);
    const QDir parent = file.dir();
    const QString name = file.fileName();
    const QRegularExpressionMatch match = lastExtension.match(name);
    if (match.hasMatch()) {
        const QString subs = parent.filePath(name.left(match.capturedStart()) + QStringLiteral("_subs"));
        if (QFileInfo(subs).isDir())
            return {subs};
    }
    return {parent.filePath(QStringLiteral("subtitles"))};
}

// Both functions capture the manager by reference and ask it at each call, so it must outlive the
// lookup.
PlaybackClientLookup PlaybackClientLookup::over(const MultiServerManager &servers)
{
    return PlaybackClientLookup{
            .client = [&servers](const QString &serverId) { return servers.getClient(serverId); },
            .isOnline = [&servers](const QString &serverId) { return servers.isClientOnline(serverId, std::nullopt); }};
}

// ---- cached stream details ----------------------------------------------------

CachedPlaybackMetadataService::CachedPlaybackMetadataService(PlaybackSourceDependencies dependencies)
    : m_deps(std::move(dependencies))
{}

// An error is logged at debug level and ends in the same empty result as a missing record, so
// callers have one case to handle.
QCoro::Task<std::optional<MediaSourceInfo>> CachedPlaybackMetadataService::fetchMediaSourceInfo(MediaBackend backend,
                                                                                                QString cacheServerId,
                                                                                                QString itemKey,
                                                                                                int mediaIndex) const
{
    try {
        switch (backend) {
        case MediaBackend::plex: {
            const std::optional<Json> metadata = co_await cachedPlexMetadata(*m_deps.caches, cacheServerId, itemKey);
            if (!metadata)
                co_return std::nullopt;
            co_return plexMediaSourceInfoFromCacheJson(*metadata, mediaIndex);
        }
        case MediaBackend::jellyfin:
        case MediaBackend::emby: {
            const JellyfinRawItem raw = co_await cachedJellyfinItem(m_deps.database, cacheServerId, itemKey);
            const Json &sources = memberOrNull(raw.item, "MediaSources");
            if (!sources.is_array() || sources.empty())
                co_return std::nullopt;
            // An index outside the list falls back to the first source: of two sources, 1 picks
            // the second, while 5 or -1 picks the first. The sign is tested before the cast, which
            // would turn -1 into a huge number.
            const bool inRange = mediaIndex >= 0 && std::size_t(mediaIndex) < sources.size();
            const Json &source = sources.at(inRange ? std::size_t(mediaIndex) : 0);
            if (!source.is_object())
                co_return std::nullopt;
            co_return jellyfinMediaSourceToMediaSourceInfo(source, memberOrNull(raw.item, "Chapters"),
                                                           memberOrNull(raw.item, "Trickplay"));
        }
        }
    } catch (...) {
        appLogger(lcPlayback())
                .debug(QStringLiteral("Cached media source info unavailable for ") + itemLabel(cacheServerId, itemKey),
                       errorText(std::current_exception()));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<PlaybackExtras>>
CachedPlaybackMetadataService::fetchPlaybackExtras(MediaBackend backend, QString cacheServerId, QString itemKey,
                                                   ChapterFallbackOptions options) const
{
    try {
        switch (backend) {
        case MediaBackend::plex: {
            const std::optional<Json> metadata = co_await cachedPlexMetadata(*m_deps.caches, cacheServerId, itemKey);
            if (!metadata)
                co_return std::nullopt;
            co_return plexPlaybackExtrasFromCacheJson(*metadata, options);
        }
        case MediaBackend::jellyfin:
        case MediaBackend::emby: {
            const JellyfinRawItem raw = co_await cachedJellyfinItem(m_deps.database, cacheServerId, itemKey);
            // Segment markers are a cached answer of their own, filed under the scope the item was
            // found in. An empty list does not stop the extras from being built.
            const QList<MediaMarker> markers =
                    co_await cachedJellyfinSegmentMarkers(*m_deps.caches, backend, raw.scopeId, itemKey);
            co_return jellyfinPlaybackExtrasFromRaw(raw.item, itemKey, options, markers);
        }
        }
    } catch (...) {
        appLogger(lcPlayback())
                .debug(QStringLiteral("Cached playback extras unavailable for ") + itemLabel(cacheServerId, itemKey),
                       errorText(std::current_exception()));
    }
    co_return std::nullopt;
}

// ---- initialisation -----------------------------------------------------------

PlaybackInitializationService::PlaybackInitializationService(std::shared_ptr<MediaServerClient> client,
                                                             PlaybackSourceDependencies dependencies)
    : m_client(std::move(client)), m_deps(std::move(dependencies))
{}

// Tries the local file first, then the server. With a client and allowLocalFile false the local
// lookup is skipped; without a client it is made regardless, as there is no server to ask.
QCoro::Task<PlaybackInitializationResult>
PlaybackInitializationService::getPlaybackData(PlaybackInitializationOptions options, bool allowLocalFile)
{
    // An item without a server id borrows the client's, as downloads are keyed by server and item
    // together. With neither, the local lookup is skipped.
    std::optional<QString> serverId = nonEmptyOrNone(options.item.serverId());
    if (!serverId && m_client)
        serverId = m_client->serverId().value();

    std::optional<DownloadedVideoSource> local;
    if (serverId && (allowLocalFile || !m_client)) {
        // The last argument allows any downloaded version, but only without a client; with one,
        // the server can still be asked for the wanted version.
        local = co_await resolveOfflineVideoSource(*serverId, options.item.id(), options.selectedMediaIndex,
                                                   options.selectedMediaSourceId, !m_client);
    }
    if (!local) {
        if (!m_client)
            throw PlaybackException(m_deps.texts->messages()->noVideoUrl(), PlaybackFailureReason::noPlayableSource);
        PlaybackInitializationResult remote = co_await m_client->playback().getPlaybackInitialization(options);
        co_return remote;
    }
    appLogger(lcPlayback()).debug(QStringLiteral("Using offline playback for ") + options.item.id());
    PlaybackInitializationResult offline = co_await buildOfflineResult(options.item, *local);
    co_return offline;
}

// Empty covers a missing row, missing storage, no fitting version and a failed lookup alike.
// getPlaybackData() then turns to the server, or throws noPlayableSource when it has no client.
QCoro::Task<std::optional<DownloadedVideoSource>>
PlaybackInitializationService::resolveOfflineVideoSource(QString serverId, QString itemKey, int mediaIndex,
                                                         std::optional<QString> mediaSourceId,
                                                         bool allowAnyDownloadedVersion)
{
    try {
        const std::optional<db::DownloadedMediaItem> row =
                co_await downloadRow(*m_deps.database, buildGlobalKey(serverId, itemKey));
        if (!row)
            co_return std::nullopt;
        if (!m_deps.downloadStorage)
            co_return std::nullopt;
        co_return resolveDownloadedVideoSource(*m_deps.downloadStorage, *row, mediaIndex, mediaSourceId,
                                               allowAnyDownloadedVersion);
    } catch (...) {
        appLogger(lcPlayback())
                .warning(QStringLiteral("Error checking offline video path"), errorText(std::current_exception()));
    }
    co_return std::nullopt;
}

// Finds the id to search the cache with for a downloaded item. The row's client scope comes first;
// a row without one, a missing row or a failed read falls back to the plain server id. Only an
// item with no server id gives an empty result.
QCoro::Task<std::optional<QString>> downloadCacheServerId(AppDatabase &database, MediaItem item)
{
    const std::optional<QString> serverId = nonEmptyOrNone(item.serverId());
    if (!serverId)
        co_return std::nullopt;
    try {
        const std::optional<db::DownloadedMediaItem> row =
                co_await downloadRow(database, buildGlobalKey(*serverId, item.id()));
        if (row && row->clientScopeId && !row->clientScopeId->isEmpty())
            co_return QString(*row->clientScopeId);
    } catch (...) {
        appLogger(lcPlayback())
                .debug(QStringLiteral("Could not read the download's client scope"),
                       errorText(std::current_exception()));
    }
    co_return QString(*serverId);
}

// With a client the id comes from it and the database read is saved.
QCoro::Task<std::optional<QString>> PlaybackInitializationService::resolveCacheServerId(MediaItem item)
{
    if (m_client)
        co_return cacheServerId(*m_client);
    co_return co_await downloadCacheServerId(*m_deps.database, std::move(item));
}

// The file plays even when the cache holds nothing: the stream details are then empty, and sidecar
// subtitles lack what they would take from the tracks.
QCoro::Task<PlaybackInitializationResult>
PlaybackInitializationService::buildOfflineResult(MediaItem item, DownloadedVideoSource source)
{
    const std::optional<QString> cacheServer = co_await resolveCacheServerId(item);
    std::optional<MediaSourceInfo> mediaInfo;
    if (cacheServer) {
        try {
            const CachedPlaybackMetadataService cached(m_deps);
            mediaInfo =
                    co_await cached.fetchMediaSourceInfo(item.backend(), *cacheServer, item.id(), source.mediaIndex);
        } catch (...) {
            appLogger(lcPlayback())
                    .debug(QStringLiteral("Could not load cached media info for offline playback"),
                           errorText(std::current_exception()));
        }
    }
    PlaybackInitializationResult result;
    // Must come before mediaInfo is moved into the result, since the search matches files against
    // its tracks.
    result.externalSubtitles = discoverSidecarSubtitles(source.path, mediaInfo);
    result.videoUrl = formatVideoUrl(source.path);
    result.mediaInfo = std::move(mediaInfo);
    result.isOffline = true;
    result.isTranscoding = false;
    result.playMethod = QStringLiteral("DirectPlay");
    // Index and source id are those of the version found on disk, which can differ from the ones
    // asked for.
    result.selectedMediaIndex = source.mediaIndex;
    result.mediaSourceId = source.mediaSourceId;
    co_return result;
}

// Lists the files in the sidecar folders as subtitles. Where a file is named after a stream id,
// the matching track of the cached details supplies language, codec and flags.
QList<PlaybackSubtitleSidecar>
PlaybackInitializationService::discoverSidecarSubtitles(const QString &path,
                                                        const std::optional<MediaSourceInfo> &mediaInfo) const
{
    QList<PlaybackSubtitleSidecar> sidecars;
    // Storage-framework locations do not exist on this platform: such a
    // download has no folders to search.
    if (path.startsWith(u"content://"))
        return sidecars;
    for (const QString &dir : fileSidecarSubtitleDirs(path)) {
        const QFileInfo info(dir);
        if (!info.isDir())
            continue;
        const QFileInfoList files =
                QDir(dir).entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
        for (const QFileInfo &file : files) {
            // Drops the last suffix alone: "3.srt" gives "3", which is looked up among the tracks,
            // while "3.en.srt" gives "3.en", which is no number and leaves the stream id empty.
            const QString name = file.completeBaseName();
            bool numeric = false;
            const int number = name.toInt(&numeric);
            const std::optional<int> streamId = numeric ? std::optional<int>(number) : std::nullopt;
            const MediaSubtitleTrack *track = nullptr;
            if (streamId && mediaInfo) {
                for (const MediaSubtitleTrack &candidate : mediaInfo->subtitleTracks) {
                    if (candidate.id == *streamId) {
                        track = &candidate;
                        break;
                    }
                }
            }
            // The track's display title comes first, then its language, then a translated text
            // built from the file name. A numbered file without a matching track also ends up with
            // the last.
            QString title;
            if (track && nonEmpty(track->displayTitle))
                title = *track->displayTitle;
            else if (track && nonEmpty(track->language))
                title = *track->language;
            else
                title = m_deps.texts->videoControls()->subtitleFile({.name = name});
            // The stream id is kept even when no track matches it. Without a track, language and
            // codec stay empty and the forced and default flags are false; an unset `selected`
            // also counts as not default.
            sidecars << PlaybackSubtitleSidecar{.streamId = streamId,
                                                .url = formatVideoUrl(file.filePath()),
                                                .language = track ? track->languageCode : std::nullopt,
                                                .title = title,
                                                .codec = track ? track->codec : std::nullopt,
                                                .forced = track && track->forced,
                                                .isDefault = track && track->selected.value_or(false),
                                                .external = true};
        }
    }
    return sidecars;
}

// ---- resolution ---------------------------------------------------------------

PlaybackSourceResolver::PlaybackSourceResolver(PlaybackSourceDependencies dependencies)
    : m_deps(std::move(dependencies))
{}

QCoro::Task<PlaybackContext> PlaybackSourceResolver::resolve(PlaybackInitializationOptions options, bool isOffline)
{
    std::shared_ptr<MediaServerClient> client;
    if (const std::optional<ServerId> serverId = ServerId::tryParse(options.item.serverId())) {
        std::shared_ptr<MediaServerClient> registered = m_deps.clients.client(serverId->value());
        // An online request takes the registered client without asking whether it is reachable. An
        // offline request keeps it only while its server counts as online, so playing a downloaded
        // file can still be reported there.
        if (registered && (!isOffline || m_deps.clients.isOnline(serverId->value())))
            client = std::move(registered);
    }

    PlaybackInitializationService service(client, m_deps);
    // An online request for "original" may use a downloaded file, while another preset has to go
    // to the server.
    const bool allowLocalFile = isOffline || options.qualityPreset == u"original";
    PlaybackInitializationResult result = co_await service.getPlaybackData(options, allowLocalFile);

    // A server stream gives online, a local file with a client onlineWithOfflineFallback, and a
    // local file without one offlineQueue. This has to follow getPlaybackData(), which settles
    // result.isOffline.
    PlaybackReportingMode mode;
    if (client)
        mode = result.isOffline ? PlaybackReportingMode::onlineWithOfflineFallback : PlaybackReportingMode::online;
    else
        mode = result.isOffline || isOffline ? PlaybackReportingMode::offlineQueue : PlaybackReportingMode::disabled;

    std::optional<QMap<QString, QString>> headers;
    // The headers are for requests to the server, so a local file gets none even with a client.
    // Working on a copy keeps the session entry out of the client's own headers.
    if (client && !result.isOffline) {
        QMap<QString, QString> copy = client->streamHeaders();
        if (client->backend() == MediaBackend::plex)
            copy.insert(kPlexSessionHeader, options.sessionIdentifier);
        headers = std::move(copy);
    }
    // Result and client are moved away here, so mode and headers had to be derived from them
    // first.
    co_return PlaybackContext{.metadata = options.item,
                              .result = std::move(result),
                              .reportingMode = mode,
                              .client = std::move(client),
                              .streamHeaders = std::move(headers)};
}

} // namespace zorvan
