/*
 * Works out from the JSON of a Jellyfin video stream whether it is Dolby Vision or HDR, and which
 * display criteria (size, frame rate, color tags) suit it. Small readers fetch single members as
 * optionals, so a missing member stays distinct from a zero. classifiedCriteria does the main
 * work, and both the criteria and the HDR answer are drawn from its result. The functions are
 * templates over the JSON tree type, and the lines at the end instantiate them for the two types
 * in use.
 */
#include "app/services/jellyfin_display_metadata.h"

#include <QStringList>

namespace zorvan {

namespace {

template <JsonTree V>
std::optional<QString> lowerText(const V &stream, std::string_view key)
{
    std::optional<QString> text = json_view::text(json_view::member(stream, key));
    if (text)
        *text = text->toLower();
    return text;
}

// Blank text counts as missing, so a color tag of only spaces is later filled with a default.
template <JsonTree V>
std::optional<QString> trimmedText(const V &stream, std::string_view key)
{
    std::optional<QString> text = json_view::text(json_view::member(stream, key));
    if (text) {
        *text = text->trimmed();
        if (text->isEmpty())
            return std::nullopt;
    }
    return text;
}

// None means the member is absent or unreadable as a number; a zero is returned as zero.
template <JsonTree V>
std::optional<int> count(const V &stream, std::string_view key)
{
    const std::optional<qint64> n = json_view::flexibleInt(json_view::member(stream, key));
    if (!n)
        return std::nullopt;
    return int(*n);
}

// The present texts among `keys`, lower-cased, joined with single spaces.
template <JsonTree V>
QString joinedLower(const V &stream, std::initializer_list<std::string_view> keys)
{
    QStringList present;
    for (const std::string_view key : keys) {
        if (std::optional<QString> text = lowerText(stream, key))
            present << *text;
    }
    return present.join(QLatin1Char(' '));
}

// This and the two helpers below turn an absent value into a default-constructed Json, so every
// raw field can be assigned without a check.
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

template <JsonTree V>
std::optional<int> jellyfinDolbyVisionProfile(const V &stream)
{
    return count(stream, "DvProfile");
}

template <JsonTree V>
bool jellyfinVideoStreamIsDolbyVision(const V &stream)
{
    // Numbers are tried before text: a profile or version of at least 1 settles it. Otherwise the
    // lower-cased range texts and title are searched, so "DOVIWithHDR10" matches through "dovi".
    if (count(stream, "DvProfile").value_or(0) >= 1)
        return true;
    if (count(stream, "DvVersionMajor").value_or(0) >= 1 || count(stream, "DvVersionMinor").value_or(0) >= 1)
        return true;
    const QString range = joinedLower(stream, {"VideoRangeType", "VideoRange", "VideoDoViTitle"});
    return range.contains(QLatin1String("dovi")) || range.contains(QLatin1String("dolby vision"))
            || range.contains(QLatin1String("dolbyvision"));
}

namespace {

// The type is kept apart from the criteria because it is known even when the criteria turn out
// unusable.
struct ClassifiedCriteria
{
    std::optional<MediaDisplayCriteria> criteria;
    MediaDisplayColorType type = MediaDisplayColorType::unknown;
};

template <JsonTree V>
ClassifiedCriteria classifiedCriteria(const V &source, const V *stream)
{
    // No stream, or one that isn't an object, gives no criteria and the unknown type.
    if (!stream || !json_view::isObject(*stream))
        return {};
    const std::optional<int> profile = count(*stream, "DvProfile");
    const std::optional<int> compatibility = count(*stream, "DvBlSignalCompatibilityId");
    const QString rangeType = lowerText(*stream, "VideoRangeType").value_or(QString());
    const QString range = lowerText(*stream, "VideoRange").value_or(QString());
    DisplayColorTags tags{trimmedText(*stream, "ColorSpace"), trimmedText(*stream, "ColorPrimaries"),
                          trimmedText(*stream, "ColorTransfer")};
    // Range texts "HDR10" and "HDR" become "hdr10 hdr". With both missing only the space remains,
    // hence the trim before the emptiness test that turns on assumeSdr.
    const QString rangeText = rangeType + QLatin1Char(' ') + range;
    const MediaDisplayColorType type =
            classifyMediaDisplayColor(compatibility, profile.value_or(0) > 0, tags,
                                      {.range = rangeText, .assumeSdr = rangeText.trimmed().isEmpty()});
    // Defaults fill only the gaps, and only after classification, so the type is decided from the
    // stream's own tags and never from values derived from it.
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
    // Width and height fall back to the source separately, so one may come from the stream and the
    // other from the source.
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
    // Incomplete criteria are withheld from callers, but the type is still reported.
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

// Tries Dolby Vision first, then the classified type, which counts only together with usable
// criteria. The range text is the last resort, so a stream marked "HDR10" is still HDR when its
// criteria are unusable.
template <JsonTree V>
bool jellyfinVideoStreamIsHdr(const V &source, const V &stream)
{
    if (jellyfinVideoStreamIsDolbyVision(stream))
        return true;
    const ClassifiedCriteria classified = classifiedCriteria(source, &stream);
    if (classified.criteria
        && (classified.type == MediaDisplayColorType::pq || classified.type == MediaDisplayColorType::hlg))
        return true;
    const QString range = joinedLower(stream, {"VideoRangeType", "VideoRange"});
    return range.contains(QLatin1String("hdr")) || range.contains(QLatin1String("hlg"));
}

// The template bodies are in this .cpp, so code elsewhere can link only to the instantiations made
// here. Another tree type needs its own line below, and another template meant for outside callers
// needs an entry in the macro.
#define ZORVAN_JF_DISPLAY(V)                                                                                           \
    template std::optional<int> jellyfinDolbyVisionProfile(const V &);                                                 \
    template bool jellyfinVideoStreamIsDolbyVision(const V &);                                                         \
    template bool jellyfinVideoStreamIsHdr(const V &, const V &);                                                      \
    template std::optional<MediaDisplayCriteria> jellyfinDisplayCriteriaFromStream(const V &, const V *);
ZORVAN_JF_DISPLAY(Json)
ZORVAN_JF_DISPLAY(JsonValue)
#undef ZORVAN_JF_DISPLAY

} // namespace zorvan
