/*
 * Puts a preset's shader files onto a player and keeps the list of selectable presets in step with
 * the settings. In the first half, applyPreset asks the loader for file paths, sends a clear and
 * one append per path, collects the replies and then lets the ambient pass go back on last. In the
 * second half, edits update the lists and are written to the settings, while a change of either
 * bound key runs syncFromSettings, which rebuilds the lists and the chosen preset. The two halves
 * do not call each other here; both use the shared asset loader.
 */
#include "app/services/playback/shader_service.h"

#include "app/mpv/player.h"
#include "app/services/platform/ambient_lighting_service.h"
#include "app/services/playback/player_services_log.h"
#include "app/services/playback/shader_asset_loader.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_keys.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

#include <exception>
#include <vector>

namespace zorvan {

// ---- one player's chain --------------------------------------------------------

MpvShaderService::MpvShaderService(Player &player, ShaderAssetLoader *assets, ShaderPreset preset)
    : m_player(player), m_assets(assets), m_current(std::move(preset))
{}

// Asks for matrix, primaries and transfer in turn and stops at the first match. A property without
// a value just moves on to the next one: no matrix, no primaries and a gamma of "pq" still answers
// true.
QCoro::Task<bool> MpvShaderService::isHdrContent(Player &player)
{
    try {
        const std::optional<QString> matrix = co_await player.getProperty(QStringLiteral("video-params/colormatrix"));
        if (matrix && matrix->contains(QStringLiteral("bt.2020")))
            co_return true;
        const std::optional<QString> primaries = co_await player.getProperty(QStringLiteral("video-params/primaries"));
        if (primaries && primaries->contains(QStringLiteral("bt.2020")))
            co_return true;
        const std::optional<QString> gamma = co_await player.getProperty(QStringLiteral("video-params/gamma"));
        if (gamma && (gamma->contains(QStringLiteral("pq")) || gamma->contains(QStringLiteral("hlg"))))
            co_return true;
    } catch (...) {
        appLogger(lcPlayerServices())
                .debug(QStringLiteral("ShaderService: HDR detection failed"), errorText(std::current_exception()));
    }
    co_return false;
}

// Failures end here in the log, so awaiting this task does not throw and applyPreset can go on to
// collect the replies to its appends.
QCoro::Task<void> MpvShaderService::clearShaders()
{
    try {
        const QStringList clear{QStringLiteral("change-list"), QStringLiteral("glsl-shaders"), QStringLiteral("clr"),
                                QString()};
        co_await m_player.command(clear);
    } catch (...) {
        appLogger(lcPlayerServices())
                .warning(QStringLiteral("ShaderService: Failed to clear shaders"), errorText(std::current_exception()));
    }
}

// Needed after each clear, because the clear empties the whole list and the ambient pass goes with
// it. Does nothing when the service is unset or disabled.
QCoro::Task<void> MpvShaderService::reappendAmbientLighting()
{
    AmbientLightingService *ambient = ambientLightingService;
    if (!ambient || !ambient->isEnabled())
        co_return;
    try {
        co_await ambient->reappendShader();
    } catch (...) {
        appLogger(lcPlayerServices())
                .warning(QStringLiteral("ShaderService: Failed to re-append ambient lighting"),
                         errorText(std::current_exception()));
    }
}

QCoro::Task<void> MpvShaderService::applyPreset(ShaderPreset preset)
{
    try {
        bool skipOnHdr = false;
        // Only an NVScaler preset whose config asks for the skip pays for the property queries.
        if (preset.type == ShaderPresetType::nvscaler && preset.nvscalerConfig && preset.nvscalerConfig->autoHdrSkip)
            skipOnHdr = co_await isHdrContent(m_player);
        if (skipOnHdr) {
            appLogger(lcPlayerServices()).debug(QStringLiteral("ShaderService: Skipping NVScaler on HDR content"));
            co_await clearShaders();
            // The current preset becomes Off rather than the requested one, so currentPreset()
            // tells what the player really runs.
            m_current = ShaderPreset::off();
            co_await reappendAmbientLighting();
            co_return;
        }
        // Thrown before any command is sent, so the player's list and m_current stay as they were;
        // the catch below logs it.
        if (preset.type != ShaderPresetType::none && !m_assets)
            throw StateError(QStringLiteral("No shader files for preset ") + preset.id);
        QStringList paths;
        if (m_assets)
            paths = co_await m_assets->getShadersForPreset(preset);
        // The clear and the appends go out together and are answered in the
        // order sent (the player takes its commands in order), so the chain
        // costs one round trip rather than one per file.
        QCoro::Task<void> cleared = clearShaders();
        // QCoro tasks start when called, so each command is under way before its reply is awaited.
        // With two paths, the clear and both appends are issued before the first wait on a reply.
        std::vector<QCoro::Task<>> appended;
        appended.reserve(std::size_t(paths.size()));
        for (const QString &path : paths) {
            const QStringList append{QStringLiteral("change-list"), QStringLiteral("glsl-shaders"),
                                     QStringLiteral("append"), path};
            appended.push_back(m_player.command(append));
        }
        co_await cleared;
        // Each reply is awaited even after one failed, and the first error is kept. If the second
        // and third of three appends fail, the second's error is the one logged below, and
        // m_current keeps its earlier value.
        std::exception_ptr failed;
        for (QCoro::Task<> &step : appended) {
            try {
                co_await step;
            } catch (...) {
                if (!failed)
                    failed = std::current_exception();
            }
        }
        if (failed)
            std::rethrow_exception(failed);
        m_current = preset;
        co_await reappendAmbientLighting();
        if (!paths.isEmpty())
            appLogger(lcPlayerServices())
                    .debug(QStringLiteral("ShaderService: Applied %1 with %2 shaders")
                                   .arg(preset.name)
                                   .arg(paths.size()));
    } catch (...) {
        appLogger(lcPlayerServices())
                .warning(QStringLiteral("ShaderService: Failed to apply preset"), errorText(std::current_exception()));
    }
}

// ---- the application's presets ---------------------------------------------------

QCoro::Task<ShaderPreset> ShaderProvider::importCustomShader(QString, QString)
{
    // The co_return after the throw makes this function a coroutine, so the error is carried by
    // the task and surfaces when the caller awaits it.
    throw StateError(QStringLiteral("Custom shaders are not available"));
    co_return ShaderPreset::off();
}

QCoro::Task<void> ShaderProvider::deleteCustomShader(ShaderPreset)
{
    throw StateError(QStringLiteral("Custom shaders are not available"));
    co_return;
}

namespace {

QList<ShaderPreset> builtInPresets()
{
    const std::span<const ShaderPreset> builtIns = ShaderPreset::builtIns();
    return QList<ShaderPreset>(builtIns.begin(), builtIns.end());
}

} // namespace

// The built-in presets are listed from construction, so presets() is usable before initialize()
// has read the settings. The binding's callback then replaces the lists and the choice.
SettingsShaderProvider::SettingsShaderProvider(PreferenceServices &preferences, ShaderAssetLoader &assets,
                                               QObject *parent)
    : QObject(parent),
      m_preferences(preferences),
      m_assets(assets),
      m_all(builtInPresets()),
      m_binding(
              preferences, [this](SettingsService &settings) { syncFromSettings(settings); },
              SettingsBindingOwner::prefList(SettingsCatalogue::globalShaderPreset,
                                             SettingsCatalogue::customShaderPresets))
{}

// The guard is ended before the binding is released: the coroutines below wait through m_life and
// touch members once resumed.
SettingsShaderProvider::~SettingsShaderProvider()
{
    m_life.end();
    dispose();
}

QCoro::Task<void> SettingsShaderProvider::initialize()
{
    co_await m_binding.bind();
}

// May be called more than once; the destructor calls it again after an explicit call. The flag
// also silences the signals of the methods below.
void SettingsShaderProvider::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_binding.dispose();
}

