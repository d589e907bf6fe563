/*
 * Works out the URLs for downloading an item or handing it to an external player. Both start from
 * fetchPlaybackBundle, which supplies the container and source id, and then build a direct stream
 * URL, with a separate form for audio tracks. Downloads of other kinds also ask PlaybackInfo for
 * external subtitles. That second step is an enrichment: several kinds of failure in it leave the
 * video URL usable and merely skip the subtitles.
 */
#include "app/services/jellyfin/jellyfin_client/parts/jellyfin_playback.h"

#include "app/services/jellyfin/jellyfin_client/parts/jellyfin_requests.h"

#include "app/downloads/core/download_artwork_helpers.h"
#include "app/services/playback/file_info_parser.h"
#include "app/services/services_log.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

// The video URL is set before subtitles are looked up, so each early return below hands back a
// resolution that can be downloaded. subtitlesResolved is set to true only for tracks and after
// the stream list was walked, which lets a caller tell "no subtitles" from "not found out".
QCoro::Task<DownloadResolution> JellyfinPlayback::resolveDownload(MediaItem item, int mediaIndex,
                                                                  std::optional<QString> mediaSourceId)
{
    const QString itemId = item.id();
    const std::optional<JellyfinPlaybackBundle> bundle =
            co_await fetchPlaybackBundle(itemId, mediaSourceId, mediaIndex, std::nullopt);
    const std::optional<QString> sourceId = bundle ? bundle->sourceId : std::nullopt;
    // A caller who asked for a particular source must get that one. If the bundle is missing or
    // names another source, the download fails here instead of fetching a different version; ids
    // differing only in letter case count as equal.
    if (const std::optional<QString> requested = normalizedJellyfinSourceId(mediaSourceId)) {
        if (!bundle || !sourceId || requested->compare(*sourceId, Qt::CaseInsensitive) != 0)
            throw StateError(QStringLiteral("Requested Jellyfin download source is no longer available"));
    }
    const std::optional<QString> container = bundle ? bundle->container : std::nullopt;
    const std::optional<QString> pinned = bundle ? bundle->pinnedSourceId() : std::nullopt;

    DownloadResolution resolution;
    resolution.mediaSourceId = sourceId;
    // Tracks skip the subtitle lookup altogether, so their subtitles count as resolved with an
    // empty list.
    if (item.kind() == MediaKind::track) {
        resolution.videoUrl = buildAudioDirectStreamUrl(itemId, container, pinned);
        resolution.subtitlesResolved = true;
        co_return resolution;
    }
    resolution.videoUrl = buildDirectStreamUrl(itemId, container, pinned);

    JellyfinPlaybackInfoOptions request;
    // Passes on the source the bundle settled on, so the subtitles belong to the same version as
    // the video URL.
    request.mediaSourceId = sourceId;
    std::optional<JsonValue> answer;
    try {
        answer = co_await getPlaybackInfo(itemId, request);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // Only failures this check accepts fall back to the static stream; others are rethrown and
        // fail the whole download.
        if (!canUseJellyfinStaticStreamFallback(failure))
            throw;
        appLogger(lcServers())
                .warning(QStringLiteral("Jellyfin download subtitle enrichment unavailable; using the static stream"),
                         errorText(failure));
        co_return resolution;
    }
    const JsonValue sources = answer->member("MediaSources");
    // An answer without a "MediaSources" list throws, unlike the softer problems below, which are
    // logged and cost only the subtitles.
    if (!sources.isList())
        throw TypeError(QStringLiteral("Jellyfin PlaybackInfo \"MediaSources\" must be a list"));
    const std::optional<JsonValue> source = selectJellyfinDownloadMediaSource(sources, sourceId, mediaIndex);
    const char *unusable = nullptr;
    // The checks run in order, since the later ones read through source. A null "Id" is acceptable
    // and is replaced by the item id further down; an "Id" that is present but not text is not.
    if (!source)
        unusable = "Jellyfin download subtitle enrichment returned no usable source; using the static stream";
    else if (!source->member("MediaStreams").isList())
        unusable = "Jellyfin download subtitle enrichment returned malformed streams; using the static stream";
    else if (!source->member("Id").isNull() && !source->member("Id").text())
        unusable = "Jellyfin download subtitle enrichment returned an invalid source id; using the static stream";
    if (unusable) {
        appLogger(lcServers()).warning(QString::fromLatin1(unusable));
        co_return resolution;
    }
    const JsonValue streams = source->member("MediaStreams");
    const JsonValue id = source->member("Id");
    const QString enrichedSourceId = id.text().value_or(itemId);

    streams.forEachElement([&](const JsonValue &stream) {
        if (!stream.isObject() || stream.member("Type").text() != QStringLiteral("Subtitle"))
            return;
        JellyfinStreamFields fields;
        // The try sits inside the loop body, so one malformed stream is logged and skipped while
        // the rest are still read.
        try {
            fields = parseJellyfinStreamFields(stream);
        } catch (const TypeError &) {
            appLogger(lcServers())
                    .warning(QStringLiteral("Skipping malformed Jellyfin stream metadata"),
                             errorText(std::current_exception()));
            return;
        }
        // Only external subtitles are listed, and each needs an integer "Index", which goes into
        // both the fallback path and the resulting spec.
        if (!fields.isExternalFlag || !stream.member("Index").integer())
            return;
        const int index = int(*stream.member("Index").integer());
        const std::optional<QString> codec =
                fields.codec ? std::optional<QString>(fields.codec->toLower()) : std::nullopt;
        // The server's own delivery URL is preferred; a path is built from item, source, index and
        // codec only when that URL is missing or empty.
        QString path = fields.deliveryUrl.value_or(QString());
        if (path.isEmpty())
            path = jellyfinDownloadSubtitlePath(itemId, enrichedSourceId, index, codec);
        // A path for which no URL comes back is left out silently, without affecting the other
        // subtitles.
        if (const QString url = m_requests._withApiKey(path); !url.isEmpty())
            resolution.subtitles.append(DownloadSubtitleSpec{index, url, codec});
    });
    resolution.subtitlesResolved = true;
    co_return resolution;
}

QCoro::Task<QList<DownloadArtworkSpec>> JellyfinPlayback::resolveDownloadArtwork(MediaItem item)
{
    // The artwork paths are handed on exactly as the item holds them.
    const auto unaltered = [](const QString &path) { return path; };
    co_return buildArtworkSpecs(item, unaltered);
}

// Takes the same route to a URL as resolveDownload but stops there, with no subtitle lookup.
// Without a bundle, the URL is built from the item id alone.
QCoro::Task<std::optional<QString>> JellyfinPlayback::resolveExternalPlaybackUrl(MediaItem item, int mediaIndex,
                                                                                 std::optional<QString> mediaSourceId)
{
    const QString itemId = item.id();
    const std::optional<JellyfinPlaybackBundle> bundle =
            co_await fetchPlaybackBundle(itemId, mediaSourceId, mediaIndex, std::nullopt);
    const std::optional<QString> container = bundle ? bundle->container : std::nullopt;
    const std::optional<QString> pinned = bundle ? bundle->pinnedSourceId() : std::nullopt;
    if (item.kind() == MediaKind::track)
        co_return buildAudioDirectStreamUrl(itemId, container, pinned);
    co_return buildDirectStreamUrl(itemId, container, pinned);
}

} // namespace zorvan
