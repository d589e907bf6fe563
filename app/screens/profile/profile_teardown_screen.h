#pragma once

#include "app/profiles/profile.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QString>

#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

class Navigator;
struct SessionTeardownScope;

// Asks before signing the Plex account `connectionId` out and then signs it
// out with everything hanging off it. False without a dialog when the account
// is gone already; true when it was signed out. `scope` must outlive the call.
QCoro::Task<bool> confirmAndSignOutPlexAccount(QPointer<QQuickItem> context, const SessionTeardownScope &scope,
                                               const i18n::Translations &texts, QString connectionId);

// The question asked before a profile is deleted.
struct DeleteProfilePrompt
{
    QString title;
    QString message;
    // The confirm button's label; the delete dialog's own when none.
    std::optional<QString> confirmText;
};

// Asks `prompt` before deleting `profile`; true only when it was deleted. A
// failed deletion is logged ("Failed to delete profile <id>") and shown as
// "Failed to delete {displayName}" while the screen is still there.
QCoro::Task<bool> confirmAndDeleteProfile(QPointer<QQuickItem> context, const SessionTeardownScope &scope,
                                          const i18n::Translations &texts, Profile profile, DeleteProfilePrompt prompt);
// The same with the profile picker's question ("Delete this profile?").
QCoro::Task<bool> confirmAndDeleteProfile(QPointer<QQuickItem> context, const SessionTeardownScope &scope,
                                          const i18n::Translations &texts, Profile profile);

// Makes the sign-in screen the root navigator's only route.
void showSignInScreen(Navigator &root);

} // namespace zorvan
