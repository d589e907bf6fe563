#pragma once

#include "app/models/shader_preset.h"
#include "app/services/settings/settings_binding_owner.h"
#include "app/utils/async/life_guard.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

#include <optional>

namespace zorvan {

class AmbientLightingService;
class Player;
class PreferenceServices;
class SettingsService;
class ShaderAssetLoader;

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

    // Every preset: the built-in ones in their order, then the custom ones.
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

// The shader chain of one player, set through the player's "glsl-shaders"
// list: cleared, then each of the preset's files appended in order, one
// command after the other. NVScaler with autoHdrSkip is left off on HDR
// content (BT.2020 matrix or primaries, PQ or HLG transfer), which then counts
// as "Off". The ambient lighting pass is appended again after every change,
// so it stays last. Without a loader only "Off" can be applied.
class MpvShaderService : public ShaderService
{
public:
    // `assets` outlives the service.
    explicit MpvShaderService(Player &player, ShaderAssetLoader *assets = nullptr,
                              ShaderPreset preset = ShaderPreset::off());

    // Set by the screen once it made the ambient lighting service; may stay null.
    AmbientLightingService *ambientLightingService = nullptr;

    ShaderPreset currentPreset() const override { return m_current; }
    QCoro::Task<void> applyPreset(ShaderPreset preset) override;

    // Whether the player's current video reads as HDR; false when it cannot be told.
    static QCoro::Task<bool> isHdrContent(Player &player);

private:
    QCoro::Task<void> clearShaders();
    QCoro::Task<void> reappendAmbientLighting();

    Player &m_player;
    ShaderAssetLoader *m_assets;
    ShaderPreset m_current;
};

// The application's presets, kept in the settings: the default preset's id
// in "global_shader_preset" and the custom presets in "custom_shader_presets"
// (in import order). Every change of either key reads both again and resets
// the default and the current preset to the stored default; stored custom
// presets whose file name is not a managed one are left out. One per
// application context, living until exit; UI thread.
class SettingsShaderProvider : public QObject, public ShaderProvider
{
    Q_OBJECT

public:
    // `preferences` and `assets` outlive the provider.
    SettingsShaderProvider(PreferenceServices &preferences, ShaderAssetLoader &assets, QObject *parent = nullptr);
    ~SettingsShaderProvider() override;

    // Binds to the settings; the first read of both keys completes it.
    QCoro::Task<void> initialize();
    void dispose();

    bool isInitialized() const { return m_initialized; }
    ShaderPreset defaultPreset() const { return m_default; }
    const QList<ShaderPreset> &customPresets() const { return m_custom; }
    QList<ShaderPreset> presets() const override { return m_all; }
    ShaderPreset currentPreset() const override { return m_current; }
    std::optional<ShaderPreset> findPresetById(const QString &id) const override;
    void setCurrentPreset(const ShaderPreset &preset) override;
    // Saves the preset as the default and makes it current.
    QCoro::Task<void> setPreset(ShaderPreset preset);
    // `name` is the shown name (the file's base name); copy errors pass on.
    QCoro::Task<ShaderPreset> importCustomShader(QString path, QString name) override;
    // Deletes the managed file and the preset; the default or current one falls back to "Off".
    QCoro::Task<void> deleteCustomShader(ShaderPreset preset) override;

Q_SIGNALS:
    // The default or the current preset changed.
    void currentPresetChanged();
    // The list of presets changed.
    void presetsChanged();

private:
    void syncFromSettings(SettingsService &settings);
    void rebuildAllPresets();
    QCoro::Task<void> saveCustomPresets();

    PreferenceServices &m_preferences;
    ShaderAssetLoader &m_assets;
    ShaderPreset m_default = ShaderPreset::off();
    ShaderPreset m_current = ShaderPreset::off();
    QList<ShaderPreset> m_custom;
    QList<ShaderPreset> m_all;
    bool m_initialized = false;
    bool m_disposed = false;
    SettingsBindingOwner m_binding;
    LifeGuard m_life;
};

} // namespace zorvan
