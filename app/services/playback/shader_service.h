#pragma once

#include "app/models/shader_preset.h"

#include <QCoroTask>
#include <QList>

#include <optional>

namespace zorvan {

class AmbientLightingService;
class Player;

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
    // Copies a GLSL file into the custom shader folder and lists it as a
    // preset of its own, which is returned; deletes such a preset and its file.
    // A provider without custom shaders refuses both with a StateError.
    virtual QCoro::Task<ShaderPreset> importCustomShader(QString path, QString name);
    virtual QCoro::Task<void> deleteCustomShader(ShaderPreset preset);
};

// The shader chain of one player. This build carries no shader files, so only
// "Off" (an empty list) can be applied; another preset is refused with a log
// line and the previous one stays. The ambient lighting pass is put back
// after every change of the list.
class MpvShaderService : public ShaderService
{
public:
    MpvShaderService(Player &player, ShaderPreset preset = ShaderPreset::off());

    // Set by the screen once it made the ambient lighting service; may stay null.
    AmbientLightingService *ambientLightingService = nullptr;

    ShaderPreset currentPreset() const override { return m_current; }
    QCoro::Task<void> applyPreset(ShaderPreset preset) override;

private:
    Player &m_player;
    ShaderPreset m_current;
};

// The built-in presets and the one chosen last; no custom presets here.
class BuiltInShaderProvider : public ShaderProvider
{
public:
    QList<ShaderPreset> presets() const override;
    ShaderPreset currentPreset() const override { return m_current; }
    std::optional<ShaderPreset> findPresetById(const QString &id) const override { return ShaderPreset::fromId(id); }
    void setCurrentPreset(const ShaderPreset &preset) override { m_current = preset; }
    bool customPresetsLoaded() const { return false; }

private:
    ShaderPreset m_current = ShaderPreset::off();
};

} // namespace zorvan
