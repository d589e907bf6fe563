/*
 * Turns the stream entries of a Plex part into MediaStream values and fills a missing video or
 * audio kind from the version's summary fields. mediaStreamsFromPlexPart leads: it converts each
 * recognised entry through streamFromMap, then asks fallbackStreamsFromPlexMedia, which reads word
 * tokens from titles and the file name, for the kinds still absent. Video entries also pass
 * through plexDisplayCriteriaFromJson, whose colour type helps to decide the HDR flag. The
 * functions share no state, and the templates are instantiated at the end for the two JSON trees.
 */
#include "app/models/plex/plex_streams.h"

#include "app/models/plex/plex_json_rules.h"

#include <QStringList>

namespace zorvan {

namespace {

using json_view::member;

// What the title and file name tokens say about the picture. As hintsFrom fills it, dolbyVision
// implies hdr.
struct DisplayHints
{
    bool dolbyVision = false;
    bool hdr = false;
};

// Compares whole tokens, never parts of words: "Movie.DV.mkv" sets both flags, while
// "Movie.DVDRip.mkv" sets neither.
DisplayHints hintsFrom(const QSet<QString> &tokens)
{
    DisplayHints hints;
    hints.dolbyVision = tokens.contains(QStringLiteral("dv")) || tokens.contains(QStringLiteral("dovi"))
            || tokens.contains(QStringLiteral("dolbyvision"));
    hints.hdr = hints.dolbyVision || tokens.contains(QStringLiteral("hdr")) || tokens.contains(QStringLiteral("hdr10"))
            || tokens.contains(QStringLiteral("hdr10plus")) || tokens.contains(QStringLiteral("hlg"));
    return hints;
}

// The Dolby Vision profile (kept only for Dolby Vision streams) and flag.
template <JsonTree V>
std::pair<bool, std::optional<int>> dolbyVisionOf(const V &stream)
{
    // An absent profile counts as 0, so DOVIProfile proves Dolby Vision by itself only from 1
    // upwards; below that DOVIPresent decides. Profile 0 gives {true, 0} with DOVIPresent set and
    // {false, nullopt} without it.
    const std::optional<int> profile = plex_json::intMember(stream, "DOVIProfile");
    const bool present = profile.value_or(0) >= 1 || json_view::flexibleBool(member(stream, "DOVIPresent"));
    return {present, present ? profile : std::nullopt};
}

// The two overloads let the templates treat both trees alike: a JsonValue is converted to an owned
// Json, a Json is passed through by reference.
Json scalar(const JsonValue &value)
{
    return json_view::toOwned(value);
}
const Json &scalar(const Json &value)
{
    return value;
}

// An absent text becomes a JSON null, not an empty string, so that it stays distinguishable in the
// raw criteria.
Json textJson(const std::optional<QString> &t)
{
    return t ? Json(t->toStdString()) : Json();
}

// `accepted` is the number of streams kept so far and stands in for a missing id: the third kept
// entry gets "2" if it has none. Skipped entries do not advance it.
template <JsonTree V>
MediaStream streamFromMap(const V &map, MediaStreamKind kind, int accepted, const V &version)
{
    MediaStream s;
    s.id = json_view::textOf(member(map, "id")).value_or(QString::number(accepted));
    s.kind = kind;
    s.index = plex_json::intMember(map, "index");
    s.codec = plex_json::textOfMember(map, "codec");
    s.language = plex_json::textOfMember(map, "language");
    s.languageCode = plex_json::textOfMember(map, "languageCode");
    s.title = plex_json::textOfMember(map, "title");
    s.displayTitle = plex_json::textOfMember(map, "displayTitle");
    if (!s.displayTitle)
        s.displayTitle = plex_json::textOfMember(map, "extendedDisplayTitle");
    // Either member is enough, so more than one stream of a kind can end up as default.
    s.isDefault = json_view::flexibleBool(member(map, "selected")) || json_view::flexibleBool(member(map, "default"));
    s.channels = plex_json::intMember(map, "channels");
    s.frameRate = plex_json::realMember(map, "frameRate");
    if (kind == MediaStreamKind::video) {
        // The criteria are absent when they are not usable; isHdr then rests on the Dolby Vision
        // flag alone.
        const std::optional<MediaDisplayCriteria> criteria = plexDisplayCriteriaFromJson(&version, &map);
        const auto [dolbyVision, profile] = dolbyVisionOf(map);
        s.isDolbyVision = dolbyVision;
        s.isHdr = dolbyVision || (criteria && isHdr(criteria->colorType()));
        s.doviProfile = profile;
    }
    s.forced = json_view::flexibleBool(member(map, "forced"));
    if (kind == MediaStreamKind::subtitle)
        s.key = plex_json::textOfMember(map, "key");
    return s;
}

} // namespace

// The texts are joined with a space so that the last word of one cannot merge with the first of
// the next. A file "Movie.2160p.HDR10+.mkv" gives movie, 2160p, hdr10 and mkv.
template <JsonTree V>
QSet<QString> mediaDisplayHintTokens(const V &version, const V &part)
{
    QStringList texts;
    for (const char *key : {"videoProfile", "displayTitle", "extendedDisplayTitle"}) {
        if (std::optional<QString> t = plex_json::textOfMember(version, key))
            texts.append(*t);
    }
    if (std::optional<QString> file = plex_json::textOfMember(part, "file"))
        texts.append(*file);
    QSet<QString> tokens;
    QString run;
    for (const QChar c : texts.join(QLatin1Char(' ')).toLower()) {
        // Only ASCII letters and digits extend a run; an accented letter ends it just as
        // punctuation does.
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) {
            run += c;
        } else if (!run.isEmpty()) {
            tokens.insert(run);
            run.clear();
        }
    }
    // Nothing follows the last text to close its run, so a final word such as the file extension
    // is stored here.
    if (!run.isEmpty())
        tokens.insert(run);
    return tokens;
}

