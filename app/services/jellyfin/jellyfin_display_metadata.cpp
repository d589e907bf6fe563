/*
 * Answers picture questions about one video stream record: its Dolby Vision profile, whether it is
 * Dolby Vision or HDR, and the display criteria to play it with. Small readers fetch members by
 * key and leave absent ones empty. classifiedCriteria() does the main work: it classifies the
 * colour, fills gaps, packs the raw values and drops criteria that are not usable. The HDR check
 * runs its text tests ahead of it, so a stream settled by them skips that work.
 */
#include "app/services/jellyfin/jellyfin_display_metadata.h"

#include "app/services/playback/file_info_parser.h"

#include <QStringList>
#include <QVarLengthArray>

#include <algorithm>

namespace zorvan {

namespace {

template <typename R>
std::optional<QString> lowerText(const R &stream, std::string_view key)
{
    std::optional<QString> text = json_view::text(json_view::member(stream, key));
    if (text)
        *text = text->toLower();
    return text;
}

template <typename R>
std::optional<QString> trimmedMemberText(const R &stream, std::string_view key)
{
    return json_view::trimmedText(json_view::member(stream, key));
}

// An absent or unreadable number gives no value instead of 0, so a caller can tell it from a real
// 0 and pick its own fallback.
template <typename R>
std::optional<int> count(const R &stream, std::string_view key)
{
    const std::optional<qint64> n = json_view::flexibleInt(json_view::member(stream, key));
    if (!n)
        return std::nullopt;
    return int(*n);
}

// The present texts among `keys`, lower-cased, joined with single spaces.
template <typename R>
QString joinedLower(const R &stream, std::initializer_list<std::string_view> keys)
{
    QStringList present;
    for (const std::string_view key : keys) {
        if (std::optional<QString> text = lowerText(stream, key))
            present << *text;
    }
    return present.join(QLatin1Char(' '));
}

// Whether joinedLower(stream, keys) contains one of `words` (lower-case
// ASCII). Texts all in ASCII are lower-cased in place, without building
// strings; any other text takes the full lower-casing.
template <typename R>
bool joinedLowerContains(const R &stream, std::initializer_list<std::string_view> keys,
                         std::initializer_list<std::string_view> words)
{
    // Up to 256 bytes stay in the object itself; longer text moves to the heap.
    QVarLengthArray<char, 256> joined;
    bool first = true;
    for (const std::string_view key : keys) {
        const std::optional<std::string_view> text = json_view::utf8(json_view::member(stream, key));
        if (!text)
            continue;
        // The space keeps the end of one text and the start of the next from forming a word: "HD"
        // and "R10" become "hd r10", which has no "hdr".
        if (!first)
            joined.append(' ');
        first = false;
        for (const char c : *text) {
            // A byte of 0x80 or more belongs to a non-ASCII UTF-8 character. The bytes gathered so
            // far are dropped and the keys are read again as QString, since lower-casing by byte
            // covers A to Z alone.
            if (uchar(c) >= 0x80) {
                const QString range = joinedLower(stream, keys);
                return std::any_of(words.begin(), words.end(), [&](std::string_view word) {
                    return range.contains(QLatin1String(word.data(), qsizetype(word.size())));
                });
            }
            joined.append(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
        }
    }
    const std::string_view range(joined.data(), std::size_t(joined.size()));
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view word) { return range.find(word) != std::string_view::npos; });
}

// This and the next two helpers turn an absent value into a default Json, so a raw field is set
// whether or not the server sent it.
Json rawNumber(const std::optional<double> &value)
{
    return value ? Json(*value) : Json();
}

Json rawInt(const std::optional<int> &value)
{
    return value ? Json(*value) : Json();
}

Json rawText(const std::optional<QString> &value)
{
    return value ? Json(value->toStdString()) : Json();
}

} // namespace

template <typename R>
std::optional<int> jellyfinDolbyVisionProfile(const R &stream)
{
    return count(stream, "DvProfile");
}

template <typename R>
bool jellyfinVideoStreamIsDolbyVision(const R &stream)
{
    // A missing number counts as 0, so the tests fall through from profile to version to text. A
    // DvProfile of 0 with a DvVersionMajor of 1 passes at the second test; with neither,
    // "DOVIWithHDR10" passes at the third, lower-cased to "doviwithhdr10".
    if (count(stream, "DvProfile").value_or(0) >= 1)
        return true;
    if (count(stream, "DvVersionMajor").value_or(0) >= 1 || count(stream, "DvVersionMinor").value_or(0) >= 1)
        return true;
    return joinedLowerContains(stream, {"VideoRangeType", "VideoRange", "VideoDoViTitle"},
                               {"dovi", "dolby vision", "dolbyvision"});
}

