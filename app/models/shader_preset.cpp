#include "app/models/shader_preset.h"

#include <vector>

namespace zorvan {

namespace {

const std::vector<ShaderPreset> &builtInList()
{
    static const std::vector<ShaderPreset> list = [] {
        std::vector<ShaderPreset> presets;
        presets.push_back({QStringLiteral("none"), QStringLiteral("Off"), ShaderPresetType::none});
        presets.push_back({QStringLiteral("nvscaler"), QStringLiteral("NVScaler"), ShaderPresetType::nvscaler});
        const std::pair<const char *, const char *> models[] = {{"c4f16", "C4F16"}, {"c4f32", "C4F32"}};
        const std::pair<const char *, const char *> variants[] = {
                {"neutral", ""}, {"dn", " Denoise"}, {"ds", " Denoise + Sharpen"}};
        for (const auto &[model, modelLabel] : models) {
            for (const auto &[assetKey, variantLabel] : variants) {
                presets.push_back(
                        {QStringLiteral("artcnn_%1_%2").arg(QLatin1String(model), QLatin1String(assetKey)),
                         QStringLiteral("ArtCNN %1%2").arg(QLatin1String(modelLabel), QLatin1String(variantLabel)),
                         ShaderPresetType::artcnn});
            }
        }
        const std::pair<const char *, const char *> qualities[] = {{"fast", "Fast"}, {"hq", "HQ"}};
        const std::pair<const char *, const char *> modes[] = {{"modeA", "A"},    {"modeB", "B"},    {"modeC", "C"},
                                                               {"modeAA", "A+A"}, {"modeBB", "B+B"}, {"modeCA", "C+A"}};
        for (const auto &[quality, qualityLabel] : qualities) {
            for (const auto &[mode, modeLabel] : modes) {
                presets.push_back(
                        {QStringLiteral("anime4k_%1_%2").arg(QLatin1String(quality), QLatin1String(mode)),
                         QStringLiteral("Anime4K %1 %2").arg(QLatin1String(qualityLabel), QLatin1String(modeLabel)),
                         ShaderPresetType::anime4k});
            }
        }
        return presets;
    }();
    return list;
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

std::optional<ShaderPreset> ShaderPreset::fromId(const QString &id)
{
    for (const auto &preset : builtInList()) {
        if (preset.id == id)
            return preset;
    }
    return std::nullopt;
}

} // namespace zorvan
