/*
 * Checks the fixed facts of the quality presets, namely order, labels and heights, and the size
 * text worked out from bitrate, duration and source size. Absent inputs are empty optionals,
 * because what is absent decides between a size with percentage, a bare size and no text.
 */
#include "app/i18n/locale_settings.h"
#include "app/services/tracks/transcode_quality_preset.h"

#include <gtest/gtest.h>

using namespace zorvan;
using Q = TranscodeQualityPreset;

TEST(TranscodeQualityPreset, OrderLabelsAndHeights)
{
    using L = QList<Q>;
    // The whole list is compared, so adding, dropping or moving a preset fails here.
    EXPECT_EQ(transcodeQualityDisplayOrder(),
              (L{Q::original, Q::p1080_20mbps, Q::p1080_12mbps, Q::p1080_10mbps, Q::p1080_8mbps, Q::p720_4mbps,
                 Q::p720_3mbps, Q::p720_2mbps, Q::p480_1_5mbps, Q::p320_720, Q::p240_320}));
    EXPECT_EQ(enumText(Q::p720_3mbps), u"TranscodeQualityPreset.p720_3mbps");

    // Labels are read from a default-built locale, so the expected texts rely on it being English.
    const i18n::LocaleSettings locale;
    const auto &texts = locale.currentTranslations();
    const struct
    {
        Q preset;
        const char *label;
        std::optional<int> height;
    } cases[] = {
            {Q::original, "Original", std::nullopt}, {Q::p1080_20mbps, "1080p 20 Mbps", 1080},
            {Q::p480_1_5mbps, "480p 1.5 Mbps", 480}, {Q::p240_320, "240p 0.3 Mbps", 240},
            {Q::p320_720, "320p 0.7 Mbps", 320},     {Q::p720_2mbps, "720p 2 Mbps", 720},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(qualityPresetLabel(texts, c.preset), QString::fromUtf8(c.label));
        EXPECT_EQ(resolutionHeight(c.preset), c.height);
    }
}

TEST(TranscodeQualityPreset, SizeEstimates)
{
    const std::optional<qint64> none;
    const struct
    {
        Q preset;
        // These describe the source, not the preset. Bitrate can replace a missing size: 20,000
        // kbps x 7,200,000 ms / 8 = 18,000,000,000 bytes, hence the same 16%. Sizes divide by
        // powers of 1024, so 2,872,800,000 bytes read as 2.68 GB. A missing or zero duration
        // leaves p720_3mbps without text.
        std::optional<qint64> kbps, durationMs, sizeBytes;
        std::optional<const char *> text;
    } cases[] = {
            // 7,200,000 ms x 3,192 kbps / 8 = 2,872,800,000 bytes against 18,000,000,000.
            {Q::p720_3mbps, none, 7'200'000, 18'000'000'000, "2.68 GB (16%)"},
            {Q::p720_3mbps, 20'000, 7'200'000, none, "2.68 GB (16%)"},
            {Q::p720_3mbps, none, 7'200'000, none, "2.68 GB"},
            {Q::p720_3mbps, 20'000, none, 18'000'000'000, std::nullopt},
            {Q::p720_3mbps, 20'000, 0, 18'000'000'000, std::nullopt},
            {Q::original, none, none, 18'000'000'000, "16.76 GB"},
            {Q::original, 8'000, 1'000'000, none, "953.7 MB"},
            {Q::original, none, 7'200'000, none, std::nullopt},
    };
    for (const auto &c : cases) {
        const auto text = qualityPresetSizeEstimate(c.preset, c.kbps, c.durationMs, c.sizeBytes);
        EXPECT_EQ(text, c.text ? std::optional<QString>(QString::fromUtf8(*c.text)) : std::nullopt)
                << enumName(c.preset).toStdString();
    }
}
