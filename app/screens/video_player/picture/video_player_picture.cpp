// Shaders, zoom and ambient lighting in the player: the preset saved for the
// item, ambient lighting restored and toggled, zoom steps with their toast and
// fit cycling. A shader preset and ambient lighting never run together, and
// any manual framing change turns ambient lighting off for the moment.

#include "app/screens/video_player/video_player_picture.h"
#include "app/screens/video_player/video_player_screen_state.h"

#include "app/composition/context/app_context.h"
#include "app/i18n/translation_provider.h"
#include "app/i18n/translations.h"
#include "app/screens/video_player/video_player_log.h"
#include "app/services/platform/ambient_lighting_service.h"
#include "app/services/playback/shader_service.h"
#include "app/services/playback/video_filter_manager.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/scoped_player_prefs.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/material_icons.h"

#include <cmath>

namespace zorvan {

VideoPlayerPicture::VideoPlayerPicture(VideoPlayerScreenState &screen) : QObject(&screen), m_screen(screen) {}

VideoPlayerPicture::~VideoPlayerPicture() = default;

namespace {
constexpr IconGlyph kZoomIcon{0xE8FF};
}

// The preset is applied before ambient lighting is restored because enableAmbientLighting()
// switches a running preset off. When both are saved for the item, ambient lighting therefore
// wins. Live TV and a missing player get no services at all, so the members stay as they were.
QCoro::Task<void> VideoPlayerPicture::createShaderServicesFor(std::shared_ptr<Player> player)
{
    if (!player || m_screen.isLiveTv() || !m_screen.environment().app)
        co_return;
    const LifeGuard::Token alive = m_screen.screenLife().token();
    auto ambient = std::make_shared<AmbientLightingService>(*player, m_screen.environment().app->paths());
    auto shaders = std::make_shared<MpvShaderService>(*player, &m_screen.environment().app->shaderAssets());
    // The shader service and the filter manager hold a raw pointer to the ambient service, while
    // m_ambientLightingService holds the owning one. tearDownShaderServices() has to clear both
    // raw pointers before it lets the owner go.
    shaders->ambientLightingService = ambient.get();
    m_ambientLightingService = ambient;
    m_shaderService = shaders;
    if (m_videoFilterManager)
        m_videoFilterManager->ambientLightingService = ambient.get();
    co_await applySavedShaderPreset();
    // The token is tested first because m_screen itself is gone once the screen has died. The
    // player is compared because it may have been replaced while the preset was loading, and
    // ambient lighting must not be restored on behalf of the old one.
    if (!alive.alive() || !m_screen.isOpen() || m_screen.sharedPlayer() != player)
        co_return;
    co_await restoreAmbientLighting();
}

// The members are all detached before the only co_await, so code that runs while ambient lighting
// is still switching off already finds no services. The local pointer keeps the ambient service
// alive until disable() has finished, and nothing after that await touches this object.
QCoro::Task<void> VideoPlayerPicture::tearDownShaderServices()
{
    const std::shared_ptr<AmbientLightingService> ambient = std::exchange(m_ambientLightingService, nullptr);
    if (m_videoFilterManager)
        m_videoFilterManager->ambientLightingService = nullptr;
    // Resetting m_shaderService need not destroy the service, since applySavedShaderPreset() keeps
    // its own reference across its awaits. The raw pointer is therefore cleared on the object
    // itself.
    if (auto *shaders = dynamic_cast<MpvShaderService *>(m_shaderService.get()))
        shaders->ambientLightingService = nullptr;
    m_shaderService.reset();
    if (const std::shared_ptr<VideoFilterManager> filter = std::exchange(m_videoFilterManager, nullptr))
        filter->dispose();
    m_autoPipReady = false;
    m_pipFramingSaved = false;
    if (ambient)
        co_await ambient->disable();
}

QCoro::Task<void> VideoPlayerPicture::applySavedShaderPreset()
{
    // The local reference keeps the service alive if tearDownShaderServices() resets the member
    // during one of the awaits below.
    const std::shared_ptr<ShaderService> service = m_shaderService;
    if (!service || !m_screen.environment().app)
        co_return;
    const LifeGuard::Token alive = m_screen.screenLife().token();
    try {
        ShaderProvider *provider = m_screen.environment().shaderProvider;
        const std::shared_ptr<SettingsService> settings = co_await m_screen.environment().app->preferences().settings();
        if (!alive.alive())
            co_return;
        const QString id = ScopedPlayerPrefs::resolve(*settings, ScopedPlayerPrefs::shaderPreset,
                                                      std::optional<MediaItem>(m_screen.currentMetadata()));
        // With a provider the id is looked up through it, otherwise straight from the preset type.
        // An id that neither resolves falls back to off, which is still applied to the player.
        const std::optional<ShaderPreset> found = provider ? provider->findPresetById(id) : ShaderPreset::fromId(id);
        const ShaderPreset preset = found.value_or(ShaderPreset::off());
        co_await service->applyPreset(preset);
        if (!alive.alive() || !m_screen.isOpen())
            co_return;
        // The provider learns of the preset only after the player has taken it. If applyPreset()
        // throws, the provider keeps the preset it had before.
        if (provider)
            provider->setCurrentPreset(preset);
    } catch (...) {
        // The error ends here, so createShaderServicesFor() still goes on to restore ambient
        // lighting after a failed preset.
        appLogger(lcVideoPlayer())
                .debug(QStringLiteral("Could not apply shader preset"), errorText(std::current_exception()));
    }
}

// Returns true only once the service has been enabled. Each missing input (service, player, video
// size, player size) gives false before the preset or the framing is touched, so a refused call
// changes nothing on screen.
QCoro::Task<bool> VideoPlayerPicture::enableAmbientLighting(std::shared_ptr<AmbientLightingService> service)
{
    const std::shared_ptr<Player> player = m_screen.sharedPlayer();
    if (!service || !player || !m_screen.environment().app)
        co_return false;
    const LifeGuard::Token alive = m_screen.screenLife().token();
    const std::optional<QString> width = co_await player->getProperty(QStringLiteral("dwidth"));
    if (!alive.alive())
        co_return false;
    const std::optional<QString> height = co_await player->getProperty(QStringLiteral("dheight"));
    if (!alive.alive() || !width || !height)
        co_return false;
    bool widthOk = false;
    bool heightOk = false;
    const double w = width->toDouble(&widthOk);
    const double h = height->toDouble(&heightOk);
    // The properties arrive as text, so both conversions are checked, and a height of 0 is refused
    // because it divides below. A video of 1920 by 800 gives 2.4 for the source aspect.
    if (!widthOk || !heightOk || h == 0)
        co_return false;
    const std::shared_ptr<VideoFilterManager> filter = m_videoFilterManager;
    if (!filter || !filter->playerSize() || filter->playerSize()->height() == 0)
        co_return false;
    const double outputAspect = filter->playerSize()->width() / filter->playerSize()->height();
    ShaderProvider *provider = m_screen.environment().shaderProvider;
    // The provider's preset counts when there is a provider; the service's own one is asked only
    // without it.
    const bool presetOn = provider ? provider->currentPreset().type != ShaderPresetType::none
                                   : m_shaderService && m_shaderService->currentPreset().type != ShaderPresetType::none;
    // The preset has to be off before ambient lighting starts, as the two must not run together.
    // The provider is updated too, or it would still report the old preset as current.
    if (presetOn && m_shaderService) {
        co_await m_shaderService->applyPreset(ShaderPreset::off());
        if (!alive.alive())
            co_return false;
        if (provider)
            provider->setCurrentPreset(ShaderPreset::off());
    }
    filter->resetToContain();
    // The token is not tested after this await, since nothing here uses the object again. Callers
    // must test their own token before they act on the result.
    co_await service->enable(w / h, outputAspect);
    co_return true;
}

// Reads the saved setting but never writes it, so a restore that fails leaves the user's choice in
// place for the next one.
QCoro::Task<void> VideoPlayerPicture::restoreAmbientLighting()
{
    if (!m_screen.isOpen() || !m_screen.environment().app)
        co_return;
    const LifeGuard::Token alive = m_screen.screenLife().token();
    const std::shared_ptr<SettingsService> settings = co_await m_screen.environment().app->preferences().settings();
    if (!alive.alive() || !m_screen.isOpen() || !settings->read(SettingsService::ambientLighting)
        || !m_ambientLightingService)
        co_return;
    const bool enabled = co_await enableAmbientLighting(m_ambientLightingService);
    if (alive.alive() && enabled)
        m_screen.updateIfOpen({});
}

void VideoPlayerPicture::toggleAmbientLighting()
{
    // The lambda captures nothing and takes the screen and the token as parameters. Parameters are
    // copied into the coroutine's frame, whereas captures would live in the lambda object, which
    // is gone as soon as this method returns.
    auto run = [](VideoPlayerScreenState *self, LifeGuard::Token alive) -> QCoro::Task<void> {
        const std::shared_ptr<AmbientLightingService> service = self->picture()->ambientLightingService();
        if (!service)
            co_return;
        if (service->isEnabled()) {
            co_await service->disable();
            if (!alive.alive())
                co_return;
            if (const std::shared_ptr<VideoFilterManager> filter = self->picture()->videoFilterManager())
                filter->updateVideoFilter();
        } else {
            const bool enabled = co_await self->picture()->enableAmbientLighting(service);
            if (!alive.alive() || !enabled)
                co_return;
        }
        // The state is read back from the service after the switch, so the setting records what
        // was reached. A failed enable has already returned above and leaves the setting alone.
        if (SettingsService *settings = self->settingsOrNull())
            co_await settings->write(SettingsService::ambientLighting, service->isEnabled());
        if (alive.alive())
            self->updateIfOpen({});
    };
    runDetached(run(&m_screen, m_screen.screenLife().token()), QStringLiteral("Ambient lighting toggle failed"));
}

void VideoPlayerPicture::updateAmbientLightingOnResize(QSizeF size)
{
    // A layout pass with no height is skipped, as it would divide by zero; the last aspect then
    // stays in force.
    if (m_ambientLightingService && m_ambientLightingService->isEnabled() && size.height() != 0)
        m_ambientLightingService->updateOutputAspect(size.width() / size.height());
}

// The setting is not written here, unlike in toggleAmbientLighting(), so the next
// restoreAmbientLighting() can bring the light back. The switch-off runs detached and the caller
// changes the framing without waiting for it.
void VideoPlayerPicture::switchAmbientLightingOffForFraming()
{
    if (m_ambientLightingService && m_ambientLightingService->isEnabled())
        runDetached(m_ambientLightingService->disable(), QStringLiteral("Ambient lighting switch-off failed"));
}

double VideoPlayerPicture::setVideoZoom(double scale, bool showToast)
{
    if (!m_videoFilterManager)
        return 1.0;
    switchAmbientLightingOffForFraming();
    // The filter manager returns the scale it really applied. The toast and the caller get that
    // value, not the requested one.
    const double applied = m_videoFilterManager->setZoomScale(scale);
    if (showToast)
        showZoomToast(applied);
    m_screen.updateIfOpen({});
    return applied;
}

void VideoPlayerPicture::setVideoZoom(double zoom)
{
    setVideoZoom(zoom, true);
}

void VideoPlayerPicture::zoomVideoIn()
{
    // The step builds on the scale now in force, so 1.0 becomes 1.01 and the toast reads 101.
    setVideoZoom(zoomScale() + 0.01, true);
}

void VideoPlayerPicture::zoomVideoOut()
{
    setVideoZoom(zoomScale() - 0.01, true);
}

void VideoPlayerPicture::resetVideoZoom()
{
    setVideoZoom(1.0, true);
}

void VideoPlayerPicture::showZoomToast(double scale)
{
    if (!m_screen.toastController() || !m_screen.environment().app)
        return;
    // Rounding matters because the product can fall just short of a whole number: 1.15 * 100 is
    // 114.99999999999999 in a double, which would be cut to 114 instead of 115.
    const qint64 percent = std::llround(scale * 100);
    m_screen.toastController()->show(
            kZoomIcon,
            m_screen.environment().app->texts().current()->videoControls()->zoomPercent({.percent = percent}));
}

void VideoPlayerPicture::cycleBoxFitMode()
{
    switchAmbientLightingOffForFraming();
    m_screen.update([this] {
        if (m_videoFilterManager)
            m_videoFilterManager->cycleBoxFitMode();
    });
}

int VideoPlayerPicture::boxFitModeIndex() const
{
    return m_videoFilterManager ? m_videoFilterManager->boxFitMode() : 0;
}

double VideoPlayerPicture::zoomScale() const
{
    // The fallback equals what setVideoZoom() returns without a filter manager, so both report an
    // unzoomed picture.
    return m_videoFilterManager ? m_videoFilterManager->zoomScale() : 1.0;
}

bool VideoPlayerPicture::ambientLightingEnabled() const
{
    return m_ambientLightingService && m_ambientLightingService->isEnabled();
}

// The filter manager is given the size even while ambient lighting is off, because
// enableAmbientLighting() takes the output aspect from its playerSize() and refuses to start
// without one.
void VideoPlayerPicture::applyVideoLayoutSize(QSizeF size)
{
    if (m_videoFilterManager)
        m_videoFilterManager->updatePlayerSize(size);
    updateAmbientLightingOnResize(size);
}

} // namespace zorvan
