/*
 * Builds the shader presets, holds the built-in ones in a single table and converts presets to and
 * from their stored JSON. The table is filled on first use by walking the enums through the public
 * factory functions, so ids and names of built-in presets have one source. Reading JSON looks the
 * id up in that table first and parses the other members only when it is not there. The label and
 * key functions supply the pieces of names and ids.
 */
#include "app/models/shader_preset.h"

#include "app/utils/errors.h"

#include <vector>

namespace zorvan {

// Anything other than c4f16 reads as C4F32, so a further model would need its own case here.
QString label(ArtCNNModel model)
{
    return model == ArtCNNModel::c4f16 ? QStringLiteral("C4F16") : QStringLiteral("C4F32");
}

// The switch has no default, which lets a compiler report an enumerator without a case; the empty
// text is reached only by a value outside the enum.
QString label(ArtCNNVariant variant)
{
    switch (variant) {
    case ArtCNNVariant::neutral:
        return QStringLiteral("Neutral");
    case ArtCNNVariant::denoise:
        return QStringLiteral("Denoise");
    case ArtCNNVariant::denoiseSharpen:
        return QStringLiteral("Denoise + Sharpen");
    }
    return QString();
}

// These codes are part of stored ids, such as "artcnn_c4f16_dn". If one changed, ids stored
// earlier would no longer match a built-in preset.
QString assetKey(ArtCNNVariant variant)
{
    switch (variant) {
    case ArtCNNVariant::neutral:
        return QStringLiteral("neutral");
    case ArtCNNVariant::denoise:
        return QStringLiteral("dn");
    case ArtCNNVariant::denoiseSharpen:
        return QStringLiteral("ds");
    }
    return QString();
}

QString label(Anime4KQuality quality)
{
    return quality == Anime4KQuality::fast ? QStringLiteral("Fast") : QStringLiteral("HQ");
}

// For display only; ids and stored configurations use the enumerator name, so "C+A" is stored as
// "modeCA".
QString label(Anime4KMode mode)
{
    switch (mode) {
    case Anime4KMode::modeA:
        return QStringLiteral("A");
    case Anime4KMode::modeB:
        return QStringLiteral("B");
    case Anime4KMode::modeC:
        return QStringLiteral("C");
    case Anime4KMode::modeAA:
        return QStringLiteral("A+A");
    case Anime4KMode::modeBB:
        return QStringLiteral("B+B");
    case Anime4KMode::modeCA:
        return QStringLiteral("C+A");
    }
    return QString();
}

QString NVScalerConfig::toString() const
{
    return QStringLiteral("NVScalerConfig(autoHdrSkip: %1)").arg(autoHdrSkip ? u"true" : u"false");
}

QString ArtCNNConfig::toString() const
{
    return QStringLiteral("ArtCNNConfig(model: %1, variant: %2)").arg(enumText(model), enumText(variant));
}

QString Anime4KConfig::toString() const
{
    return QStringLiteral("Anime4KConfig(quality: %1, mode: %2)").arg(enumText(quality), enumText(mode));
}

size_t qHash(const NVScalerConfig &config, size_t seed) noexcept
{
    return qHashMulti(seed, int(ShaderPresetType::nvscaler), config.autoHdrSkip);
}

// The kind sets apart configurations whose members have equal numbers: c4f16 with neutral and fast
// with modeA are both 0 and 0.
size_t qHash(const ArtCNNConfig &config, size_t seed) noexcept
{
    return qHashMulti(seed, int(ShaderPresetType::artcnn), int(config.model), int(config.variant));
}

size_t qHash(const Anime4KConfig &config, size_t seed) noexcept
{
    return qHashMulti(seed, int(ShaderPresetType::anime4k), int(config.quality), int(config.mode));
}

namespace {

// The static local is built once, on the first call, with initialization that the language makes
// thread-safe. It is not changed afterwards, so the references and spans handed out stay valid.
const std::vector<ShaderPreset> &builtInList()
{
    static const std::vector<ShaderPreset> list = [] {
        std::vector<ShaderPreset> presets;
        // Must stay the first entry, because off() returns the front of the list.
        presets.push_back({QStringLiteral("none"), QStringLiteral("Off"), ShaderPresetType::none});
        presets.push_back({.id = QStringLiteral("nvscaler"),
                           .name = QStringLiteral("NVScaler"),
                           .type = ShaderPresetType::nvscaler,
                           .nvscalerConfig = NVScalerConfig{.autoHdrSkip = true}});
        // Two models by three variants give 6 presets, and two qualities by six modes below give
        // 12; with the two entries above that makes 20.
        for (const ArtCNNModel model : enumValues<ArtCNNModel>()) {
            for (const ArtCNNVariant variant : enumValues<ArtCNNVariant>())
                presets.push_back(ShaderPreset::artcnnPreset(model, variant));
        }
        for (const Anime4KQuality quality : enumValues<Anime4KQuality>()) {
            for (const Anime4KMode mode : enumValues<Anime4KMode>())
                presets.push_back(ShaderPreset::anime4kPreset(quality, mode));
        }
        return presets;
    }();
    return list;
}

// An absent or null member gives nullopt, which callers may replace by a default, but a value of
// another type throws. A number stored as "name" therefore fails the whole read.
std::optional<QString> presetText(const Json &json, const char *member)
{
    const auto it = json.find(member);
    if (it == json.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw FormatException(QStringLiteral("ShaderPreset: member is not text: %1").arg(QLatin1String(member)));
    return fromStd(it->get<std::string>());
}

// A configuration's value by its stored name: missing fails, unknown falls back.
template <typename E>
E configValue(const Json &config, const char *member, E fallback)
{
    const std::optional<QString> text = presetText(config, member);
    // A stored null counts as missing here, since presetText treats both alike.
    if (!text)
        throw FormatException(QStringLiteral("ShaderPreset: configuration lacks %1").arg(QLatin1String(member)));
    return enumFromName<E>(*text).value_or(fallback);
}

// The result points into `json` and is valid only while that lives unchanged. nullptr means that
// the configuration is absent or null.
const Json *configObject(const Json &json, const char *member)
{
    const auto it = json.find(member);
    if (it == json.end() || it->is_null())
        return nullptr;
    if (!it->is_object())
        throw FormatException(QStringLiteral("ShaderPreset: %1 is not an object").arg(QLatin1String(member)));
    return &*it;
}

} // namespace

const ShaderPreset &ShaderPreset::off()
{
    return builtInList().front();
}

std::span<const ShaderPreset> ShaderPreset::builtIns()
{
    return builtInList();
}

// Returns a copy, so a caller that edits the result leaves the table untouched. Ids are compared
// with case.
std::optional<ShaderPreset> ShaderPreset::fromId(const QString &id)
{
    for (const auto &preset : builtInList()) {
        if (preset.id == id)
            return preset;
    }
    return std::nullopt;
}

ShaderPreset ShaderPreset::artcnnPreset(ArtCNNModel model, ArtCNNVariant variant)
{
    QString name = QStringLiteral("ArtCNN ") + label(model);
    // The neutral variant shows only in the id: "artcnn_c4f32_neutral" is named "ArtCNN C4F32",
    // whereas "artcnn_c4f32_ds" is named "ArtCNN C4F32 Denoise + Sharpen".
    if (variant != ArtCNNVariant::neutral)
        name += QLatin1Char(' ') + label(variant);
    return {.id = QStringLiteral("artcnn_%1_%2").arg(enumName(model), assetKey(variant)),
            .name = name,
            .type = ShaderPresetType::artcnn,
            .artcnnConfig = ArtCNNConfig{model, variant}};
}

// The id takes enumerator names and the name takes labels: hq with modeBB gives
// "anime4k_hq_modeBB" and "Anime4K HQ B+B".
ShaderPreset ShaderPreset::anime4kPreset(Anime4KQuality quality, Anime4KMode mode)
{
    return {.id = QStringLiteral("anime4k_%1_%2").arg(enumName(quality), enumName(mode)),
            .name = QStringLiteral("Anime4K %1 %2").arg(label(quality), label(mode)),
            .type = ShaderPresetType::anime4k,
            .anime4kConfig = Anime4KConfig{quality, mode}};
}

// The id comes from the file name alone, so two presets of one file are equal even under different
// names. The prefix keeps it apart from the built-in ids: a file called "none" gives
// "custom_none".
ShaderPreset ShaderPreset::customPreset(const QString &fileName, const QString &name)
{
    return {.id = QStringLiteral("custom_") + fileName,
            .name = name,
            .type = ShaderPresetType::custom,
            .fileName = fileName};
}

// Enums are stored by name rather than by number, so stored presets do not depend on the order of
// the enumerators. Optional members that are not set are left out, not written as null.
Json ShaderPreset::toJson() const
{
    Json json{{"id", toStd(id)}, {"name", toStd(name)}, {"type", toStd(enumName(type))}};
    if (artcnnConfig)
        json["artcnnConfig"] = Json{{"model", toStd(enumName(artcnnConfig->model))},
                                    {"variant", toStd(enumName(artcnnConfig->variant))}};
    if (anime4kConfig)
        json["anime4kConfig"] = Json{{"quality", toStd(enumName(anime4kConfig->quality))},
                                     {"mode", toStd(enumName(anime4kConfig->mode))}};
    if (nvscalerConfig)
        json["nvscalerConfig"] = Json{{"autoHdrSkip", nvscalerConfig->autoHdrSkip}};
    if (fileName)
        json["fileName"] = toStd(*fileName);
    return json;
}

ShaderPreset ShaderPreset::fromJson(const Json &json)
{
    if (!json.is_object())
        throw FormatException(QStringLiteral("ShaderPreset: not an object"));
    const std::optional<QString> id = presetText(json, "id");
    // A built-in id ends the read before the other members are looked at, so malformed ones beside
    // it do not throw. An id that is not text has already failed above.
    if (id) {
        if (std::optional<ShaderPreset> builtIn = fromId(*id))
            return *builtIn;
    }
    ShaderPreset preset;
    // Presets stored without an id all get "custom" and therefore compare equal.
    preset.id = id.value_or(QStringLiteral("custom"));
    preset.name = presetText(json, "name").value_or(QStringLiteral("Custom"));
    const std::optional<QString> type = presetText(json, "type");
    // An unknown type name reads as none instead of failing the read.
    preset.type =
            type ? enumFromName<ShaderPresetType>(*type).value_or(ShaderPresetType::none) : ShaderPresetType::none;
    if (const Json *config = configObject(json, "artcnnConfig"))
        preset.artcnnConfig = ArtCNNConfig{configValue(*config, "model", ArtCNNModel::c4f16),
                                           configValue(*config, "variant", ArtCNNVariant::neutral)};
    if (const Json *config = configObject(json, "anime4kConfig"))
        preset.anime4kConfig = Anime4KConfig{configValue(*config, "quality", Anime4KQuality::fast),
                                             configValue(*config, "mode", Anime4KMode::modeA)};
    if (const Json *config = configObject(json, "nvscalerConfig")) {
        const auto skip = config->find("autoHdrSkip");
        if (skip != config->end() && !skip->is_null() && !skip->is_boolean())
            throw FormatException(QStringLiteral("ShaderPreset: autoHdrSkip is not a boolean"));
        // An absent or null autoHdrSkip reads as true, the member's default, whereas the ArtCNN
        // and Anime4K values are required. The tests run from left to right, so get<bool> is
        // reached only for a real boolean.
        preset.nvscalerConfig = NVScalerConfig{skip == config->end() || skip->is_null() || skip->get<bool>()};
    }
    preset.fileName = presetText(json, "fileName");
    return preset;
}

} // namespace zorvan
