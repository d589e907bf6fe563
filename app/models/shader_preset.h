#pragma once

#include "app/utils/enum_names.h"

#include <QString>

#include <optional>
#include <span>

namespace zorvan {

enum class ShaderPresetType { none, nvscaler, artcnn, anime4k, custom };

template <>
struct EnumNames<ShaderPresetType>
{
    static constexpr std::string_view type = "ShaderPresetType";
    static constexpr std::array<std::string_view, 5> names = {"none", "nvscaler", "artcnn", "anime4k", "custom"};
};

// A video shader chain the player can apply. Only identity and kind are held
// here; what a preset's chain consists of lives with the shader pipeline.
struct ShaderPreset
{
    QString id;
    QString name;
    ShaderPresetType type = ShaderPresetType::none;

    friend bool operator==(const ShaderPreset &a, const ShaderPreset &b) { return a.id == b.id; }

    // The "Off" preset (id "none").
    static const ShaderPreset &off();
    // The built-in presets in their fixed order.
    static std::span<const ShaderPreset> builtIns();
    // The built-in preset with that id; custom presets are not built-in.
    static std::optional<ShaderPreset> fromId(const QString &id);
};

} // namespace zorvan
