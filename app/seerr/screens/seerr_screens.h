#pragma once

#include "app/widgets/dialogs/dialogs.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QString>

#include <functional>
#include <memory>

namespace zorvan {

namespace i18n {
class Translations;
}

class SeerrAccountProvider;

// What the Seerr connect and settings screens read and call. The provider is
// the profile session's and may go with it.
struct SeerrScreensEnvironment
{
    QPointer<SeerrAccountProvider> seerr;
    std::function<const i18n::Translations &()> texts;
    // Runs work just after the next frame; the next turn of the event loop when unset.
    std::function<void(std::function<void()>)> afterFrame;
    // Asks yes or no (tests); the window's confirmation dialog from the page when unset.
    std::function<QCoro::Task<bool>(ConfirmDialogRequest)> confirm;
};
using SeerrScreensEnvironmentPtr = std::shared_ptr<SeerrScreensEnvironment>;

// Opens the Seerr page for the provider's state, on the navigator nearest to
// `from`: the connect screen while the profile has no session, the settings
// screen while it has one.
void openSeerrScreen(QQuickItem *from, const SeerrScreensEnvironmentPtr &environment);

// Takes the page holding `view` off its navigator (popped with `result` when
// it is the top route); nothing when it is no longer shown.
void closeSeerrPage(QQuickItem *view, const QVariant &result = {});

} // namespace zorvan