void SettingsShaderProvider::syncFromSettings(SettingsService &settings)
{
    QList<ShaderPreset> custom;
    for (const Json &stored : SettingsCatalogue::customShaderPresets.readFrom(settings)) {
        // The try sits inside the loop, so a malformed entry drops out alone and the entries after
        // it are still read.
        try {
            ShaderPreset preset = ShaderPreset::fromJson(stored);
            // The name check keeps a stored name such as "../a.glsl" out of the list, while
            // "a.glsl" passes.
            if (preset.type == ShaderPresetType::custom && preset.fileName
                && ShaderAssetLoader::isValidCustomShaderFileName(*preset.fileName))
                custom.push_back(std::move(preset));
        } catch (const FormatException &) {
            // Left out; it stays stored until the list is saved again.
        }
    }
    m_custom = std::move(custom);
    rebuildAllPresets();
    const QString id = SettingsCatalogue::globalShaderPreset.readFrom(settings);
    // The lookup searches m_custom, so the list has to be replaced before this point. An id that
    // matches no preset, such as that of a deleted one, gives Off.
    const ShaderPreset chosen = findPresetById(id).value_or(ShaderPreset::off());
    m_default = chosen;
    m_current = chosen;
    m_initialized = true;
    if (m_disposed)
        return;
    Q_EMIT presetsChanged();
    Q_EMIT currentPresetChanged();
}

