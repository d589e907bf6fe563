#pragma once

#include "app/profiles/profile.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QString>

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

// Asks before deleting `profile`; true only when it was deleted.
QCoro::Task<bool> confirmAndDeleteProfile(QPointer<QQuickItem> context, const SessionTeardownScope &scope,
                                          const i18n::Translations &texts, Profile profile);

// Makes the sign-in screen the root navigator's only route.
void showSignInScreen(Navigator &root);

} // namespace zorvan
