#pragma once

#include "app/utils/enum_names.h"
#include "app/utils/json.h"

#include <QHashFunctions>
#include <QString>

#include <optional>
#include <span>

namespace zorvan {

enum class ShaderPresetType { none, nvscaler, artcnn, anime4k, custom };
enum class ArtCNNModel { c4f16, c4f32 };
enum class ArtCNNVariant { neutral, denoise, denoiseSharpen };
enum class Anime4KQuality { fast, hq };
enum class Anime4KMode { modeA, modeB, modeC, modeAA, modeBB, modeCA };

template <>
struct EnumNames<ShaderPresetType>
{
    static constexpr std::string_view type = "ShaderPresetType";
    static constexpr std::array<std::string_view, 5> names = {"none", "nvscaler", "artcnn", "anime4k", "custom"};
};
template <>
struct EnumNames<ArtCNNModel>
{
    static constexpr std::string_view type = "ArtCNNModel";
    static constexpr std::array<std::string_view, 2> names = {"c4f16", "c4f32"};
};
template <>
struct EnumNames<ArtCNNVariant>
{
    static constexpr std::string_view type = "ArtCNNVariant";
    static constexpr std::array<std::string_view, 3> names = {"neutral", "denoise", "denoiseSharpen"};
};
template <>
struct EnumNames<Anime4KQuality>
{
    static constexpr std::string_view type = "Anime4KQuality";
    static constexpr std::array<std::string_view, 2> names = {"fast", "hq"};
};
template <>
struct EnumNames<Anime4KMode>
{
    static constexpr std::string_view type = "Anime4KMode";
    static constexpr std::array<std::string_view, 6> names = {"modeA", "modeB", "modeC", "modeAA", "modeBB", "modeCA"};
};

// Display labels ("C4F16", "Denoise + Sharpen", "HQ", "B+B").
QString label(ArtCNNModel model);
QString label(ArtCNNVariant variant);
QString label(Anime4KQuality quality);
QString label(Anime4KMode mode);
// The variant's short code in preset ids and shader file keys ("neutral", "dn", "ds").
QString assetKey(ArtCNNVariant variant);

struct NVScalerConfig
{
    // True: the chain is left off on HDR content.
    bool autoHdrSkip = true;

    friend bool operator==(const NVScalerConfig &, const NVScalerConfig &) = default;
    QString toString() const;
};

struct ArtCNNConfig
{
    ArtCNNModel model = ArtCNNModel::c4f16;
    ArtCNNVariant variant = ArtCNNVariant::neutral;

    friend bool operator==(const ArtCNNConfig &, const ArtCNNConfig &) = default;
    QString toString() const;
};

struct Anime4KConfig
{
    Anime4KQuality quality = Anime4KQuality::fast;
    Anime4KMode mode = Anime4KMode::modeA;

    friend bool operator==(const Anime4KConfig &, const Anime4KConfig &) = default;
    QString toString() const;
};

// The hashes combine the kind with the members.
size_t qHash(const NVScalerConfig &config, size_t seed = 0) noexcept;
size_t qHash(const ArtCNNConfig &config, size_t seed = 0) noexcept;
size_t qHash(const Anime4KConfig &config, size_t seed = 0) noexcept;

// A video shader chain the player can apply: one of the built-in presets (a
// fixed table) or a user's own shader file. Two presets are equal when their
// ids are; the other fields may differ.
struct ShaderPreset
{
    QString id;
    QString name;
    ShaderPresetType type = ShaderPresetType::none;
    // Set only for the kind they belong to.
    std::optional<ArtCNNConfig> artcnnConfig;
    std::optional<Anime4KConfig> anime4kConfig;
    std::optional<NVScalerConfig> nvscalerConfig;
    // Custom presets only: the managed file's name in the custom shader folder.
    std::optional<QString> fileName;

    friend bool operator==(const ShaderPreset &a, const ShaderPreset &b) { return a.id == b.id; }

    // The "Off" preset (id "none").
    static const ShaderPreset &off();
    // The twenty built-in presets in their fixed order, the order of every list shown.
    static std::span<const ShaderPreset> builtIns();
    // The built-in preset with that id; custom presets are not built-in.
    static std::optional<ShaderPreset> fromId(const QString &id);

    // "artcnn_<model>_<variant key>", "ArtCNN <model>[ <variant>]".
    static ShaderPreset artcnnPreset(ArtCNNModel model, ArtCNNVariant variant);
    // "anime4k_<quality>_<mode>", "Anime4K <Fast|HQ> <mode>".
    static ShaderPreset anime4kPreset(Anime4KQuality quality, Anime4KMode mode);
    // The preset of an imported file: id "custom_" + fileName.
    static ShaderPreset customPreset(const QString &fileName, const QString &name);

    // The stored form: "id", "name", "type", then the set configuration and
    // "fileName", in that order. A stored id of a built-in preset reads as that
    // preset whatever else is stored; a configuration object missing one of its
    // values fails with FormatException.
    Json toJson() const;
    static ShaderPreset fromJson(const Json &json);
};

} // namespace zorvan
