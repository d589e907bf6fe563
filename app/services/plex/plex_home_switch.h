#pragma once

#include "app/profiles/profile.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

// The switch of a Plex account to one of its Home users: the user token is
// obtained from the account token through the account API's switch call,
// asking for the user's PIN when it is needed and again after a wrong one.

namespace zorvan {

namespace i18n {
class Translations;
}
class MediaServerHttpException;
class PlexAccountClients;
class PlexAuthService;
class ProfileConnectionRegistry;
struct PlexAccountConnection;

// The outcome of a switch (PlexHomeSwitchStatus, with the identity records).
struct PlexHomeSwitchResult
{
    PlexHomeSwitchStatus status = PlexHomeSwitchStatus::failed;
    std::optional<QString> token; // only with success

    friend bool operator==(const PlexHomeSwitchResult &, const PlexHomeSwitchResult &) = default;
};

// Asks the person at the screen for a Home user's PIN; `errorMessage` is shown
// with the question (after a wrong PIN). Answers the PIN, or none when the
// question was dismissed.
using PlexPinPrompt = std::function<QCoro::Task<std::optional<QString>>(std::optional<QString> errorMessage)>;

// A prompt that never asks and always answers none: a switch that needs a PIN
// then ends as cancelled.
PlexPinPrompt noPlexPinPrompt();

// The user token of Home user `homeUserId`. With `requirePin` the prompt is
// asked first; a 403 with error code 1041 (wrong or missing PIN) asks again
// with "Incorrect PIN. Please try again."; a dismissed prompt gives
// cancelled; any other failure is logged and gives failed. The PIN travels
// only in the switch request, which the log redactor masks.
QCoro::Task<PlexHomeSwitchResult> switchPlexHomeUserWithPin(QString accountToken, PlexAuthService &service,
                                                            QString homeUserId, QString displayName,
                                                            PlexPinPrompt pinPrompt, bool requirePin,
                                                            const i18n::Translations &texts);

// The same switch over a Plex account client made for the call (and disposed
// after it). On success with `persistTo` and `persistProfileId` both given,
// stores the link {profile, account, token, Home user, not default, acquired
// now} in that registry.
QCoro::Task<PlexHomeSwitchResult> mintPlexHomeUserToken(PlexAccountConnection connection, QString homeUserId,
                                                        QString displayName, PlexPinPrompt pinPrompt, bool requirePin,
                                                        PlexAccountClients &clients, const i18n::Translations &texts,
                                                        ProfileConnectionRegistry *persistTo = nullptr,
                                                        std::optional<QString> persistProfileId = std::nullopt);

// Whether the account API refused a switch for a wrong PIN: the answer is an
// object whose "errors" list begins with an object of "code" 1041.
bool isInvalidPlexPin(const MediaServerHttpException &error);

} // namespace zorvan
