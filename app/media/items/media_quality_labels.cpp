/*
 * Builds the resolution, dynamic range and audio labels of an item from its first media version.
 * The builders pick that version, then its first video stream or its chosen audio stream, and pass
 * them to small formatters; a formatter with nothing to say returns nullopt, which the caller
 * skips or replaces. Badges and the friendly audio label share one audio formatter and differ in
 * the codec naming function handed to it.
 */
#include "app/media/items/media_quality_labels.h"

#include "app/media/items/codec_utils.h"
#include "app/media/items/media_version.h"

#include <QRegularExpression>

namespace zorvan {

namespace {

const MediaVersion *selectedVersion(const MediaItem &item)
{
    const auto &versions = item.mediaVersions();
    return versions && !versions->isEmpty() ? &versions->first() : nullptr;
}

// Walks parts and streams in list order and returns the first match, borrowed from version, or
// nullptr.
template <typename Pick>
const MediaStream *findStream(const MediaVersion &version, Pick pick)
{
    for (const auto &part : version.parts) {
        for (const auto &stream : part.streams) {
            if (pick(stream))
                return &stream;
        }
    }
    return nullptr;
}

const MediaStream *firstVideoStream(const MediaVersion &version)
{
    return findStream(version, [](const MediaStream &s) { return s.kind == MediaStreamKind::video; });
}

// Two passes, so that a default audio stream wins even when a non-default one is listed before it;
// without a default the first audio stream is taken.
const MediaStream *selectedAudioStream(const MediaVersion &version)
{
    if (const auto *stream = findStream(
                version, [](const MediaStream &s) { return s.kind == MediaStreamKind::audio && s.isDefault; }))
        return stream;
    return findStream(version, [](const MediaStream &s) { return s.kind == MediaStreamKind::audio; });
}

QString formatResolutionValue(const QString &text)
{
    const QString lower = text.trimmed().toLower();
    if (lower == u"4k" || lower == u"uhd")
        return QStringLiteral("4K");
    if (lower == u"sd")
        return QStringLiteral("SD");
    if (lower == u"hd")
        return QStringLiteral("HD");
    // Plain line counts, with or without "p": "1080p" gives 1080 and "HD", "2160" gives "4K",
    // "576" gives "SD". Text that is no line count falls through and is shown in upper case.
    static const QRegularExpression lines(QStringLiteral("^(\\d+)(?:p)?$"));
    if (const auto m = lines.match(text); m.hasMatch()) {
        bool ok = false;
        const qint64 n = m.captured(1).toLongLong(&ok);
        if (ok && n >= 2160)
            return QStringLiteral("4K");
        if (ok && n >= 720)
            return QStringLiteral("HD");
        return QStringLiteral("SD");
    }
    return text.toUpper();
}

// The version's own text comes first and the frame size only stands in for a blank one. A 1920x800
// frame yields "1080" and then "HD".
std::optional<QString> formatResolution(const MediaVersion &version)
{
    QString text = version.videoResolution.value_or(QString()).trimmed();
    if (text.isEmpty()) {
        const auto label = resolutionLabelFromDimensions(version.width, version.height);
        if (!label)
            return std::nullopt;
        text = *label;
    }
    return formatResolutionValue(text);
}

// Dolby Vision is tested first, so it wins when both flags are set. Profile 8 gives "DV P8"; a
// missing or zero profile gives plain "DV".
std::optional<QString> formatDynamicRange(const MediaStream &stream)
{
    if (stream.isDolbyVision) {
        if (!stream.doviProfile || *stream.doviProfile < 1)
            return QStringLiteral("DV");
        return QStringLiteral("DV P") + QString::number(*stream.doviProfile);
    }
    if (stream.isHdr)
        return QStringLiteral("HDR");
    return std::nullopt;
}

bool isAtmos(const MediaStream &stream)
{
    for (const auto *text : {&stream.codec, &stream.title, &stream.displayTitle}) {
        if (*text && (*text)->toLower().contains(u"atmos"))
            return true;
    }
    return false;
}

// Codec name, then "Atmos" or the channel layout, joined by a space.
std::optional<QString> formatAudio(const i18n::Translations &texts, const MediaStream *stream,
                                   QString (*codecName)(const QString &))
{
    if (!stream)
        return std::nullopt;
    QStringList parts;
    if (const QString codec = stream->codec.value_or(QString()).trimmed(); !codec.isEmpty())
        parts << codecName(codec);
    // Atmos takes the place of the channel layout, so "eac3" with an Atmos title reads "EAC3
    // Atmos" in the badges, without "5.1".
    if (isAtmos(*stream))
        parts << QStringLiteral("Atmos");
    else if (const auto layout = CodecUtils::formatAudioChannels(texts, stream->channels))
        parts << *layout;
    return parts.isEmpty() ? std::nullopt : std::optional<QString>(parts.join(QLatin1Char(' ')));
}

// The names of the Dolby codecs in one wording; any other codec by its display name.
struct DolbyCodecNames
{
    const char *eac3;
    const char *ac3;
    const char *truehd; // nullptr: the display name
};

QString dolbyCodecName(const QString &codec, const DolbyCodecNames &names)
{
    const QString c = codec.toLower();
    if (c == u"eac3" || c == u"ec3")
        return QString::fromUtf8(names.eac3);
    if (c == u"ac3")
        return QString::fromUtf8(names.ac3);
    // With a null name, as the badges pass, TrueHD drops to formatAudioCodec below.
    if (c == u"truehd" && names.truehd)
        return QString::fromUtf8(names.truehd);
    return CodecUtils::formatAudioCodec(codec);
}

QString badgeAudioCodec(const QString &codec)
{
    return dolbyCodecName(codec, {"EAC3", "AC3", nullptr});
}

QString friendlyAudioCodec(const QString &codec)
{
    return dolbyCodecName(codec, {"Dolby Digital+", "Dolby Digital", "Dolby TrueHD"});
}

} // namespace

QStringList buildMediaQualityLabels(const i18n::Translations &texts, const MediaItem &item)
{
    const MediaVersion *version = selectedVersion(item);
    if (!version)
        return {};
    QStringList labels;
    if (auto resolution = formatResolution(*version))
        labels << *resolution;
    if (const auto *video = firstVideoStream(*version)) {
        if (auto range = formatDynamicRange(*video))
            labels << *range;
    }
    if (auto audio = formatAudio(texts, selectedAudioStream(*version), badgeAudioCodec))
        labels << *audio;
    return labels;
}

QStringList buildMediaVideoLabels(const i18n::Translations &, const MediaItem &item)
{
    const MediaVersion *version = selectedVersion(item);
    if (!version)
        return {};
    QStringList labels;
    if (auto resolution = formatResolution(*version))
        labels << *resolution;
    // A video stream with no HDR mark reads "SDR" here, while a version with no video stream gets
    // no range label at all.
    if (const auto *video = firstVideoStream(*version))
        labels << formatDynamicRange(*video).value_or(QStringLiteral("SDR"));
    return labels;
}

std::optional<QString> buildMediaAudioLabel(const i18n::Translations &texts, const MediaItem &item)
{
    const MediaVersion *version = selectedVersion(item);
    if (!version)
        return std::nullopt;
    return formatAudio(texts, selectedAudioStream(*version), friendlyAudioCodec);
}

std::optional<QString> resolutionLabelFromDimensions(std::optional<int> width, std::optional<int> height)
{
    // One side is enough, so a wide 1920x800 film counts as 1080 although its height is lower. A
    // missing side does not match.
    const auto atLeast = [&](int w, int h) { return (width && *width >= w) || (height && *height >= h); };
    if (atLeast(3840, 2160))
        return QStringLiteral("4k");
    if (atLeast(1920, 1080))
        return QStringLiteral("1080");
    if (atLeast(1280, 720))
        return QStringLiteral("720");
    if (atLeast(854, 480))
        return QStringLiteral("480");
    // What gets here is under 854 wide and under 480 high, or lacks a side: 640x360 gives "360",
    // and a width of 640 alone gives nullopt.
    return resolutionLabelFromHeight(height);
}

std::optional<QString> resolutionLabelFromHeight(std::optional<int> height)
{
    if (!height)
        return std::nullopt;
    if (*height >= 2160)
        return QStringLiteral("4k");
    if (*height >= 1080)
        return QStringLiteral("1080");
    if (*height >= 720)
        return QStringLiteral("720");
    // Heights from 480 to 719 share the label "480", so 576 is rounded down, while 360 keeps its
    // own number.
    if (*height < 480)
        return QString::number(*height);
    return QStringLiteral("480");
}

} // namespace zorvan
