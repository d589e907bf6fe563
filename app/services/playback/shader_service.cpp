#include "app/services/playback/shader_service.h"

#include "app/mpv/player.h"
#include "app/services/platform/ambient_lighting_service.h"
#include "app/services/playback/player_services_log.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

MpvShaderService::MpvShaderService(Player &player, ShaderPreset preset) : m_player(player), m_current(std::move(preset))
{}

QCoro::Task<void> MpvShaderService::applyPreset(ShaderPreset preset)
{
    try {
        if (preset.type != ShaderPresetType::none)
            throw StateError(QStringLiteral("No shader files for preset ") + preset.id);
        const QStringList clear{QStringLiteral("change-list"), QStringLiteral("glsl-shaders"), QStringLiteral("clr"),
                                QString()};
        co_await m_player.command(clear);
        m_current = preset;
        if (ambientLightingService)
            co_await ambientLightingService->reappendShader();
    } catch (...) {
        appLogger(lcPlayerServices())
                .warning(QStringLiteral("ShaderService: Failed to apply preset"), errorText(std::current_exception()));
    }
}

QCoro::Task<ShaderPreset> ShaderProvider::importCustomShader(QString, QString)
{
    throw StateError(QStringLiteral("Custom shaders are not available"));
    co_return ShaderPreset::off();
}

QCoro::Task<void> ShaderProvider::deleteCustomShader(ShaderPreset)
{
    throw StateError(QStringLiteral("Custom shaders are not available"));
    co_return;
}

QList<ShaderPreset> BuiltInShaderProvider::presets() const
{
    const std::span<const ShaderPreset> builtIns = ShaderPreset::builtIns();
    return QList<ShaderPreset>(builtIns.begin(), builtIns.end());
}

} // namespace zorvan
