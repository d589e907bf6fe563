/*
 * Supplies what a player or a download needs besides the stream itself. File information and
 * extras come from the item's metadata entry, read through the client's cache. Scrub previews come
 * from a separate index file, which downloadBifFile fetches on behalf of the thumbnail service.
 * File information, fetched extras and the index file are optional to playback, so their failures
 * are logged and become empty results. resolveDownload, in contrast, lets errors through, and it
 * selects a version by the same getVideoPlaybackData that playback uses.
 */
#include "app/services/plex/plex_client/parts/playback.h"

#include "app/services/plex/plex_client.h"

#include "app/downloads/core/download_artwork_helpers.h"
#include "app/services/playback/scrub_frames.h"
#include "app/services/plex/plex_playback_support.h"
#include "app/services/services_log.h"
#include "app/utils/json/plex_cache_parser.h"
#include "app/utils/logging/app_logger.h"

// What surrounds a playback: the file information sheet, chapters and skip
// markers, the seek bar's preview index, the URLs of a download and its
// artwork.
namespace zorvan {

namespace {

constexpr qint64 kBifTimeoutMs = 30'000;
// The largest index file a preview reads; a larger one is never fetched.
constexpr qint64 kMaxBifBytes = 200LL * 1024 * 1024;

// Gives the same string as metadataPathPlexClientPlayback in playback.cpp, so extras and playback
// data meet in the same cache entry. Changing only one of them would split the two.
QString metadataPath(const QString &itemId)
{
    return QStringLiteral("/library/metadata/") + encodePathSegment(itemId);
}

// Part 42 gives /library/parts/42/indexes/sd.
QString bifPath(qint64 partId)
{
    return QStringLiteral("/library/parts/") + QString::number(partId) + QStringLiteral("/indexes/sd");
}

PlaybackExtras extrasFromCachedAnswer(const Json &answer, const ChapterFallbackOptions &options)
{
    // Expects the whole server answer, not a single entry, and picks the first metadata entry
    // itself. An answer without one gives empty extras, not an error.
    const Json *metadata = PlexCacheParser::extractFirstMetadata(&answer);
    if (!metadata)
        return PlaybackExtras{};
    return plexPlaybackExtrasFromCacheJson(*metadata, options);
}

} // namespace

// ---- file information -------------------------------------------------------

QCoro::Task<std::optional<MediaFileInfo>> PlexPlayback::getFileInfo(MediaItem item)
{
    const QString itemId = item.id();
    try {
        // Captured before the first await and used for both reads, so the refetch works with the
        // same context as the first attempt.
        const PlexRequestContext context = m_client.captureCacheFirstRequestContext();
        std::optional<Json> metadata = co_await m_client.fetchRawMetadataJsonCacheFirst(itemId, context);
        // A cached entry may lack stream detail, and then the server is asked again. If that
        // brings nothing, the sparse entry is kept and parsed, so the caller gets partial
        // information instead of none.
        if (!metadata || !plex_playback::metadataHasStreamDetail(*metadata)) {
            if (std::optional<Json> fresh = co_await m_client.refetchRawMetadataJson(itemId, context))
                metadata = std::move(fresh);
        }
        if (!metadata)
            co_return std::nullopt;
        co_return parsePlexFileInfoFromJson(*metadata);
    } catch (...) {
        appLogger(lcServers()).error(QStringLiteral("Failed to get file info: ") + errorText(std::current_exception()));
    }
    co_return std::nullopt;
}

// ---- chapters and markers ---------------------------------------------------

QCoro::Task<PlaybackExtras> PlexPlayback::fetchPlaybackExtras(QString itemId, std::optional<QString> introPattern,
                                                              std::optional<QString> creditsPattern,
                                                              bool forceChapterFallback, bool forceRefresh)
{
    const ChapterFallbackOptions patterns{.introPattern = std::move(introPattern),
                                          .creditsPattern = std::move(creditsPattern),
                                          .forceChapterFallback = forceChapterFallback};
    try {
        const PlexRequestContext context = m_client.captureCacheFirstRequestContext();
        const QString path = metadataPath(itemId);
        CachedFetch<PlaybackExtras, MediaServerResponse> fetch;
        fetch.path = path;
        // The headers are those of the context captured at the start, copied into the function
        // because the call may run after a suspension.
        fetch.networkCall = [this, path, headers = context.headers]() {
            PlexGetOptions options;
            options.queryParameters = {{QStringLiteral("includeChapters"), 1}, {QStringLiteral("includeMarkers"), 1}};
            options.headers = headers;
            return m_client.requests().getWithFailover(path, std::move(options));
        };
        // Each parser holds its own copy of the patterns, so a cached and a fetched answer are
        // read under the same chapter fall-back rules.
        fetch.cacheParser = [patterns](const Json &cached) { return extrasFromCachedAnswer(cached, patterns); };
        fetch.responseParser = [patterns](const MediaServerResponse &response) {
            return extrasFromCachedAnswer(json_view::toOwned(response.data.json()), patterns);
        };
        // forceRefresh reverses the order: the server is asked first and the stored copy is only
        // the fall-back. Without it the cache is tried first.
        if (forceRefresh)
            co_return co_await cache_backed::fetchWithCacheFallback(m_client.plexCache(), m_client.profileScope(),
                                                                    std::move(fetch));
        co_return co_await cache_backed::fetchWithCacheFirst(m_client.plexCache(), context.cacheScope,
                                                             std::move(fetch));
    } catch (...) {
        appLogger(lcServers())
                .warning(QStringLiteral("Failed to get playback extras"), errorText(std::current_exception()));
    }
    // Reached only after a failure. The caller cannot tell this result from that of an item
    // without chapters or markers.
    co_return PlaybackExtras{};
}

// The patterns come in another order than in fetchPlaybackExtras: credits first, intro last. Both
// are optional strings, so swapped arguments would still compile.
QCoro::Task<std::optional<PlaybackExtras>>
PlexPlayback::fetchPlaybackExtrasFromCacheOnly(QString itemId, std::optional<QString> creditsPattern,
                                               bool forceChapterFallback, std::optional<QString> introPattern)
{
    const std::optional<Json> cached = co_await m_client.plexCache().get(m_client.profileScope(), metadataPath(itemId));
    // None means that no usable entry is cached, while an entry without chapters gives extras that
    // are merely empty. This is why extrasFromCachedAnswer, which merges the two cases, is not
    // used here.
    if (!cached)
        co_return std::nullopt;
    const Json *metadata = PlexCacheParser::extractFirstMetadata(&*cached);
    if (!metadata)
        co_return std::nullopt;
    const ChapterFallbackOptions patterns{.introPattern = std::move(introPattern),
                                          .creditsPattern = std::move(creditsPattern),
                                          .forceChapterFallback = forceChapterFallback};
    co_return plexPlaybackExtrasFromCacheJson(*metadata, patterns);
}

// ---- scrub previews ---------------------------------------------------------

QCoro::Task<std::shared_ptr<ScrubPreviewSource>> PlexPlayback::createScrubPreviewSource(MediaItem,
                                                                                        MediaSourceInfo source)
{
    // The index file is addressed by part id, so without one there is nothing to fetch and the
    // null pointer stands for no previews.
    if (!source.partId)
        co_return std::shared_ptr<ScrubPreviewSource>();
    const qint64 partId = *source.partId;
    // The function keeps a pointer to this object, which must therefore outlive every call made
    // through it.
    BifThumbnailService::FetchBytes fetch = [this, partId] { return downloadBifFile(partId); };
    std::shared_ptr<BifThumbnailService> thumbnails = co_await BifThumbnailService::loaded(fetch, source.aspectRatio);
    co_return thumbnails;
}

QCoro::Task<std::optional<QByteArray>> PlexPlayback::downloadBifFile(qint64 partId)
{
    try {
        const QMap<QString, QString> noExtraHeaders;
        QByteArray bytes = co_await m_client.requests().http().getBytes(bifPath(partId), kBifTimeoutMs, noExtraHeaders,
                                                                        kMaxBifBytes);
        // An empty body counts as a missing index, so callers get either some bytes or none at
        // all.
        if (bytes.isEmpty())
            co_return std::nullopt;
        co_return bytes;
    } catch (...) {
        // A missing or oversized index only means no previews.
        appLogger(lcServers())
                .debug(QStringLiteral("No preview index for part ") + QString::number(partId),
                       errorText(std::current_exception()));
    }
    co_return std::nullopt;
}

// ---- downloads --------------------------------------------------------------

QCoro::Task<DownloadResolution> PlexPlayback::resolveDownload(MediaItem item, int mediaIndex,
                                                              std::optional<QString> mediaSourceId)
{
    const PlexVideoPlaybackData data =
            co_await getVideoPlaybackData(item.id(), mediaIndex, std::nullopt, mediaSourceId);
    const std::optional<QString> chosenSource = data.mediaInfo ? data.mediaInfo->mediaSourceId : std::nullopt;
    const QString requested = mediaSourceId.value_or(QString()).trimmed();
    // The data may belong to another version than the one asked for, and a download must not
    // silently store that one. Asking for "12" when "15" was chosen throws, and so does asking for
    // any source when there is no media info. A blank request accepts whatever was chosen.
    if (!requested.isEmpty() && std::optional<QString>(requested) != chosenSource)
        throw StateError(QStringLiteral("Requested Plex download source is no longer available"));
    DownloadResolution resolution;
    resolution.videoUrl = data.videoUrl;
    resolution.mediaSourceId = chosenSource;
    if (data.mediaInfo) {
        for (const MediaSubtitleTrack &track : data.mediaInfo->subtitleTracks) {
            // Only external tracks with a key become separate files here; embedded ones are part
            // of the video file.
            if (!track.isExternal() || !track.key || track.key->isEmpty())
                continue;
            if (const std::optional<QString> url = buildExternalSubtitleUrl(track))
                resolution.subtitles.append(DownloadSubtitleSpec{.index = track.id, .url = *url, .codec = track.codec});
        }
    }
    // Set even when no track qualified, which marks an empty list as a finished lookup.
    resolution.subtitlesResolved = true;
    co_return resolution;
}

QCoro::Task<QList<DownloadArtworkSpec>> PlexPlayback::resolveDownloadArtwork(MediaItem item)
{
    // Nothing is awaited: the artwork paths are only turned into URLs by the client, and fetching
    // them is left to the caller.
    co_return buildArtworkSpecs(item, [this](const QString &path) { return m_client.getThumbnailUrl(path); });
}

} // namespace zorvan