namespace {

// The type can be set while criteria is empty, because unusable criteria are dropped but their
// type is kept. It stays unknown when no stream was read.
struct ClassifiedCriteria
{
    std::optional<MediaDisplayCriteria> criteria;
    MediaDisplayColorType type = MediaDisplayColorType::unknown;
};

template <JsonTree V, typename R>
ClassifiedCriteria classifiedCriteria(const V &source, const R *stream)
{
    if (!stream)
        return {};
    // A JSON record may turn out not to be an object; for other stream types this test is not
    // compiled.
    if constexpr (JsonTree<R>) {
        if (!json_view::isObject(*stream))
            return {};
    }
    const std::optional<int> profile = count(*stream, "DvProfile");
    const std::optional<int> compatibility = count(*stream, "DvBlSignalCompatibilityId");
    const QString rangeType = lowerText(*stream, "VideoRangeType").value_or(QString());
    const QString range = lowerText(*stream, "VideoRange").value_or(QString());
    DisplayColorTags tags{trimmedMemberText(*stream, "ColorSpace"), trimmedMemberText(*stream, "ColorPrimaries"),
                          trimmedMemberText(*stream, "ColorTransfer")};
    // With both range texts absent this is a single space, hence the trim before the emptiness
    // test. SDR is assumed just when the texts are absent or blank.
    const QString rangeText = rangeType + QLatin1Char(' ') + range;
    const MediaDisplayColorType type =
            classifyMediaDisplayColor(compatibility, profile.value_or(0) > 0, tags,
                                      {.range = rangeText, .assumeSdr = rangeText.trimmed().isEmpty()});
    // Defaults come after the classification, so the colour type rests on what the server sent.
    // They fill each gap singly: a given transfer stays even when matrix and primaries are filled
    // in.
    const DisplayColorTags defaults = defaultTags(type);
    if (!tags.matrix)
        tags.matrix = defaults.matrix;
    if (!tags.primaries)
        tags.primaries = defaults.primaries;
    if (!tags.transfer)
        tags.transfer = defaults.transfer;

    std::optional<double> fps = json_view::flexibleDouble(json_view::member(*stream, "RealFrameRate"));
    if (!fps)
        fps = json_view::flexibleDouble(json_view::member(*stream, "AverageFrameRate"));
    // Width and height fall back to the source one by one: a stream with Width 3840 and no Height
    // takes 2160 from a source of that height.
    std::optional<int> width = count(*stream, "Width");
    if (!width)
        width = count(source, "Width");
    std::optional<int> height = count(*stream, "Height");
    if (!height)
        height = count(source, "Height");
    MediaDisplayCriteria::Raw raw;
    raw.fps = rawNumber(fps);
    raw.width = rawInt(width);
    raw.height = rawInt(height);
    raw.doviProfile = rawInt(profile);
    raw.doviLevel = rawInt(count(*stream, "DvLevel"));
    raw.doviCompatibilityId = rawInt(compatibility);
    raw.transfer = rawText(tags.transfer);
    raw.primaries = rawText(tags.primaries);
    raw.matrix = rawText(tags.matrix);
    MediaDisplayCriteria criteria = MediaDisplayCriteria::fromRaw(raw);
    if (!criteria.isUsable())
        return {.type = type};
    return {criteria, type};
}

} // namespace

template <JsonTree V>
std::optional<MediaDisplayCriteria> jellyfinDisplayCriteriaFromStream(const V &source, const V *stream)
{
    return classifiedCriteria(source, stream).criteria;
}

template <JsonTree V, typename R>
bool jellyfinVideoStreamIsHdr(const V &source, const R &stream)
{
    return jellyfinVideoStreamIsDolbyVision(stream) || jellyfinVideoStreamIsHdrBesidesDolbyVision(source, stream);
}

template <JsonTree V, typename R>
bool jellyfinVideoStreamIsHdrBesidesDolbyVision(const V &source, const R &stream)
{
    // The range texts answer most streams; the colour type is asked only when
    // they do not, and the criteria only for a PQ or HLG type.
    if (joinedLowerContains(stream, {"VideoRangeType", "VideoRange"}, {"hdr", "hlg"}))
        return true;
    const ClassifiedCriteria classified = classifiedCriteria(source, &stream);
    // A PQ or HLG type alone is not enough: a stream whose criteria were dropped as unusable is
    // not HDR by this path.
    return classified.criteria
            && (classified.type == MediaDisplayColorType::pq || classified.type == MediaDisplayColorType::hlg);
}

// The templates are defined in this .cpp, so other code links against the instantiations listed
// here. A new stream type needs its own lines.
#define ZORVAN_JF_DISPLAY(V)                                                                                           \
    template std::optional<int> jellyfinDolbyVisionProfile(const V &);                                                 \
    template bool jellyfinVideoStreamIsDolbyVision(const V &);                                                         \
    template bool jellyfinVideoStreamIsHdr(const V &, const V &);                                                      \
    template std::optional<int> jellyfinDolbyVisionProfile(const JellyfinStreamSlots<V> &);                            \
    template bool jellyfinVideoStreamIsDolbyVision(const JellyfinStreamSlots<V> &);                                    \
    template bool jellyfinVideoStreamIsHdr(const V &, const JellyfinStreamSlots<V> &);                                 \
    template bool jellyfinVideoStreamIsHdrBesidesDolbyVision(const V &, const JellyfinStreamSlots<V> &);               \
    template std::optional<MediaDisplayCriteria> jellyfinDisplayCriteriaFromStream(const V &, const V *);
ZORVAN_JF_DISPLAY(Json)
ZORVAN_JF_DISPLAY(JsonValue)
#undef ZORVAN_JF_DISPLAY

} // namespace zorvan
