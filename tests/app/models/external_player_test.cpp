/*
 * Checks the JSON forms of external players and mpv presets and the id lookup of the built-in
 * shader presets. Optional members fall back to defaults, while missing required ones throw
 * FormatException.
 */
#include "app/models/external_player.h"
#include "app/models/mpv_preset.h"
#include "app/models/shader_preset.h"
#include "app/utils/errors.h"

#include <gtest/gtest.h>

using namespace zorvan;

TEST(ExternalPlayer, KnownIdsReadAsCatalogueEntriesAndCustomPlayersRoundTrip)
{
    // The id of a known player is enough, as the name comes from the catalogue. For an unknown id
    // the name is required, as the last check of this test shows.
    EXPECT_EQ(ExternalPlayer::fromJson(Json::parse(R"({"id":"vlc"})")).name, QStringLiteral("VLC"));
    EXPECT_EQ(KnownPlayers::systemDefault().toJson(),
              Json::parse(R"({"id":"system_default","name":"System Default"})"));

    const auto custom = ExternalPlayer::custom(QStringLiteral("custom_1"), QStringLiteral("Mine"),
                                               CustomPlayerType::urlScheme, QStringLiteral("mine://play?u="));
    EXPECT_EQ(custom.toJson(), Json::parse(R"({"id":"custom_1","name":"Mine","isCustom":true,
        "customValue":"mine://play?u=","customType":"urlScheme"})"));
    const auto back = ExternalPlayer::fromJson(custom.toJson());
    EXPECT_TRUE(back.isCustom);
    EXPECT_EQ(back.customType, CustomPlayerType::urlScheme);
    EXPECT_EQ(back.customValue, QStringLiteral("mine://play?u="));

    // An unknown type reads as a command and a missing value as empty text, so neither rejects the
    // player.
    const auto bare = ExternalPlayer::fromJson(Json::parse(R"({"id":"x","name":"X","customType":"other"})"));
    EXPECT_EQ(bare.customType, CustomPlayerType::command);
    EXPECT_EQ(bare.customValue, QString());
    EXPECT_THROW(ExternalPlayer::fromJson(Json::parse(R"({"name":"X"})")), FormatException);
    EXPECT_THROW(ExternalPlayer::fromJson(Json::parse(R"({"id":"x"})")), FormatException);
}

TEST(ShaderPreset, BuiltInsHaveTheirFixedIds)
{
    ASSERT_EQ(ShaderPreset::builtIns().size(), 20u);
    EXPECT_EQ(ShaderPreset::fromId(QStringLiteral("none"))->name, QStringLiteral("Off"));
    EXPECT_EQ(ShaderPreset::fromId(QStringLiteral("artcnn_c4f32_ds"))->name,
              QStringLiteral("ArtCNN C4F32 Denoise + Sharpen"));
    EXPECT_EQ(ShaderPreset::fromId(QStringLiteral("anime4k_hq_modeCA"))->name, QStringLiteral("Anime4K HQ C+A"));
    // An id outside the built-ins gives no preset. The dereferences above therefore depend on
    // those ids existing.
    EXPECT_FALSE(ShaderPreset::fromId(QStringLiteral("custom_my.glsl")));
}

TEST(MpvPreset, JsonRoundTripAndRequiredMembers)
{
    // The time is local and has 10 ms. It is written without a zone and with three padded digits,
    // ".010", and must be read back as local time for the presets to compare equal.
    const MpvPreset preset{QStringLiteral("fast"), QStringLiteral("vo=gpu"),
                           QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 10), Qt::LocalTime)};
    const Json json = preset.toJson();
    EXPECT_EQ(json["createdAt"], "2024-03-05T07:08:09.010");
    EXPECT_EQ(MpvPreset::fromJson(json), preset);
    // The creation time is required: leaving it out and giving an unreadable text both fail.
    EXPECT_THROW(MpvPreset::fromJson(Json::parse(R"({"name":"a","text":"b"})")), FormatException);
    EXPECT_THROW(MpvPreset::fromJson(Json::parse(R"({"name":"a","text":"b","createdAt":"soon"})")), FormatException);
}
