/*
 * Turns the raw numbers and strings of streams, parts and versions into display text. Formatters
 * mostly answer nullopt for a missing value instead of a placeholder, while headline() always has
 * text to give. Sizes flow upwards: a version adds up its parts and then formats the sum. Nothing
 * is cached, so each call reads the current fields.
 */
#include "app/media/items/media_file_info.h"

#include "app/i18n/formatters.h"
#include "app/i18n/translations.h"

#include <QRegularExpression>

#include <cmath>

namespace zorvan {

namespace {

// Whitespace alone counts as blank here, which is stricter than the plain isEmpty() tests further
// down.
bool blank(const std::optional<QString> &t)
{
    return !t || t->trimmed().isEmpty();
}

// Half a size is worth nothing: with a width but no height the result is nullopt, which lets a
// caller fall back on another value.
std::optional<QString> sizeText(std::optional<int> w, std::optional<int> h)
{
    if (!w || !h)
        return std::nullopt;
    return QString::number(*w) + QLatin1Char('x') + QString::number(*h);
}

} // namespace

std::optional<QString> videoRangeLabel(MediaVideoRange range)
{
    switch (range) {
    case MediaVideoRange::sdr:
        return QStringLiteral("SDR");
    case MediaVideoRange::hdr:
        return QStringLiteral("HDR");
    case MediaVideoRange::hdr10:
        return QStringLiteral("HDR10");
    case MediaVideoRange::hdr10Plus:
        return QStringLiteral("HDR10+");
    case MediaVideoRange::hlg:
        return QStringLiteral("HLG");
    case MediaVideoRange::dolbyVision:
        return QStringLiteral("Dolby Vision");
    case MediaVideoRange::dolbyVisionHdr10:
        return QStringLiteral("Dolby Vision (HDR10)");
    case MediaVideoRange::dolbyVisionHlg:
        return QStringLiteral("Dolby Vision (HLG)");
    // Without a default label, a compiler that checks switches can point out an enumerator that
    // has no case.
    case MediaVideoRange::unknown:
        break;
    }
    return std::nullopt;
}

std::optional<QString> formatMediaDuration(std::optional<qint64> ms)
{
    if (!ms)
        return std::nullopt;
    // Integer division drops the milliseconds: 3725900 becomes 3725 s, which gives 1 h, 62 % 60 =
    // 2 m and 5 s. Anything from 0 to 999 ms reads "0s".
    const qint64 totalSeconds = *ms / 1000;
    const qint64 h = totalSeconds / 3600;
    const qint64 m = totalSeconds / 60 % 60;
    const qint64 s = totalSeconds % 60;
    if (h >= 1)
        return QStringLiteral("%1h %2m %3s").arg(h).arg(m).arg(s);
    if (m >= 1)
        return QStringLiteral("%1m %2s").arg(m).arg(s);
    return QStringLiteral("%1s").arg(s);
}

std::optional<QString> MediaDolbyVisionInfo::profileFormatted(const i18n::Translations &texts) const
{
    if (!profile)
        return title;
    // Profile 8 with compatibility id 1 becomes "8.1"; with id 0 or none it stays "8".
    QString p = QString::number(*profile);
    if (blSignalCompatibilityId && *blSignalCompatibilityId != 0)
        p += QLatin1Char('.') + QString::number(*blSignalCompatibilityId);
    return texts.fileInfo()->dolbyVisionProfile({.profile = p});
}

QString MediaStreamDetails::headline() const
{
    // The order is the preference. Pointers avoid copying the four strings, and a blank entry is
    // passed over like an absent one.
    for (const auto *t : {&displayTitle, &title, &language, &codec}) {
        if (!blank(*t))
            return (*t)->trimmed();
    }
    return QLatin1Char('#') + QString::number(ordinal);
}

std::optional<QString> MediaStreamDetails::resolutionFormatted() const
{
    return sizeText(width, height);
}

std::optional<QString> MediaStreamDetails::codedResolutionFormatted() const
{
    return sizeText(codedWidth, codedHeight);
}

std::optional<QString> MediaStreamDetails::frameRateFormatted() const
{
    if (!frameRate)
        return std::nullopt;
    const double rounded = std::round(*frameRate);
    // The tolerance is half of the third decimal, so a rate that would print as ".000" is shown
    // whole. 24.0003 gives "24 fps", while 23.976 is 0.024 away from 24 and keeps its decimals.
    if (std::abs(*frameRate - rounded) < 0.0005)
        return QString::number(qint64(rounded)) + QStringLiteral(" fps");
    return QString::number(*frameRate, 'f', 3) + QStringLiteral(" fps");
}

std::optional<QString> MediaStreamDetails::bitDepthFormatted() const
{
    if (!bitDepth)
        return std::nullopt;
    return QString::number(*bitDepth) + QStringLiteral(" bit");
}

std::optional<QString> MediaStreamDetails::sampleRateFormatted() const
{
    if (!samplingRate)
        return std::nullopt;
    // Whole kilohertz lose the decimal: 48000 gives "48 kHz" and 44100 gives "44.1 kHz".
    if (*samplingRate % 1000 == 0)
        return QString::number(*samplingRate / 1000) + QStringLiteral(" kHz");
    return QString::number(*samplingRate / 1000.0, 'f', 1) + QStringLiteral(" kHz");
}

std::optional<QString> MediaStreamDetails::channelsFormatted() const
{
    const bool hasLayout = audioChannelLayout && !audioChannelLayout->isEmpty();
    // Layout "5.1" with 6 channels gives "5.1 (6 ch)". The later branches handle one of the two
    // missing, and an empty layout counts as missing.
    if (hasLayout && channels)
        return *audioChannelLayout + QStringLiteral(" (") + QString::number(*channels) + QStringLiteral(" ch)");
    if (hasLayout)
        return audioChannelLayout;
    if (channels)
        return QString::number(*channels) + QStringLiteral(" ch");
    return std::nullopt;
}

std::optional<QString> MediaStreamDetails::bitrateFormatted() const
{
    return bitrate ? std::optional<QString>(ByteFormatter::formatBitrate(*bitrate)) : std::nullopt;
}

bool MediaStreamDetails::isSpatialAudio() const
{
    return audioSpatialFormat && !audioSpatialFormat->isEmpty()
            && audioSpatialFormat->compare(QStringLiteral("none"), Qt::CaseInsensitive) != 0;
}

std::optional<QString> MediaStreamDetails::spatialFormatLabel() const
{
    if (!isSpatialAudio())
        return std::nullopt;
    // Static, so the pattern is built once. It splits only where a capital follows a lower-case
    // letter or digit: "DolbyAtmos" becomes "Dolby Atmos", but "DTSX" stays whole.
    static const QRegularExpression boundary(QStringLiteral("([a-z0-9])([A-Z])"));
    // replace() edits in place, so it works on a copy and the field keeps its raw text.
    return QString(*audioSpatialFormat).replace(boundary, QStringLiteral("\\1 \\2"));
}

std::optional<QString> MediaFilePart::fileSizeFormatted() const
{
    return size ? std::optional<QString>(ByteFormatter::formatBytes(*size, 2)) : std::nullopt;
}

std::optional<QString> MediaFilePart::fileName() const
{
    if (!file || file->isEmpty())
        return std::nullopt;
    const QChar separator = file->contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');
    // Skipping empty pieces ignores a trailing separator, so "/media/films/" gives "films". A path
    // made of separators alone leaves no pieces and is returned as it is.
    const QStringList pieces = file->split(separator, Qt::SkipEmptyParts);
    return pieces.isEmpty() ? *file : pieces.last();
}

qint64 MediaFileVersion::totalFileSize() const
{
    qint64 total = 0;
    // A part without a size adds 0, so the sum may cover only some of the parts.
    for (const MediaFilePart &part : parts)
        total += part.size.value_or(0);
    return total;
}

std::optional<QString> MediaFileVersion::totalFileSizeFormatted() const
{
    const qint64 total = totalFileSize();
    // A sum of 0 is treated as unknown, not shown as a size of zero.
    return total == 0 ? std::nullopt : std::optional<QString>(ByteFormatter::formatBytes(total, 2));
}

std::optional<QString> MediaFileVersion::resolutionFormatted() const
{
    if (auto both = sizeText(width, height))
        return both;
    return videoResolution;
}

std::optional<QString> MediaFileVersion::aspectRatioFormatted() const
{
    return aspectRatio ? std::optional<QString>(QString::number(*aspectRatio, 'f', 2)) : std::nullopt;
}

std::optional<QString> MediaFileVersion::bitrateFormatted() const
{
    return bitrate ? std::optional<QString>(ByteFormatter::formatBitrate(*bitrate)) : std::nullopt;
}

} // namespace zorvan
