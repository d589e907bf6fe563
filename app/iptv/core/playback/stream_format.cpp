/*
 * Reads a stream's format through a caller-supplied property lookup and turns it into short badge
 * texts. Each property arrives as text and is parsed strictly, so an unreadable or senseless value
 * becomes an absent field instead of an error. The badge step then leaves out whatever is absent.
 * Both steps are stateless, and the badges come in a fixed order: resolution, dynamic range, frame
 * rate, audio.
 */
#include "app/iptv/core/playback/stream_format.h"

#include <cmath>
#include <limits>

namespace zorvan {

namespace {

// The answer, empty for a failed or throwing read.
QString answerText(const MpvStreamFormat::Answer &answer, const char *name)
{
    try {
        return answer(QString::fromLatin1(name)).value_or(QString());
    } catch (...) {
        // A property that cannot be read is simply unknown.
        return {};
    }
}

std::optional<int> positiveWhole(const MpvStreamFormat::Answer &answer, const char *name)
{
    bool ok = false;
    // Parsed in 64 bits so that a number too big for int is rejected below rather than wrapped.
    // The empty text of a failed read does not parse and ends as none too.
    const qlonglong value = answerText(answer, name).trimmed().toLongLong(&ok);
    if (!ok || value < 1 || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

std::optional<double> positiveReal(const MpvStreamFormat::Answer &answer, const char *name)
{
    bool ok = false;
    const double value = answerText(answer, name).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

QString resolutionBadge(int width, int height)
{
    // Either side is enough, tested from the largest class down: 1920x800 is FHD by its width,
    // 1440x1080 by its height.
    if (width >= 3200 || height >= 1800)
        return QStringLiteral("4K");
    if (width >= 1600 || height >= 900)
        return QStringLiteral("FHD");
    if (width >= 1100 || height >= 650)
        return QStringLiteral("HD");
    return QStringLiteral("SD");
}

QString audioBadge(int channels)
{
    switch (channels) {
    case 1:
        return QStringLiteral("MONO");
    case 2:
        return QStringLiteral("STEREO");
    case 6:
        return QStringLiteral("5.1");
    case 8:
        return QStringLiteral("7.1");
    default:
        return QString::number(channels) + QStringLiteral(" CH");
    }
}

} // namespace

QStringList MpvStreamFormat::propertyNames()
{
    QStringList names;
    for (const char *name : {kWidth, kHeight, kContainerFps, kEstimatedFps, kGamma, kDemuxChannels, kAudioChannels})
        names.append(QString::fromLatin1(name));
    return names;
}

std::optional<StreamFormat> MpvStreamFormat::read(const Answer &answer)
{
    StreamFormat format;
    format.width = positiveWhole(answer, kWidth);
    format.height = positiveWhole(answer, kHeight);
    format.fps = positiveReal(answer, kContainerFps);
    // The estimate is asked for only when the container gives no usable rate.
    if (!format.fps)
        format.fps = positiveReal(answer, kEstimatedFps);
    format.channels = positiveWhole(answer, kDemuxChannels);
    if (!format.channels)
        format.channels = positiveWhole(answer, kAudioChannels);
    // The transfer alone does not make a format: without a size, rate or channel count there is no
    // result.
    if (!format.width && !format.height && !format.fps && !format.channels)
        return std::nullopt;
    // Compared exactly: libmpv names the transfers in lower case.
    const QString gamma = answerText(answer, kGamma);
    // Any other transfer, an unreadable one included, counts as sdr, which gets no badge.
    format.dynamicRange = gamma == u"pq" ? DynamicRange::hdr : gamma == u"hlg" ? DynamicRange::hlg : DynamicRange::sdr;
    return format;
}

QStringList StreamBadges::of(const StreamFormat &format)
{
    QStringList badges;
    // An unknown side becomes 0 and reaches no threshold, so the known one decides.
    if (format.width || format.height)
        badges.append(resolutionBadge(format.width.value_or(0), format.height.value_or(0)));
    if (format.dynamicRange == DynamicRange::hdr)
        badges.append(QStringLiteral("HDR"));
    else if (format.dynamicRange == DynamicRange::hlg)
        badges.append(QStringLiteral("HLG"));
    // Rounds to the nearest whole rate: 59.94 + 0.5 is floored to 60, and 23.976 gives 24. Rates
    // outside 1 to 240 get no badge.
    if (format.fps && *format.fps >= 1 && *format.fps <= 240)
        badges.append(QString::number(qint64(std::floor(*format.fps + 0.5))) + QStringLiteral(" FPS"));
    if (format.channels && *format.channels >= 1)
        badges.append(audioBadge(*format.channels));
    return badges;
}

} // namespace zorvan
