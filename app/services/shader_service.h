#pragma once

#include "app/models/shader_preset.h"

#include <QCoroTask>
#include <QList>

#include <optional>

namespace zorvan {

// The shader chain in effect on one player.
class ShaderService
{
public:
    virtual ~ShaderService() = default;

    virtual ShaderPreset currentPreset() const = 0;
    // Replaces the player's shaders with the preset's; never fails (a failure
    // is logged and leaves the player as it was).
    virtual QCoro::Task<void> applyPreset(ShaderPreset preset) = 0;
};

// The presets the user can choose from (built-in ones, then custom ones) and
// the one chosen last.
class ShaderProvider
{
public:
    virtual ~ShaderProvider() = default;

    virtual QList<ShaderPreset> presets() const = 0;
    virtual ShaderPreset currentPreset() const = 0;
    // The built-in preset with that id, else the custom one; none without either.
    virtual std::optional<ShaderPreset> findPresetById(const QString &id) const = 0;
    // Stores the preset; listeners hear of it when its id differs from the current one's.
    virtual void setCurrentPreset(const ShaderPreset &preset) = 0;
};

} // namespace zorvan
