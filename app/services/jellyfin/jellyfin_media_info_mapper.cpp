/*
 * Builds the neutral playback and file-info models from Jellyfin's JSON: trickplay sets, tracks,
 * chapters, segment markers, versions and file details. No state is kept between calls, and the
 * templates serve two JSON types through the instantiations at the end. The list walks written
 * here skip entries that are not objects, and ids made from list positions still count the skipped
 * ones. Failures differ by path: the playback and file-info walks log a malformed stream,
 * attachment or source and go on, while a source name of the wrong type fails the whole version
 * list.
 */
#include "app/services/jellyfin/jellyfin_media_info_mapper.h"

#include "app/media/items/media_quality_labels.h"
#include "app/models/plex/plex_json_rules.h"
#include "app/services/jellyfin/jellyfin_display_metadata.h"
#include "app/services/jellyfin/jellyfin_mappers.h"
#include "app/services/playback/file_info_parser.h"
#include "app/services/services_log.h"
#include "app/utils/errors.h"
#include "app/utils/http/url_utils.h"
#include "app/utils/json/jellyfin_time.h"
#include "app/utils/logging/app_logger.h"

#include <QSet>

namespace zorvan {

namespace {

using json_view::member;
using plex_json::intMember;

// Each map entry of a chapter list with its position; entries that are not
// maps still use up theirs.
template <typename Fn>
void forEachChapter(const Json &chapters, Fn &&fn)
{
    int position = 0;
    json_view::forEachElement(chapters, [&](const Json &entry) {
        // Taken before the object check, so [{…}, null, {…}] reports positions 0 and 2. The
        // position ends up in chapter ids and in the chapter image path, so closing the gap would
        // point later chapters at another chapter's image.
        const int i = position++;
        if (json_view::isObject(entry))
            fn(i, entry);
    });
}

// Tells a trickplay record from a map of such records by the presence of both members, whatever
// their types. jellyfinTrickplayManifest() relies on this to recognise which of two shapes it was
// given.
template <JsonTree V>
bool looksLikeTrickplayInfo(const V &value)
{
    return json_view::isObject(value) && json_view::has(value, "Width") && json_view::has(value, "Height");
}

// Reads one map of width to trickplay record. An entry that is not an object, or for which
// TrickplayInfo::create() gives nothing, is left out; if none remains the result is none, not an
// empty map. Two entries that end up with the same width leave the later one.
template <JsonTree V>
std::optional<QMap<int, TrickplayInfo>> trickplaySetsOf(const V &perWidth)
{
    QMap<int, TrickplayInfo> sets;
    json_view::forEachMember(perWidth, [&](std::string_view key, const V &entry) {
        if (!json_view::isObject(entry))
            return;
        bool numeric = false;
        // The parse flag decides, not the number, since toInt() returns 0 on failure. The key
        // "320" gives 320 and wins over the entry's own "Width"; a key that is not a number falls
        // back to that member.
        const int keyWidth = QByteArray(key.data(), qsizetype(key.size())).trimmed().toInt(&numeric);
        std::optional<int> narrowWidth = numeric ? std::optional<int>(keyWidth) : std::nullopt;
        if (!narrowWidth)
            narrowWidth = intMember(entry, "Width");
        const std::optional<TrickplayInfo> info = TrickplayInfo::create({
                .width = narrowWidth,
                .height = intMember(entry, "Height"),
                .tileWidth = intMember(entry, "TileWidth"),
                .tileHeight = intMember(entry, "TileHeight"),
                .thumbnailCount = intMember(entry, "ThumbnailCount"),
                .interval = intMember(entry, "Interval"),
        });
        if (info)
            sets.insert(info->width, *info);
    });
    if (sets.isEmpty())
        return std::nullopt;
    return sets;
}

} // namespace

// Accepts two shapes: flat, {"320": {"Width": …, "Height": …}}, and nested by media source,
// {"<source id>": {"320": {…}}}. One entry that looks like a trickplay record makes the whole
// value flat, and the source id is then ignored. An empty object or a non-object gives none.
template <JsonTree V>
std::optional<QMap<int, TrickplayInfo>> jellyfinTrickplayManifest(const V &value,
                                                                  const std::optional<QString> &mediaSourceId)
{
    if (!json_view::isObject(value))
        return std::nullopt;
    bool flat = false;
    bool empty = true;
    json_view::forEachMember(value, [&](std::string_view, const V &entry) {
        empty = false;
        flat = flat || looksLikeTrickplayInfo(entry);
    });
    if (empty)
        return std::nullopt;
    if (flat)
        return trickplaySetsOf(value);
    // With an id, just that source's entry will do: a missing one gives none instead of another
    // source's thumbnails, which may belong to a different cut.
    if (mediaSourceId) {
        const QByteArray key = mediaSourceId->toUtf8();
        const V &entry = member(value, std::string_view(key.constData(), size_t(key.size())));
        if (!json_view::isObject(entry))
            return std::nullopt;
        return trickplaySetsOf(entry);
    }
    // Without an id the sets are used when there is exactly one candidate object; two or more
    // would be ambiguous. The count check also guarantees that the optional is filled before it is
    // dereferenced.
    std::optional<V> only;
    int maps = 0;
    json_view::forEachMember(value, [&](std::string_view, const V &entry) {
        if (json_view::isObject(entry)) {
            ++maps;
            only = entry;
        }
    });
    if (maps != 1)
        return std::nullopt;
    return trickplaySetsOf(*only);
}

// Builds the playback view of one source. Chapters and trickplay are passed in separately, because
// they are not read from the source record.
template <JsonTree V>
MediaSourceInfo jellyfinMediaSourceToMediaSourceInfo(const V &source, const Json &chapters, const Json &trickplay)
{
    const V &streams = member(source, "MediaStreams");
    // A stream of unexpected member kinds is left out, not the whole source.
    const MalformedStreamCallback<V> skip = [](std::exception_ptr error, const V &) {
        appLogger(lcServers()).warning(QStringLiteral("Skipping malformed Jellyfin stream metadata"), errorText(error));
    };
    // A source whose "MediaStreams" is no list gets an empty walk: no tracks and no video stream,
    // while the remaining fields are still filled.
    const FileInfoStreams<V> walked = json_view::isList(streams)
            ? walkStreams(streams, JellyfinFileInfoStreamReader{}, skip)
            : FileInfoStreams<V>{};

    MediaSourceInfo info;
    info.defaultAudioStreamIndex = intMember(source, "DefaultAudioStreamIndex");
    info.defaultSubtitleStreamIndex = intMember(source, "DefaultSubtitleStreamIndex");

    info.audioTracks = walked.audioTracks;
    // A default index named by the source overrides the flags from the walk, so a track is
    // selected exactly when its index matches. Without a default, the walk's own flags stay.
    if (const std::optional<int> defaultAudio = info.defaultAudioStreamIndex) {
        for (MediaAudioTrack &track : info.audioTracks)
            track.selected = track.index == *defaultAudio;
    }
    // Unlike audio, subtitle tracks are rebuilt even when the source names no default, and then
    // each is rebuilt as not selected.
    for (const MediaSubtitleTrack &track : walked.subtitleTracks) {
        const bool selected = info.defaultSubtitleStreamIndex && track.index == *info.defaultSubtitleStreamIndex;
        info.subtitleTracks.append(track.rebuilt(selected));
    }

    if (json_view::isList(chapters)) {
        forEachChapter(chapters, [&](int i, const Json &entry) {
            MediaChapter chapter;
            chapter.id = i;
            chapter.index = i;
            chapter.startTimeOffset = jellyfinTicksToMs(member(entry, "StartPositionTicks")).value_or(0);
            chapter.title = json_view::text(member(entry, "Name"));
            info.chapters.append(chapter);
        });
        info.chapters = MediaChapter::backfillEndOffsets(info.chapters);
    }

    info.mediaSourceId = json_view::text(member(source, "Id"));
    // Needs the id read just above. A source without a text "Id" falls under the single-candidate
    // rule of the manifest lookup.
    info.trickplay = jellyfinTrickplayManifest(trickplay, info.mediaSourceId);

    if (walked.videoStream) {
        const std::optional<int> width = intMember(*walked.videoStream, "Width");
        const std::optional<int> height = intMember(*walked.videoStream, "Height");
        // The height check keeps the division defined, and the casts keep the fraction: 1920 by
        // 1080 gives about 1.78, where integer division would give 1.
        if (width && height && *height >= 1)
            info.aspectRatio = double(*width) / double(*height);
    }
    info.displayCriteria =
            jellyfinDisplayCriteriaFromStream(source, walked.videoStream ? &*walked.videoStream : nullptr);
    return info;
}

// Builds chapters with thumbnails from a raw item and combines them with the server's markers.
// When `raw` is not an object there are no chapters and no runtime, but the markers and options
// are still passed on.
PlaybackExtras jellyfinPlaybackExtrasFromRaw(const Json &raw, const QString &itemId,
                                             const ChapterFallbackOptions &options,
                                             const QList<MediaMarker> &serverMarkers)
{
    QList<MediaChapter> chapters;
    std::optional<qint64> runtimeMs;
    if (json_view::isObject(raw)) {
        runtimeMs = jellyfinTicksToMs(member(raw, "RunTimeTicks"));
        // Server-relative and without a token, so it needs the base URL before it can be loaded.
        // Item "abc" at position 2 with tag "t1" gives "/Items/abc/Images/Chapter/2?tag=t1"; a
        // chapter without a tag gets no thumb.
        const QString itemPath = QStringLiteral("/Items/") + QString::fromLatin1(encodeUriComponent(itemId))
                + QStringLiteral("/Images/Chapter/");
        forEachChapter(member(raw, "Chapters"), [&](int i, const Json &entry) {
            MediaChapter chapter;
            chapter.id = i;
            chapter.index = i;
            chapter.startTimeOffset = jellyfinTicksToMs(member(entry, "StartPositionTicks")).value_or(0);
            const std::optional<QString> tag = json_view::text(member(entry, "ImageTag"));
            if (tag && !tag->isEmpty())
                chapter.thumb = itemPath + QString::number(i) + QStringLiteral("?tag=")
                        + QString::fromLatin1(encodeUriComponent(*tag));
            chapter.title = json_view::textOf(member(entry, "Name"));
            chapters.append(chapter);
        });
    }
    // End offsets are filled in before the fallback sees the chapters. The item's runtime is
    // passed along here, which the media source path above cannot do.
    return PlaybackExtras::withChapterFallback(MediaChapter::backfillEndOffsets(chapters, runtimeMs), serverMarkers,
                                               options);
}

// Works in two passes, because whether names serve as titles depends on the whole list. With
// "1080p" and "4K" both sources get titles; with "Movie" twice the set holds one name and neither
// does, as it would not tell them apart.
template <JsonTree V>
QList<MediaVersion> jellyfinSourcesToVersions(const V &sources)
{
    QSet<QString> distinct;
    json_view::forEachElement(sources, [&](const V &entry) {
        if (!json_view::isObject(entry))
            return;
        const auto &name = member(entry, "Name");
        if (json_view::isNull(name))
            return;
        const std::optional<QString> text = json_view::text(name);
        // Not caught in this function, so one name of the wrong type fails the whole list. A null
        // name is merely passed over.
        if (!text)
            throw TypeError(QStringLiteral("Jellyfin media source member \"Name\" must be text"));
        if (!text->isEmpty())
            distinct.insert(*text);
    });
    QList<MediaVersion> versions;
    int position = 0;
    json_view::forEachElement(sources, [&](const V &entry) {
        const int i = position++;
        if (!json_view::isObject(entry))
            return;
        const QString id = json_view::text(member(entry, "Id")).value_or(QString());
        const std::optional<QString> title =
                distinct.size() >= 2 ? json_view::text(member(entry, "Name")) : std::optional<QString>();
        // The part id is the list position, while the version id prefers the source's id. A source
        // at position 2 without an id gets part id "2", an empty stream path and version id "2".
        versions.append(jellyfinMediaSourceToVersion(entry, title, QString::number(i), id,
                                                     id.isEmpty() ? QString::number(i) : id));
    });
    return versions;
}

// Takes either an object with an "Items" list or the bare list. "Outro" and "credits" both become
// "credits", types match in any case, and other segment types are dropped. The marker id is the
// position in the server's list, so ids can have gaps.
template <JsonTree V>
QList<MediaMarker> jellyfinMediaSegmentsToMarkers(const V &data)
{
    const V &list = json_view::isObject(data) ? member(data, "Items") : data;
    QList<MediaMarker> markers;
    int position = 0;
    json_view::forEachElement(list, [&](const V &entry) {
        const int i = position++;
        if (!json_view::isObject(entry))
            return;
        const QString type = json_view::text(member(entry, "Type")).value_or(QString()).toLower();
        QString markerType;
        if (type == u"intro")
            markerType = QStringLiteral("intro");
        else if (type == u"outro" || type == u"credits")
            markerType = QStringLiteral("credits");
        else
            return;
        const std::optional<qint64> start = jellyfinTicksToMs(member(entry, "StartTicks"));
        const std::optional<qint64> end = jellyfinTicksToMs(member(entry, "EndTicks"));
        // A segment needs both ends and a positive length. A missing start is not read as 0, as it
        // is for chapters, because that would mark the wrong stretch of video.
        if (!start || !end || *start >= *end)
            return;
        markers.append(MediaMarker{i, markerType, *start, *end});
    });
    return markers;
}

// Prefers the text form: "16:9" gives about 1.78 and "2.35:1" gives 2.35. Text without a colon,
// with an unreadable side or with a zero divisor, such as "16:0", falls through to the pixel
// dimensions, and to none if those cannot be used either.
std::optional<double> jellyfinAspectRatio(const std::optional<QString> &text, std::optional<int> width,
                                          std::optional<int> height)
{
    if (text && text->contains(QLatin1Char(':'))) {
        const QStringList pieces = text->split(QLatin1Char(':'));
        const std::optional<double> first = json_view::flexibleDouble(Json(pieces[0].trimmed().toStdString()));
        bool ok = false;
        const double second = pieces.value(1).trimmed().toDouble(&ok);
        if (first && ok && second != 0)
            return *first / second;
    }
    if (width && height && *height != 0)
        return double(*width) / double(*height);
    return std::nullopt;
}

namespace {

// The text form of a member, trimmed; none when absent or empty.
template <JsonTree V>
std::optional<QString> fileText(const V &map, std::string_view key)
{
    std::optional<QString> text = json_view::textOf(member(map, key));
    if (!text)
        return std::nullopt;
    *text = text->trimmed();
    // Tested after trimming, so text of nothing but spaces counts as absent too.
    if (text->isEmpty())
        return std::nullopt;
    return text;
}

// Stays optional so that a flag with no usable value can be told apart from one that is false.
template <JsonTree V>
std::optional<bool> fileFlag(const V &map, std::string_view key)
{
    return json_view::flexibleBoolNullable(member(map, key));
}

template <JsonTree V>
QList<MediaStreamDetails> jellyfinStreamDetailList(const V &streams)
{
    QList<MediaStreamDetails> details;
    QMap<MediaStreamKind, int> counters;
    json_view::forEachElement(streams, [&](const V &stream) {
        if (!json_view::isObject(stream))
            return;
        try {
            // Numbers streams per kind from 1: video, audio, audio get 1, 1, 2. The counter moves
            // before the details are read, so an audio stream that fails there still uses up its
            // number and the next one keeps its place.
            const int ordinal = ++counters[jellyfinStreamKind(stream)];
            details.append(jellyfinStreamDetails(stream, ordinal));
        } catch (const std::exception &) {
            appLogger(lcServers())
                    .warning(QStringLiteral("Skipping malformed Jellyfin stream metadata"),
                             errorText(std::current_exception()));
        }
    });
    return details;
}

// Each attachment is read in its own try block, so a malformed one is logged and dropped while its
// neighbours stay.
template <JsonTree V>
QList<MediaFileAttachment> jellyfinAttachmentList(const V &attachments)
{
    QList<MediaFileAttachment> list;
    json_view::forEachElement(attachments, [&](const V &attachment) {
        if (!json_view::isObject(attachment))
            return;
        try {
            list.append(jellyfinAttachment(attachment));
        } catch (const std::exception &) {
            appLogger(lcServers())
                    .warning(QStringLiteral("Skipping malformed Jellyfin attachment metadata"),
                             errorText(std::current_exception()));
        }
    });
    return list;
}

// Returns the first match in list order, or null. The pointer refers into `details`, so that list
// must outlive it and stay unmodified while it is in use.
const MediaStreamDetails *firstStreamOfKind(const QList<MediaStreamDetails> &details, MediaStreamKind kind)
{
    for (const MediaStreamDetails &d : details) {
        if (d.kind == kind)
            return &d;
    }
    return nullptr;
}

// Makes one version with a single part. The summary video and audio fields come from the first
// stream of each kind and stay unset when there is none; the full stream list goes into the part.
// An exception from here costs just this source, since the caller catches it.
template <JsonTree V>
MediaFileVersion jellyfinFileVersion(const V &source)
{
    const QList<MediaStreamDetails> streams = jellyfinStreamDetailList(member(source, "MediaStreams"));
    const MediaStreamDetails *video = firstStreamOfKind(streams, MediaStreamKind::video);
    const MediaStreamDetails *audio = firstStreamOfKind(streams, MediaStreamKind::audio);

    std::optional<qint64> durationMs;
    // Ticks are 100 nanoseconds long, so 10,000 make a millisecond: 72,000,000,000 ticks become
    // 7,200,000 ms, two hours. Any remainder is cut off.
    if (const std::optional<qint64> ticks = json_view::flexibleInt(member(source, "RunTimeTicks")))
        durationMs = *ticks / 10000;

    MediaFileVersion v;
    v.id = fileText(source, "Id");
    v.title = fileText(source, "Name");
    v.container = fileText(source, "Container");
    v.bitrate = bitrateKbpsFromBps(json_view::flexibleInt(member(source, "Bitrate")));
    v.durationMs = durationMs;
    if (video) {
        v.width = video->width;
        v.height = video->height;
        // Width and height must already be set on the version, since they are the fallback when
        // the stream's aspect text cannot be used.
        v.aspectRatio = jellyfinAspectRatio(video->aspectRatio, v.width, v.height);
        v.videoResolution = resolutionLabelFromDimensions(v.width, v.height);
        v.videoCodec = video->codec;
        v.videoProfile = video->profile;
        v.videoFrameRate = video->frameRateFormatted();
    }
    if (audio) {
        v.audioCodec = audio->codec;
        v.audioProfile = audio->profile;
        v.audioChannels = audio->channels;
    }
    v.protocol = fileText(source, "Protocol");
    v.videoType = fileText(source, "VideoType");
    v.sourceType = fileText(source, "Type");
    v.isRemote = fileFlag(source, "IsRemote");
    v.isInfiniteStream = fileFlag(source, "IsInfiniteStream");
    v.supportsDirectPlay = fileFlag(source, "SupportsDirectPlay");
    v.supportsDirectStream = fileFlag(source, "SupportsDirectStream");
    v.supportsTranscoding = fileFlag(source, "SupportsTranscoding");
    v.eTag = fileText(source, "ETag");
    v.timestamp = fileText(source, "Timestamp");
    v.defaultAudioStreamIndex = intMember(source, "DefaultAudioStreamIndex");
    v.defaultSubtitleStreamIndex = intMember(source, "DefaultSubtitleStreamIndex");

    // Id, container and duration repeat the version's values; path and size are stored on the part
    // alone.
    MediaFilePart part;
    part.id = v.id;
    part.file = fileText(source, "Path");
    part.size = json_view::flexibleInt(member(source, "Size"));
    part.container = v.container;
    part.durationMs = durationMs;
    part.streams = streams;
    v.parts.append(part);
    v.attachments = jellyfinAttachmentList(member(source, "MediaAttachments"));
    return v;
}

} // namespace

// None means that there was no source list or that no source in it could be read, so a returned
// value holds at least one version.
template <JsonTree V>
std::optional<MediaFileInfo> parseJellyfinFileInfoFromJson(const V &record)
{
    const auto &sources = member(record, "MediaSources");
    if (!json_view::isList(sources))
        return std::nullopt;
    MediaFileInfo info;
    json_view::forEachElement(sources, [&](const V &source) {
        if (!json_view::isObject(source))
            return;
        try {
            info.versions.append(jellyfinFileVersion(source));
        } catch (const std::exception &) {
            appLogger(lcServers())
                    .warning(QStringLiteral("Skipping malformed Jellyfin media source"),
                             errorText(std::current_exception()));
        }
    });
    if (info.versions.isEmpty())
        return std::nullopt;
    return info;
}

// The template bodies live in this source file, so other files can link just against the types
// instantiated here. A new public template needs its line in this macro, and a further JSON type
// needs its own use of it.
#define ZORVAN_JELLYFIN_MEDIA_INFO_INSTANTIATE(V)                                                                      \
    template std::optional<QMap<int, TrickplayInfo>> jellyfinTrickplayManifest<V>(const V &,                           \
                                                                                  const std::optional<QString> &);     \
    template MediaSourceInfo jellyfinMediaSourceToMediaSourceInfo<V>(const V &, const Json &, const Json &);           \
    template QList<MediaMarker> jellyfinMediaSegmentsToMarkers<V>(const V &);                                          \
    template QList<MediaVersion> jellyfinSourcesToVersions<V>(const V &);                                              \
    template std::optional<MediaFileInfo> parseJellyfinFileInfoFromJson<V>(const V &);
ZORVAN_JELLYFIN_MEDIA_INFO_INSTANTIATE(Json)
ZORVAN_JELLYFIN_MEDIA_INFO_INSTANTIATE(JsonValue)
#undef ZORVAN_JELLYFIN_MEDIA_INFO_INSTANTIATE

} // namespace zorvan
