/*
 * Turns a transcode quality preset into request parameters, a display order, a label and a size
 * estimate. The switch in transcodeQualityPresetInfo is the table behind the height, the label and
 * the estimate, so a bitrate or resolution changed there shows up in them too. The label and the
 * estimate recognise the original case by the missing video bitrate, not by the enum value.
 * Nothing is stored between calls except the display order, which is built on first use.
 */
#include "app/services/tracks/transcode_quality_preset.h"

#include "app/i18n/formatters.h"
#include "app/i18n/translations.h"

#include <cmath>

namespace zorvan {

namespace {

// Bytes that `durationMs` of playback at `kbps` takes (one kbps is one bit per millisecond).
qint64 dataAmount(qint64 durationMs, qint64 kbps)
{
    // The product is in bits and the division drops any remainder: one hour at 4192 kbps is
    // 3,600,000 * 4192 / 8 = 1,886,400,000 bytes. The product here is about 15 billion, so it
    // needs 64 bits.
    return durationMs * kbps / 8;
}

} // namespace

TranscodeQualityPresetInfo transcodeQualityPresetInfo(TranscodeQualityPreset preset)
{
    using P = TranscodeQualityPreset;
    const auto info = [](int kbps, const char *resolution, int quality) {
        return TranscodeQualityPresetInfo{kbps, QString::fromLatin1(resolution), quality};
    };
    switch (preset) {
    case P::original:
        return {};
    case P::p240_320:
        return info(320, "420x240", 30);
    case P::p320_720:
        return info(720, "576x320", 40);
    case P::p480_1_5mbps:
        return info(1500, "720x480", 60);
    case P::p720_2mbps:
        return info(2000, "1280x720", 70);
    case P::p720_3mbps:
        return info(3000, "1280x720", 75);
    case P::p720_4mbps:
        return info(4000, "1280x720", 80);
    case P::p1080_8mbps:
        return info(8000, "1920x1080", 90);
    case P::p1080_10mbps:
        return info(10000, "1920x1080", 95);
    case P::p1080_12mbps:
        return info(12000, "1920x1080", 99);
    case P::p1080_20mbps:
        return info(20000, "1920x1080", 100);
    }
    return {};
}

std::optional<int> musicBitrate(AudioQualityPreset preset)
{
    switch (preset) {
    case AudioQualityPreset::original:
        return std::nullopt;
    case AudioQualityPreset::high:
        return 320;
    case AudioQualityPreset::medium:
        return 192;
    case AudioQualityPreset::low:
        return 128;
    }
    return std::nullopt;
}

std::optional<int> resolutionHeight(TranscodeQualityPreset preset)
{
    const auto resolution = transcodeQualityPresetInfo(preset).videoResolution;
    if (!resolution)
        return std::nullopt;
    // "1280x720" splits into "1280" and "720" and gives 720; a string of any other shape gives no
    // height instead of a wrong one.
    const QStringList parts = resolution->split(QLatin1Char('x'));
    if (parts.size() != 2)
        return std::nullopt;
    bool ok = false;
    const int height = parts[1].toInt(&ok);
    return ok ? std::optional<int>(height) : std::nullopt;
}

const QList<TranscodeQualityPreset> &transcodeQualityDisplayOrder()
{
    static const QList<TranscodeQualityPreset> order = [] {
        QList<TranscodeQualityPreset> out{TranscodeQualityPreset::original};
        const auto values = enumValues<TranscodeQualityPreset>();
        // Walking the enum backwards puts the highest quality first only while the enum declares
        // its values from lowest to highest, so a new preset has to be inserted at its place in
        // that order.
        for (auto it = values.rbegin(); it != values.rend(); ++it) {
            if (*it != TranscodeQualityPreset::original)
                out << *it;
        }
        return out;
    }();
    return order;
}

QString formatPresetBitrate(int kbps)
{
    const double mbps = kbps / 1000.0;
    // From 10 Mbps up the decimals are rounded away, and below that whole values lose their ".0":
    // 12500 gives "13", 3000 gives "3", 1500 gives "1.5" and 320 gives "0.3".
    if (mbps >= 10 || mbps == std::floor(mbps))
        return QString::number(qint64(std::llround(mbps)));
    return toStringAsFixed(mbps, 1);
}

QString qualityPresetLabel(const i18n::Translations &texts, TranscodeQualityPreset preset)
{
    const auto info = transcodeQualityPresetInfo(preset);
    if (!info.maxVideoBitrate)
        return texts.videoControls()->qualityOriginal();
    const auto height = resolutionHeight(preset);
    return texts.videoControls()->qualityPresetLabel({.resolution = height ? QString::number(*height) : QString(),
                                                      .bitrate = formatPresetBitrate(*info.maxVideoBitrate)});
}

std::optional<QString> qualityPresetSizeEstimate(TranscodeQualityPreset preset, std::optional<qint64> sourceBitrateKbps,
                                                 std::optional<qint64> durationMs,
                                                 std::optional<qint64> sourceSizeBytes)
{
    const qint64 duration = durationMs.value_or(0);
    const qint64 sourceKbps = sourceBitrateKbps.value_or(0);
    const auto info = transcodeQualityPresetInfo(preset);
    // Without a bitrate limit the source itself is what gets played, so its known size is the
    // answer even when the duration is missing; bitrate times duration is the fallback.
    if (!info.maxVideoBitrate) {
        if (sourceSizeBytes.value_or(0) > 0)
            return ByteFormatter::formatBytes(*sourceSizeBytes);
        if (duration > 0 && sourceKbps > 0)
            return ByteFormatter::formatBytes(dataAmount(duration, sourceKbps));
        return std::nullopt;
    }
    if (duration <= 0)
        return std::nullopt;
    // The estimate counts 192 kbps on top of the preset's video bitrate, so a 4000 kbps preset is
    // reckoned at 4192 kbps.
    const qint64 estimate = dataAmount(duration, *info.maxVideoBitrate + 192);
    qint64 reference = 0;
    if (sourceSizeBytes.value_or(0) >= 1)
        reference = *sourceSizeBytes;
    else if (sourceKbps >= 1)
        reference = dataAmount(duration, sourceKbps);
    const QString size = ByteFormatter::formatBytes(estimate);
    // Neither a size nor a bitrate for the source leaves nothing to compare with; returning here
    // also keeps the division below from having a zero divisor.
    if (reference <= 0)
        return size;
    // An estimate of 1,886,400,000 bytes against a source of 10,000,000,000 gives 18.864, shown as
    // 19%. The figure is not capped and passes 100% when the source is smaller than the estimate.
    const qint64 percent = std::llround(double(estimate) * 100.0 / double(reference));
    return size + QStringLiteral(" (") + QString::number(percent) + QStringLiteral("%)");
}

} // namespace zorvan