// Without an HDR hint no video stream is made, even when videoCodec is known.
template <JsonTree V>
QList<MediaStream> fallbackStreamsFromPlexMedia(const V &version, const V &part)
{
    QList<MediaStream> streams;
    const DisplayHints hints = hintsFrom(mediaDisplayHintTokens(version, part));
    const std::optional<QString> versionId = json_view::textOf(member(version, "id"));
    if (hints.hdr) {
        MediaStream video;
        // The suffix keeps the two ids apart when both come from one version: id 42 gives
        // "42:video" and "42:audio".
        video.id = versionId.value_or(QStringLiteral("video")) + QStringLiteral(":video");
        video.kind = MediaStreamKind::video;
        video.codec = plex_json::textOfMember(version, "videoCodec");
        video.isHdr = true;
        video.isDolbyVision = hints.dolbyVision;
        streams.append(video);
    }
    const std::optional<QString> codec = plex_json::textOfMember(version, "audioCodec");
    const std::optional<int> channels = plex_json::intMember(version, "audioChannels");
    // An empty codec text counts as unknown, but a channel count alone is enough for an audio
    // stream.
    if ((!codec || codec->isEmpty()) && !channels)
        return streams;
    MediaStream audio;
    audio.id = versionId.value_or(QStringLiteral("audio")) + QStringLiteral(":audio");
    audio.kind = MediaStreamKind::audio;
    audio.codec = codec;
    audio.isDefault = true;
    audio.channels = channels;
    streams.append(audio);
    return streams;
}

template <JsonTree V>
QList<MediaStream> mediaStreamsFromPlexPart(const V &streams, const V &version, const V &part)
{
    QList<MediaStream> accepted;
    bool anyEntry = false;
    json_view::forEachFlexible(streams, [&](const V &entry) {
        // Set before the checks, so skipped entries count as well. If all are skipped, the merge
        // at the end still adds the whole fallback list.
        anyEntry = true;
        if (!json_view::isObject(entry))
            return;
        const MediaStreamKind kind = plex_json::streamKindOf(entry);
        if (kind == MediaStreamKind::unknown)
            return;
        accepted.append(streamFromMap(entry, kind, int(accepted.size()), version));
    });
    if (!anyEntry)
        return fallbackStreamsFromPlexMedia(version, part);
    const auto present = [&](MediaStreamKind kind) {
        return std::any_of(accepted.cbegin(), accepted.cend(), [&](const MediaStream &a) { return a.kind == kind; });
    };
    // The fallback holds only a video and an audio stream: with both present it adds nothing.
    if (present(MediaStreamKind::video) && present(MediaStreamKind::audio))
        return accepted;
    // A part with only subtitle entries keeps them first and gains the fallback streams after
    // them. The test sees the list as it grows, which drops nothing because the fallback has at
    // most one stream of each kind.
    for (const MediaStream &s : fallbackStreamsFromPlexMedia(version, part)) {
        if (!present(s.kind))
            accepted.append(s);
    }
    return accepted;
}

