#include "app/services/plex/plex_home_switch.h"

#include "app/connection/plex_account_connection.h"
#include "app/connection/profile_connection_registry.h"
#include "app/exceptions/media_server_exceptions.h"
#include "app/i18n/translations.h"
#include "app/services/plex/plex_auth_service.h"
#include "app/services/services_log.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

constexpr qint64 kInvalidPinCode = 1041;

} // namespace

PlexPinPrompt noPlexPinPrompt()
{
    return [](std::optional<QString>) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
}

bool isInvalidPlexPin(const MediaServerHttpException &error)
{
    if (!error.responseData())
        return false;
    const JsonValue body = error.responseData()->json();
    if (!body.isObject())
        return false;
    const JsonValue errors = body.member("errors");
    if (!errors.isList() || errors.size() == 0)
        return false;
    const JsonValue first = errors.list().first();
    return first.isObject() && first.member("code").integer() == kInvalidPinCode;
}

QCoro::Task<PlexHomeSwitchResult> switchPlexHomeUserWithPin(QString accountToken, PlexAuthService &service,
                                                            QString homeUserId, QString displayName,
                                                            PlexPinPrompt pinPrompt, bool requirePin,
                                                            const i18n::Translations &texts)
{
    std::optional<QString> errorMessage;
    const QString failure = QStringLiteral("switchPlexHomeUserWithPin failed for ") + displayName;
    while (true) {
        std::optional<QString> pin;
        if (requirePin) {
            pin = co_await pinPrompt(errorMessage);
            if (!pin)
                co_return PlexHomeSwitchResult{.status = PlexHomeSwitchStatus::cancelled};
        }
        try {
            QString token = co_await service.switchToUser(homeUserId, accountToken, pin);
            co_return PlexHomeSwitchResult{.status = PlexHomeSwitchStatus::success, .token = std::move(token)};
        } catch (const MediaServerHttpException &error) {
            if (error.statusCode() != 403 || !isInvalidPlexPin(error)) {
                appLogger(lcPlexHome()).error(failure, errorText(std::current_exception()));
                co_return PlexHomeSwitchResult{.status = PlexHomeSwitchStatus::failed};
            }
        } catch (...) {
            appLogger(lcPlexHome()).error(failure, errorText(std::current_exception()));
            co_return PlexHomeSwitchResult{.status = PlexHomeSwitchStatus::failed};
        }
        // A wrong (or missing) PIN: ask again, with the reason.
        errorMessage = texts.profiles()->incorrectPinTryAgain();
        requirePin = true;
    }
}

QCoro::Task<PlexHomeSwitchResult> mintPlexHomeUserToken(PlexAccountConnection connection, QString homeUserId,
                                                        QString displayName, PlexPinPrompt pinPrompt, bool requirePin,
                                                        PlexAccountClients &clients, const i18n::Translations &texts,
                                                        ProfileConnectionRegistry *persistTo,
                                                        std::optional<QString> persistProfileId)
{
    const std::unique_ptr<PlexAuthService> service = co_await clients.create();
    std::exception_ptr failure;
    PlexHomeSwitchResult result;
    try {
        result = co_await switchPlexHomeUserWithPin(connection.accountToken, *service, homeUserId, displayName,
                                                    std::move(pinPrompt), requirePin, texts);
        if (result.status == PlexHomeSwitchStatus::success && persistTo && persistProfileId) {
            const ProfileConnection link{.profileId = *persistProfileId,
                                         .connectionId = connection.id,
                                         .userToken = result.token,
                                         .userIdentifier = homeUserId,
                                         .isDefault = false,
                                         .tokenAcquiredAt = appClock().now()};
            co_await persistTo->upsert(link);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    service->dispose();
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

} // namespace zorvan
