/*
 * Pins the built-in shader presets and the JSON form in which presets are stored. The table test
 * fixes position, id, name and configuration of each built-in, and the next one covers the value
 * behaviour of the configuration types. The JSON tests write presets, read them back and then
 * separate input that falls back to defaults from input that throws. Ids tie these together:
 * equality goes by id, and reading looks for a built-in with the stored id before it uses the
 * other fields.
 */
#include "app/models/shader_preset.h"

#include "app/utils/errors.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace zorvan;

namespace {

TEST(ShaderPresetTable, TwentyBuiltInsInTheirOrderWithTheFactoriesIdsAndNames)
{
    const std::span<const ShaderPreset> builtIns = ShaderPreset::builtIns();
    // Position counts as well as content. The list is made up of off, NVScaler, two ArtCNN models
    // with three variants each and two Anime4K qualities with six modes each: 1 + 1 + 6 + 12 = 20.
    const char *const expected[][2] = {
            {"none", "Off"},
            {"nvscaler", "NVScaler"},
            {"artcnn_c4f16_neutral", "ArtCNN C4F16"},
            {"artcnn_c4f16_dn", "ArtCNN C4F16 Denoise"},
            {"artcnn_c4f16_ds", "ArtCNN C4F16 Denoise + Sharpen"},
            {"artcnn_c4f32_neutral", "ArtCNN C4F32"},
            {"artcnn_c4f32_dn", "ArtCNN C4F32 Denoise"},
            {"artcnn_c4f32_ds", "ArtCNN C4F32 Denoise + Sharpen"},
            {"anime4k_fast_modeA", "Anime4K Fast A"},
            {"anime4k_fast_modeB", "Anime4K Fast B"},
            {"anime4k_fast_modeC", "Anime4K Fast C"},
            {"anime4k_fast_modeAA", "Anime4K Fast A+A"},
            {"anime4k_fast_modeBB", "Anime4K Fast B+B"},
            {"anime4k_fast_modeCA", "Anime4K Fast C+A"},
            {"anime4k_hq_modeA", "Anime4K HQ A"},
            {"anime4k_hq_modeB", "Anime4K HQ B"},
            {"anime4k_hq_modeC", "Anime4K HQ C"},
            {"anime4k_hq_modeAA", "Anime4K HQ A+A"},
            {"anime4k_hq_modeBB", "Anime4K HQ B+B"},
            {"anime4k_hq_modeCA", "Anime4K HQ C+A"},
    };
    // Has to stop the test on a mismatch, since the loop below uses the index of one array for the
    // other.
    ASSERT_EQ(builtIns.size(), std::size(expected));
    for (std::size_t i = 0; i < builtIns.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(builtIns[i].id, QLatin1String(expected[i][0]));
        EXPECT_EQ(builtIns[i].name, QLatin1String(expected[i][1]));
        // Each carries the configuration of its kind alone.
        EXPECT_EQ(builtIns[i].nvscalerConfig.has_value(), builtIns[i].type == ShaderPresetType::nvscaler);
        EXPECT_EQ(builtIns[i].artcnnConfig.has_value(), builtIns[i].type == ShaderPresetType::artcnn);
        EXPECT_EQ(builtIns[i].anime4kConfig.has_value(), builtIns[i].type == ShaderPresetType::anime4k);
        EXPECT_FALSE(builtIns[i].fileName);
    }
    // Spot checks of the configuration behind a name: index 7 is C4F32 Denoise + Sharpen and index
    // 17 is HQ A+A. The dereferences rely on the loop above having found a configuration for each
    // kind.
    EXPECT_TRUE(builtIns[1].nvscalerConfig->autoHdrSkip);
    EXPECT_EQ(*builtIns[7].artcnnConfig, (ArtCNNConfig{ArtCNNModel::c4f32, ArtCNNVariant::denoiseSharpen}));
    EXPECT_EQ(*builtIns[17].anime4kConfig, (Anime4KConfig{Anime4KQuality::hq, Anime4KMode::modeAA}));
    // Compares addresses, not values: off() hands out the table entry itself and not a copy.
    EXPECT_EQ(&ShaderPreset::off(), &builtIns[0]);
}

TEST(ShaderPresetTable, ConfigurationsPrintHashAndCompareByMembers)
{
    EXPECT_EQ(NVScalerConfig{false}.toString(), QStringLiteral("NVScalerConfig(autoHdrSkip: false)"));
    EXPECT_EQ((ArtCNNConfig{ArtCNNModel::c4f16, ArtCNNVariant::denoise}).toString(),
              QStringLiteral("ArtCNNConfig(model: ArtCNNModel.c4f16, variant: ArtCNNVariant.denoise)"));
    EXPECT_EQ((Anime4KConfig{Anime4KQuality::hq, Anime4KMode::modeBB}).toString(),
              QStringLiteral("Anime4KConfig(quality: Anime4KQuality.hq, mode: Anime4KMode.modeBB)"));
    // A set needs hash and equality to agree. Two qualities times six modes give 12 entries, and
    // inserting fast with modeA once more must leave it at 12.
    QSet<Anime4KConfig> configs;
    for (const Anime4KQuality q : enumValues<Anime4KQuality>()) {
        for (const Anime4KMode m : enumValues<Anime4KMode>())
            configs.insert({q, m});
    }
    configs.insert({Anime4KQuality::fast, Anime4KMode::modeA});
    EXPECT_EQ(configs.size(), 12);
    // A preset is its id: another name or kind under the same id is equal.
    EXPECT_EQ(ShaderPreset::off(), (ShaderPreset{.id = QStringLiteral("none"), .name = QStringLiteral("x")}));
}

TEST(ShaderPresetJson, WritesItsKeysInOrderAndReadsItBack)
{
    // The id is derived from the file name by putting custom_ in front, while the display name is
    // free.
    const ShaderPreset custom = ShaderPreset::customPreset(QStringLiteral("0a1b-2c.glsl"), QStringLiteral("CRT"));
    EXPECT_EQ(custom.toJson().dump(),
              R"({"id":"custom_0a1b-2c.glsl","name":"CRT","type":"custom","fileName":"0a1b-2c.glsl"})");
    // Only the configuration of the preset's own kind is written, after the common keys; the
    // others are absent rather than null.
    EXPECT_EQ(ShaderPreset::fromId(QStringLiteral("anime4k_hq_modeBB"))->toJson().dump(),
              R"({"id":"anime4k_hq_modeBB","name":"Anime4K HQ B+B","type":"anime4k",)"
              R"("anime4kConfig":{"quality":"hq","mode":"modeBB"}})");
    EXPECT_EQ(ShaderPreset::fromId(QStringLiteral("artcnn_c4f32_dn"))->toJson().dump(),
              R"({"id":"artcnn_c4f32_dn","name":"ArtCNN C4F32 Denoise","type":"artcnn",)"
              R"("artcnnConfig":{"model":"c4f32","variant":"denoise"}})");
    EXPECT_EQ(ShaderPreset::fromId(QStringLiteral("nvscaler"))->toJson().dump(),
              R"({"id":"nvscaler","name":"NVScaler","type":"nvscaler","nvscalerConfig":{"autoHdrSkip":true}})");
    const ShaderPreset back = ShaderPreset::fromJson(custom.toJson());
    // The fields are compared one by one because == looks at the id alone and would miss a lost
    // name or file name.
    EXPECT_EQ(back.name, custom.name);
    EXPECT_EQ(back.type, ShaderPresetType::custom);
    EXPECT_EQ(back.fileName, custom.fileName);
}

TEST(ShaderPresetJson, ReadsTolerantlyAndFailsOnAMissingConfigurationValue)
{
    struct Case
    {
        const char *json;
        const char *id;
        const char *name;
        ShaderPresetType type;
    };
    // An empty object reads as id custom with type none, so the default id does not imply the
    // custom type. An unknown type such as sepia also becomes none. Unknown quality and mode names
    // do not stop the read, and the type stays anime4k.
    const Case cases[] = {
            // A built-in id wins over everything else stored.
            {R"({"id":"nvscaler","name":"x","type":"custom"})", "nvscaler", "NVScaler", ShaderPresetType::nvscaler},
            {R"({})", "custom", "Custom", ShaderPresetType::none},
            {R"({"id":"custom_a.glsl","name":"A","type":"sepia"})", "custom_a.glsl", "A", ShaderPresetType::none},
            {R"({"id":"mine","type":"anime4k","anime4kConfig":{"quality":"ultra","mode":"modeZ"}})", "mine", "Custom",
             ShaderPresetType::anime4k},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const ShaderPreset preset = ShaderPreset::fromJson(Json::parse(c.json));
        EXPECT_EQ(preset.id, QLatin1String(c.id));
        EXPECT_EQ(preset.name, QLatin1String(c.name));
        EXPECT_EQ(preset.type, c.type);
    }
    // The key autoHdrSkip may be missing and then counts as true, unlike the quality, mode, model
    // and variant values, which have no default when absent.
    const ShaderPreset nvscaler = ShaderPreset::fromJson(Json::parse(R"({"nvscalerConfig":{}})"));
    ASSERT_TRUE(nvscaler.nvscalerConfig);
    EXPECT_TRUE(nvscaler.nvscalerConfig->autoHdrSkip);
    // A name that is present but unknown falls back on its own: hq is kept while modeQ becomes
    // modeA. For ArtCNN both names are unknown, which gives c4f16 and neutral.
    const ShaderPreset unknownValues =
            ShaderPreset::fromJson(Json::parse(R"({"anime4kConfig":{"quality":"hq","mode":"modeQ"},)"
                                               R"("artcnnConfig":{"model":"c9","variant":"loud"}})"));
    EXPECT_EQ(*unknownValues.anime4kConfig, (Anime4KConfig{Anime4KQuality::hq, Anime4KMode::modeA}));
    EXPECT_EQ(*unknownValues.artcnnConfig, (ArtCNNConfig{ArtCNNModel::c4f16, ArtCNNVariant::neutral}));

    // These go beyond what is tolerated: a configuration that lacks its mode or its model, text in
    // place of a boolean, a numeric name, and a list where an object is expected.
    for (const char *bad : {R"({"anime4kConfig":{"quality":"hq"}})", R"({"artcnnConfig":{"variant":"denoise"}})",
                            R"({"nvscalerConfig":{"autoHdrSkip":"yes"}})", R"({"name":7})", R"([])"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ShaderPreset::fromJson(Json::parse(bad)), FormatException);
    }
}

} // namespace
