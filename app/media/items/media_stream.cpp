/*
 * Turns loosely typed stream data into typed values: stream kinds, track labels, thumbnail sheet
 * sizes and display criteria. For display matching, fromRaw reads the raw numbers and texts
 * without judging them, the predicates decide whether they are enough to act on, and colorType
 * passes them to classifyMediaDisplayColor. The methods that change a track or a source return a
 * copy and leave the original as it was.
 */
#include "app/media/items/media_stream.h"

#include "app/utils/json/json_utils.h"
#include "app/utils/json/json_view.h"
#include "app/utils/text/optional_text.h"

#include <QVarLengthArray>

#include <algorithm>
#include <initializer_list>

namespace zorvan {

MediaStreamKind mediaStreamKindFromNumber(int type, bool fileInformation)
{
    switch (type) {
    case 1:
        return MediaStreamKind::video;
    case 2:
        return MediaStreamKind::audio;
    case 3:
        return MediaStreamKind::subtitle;
    case 4:
        return fileInformation ? MediaStreamKind::lyric : MediaStreamKind::unknown;
    default:
        return MediaStreamKind::unknown;
    }
}

MediaStreamKind mediaStreamKindFromText(const QString &type)
{
    const QString t = type.toLower();
    if (t == u"video")
        return MediaStreamKind::video;
    if (t == u"audio")
        return MediaStreamKind::audio;
    if (t == u"subtitle")
        return MediaStreamKind::subtitle;
    if (t == u"embeddedimage")
        return MediaStreamKind::image;
    if (t == u"lyric")
        return MediaStreamKind::lyric;
    if (t == u"data")
        return MediaStreamKind::data;
    return MediaStreamKind::unknown;
}

// Index 3 gives position 2; index 0 would give -1 and is held at 0; without an index an id of 5
// gives 4.
int trackLabelPosition(std::optional<int> index, int id)
{
    return std::max(0, index.value_or(id) - 1);
}

TrackLabel MediaAudioTrack::label(const i18n::Translations &texts) const
{
    return TrackLabelBuilder::audioLabel(texts, channels, codec, labelPosition(), language, title,
                                         {.displayTitle = displayTitle, .languageCode = languageCode});
}

TrackLabel MediaSubtitleTrack::labelForIndex(const i18n::Translations &texts, int position) const
{
    return TrackLabelBuilder::subtitleLabel(texts, codec, forced, position, language, title,
                                            {.displayTitle = displayTitle, .languageCode = languageCode});
}

// An absent newSelected keeps the current value, so this cannot reset selected to absent. After
// dropping the sidecar identity isExternal() is true only if external is set.
MediaSubtitleTrack MediaSubtitleTrack::rebuilt(std::optional<bool> newSelected, bool dropSidecarIdentity) const
{
    MediaSubtitleTrack copy = *this;
    if (newSelected)
        copy.selected = newSelected;
    if (dropSidecarIdentity) {
        copy.key.reset();
        copy.usesExternalDelivery = false;
    }
    return copy;
}

std::optional<TrickplayInfo> TrickplayInfo::create(const Values &v)
{
    // All six values are checked before they are dereferenced below, so one missing or zero value
    // rejects the whole set.
    for (const auto &value : {v.width, v.height, v.tileWidth, v.tileHeight, v.thumbnailCount, v.interval}) {
        if (!value || *value <= 0)
            return std::nullopt;
    }
    return TrickplayInfo{.width = *v.width,
                         .height = *v.height,
                         .tileWidth = *v.tileWidth,
                         .tileHeight = *v.tileHeight,
                         .thumbnailCount = *v.thumbnailCount,
                         .interval = *v.interval};
}

DisplayColorTags defaultTags(MediaDisplayColorType type)
{
    // The braces fill matrix, primaries and transfer in that order, as DisplayColorTags declares
    // them. Dolby Vision and unknown give three absent tags.
    switch (type) {
    case MediaDisplayColorType::sdr:
        return {QStringLiteral("bt709"), QStringLiteral("bt709"), QStringLiteral("bt709")};
    case MediaDisplayColorType::pq:
        return {QStringLiteral("bt2020nc"), QStringLiteral("bt2020"), QStringLiteral("smpte2084")};
    case MediaDisplayColorType::hlg:
        return {QStringLiteral("bt2020nc"), QStringLiteral("bt2020"), QStringLiteral("arib-std-b67")};
    default:
        return {};
    }
}

MediaDisplayColorType classifyMediaDisplayColor(std::optional<int> compatibilityId, bool hasDolbyVision,
                                                const DisplayColorTags &colorTags, const ColorClassifyOptions &options)
{
    // The tags' letters and digits, lower case, run together: read once per
    // stream of a listing, so kept off the heap.
    QVarLengthArray<char16_t, 128> letters;
    for (const auto *t : {&options.range, &colorTags.transfer, &colorTags.primaries, &colorTags.matrix}) {
        if (!*t)
            continue;
        for (const QChar raw : **t) {
            const char16_t c = raw.toLower().unicode();
            // Dropping punctuation lets one word match several spellings: "arib-std-b67" becomes
            // "aribstdb67" and "SMPTE ST 2084" becomes "smptest2084", which contains "st2084".
            if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
                letters.append(c);
        }
    }
    const QStringView tags(letters.constData(), letters.size());
    const auto has = [&](std::initializer_list<const char16_t *> words) {
        return std::any_of(words.begin(), words.end(),
                           [&](const char16_t *w) { return tags.contains(QStringView(w)); });
    };

    // HLG goes first because HLG video usually carries bt2020 primaries too, which the PQ test
    // below would match. An absent id equals none of these numbers.
    if (compatibilityId == 4 || has({u"hlg", u"arib"}))
        return MediaDisplayColorType::hlg;
    if (compatibilityId == 1 || compatibilityId == 6 || has({u"hdr", u"pq", u"smpte2084", u"st2084", u"bt2020"}))
        return MediaDisplayColorType::pq;
    if (compatibilityId == 2)
        return MediaDisplayColorType::sdr;
    // Dolby Vision comes after the id and the HDR tags but before bt709, so a stream with id 1 is
    // pq, and one with only bt709 tags stays dolbyVision.
    if (hasDolbyVision)
        return MediaDisplayColorType::dolbyVision;
    if (has({u"sdr", u"bt709"}) || options.assumeSdr)
        return MediaDisplayColorType::sdr;
    return MediaDisplayColorType::unknown;
}

namespace {

std::optional<int> lenientInt(const Json &v)
{
    const auto n = json_utils::flexibleInt(v);
    return n ? std::optional<int>(int(*n)) : std::nullopt;
}

} // namespace

// No range check here: zero and negative numbers are not filtered out, and the predicates below
// treat them like missing ones.
MediaDisplayCriteria MediaDisplayCriteria::fromRaw(const Raw &raw)
{
    MediaDisplayCriteria c;
    c.fps = json_utils::flexibleDouble(raw.fps);
    c.width = lenientInt(raw.width);
    c.height = lenientInt(raw.height);
    c.doviProfile = lenientInt(raw.doviProfile);
    c.doviLevel = lenientInt(raw.doviLevel);
    c.doviCompatibilityId = lenientInt(raw.doviCompatibilityId);
    c.transfer = json_view::trimmedText(raw.transfer);
    c.primaries = json_view::trimmedText(raw.primaries);
    c.matrix = json_view::trimmedText(raw.matrix);
    return c;
}

bool MediaDisplayCriteria::hasDisplayMetadata() const
{
    return doviProfile.value_or(0) >= 1 || nonEmpty(transfer) || nonEmpty(primaries) || nonEmpty(matrix);
}

// Size alone is not enough: 1920x1080 without a frame rate, profile or colour tag gives false.
bool MediaDisplayCriteria::canPrimeNativeDisplayCriteria() const
{
    return width.value_or(0) > 0 && height.value_or(0) > 0 && (hasDisplayMetadata() || fps.value_or(0) > 0);
}

// A frame rate suffices even without a size; lacking one, both a size and display metadata are
// needed.
bool MediaDisplayCriteria::isUsable() const
{
    return fps.value_or(0) > 0 || canPrimeNativeDisplayCriteria();
}

// No range text is passed and assumeSdr stays off, so criteria without colour data come out as
// unknown rather than sdr.
MediaDisplayColorType MediaDisplayCriteria::colorType() const
{
    const DisplayColorTags tags{.matrix = matrix, .primaries = primaries, .transfer = transfer};
    return classifyMediaDisplayColor(doviCompatibilityId, doviProfile.value_or(0) > 0, tags);
}

// An absent list keeps the current tracks, whereas a given empty list clears them.
MediaSourceInfo MediaSourceInfo::copyWith(std::optional<QList<MediaAudioTrack>> audio,
                                          std::optional<QList<MediaSubtitleTrack>> subtitles) const
{
    MediaSourceInfo copy = *this;
    if (audio)
        copy.audioTracks = std::move(*audio);
    if (subtitles)
        copy.subtitleTracks = std::move(*subtitles);
    return copy;
}

} // namespace zorvan