void SettingsShaderProvider::rebuildAllPresets()
{
    m_all = builtInPresets();
    m_all.append(m_custom);
}

std::optional<ShaderPreset> SettingsShaderProvider::findPresetById(const QString &id) const
{
    // Built-in presets are looked up first, so a custom preset with the same id cannot hide one.
    if (std::optional<ShaderPreset> builtIn = ShaderPreset::fromId(id))
        return builtIn;
    for (const ShaderPreset &preset : m_custom) {
        if (preset.id == id)
            return preset;
    }
    return std::nullopt;
}

// Changes the current preset without touching m_default or the settings, so the next sync replaces
// it with the stored default.
void SettingsShaderProvider::setCurrentPreset(const ShaderPreset &preset)
{
    if (preset.id == m_current.id)
        return;
    m_current = preset;
    if (!m_disposed)
        Q_EMIT currentPresetChanged();
}

QCoro::Task<void> SettingsShaderProvider::setPreset(ShaderPreset preset)
{
    const std::shared_ptr<SettingsService> settings = co_await m_life.guard(m_preferences.settings());
    // The write comes first: if it throws, neither member has changed.
    co_await m_life.guard(settings->write(SettingsCatalogue::globalShaderPreset, preset.id));
    // If a sync has already taken over the new id during the write, nothing differs any more and
    // no second signal goes out. Before the first sync the signal is sent even for an unchanged
    // id.
    const bool changed = preset.id != m_default.id || preset.id != m_current.id || !m_initialized;
    m_default = preset;
    m_current = preset;
    if (changed && !m_disposed)
        Q_EMIT currentPresetChanged();
}

QCoro::Task<void> SettingsShaderProvider::saveCustomPresets()
{
    // The list is turned into JSON before the first wait, so a sync that replaces m_custom
    // meanwhile cannot alter what is saved.
    std::vector<Json> list;
    list.reserve(std::size_t(m_custom.size()));
    for (const ShaderPreset &preset : m_custom)
        list.push_back(preset.toJson());
    const std::shared_ptr<SettingsService> settings = co_await m_life.guard(m_preferences.settings());
    co_await m_life.guard(settings->write(SettingsCatalogue::customShaderPresets, std::move(list)));
}

QCoro::Task<ShaderPreset> SettingsShaderProvider::importCustomShader(QString path, QString name)
{
    // The file is copied before anything is listed, so a refused or failed import leaves the
    // presets untouched and its error reaches the caller.
    const QString fileName = co_await m_life.guard(m_assets.importCustomShader(path));
    const ShaderPreset preset = ShaderPreset::customPreset(fileName, name);
    m_custom.push_back(preset);
    rebuildAllPresets();
    if (!m_disposed)
        Q_EMIT presetsChanged();
    co_await m_life.guard(saveCustomPresets());
    co_return preset;
}

QCoro::Task<void> SettingsShaderProvider::deleteCustomShader(ShaderPreset preset)
{
    // Noted before the first wait, because saving the shortened list can trigger a sync that
    // already resets both members to Off. Compared afterwards, the ids would no longer match and
    // the deleted id would stay stored as the default.
    const bool wasChosen = preset.id == m_current.id || preset.id == m_default.id;
    if (preset.fileName)
        co_await m_life.guard(m_assets.deleteCustomShader(*preset.fileName));
    m_custom.removeIf([&](const ShaderPreset &p) { return p.id == preset.id; });
    rebuildAllPresets();
    if (!m_disposed)
        Q_EMIT presetsChanged();
    co_await m_life.guard(saveCustomPresets());
    if (wasChosen)
        co_await m_life.guard(setPreset(ShaderPreset::off()));
}

} // namespace zorvan
