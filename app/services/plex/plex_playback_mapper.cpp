/*
 * Reads Plex metadata JSON into the playback models: the version and part to play with its URL and
 * tracks, the chapters and markers, and the detailed file information. Playback parsing first
 * settles the version, then the part inside it, then builds the URL and walks that part's streams;
 * the cache reader takes a shorter path that yields tracks and display criteria without a URL.
 * Both share the stream walk, in which a malformed stream is logged and left out while the others
 * are kept. The functions keep no state, and the templates are instantiated at the end for the two
 * JSON tree types.
 */
#include "app/services/plex/plex_playback_mapper.h"

#include "app/models/plex/plex_json_rules.h"
#include "app/services/playback/file_info_parser.h"
#include "app/services/plex/plex_mappers.h"
#include "app/services/services_log.h"
#include "app/utils/http/plex_url_helper.h"
#include "app/utils/logging/app_logger.h"

#include <QDateTime>

#include <map>

namespace zorvan {

namespace {

using json_view::member;

// The maps of a value that may be a list or a single map, in order.
template <JsonTree V>
QList<V> mapList(const V &value)
{
    // A single map becomes a list of one, so callers can index versions and parts the same way for
    // both shapes. Positions in this list are what mediaIndex and partIndex refer to.
    QList<V> maps;
    plex_json::forEachMap(value, [&](const V &map) { maps.append(map); });
    return maps;
}

// Keeps "not stated" apart from "false" in the log, since the server may leave a flag out.
QString partFlagText(std::optional<bool> flag)
{
    if (!flag)
        return QStringLiteral("null");
    return *flag ? QStringLiteral("true") : QStringLiteral("false");
}

// Debug output for the choice of part; it changes nothing in the result.
template <JsonTree V>
void logPartSelection(const QList<V> &mediaMaps, const QList<MediaVersion> &versions, int mediaIndex, int partIndex)
{
    QList<QList<V>> partMaps;
    qsizetype total = 0;
    for (const V &media : mediaMaps) {
        partMaps.append(mapList(member(media, "Part")));
        total += partMaps.last().size();
    }
    // The total runs over all versions: two versions with one part each are logged, a lone part is
    // not, as there was nothing to choose.
    if (total <= 1)
        return;
    QStringList entries;
    for (qsizetype i = 0; i < partMaps.size(); ++i) {
        for (qsizetype j = 0; j < partMaps[i].size(); ++j) {
            const V &map = partMaps[i][j];
            // The mapped version may hold fewer parts than the JSON, so both indexes are checked;
            // a part without a counterpart shows "null" for its flags.
            const MediaPart *part =
                    i < versions.size() && j < versions[i].parts.size() ? &versions[i].parts[j] : nullptr;
            // The two texts go into one arg call, which replaces both markers in a single pass. In
            // chained calls, an id that contains "%4" would be taken for the marker of the key.
            QString entry =
                    QStringLiteral("Media[%1].Part[%2] id=%3 key=%4")
                            .arg(i)
                            .arg(j)
                            .arg(json_view::textForm(member(map, "id")), json_view::textForm(member(map, "key")));
            entry += QStringLiteral(" exists=") + partFlagText(part ? part->exists : std::nullopt);
            entry += QStringLiteral(" accessible=") + partFlagText(part ? part->accessible : std::nullopt);
            entry += QStringLiteral(" playable=")
                    + partFlagText(part ? std::optional<bool>(part->isPlayable()) : std::nullopt);
            if (i == mediaIndex && j == partIndex)
                entry += QStringLiteral(" selected");
            entries.append(entry);
        }
    }
    appLogger(lcServers()).debug(QStringLiteral("Plex playback part selection: ") + entries.join(QStringLiteral("; ")));
}

// The cached flag affects just the log level: debug for cached metadata, warning for a fresh
// answer.
template <JsonTree V>
FileInfoStreams<V> walkPlexStreams(const V &part, bool cached)
{
    const MalformedStreamCallback<V> skip = [cached](std::exception_ptr error, const V &) {
        if (cached)
            appLogger(lcServers())
                    .debug(QStringLiteral("Skipping malformed stream in cached metadata"), errorText(error));
        else
            appLogger(lcServers()).warning(QStringLiteral("Skipping malformed Plex stream metadata"), errorText(error));
    };
    return walkStreams(member(part, "Stream"), PlexFileInfoStreamReader{}, skip);
}

template <JsonTree V>
std::optional<MediaDisplayCriteria> criteriaOf(const V *media, const FileInfoStreams<V> &streams)
{
    // The pointer leads into streams, so it is valid for this call alone; without a video stream
    // it is null.
    return plexDisplayCriteriaFromJson(media, streams.videoStream ? &*streams.videoStream : nullptr);
}

// A strict text member of the file information.
template <JsonTree V>
std::optional<QString> strict(const V &map, std::string_view key)
{
    return plex_json::strictTextMember(map, key);
}
using plex_json::flagMember;
using plex_json::int64Member;
using plex_json::intMember;

// Seconds since the epoch as a local date-time; none when unreadable.
template <JsonTree V>
std::optional<QDateTime> plexEpochSeconds(const V &value)
{
    const std::optional<qint64> seconds = json_view::flexibleInt(value);
    if (!seconds)
        return std::nullopt;
    // The range is checked before the multiplication, which would otherwise overflow. The limit is
    // 9223372036854775 seconds; 1700000000 passes and becomes 1700000000000 milliseconds. A value
    // beyond the limit throws instead of giving none, and plexFileVersion does not catch it.
    constexpr qint64 limit = std::numeric_limits<qint64>::max() / 1000;
    if (*seconds > limit || *seconds < -limit)
        throw ArgumentError(QStringLiteral("Plex date is out of range"), QStringLiteral("deletedAt"),
                            QString::number(*seconds));
    return QDateTime::fromMSecsSinceEpoch(*seconds * 1000, Qt::LocalTime);
}

template <JsonTree V>
MediaFilePart plexFilePart(const V &map)
{
    MediaFilePart part;
    part.id = json_view::textOf(member(map, "id"));
    part.file = strict(map, "file");
    part.size = int64Member(map, "size");
    part.container = strict(map, "container");
    part.durationMs = int64Member(map, "duration");
    part.optimizedForStreaming = flagMember(map, "optimizedForStreaming");
    part.has64bitOffsets = flagMember(map, "has64bitOffsets");
    part.hasThumbnail = flagMember(map, "hasThumbnail");
    part.indexes = strict(map, "indexes");
    part.packetLength = intMember(map, "packetLength");
    part.failureBifResultCode = intMember(map, "failureBIFResultCode");
    part.failureBifRetryCount = intMember(map, "failureBIFRetryCount");
    part.exists = flagMember(map, "exists");
    part.accessible = flagMember(map, "accessible");
    part.key = strict(map, "key");
    // Numbers the streams per kind, starting at 1, because a new map entry begins at 0 and is
    // raised before use. Video, audio, audio get 1, 1 and 2.
    std::map<MediaStreamKind, int> counts;
    plex_json::forEachMap(member(map, "Stream"), [&](const V &stream) {
        // Raised outside the try, so a malformed stream still uses up its number: if the second of
        // three audio streams fails, the remaining ones are 1 and 3.
        const int ordinal = ++counts[plexStreamKind(stream)];
        try {
            // The details are complete before append runs, so a failure leaves no half-filled
            // stream in the part.
            part.streams.append(plexStreamDetails(stream, ordinal));
        } catch (const std::exception &) {
            appLogger(lcServers())
                    .warning(QStringLiteral("Skipping malformed Plex stream metadata"),
                             errorText(std::current_exception()));
        }
    });
    return part;
}

template <JsonTree V>
MediaFileVersion plexFileVersion(const V &map)
{
    MediaFileVersion v;
    v.id = json_view::textOf(member(map, "id"));
    v.title = strict(map, "title");
    v.container = strict(map, "container");
    v.bitrate = int64Member(map, "bitrate");
    v.durationMs = int64Member(map, "duration");
    v.width = intMember(map, "width");
    v.height = intMember(map, "height");
    v.aspectRatio = json_view::flexibleDouble(member(map, "aspectRatio"));
    v.videoResolution = strict(map, "videoResolution");
    v.videoCodec = strict(map, "videoCodec");
    v.videoProfile = strict(map, "videoProfile");
    v.videoFrameRate = strict(map, "videoFrameRate");
    v.audioCodec = strict(map, "audioCodec");
    v.audioProfile = strict(map, "audioProfile");
    v.audioChannels = intMember(map, "audioChannels");
    v.optimizedForStreaming = flagMember(map, "optimizedForStreaming");
    v.has64bitOffsets = flagMember(map, "has64bitOffsets");
    // Without a proxyType the field keeps its default. With one, it is true for 42 and false for
    // another number or an unreadable value, as an empty optional never equals 42.
    const auto &proxyType = member(map, "proxyType");
    if (!json_view::isNull(proxyType))
        v.isOptimizedVersion = json_view::flexibleInt(proxyType) == 42;
    v.target = strict(map, "target");
    v.deletedAt = plexEpochSeconds(member(map, "deletedAt"));
    v.displayOffset = intMember(map, "displayOffset");
    plex_json::forEachMap(member(map, "Part"), [&](const V &part) { v.parts.append(plexFilePart(part)); });
    return v;
}

} // namespace

// Each early return hands back what is known so far: nothing without versions, the versions and
// mediaIndex without parts, and partIndex as well when the key is missing or refused. The URL and
// mediaInfo are set together at the end, so callers must expect data without them.
template <JsonTree V>
PlexVideoPlaybackData parsePlexVideoPlaybackDataFromJson(const V &metadata, const PlexPlaybackSelection &selection)
{
    PlexVideoPlaybackData data;
    const QList<V> mediaMaps = mapList(member(metadata, "Media"));
    if (mediaMaps.isEmpty())
        return data;
    // One version is appended per map, so versions[i] describes mediaMaps[i]. The index arithmetic
    // below depends on the two lists staying parallel.
    for (const V &media : mediaMaps)
        data.availableVersions.append(PlexMappers::mediaVersionFromJson(media));
    const QList<MediaVersion> &versions = data.availableVersions;

    // Kept apart from index so that a match by source id can rule out the signature. With source
    // id "12" at position 2 and a requested index of 0, version 2 is taken and the signature is
    // not looked at.
    std::optional<int> chosen;
    const QString sourceId = selection.selectedMediaSourceId.value_or(QString()).trimmed();
    if (!sourceId.isEmpty()) {
        const auto found = std::find_if(versions.cbegin(), versions.cend(),
                                        [&](const MediaVersion &v) { return v.id == sourceId; });
        if (found != versions.cend())
            chosen = int(found - versions.cbegin());
    }
    int index = chosen.value_or(selection.requestedMediaIndex);
    // The signature ranks below the source id and above the requested index; when it matches no
    // version, the requested index stands.
    if (!chosen && selection.preferredVersionSignature && !selection.preferredVersionSignature->isEmpty()) {
        if (const std::optional<int> match =
                    MediaVersion::findMatchingIndex(versions, QStringList{*selection.preferredVersionSignature}))
            index = *match;
    }
    // Must come before versions[index] is read. A requested index of 5 with two versions becomes
    // 0, as does a negative one.
    if (index < 0 || index >= mediaMaps.size())
        index = 0;
    // Applies even to a version picked by its id. If version 0 is not playable but 1 and 2 are,
    // the callback gets (0, 1) and 1 is used. When none is playable, the index stays and the
    // callback is not called.
    if (!versions[index].isPlayable()) {
        const auto playable =
                std::find_if(versions.cbegin(), versions.cend(), [](const MediaVersion &v) { return v.isPlayable(); });
        if (playable != versions.cend()) {
            const int fallback = int(playable - versions.cbegin());
            if (selection.onVersionFallback)
                selection.onVersionFallback(index, fallback);
            index = fallback;
        }
    }
    data.mediaIndex = index;

    const V &media = mediaMaps[index];
    const QList<V> partMaps = mapList(member(media, "Part"));
    if (partMaps.isEmpty())
        return data;
    const QList<MediaPart> &parts = versions[index].parts;
    const auto playablePart =
            std::find_if(parts.cbegin(), parts.cend(), [](const MediaPart &p) { return p.isPlayable(); });
    // The first playable part wins. Without one, part 0 is still tried, so a missing or false flag
    // does not by itself prevent a URL.
    int partIndex = playablePart == parts.cend() ? 0 : int(playablePart - parts.cbegin());
    // The position was found in the mapped parts but is used on the JSON maps, so it is checked
    // against their count.
    if (partIndex >= partMaps.size())
        partIndex = 0;
    data.partIndex = partIndex;
    logPartSelection(mediaMaps, versions, index, partIndex);

    const V &part = partMaps[partIndex];
    const std::optional<QString> key = json_view::textOf(member(part, "key"));
    if (!key)
        return data;
    const std::optional<QString> onServer = plexServerUrl(selection.serverBaseUrl, *key, selection.accessToken);
    // No URL could be made for this key on the server; the version and part already chosen stay in
    // the result, and mediaInfo stays unset.
    if (!onServer) {
        appLogger(lcServers()).warning(QStringLiteral("Ignored a Plex part key outside the server"));
        return data;
    }
    const QString &url = *onServer;
    const FileInfoStreams<V> streams = walkPlexStreams(part, false);

    MediaSourceInfo info;
    info.videoUrl = url;
    info.audioTracks = streams.audioTracks;
    info.subtitleTracks = streams.subtitleTracks;
    // Chapters are read from the item's metadata, not from the chosen part, so they do not change
    // with the version.
    info.chapters = plexChaptersFromCacheJson(metadata);
    info.partId = plex_json::int64Member(part, "id");
    info.displayCriteria = criteriaOf(&media, streams);
    // The same id that selectedMediaSourceId is compared with above, so a caller can pass it back
    // later to get this version again.
    info.mediaSourceId = versions[index].id;
    info.aspectRatio = json_view::flexibleDouble(member(media, "aspectRatio"));
    data.videoUrl = url;
    data.mediaInfo = std::move(info);
    return data;
}

template <JsonTree V>
std::optional<MediaSourceInfo> plexMediaSourceInfoFromCacheJson(const V &metadata, int mediaIndex)
{
    QList<V> media;
    json_view::forEachFlexible(member(metadata, "Media"), [&](const V &entry) { media.append(entry); });
    if (media.isEmpty())
        return std::nullopt;
    // An index outside the list falls back to the first version instead of failing, here without a
    // look at whether it is playable.
    const V &entry = mediaIndex >= 0 && mediaIndex < media.size() ? media[mediaIndex] : media.first();
    std::optional<V> firstPart;
    json_view::forEachFlexible(member(entry, "Part"), [&](const V &part) {
        // The callback cannot end the walk, so later parts are passed over by this check.
        if (!firstPart)
            firstPart = part;
    });
    if (!firstPart)
        return std::nullopt;
    const FileInfoStreams<V> streams = walkPlexStreams(*firstPart, true);
    // The URL, chapters and part id are left at their defaults here; a caller wanting chapters
    // reads them with plexPlaybackExtrasFromCacheJson.
    MediaSourceInfo info;
    info.audioTracks = streams.audioTracks;
    info.subtitleTracks = streams.subtitleTracks;
    // Entries collected above need not be maps, so one that is not passes null for the version.
    info.displayCriteria = criteriaOf(json_view::isObject(entry) ? &entry : nullptr, streams);
    return info;
}

template <JsonTree V>
QList<MediaChapter> plexChaptersFromCacheJson(const V &metadata)
{
    QList<MediaChapter> chapters;
    const auto &list = member(metadata, "Chapter");
    json_view::forEachElement(list, [&](const V &entry) {
        if (!json_view::isObject(entry))
            return;
        const std::optional<int> id = intMember(entry, "id");
        // The id is the one required member. A chapter without times or a title is kept with those
        // fields empty.
        if (!id)
            return;
        MediaChapter chapter;
        chapter.id = *id;
        chapter.index = intMember(entry, "index");
        chapter.startTimeOffset = int64Member(entry, "startTimeOffset");
        chapter.endTimeOffset = int64Member(entry, "endTimeOffset");
        // "tag" has priority, and "title" is read just when "tag" gives no text.
        chapter.title = json_view::textOf(member(entry, "tag"));
        if (!chapter.title)
            chapter.title = json_view::textOf(member(entry, "title"));
        chapter.thumb = strict(entry, "thumb");
        chapters.append(chapter);
    });
    return chapters;
}

template <JsonTree V>
QList<MediaMarker> plexMarkersFromCacheJson(const V &metadata)
{
    QList<MediaMarker> markers;
    json_view::forEachElement(member(metadata, "Marker"), [&](const V &entry) {
        if (!json_view::isObject(entry))
            return;
        const std::optional<int> id = intMember(entry, "id");
        const std::optional<QString> type = json_view::textOf(member(entry, "type"));
        const std::optional<qint64> start = int64Member(entry, "startTimeOffset");
        const std::optional<qint64> end = int64Member(entry, "endTimeOffset");
        // Stricter than for chapters: a marker needs all four values, so one with a start but no
        // end is dropped.
        if (id && type && start && end)
            markers.append(MediaMarker{*id, *type, *start, *end});
    });
    return markers;
}

template <JsonTree V>
PlaybackExtras plexPlaybackExtrasFromCacheJson(const V &metadata, const ChapterFallbackOptions &options)
{
    return PlaybackExtras::withChapterFallback(plexChaptersFromCacheJson(metadata), plexMarkersFromCacheJson(metadata),
                                               options);
}

template <JsonTree V>
std::optional<MediaFileInfo> parsePlexFileInfoFromJson(const V &metadata)
{
    MediaFileInfo info;
    plex_json::forEachMap(member(metadata, "Media"),
                          [&](const V &media) { info.versions.append(plexFileVersion(media)); });
    // No versions means none, so a returned value holds at least one version.
    if (info.versions.isEmpty())
        return std::nullopt;
    return info;
}

// The template bodies are visible in this source alone, so other sources can link just the
// instantiations listed here. A new public template needs a line in the macro, and a new tree type
// needs another use of it.
#define ZORVAN_PLEX_PLAYBACK_INSTANTIATE(V)                                                                            \
    template PlexVideoPlaybackData parsePlexVideoPlaybackDataFromJson<V>(const V &, const PlexPlaybackSelection &);    \
    template std::optional<MediaSourceInfo> plexMediaSourceInfoFromCacheJson<V>(const V &, int);                       \
    template PlaybackExtras plexPlaybackExtrasFromCacheJson<V>(const V &, const ChapterFallbackOptions &);             \
    template QList<MediaChapter> plexChaptersFromCacheJson<V>(const V &);                                              \
    template QList<MediaMarker> plexMarkersFromCacheJson<V>(const V &);                                                \
    template std::optional<MediaFileInfo> parsePlexFileInfoFromJson<V>(const V &);
ZORVAN_PLEX_PLAYBACK_INSTANTIATE(Json)
ZORVAN_PLEX_PLAYBACK_INSTANTIATE(JsonValue)
#undef ZORVAN_PLEX_PLAYBACK_INSTANTIATE

} // namespace zorvan
