/*
 * Hands a video URL to the player chosen in the settings and answers whether the player took it.
 * launch turns away unsupported platforms and incomplete requests, then awaits launchSelected,
 * which finds the URL, reads the player and sorts the outcome. launchSelected and its helpers may
 * throw; launch catches what they throw, logs it and tries to show a general message, so callers
 * only have to look at the boolean.
 */
#include "app/services/playback/external_player_service.h"

#include "app/i18n/translations.h"
#include "app/media/media_server_client.h"
#include "app/services/services_log.h"
#include "app/services/settings/settings_keys.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/platform_detector.h"

namespace zorvan {

namespace {

void showError(const ExternalPlayerService::Screen &screen, const QString &text)
{
    // The callback is optional: without one the message is dropped and the launch still ends with
    // its normal answer.
    if (screen.showError)
        screen.showError(text);
}

const i18n::Translations &textsOf(const ExternalPlayerService::Screen &screen)
{
    // This can throw while a failure is being reported, which is why launch wraps its own message
    // in a second try.
    if (!screen.texts)
        throw StateError(QStringLiteral("No texts to show the external player's messages in"));
    return screen.texts();
}

// Steps 2 to 5 of a launch; their failures reach the caller.
QCoro::Task<bool> launchSelected(ExternalPlayerService::Launch launch, ExternalPlayerService::Screen screen)
{
    QString url;
    if (launch.videoUrl) {
        url = *launch.videoUrl;
    } else {
        const std::optional<QString> resolved = co_await launch.client->playback().resolveExternalPlaybackUrl(
                launch.item, launch.mediaIndex, launch.mediaSourceId);
        // An absent and an empty URL end alike, before the settings or a player are touched.
        if (!resolved || resolved->isEmpty()) {
            showError(screen, textsOf(screen).messages()->fileInfoNotAvailable());
            co_return false;
        }
        url = *resolved;
    }
    if (!screen.settings)
        throw StateError(QStringLiteral("SettingsService has not been initialized. Call SettingsService.getInstance() "
                                        "first."));
    const ExternalPlayer player = screen.settings->read(SettingsCatalogue::selectedExternalPlayer);
    switch (player.launchWithOutcome(url, screen.launch)) {
    case ExternalLaunchOutcome::launched:
        co_return true;
    case ExternalLaunchOutcome::notHandedOver:
        showError(screen, textsOf(screen).externalPlayer()->handOverFailed({.name = player.name}));
        co_return false;
    // Leaves the switch for the "not installed" message below it.
    case ExternalLaunchOutcome::notStarted:
        break;
    }
    showError(screen, textsOf(screen).externalPlayer()->appNotInstalled({.name = player.name}));
    co_return false;
}

} // namespace

QCoro::Task<bool> ExternalPlayerService::launch(Launch launch, Screen screen)
{
    if (!PlatformDetector::supportsExternalPlayers())
        co_return false;
    if (!launch.videoUrl && !launch.client) {
        appLogger(lcServers())
                .error(QStringLiteral("ExternalPlayerService.launch requires either videoUrl or client+metadata"));
        co_return false;
    }
    std::exception_ptr failure;
    try {
        // The request is moved but the screen is copied, since the failure path below still needs
        // it.
        const bool launched = co_await launchSelected(std::move(launch), screen);
        co_return launched;
    } catch (...) {
        failure = std::current_exception();
    }
    appLogger(lcServers()).error(QStringLiteral("Failed to launch external player"), errorText(failure));
    try {
        showError(screen, textsOf(screen).externalPlayer()->launchFailed());
    } catch (...) {
        appLogger(lcServers())
                .debug(QStringLiteral("The failure could not be shown"), errorText(std::current_exception()));
    }
    co_return false;
}

} // namespace zorvan