template <JsonTree V>
std::optional<MediaDisplayCriteria> plexDisplayCriteriaFromJson(const V *version, const V *stream)
{
    if (!stream || json_view::isNull(*stream))
        return std::nullopt;
    const V &s = *stream;
    const std::optional<int> compatibility = plex_json::intMember(s, "DOVIBLCompatID");
    const bool dolbyVision = dolbyVisionOf(s).first;
    DisplayColorTags tags{.matrix = json_view::trimmedText(member(s, "colorSpace")),
                          .primaries = json_view::trimmedText(member(s, "colorPrimaries")),
                          .transfer = json_view::trimmedText(member(s, "colorTrc"))};
    // The type has to be found from the tags as stored, since the defaults that fill the gaps
    // afterwards depend on it. assumeSdr is set only for streams without Dolby Vision.
    const MediaDisplayColorType type = classifyMediaDisplayColor(compatibility, dolbyVision, tags,
                                                                 ColorClassifyOptions{.assumeSdr = !dolbyVision});
    const DisplayColorTags defaults = defaultTags(type);
    // Only gaps are filled: a tag the stream states itself stays, even where it differs from the
    // default of the type.
    if (!tags.matrix)
        tags.matrix = defaults.matrix;
    if (!tags.primaries)
        tags.primaries = defaults.primaries;
    if (!tags.transfer)
        tags.transfer = defaults.transfer;

    // Decides per dimension: a stream with a width but no height takes just the height from the
    // version. The stated Json return type makes both scalar overloads return by value here.
    const auto sizeMember = [&](std::string_view key) -> Json {
        const auto &own = member(s, key);
        if (!json_view::isNull(own) || !version)
            return scalar(own);
        return scalar(member(*version, key));
    };
    MediaDisplayCriteria::Raw raw;
    raw.doviCompatibilityId = scalar(member(s, "DOVIBLCompatID"));
    raw.doviLevel = scalar(member(s, "DOVILevel"));
    raw.doviProfile = scalar(member(s, "DOVIProfile"));
    raw.fps = scalar(member(s, "frameRate"));
    raw.height = sizeMember("height");
    raw.width = sizeMember("width");
    raw.matrix = textJson(tags.matrix);
    raw.primaries = textJson(tags.primaries);
    raw.transfer = textJson(tags.transfer);
    const MediaDisplayCriteria criteria = MediaDisplayCriteria::fromRaw(raw);
    if (!criteria.isUsable())
        return std::nullopt;
    return criteria;
}

// Callers see only declarations in the header, so each template must be instantiated here for both
// trees or linking fails. A new public template needs its own line in this macro.
#define ZORVAN_PLEX_STREAMS_INSTANTIATE(V)                                                                             \
    template QList<MediaStream> mediaStreamsFromPlexPart<V>(const V &, const V &, const V &);                          \
    template QList<MediaStream> fallbackStreamsFromPlexMedia<V>(const V &, const V &);                                 \
    template QSet<QString> mediaDisplayHintTokens<V>(const V &, const V &);                                            \
    template std::optional<MediaDisplayCriteria> plexDisplayCriteriaFromJson<V>(const V *, const V *);
ZORVAN_PLEX_STREAMS_INSTANTIATE(Json)
ZORVAN_PLEX_STREAMS_INSTANTIATE(JsonValue)
#undef ZORVAN_PLEX_STREAMS_INSTANTIATE

} // namespace zorvan
