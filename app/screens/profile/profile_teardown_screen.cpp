/*
 * Confirms destructive account and profile actions and then runs them, and puts the sign-in screen
 * in place of every route. Both flows ask first, and after each wait that is followed by more UI
 * work they check that the calling item is still in a window. They hold `scope` and `texts` by
 * reference across suspensions, so the caller keeps both alive until the task ends. Cancelling, or
 * losing the screen before the work starts, gives false.
 */
#include "app/screens/profile/profile_teardown_screen.h"

#include "app/connection/connection_registry.h"
#include "app/i18n/translations.h"
#include "app/navigation/navigator.h"
#include "app/services/profiles/profile_teardown.h"
#include "app/services/services_log.h"
#include "app/utils/logging/app_logger.h"
#include "app/widgets/dialogs/dialogs.h"
#include "app/widgets/snack_bar.h"

#include <QQmlComponent>
#include <QQmlEngine>

namespace zorvan {

namespace {

// The QPointer turns null when the item is deleted, and window() is null once the item has left
// the scene, so this covers both ways a screen can go while a coroutine waits.
bool isShownProfileTeardownScreen(const QPointer<QQuickItem> &context)
{
    return context && context->window();
}

} // namespace

QCoro::Task<bool> confirmAndSignOutPlexAccount(QPointer<QQuickItem> context, const SessionTeardownScope &scope,
                                               const i18n::Translations &texts, QString connectionId)
{
    const std::optional<PlexAccountConnection> account = co_await scope.connectionRegistry.getPlexAccount(connectionId);
    if (!account || !isShownProfileTeardownScreen(context))
        co_return false;
    DeleteConfirmationRequest request{
            .title = texts.profiles()->signOutPlexTitle(),
            .message = texts.profiles()->signOutPlexMessage({.displayName = account->displayName()}),
            .confirmText = texts.profiles()->signOut(),
            .warning = std::nullopt,
    };
    const bool confirmed = co_await showDeleteConfirmation(context, texts, std::move(request));
    if (!confirmed || !isShownProfileTeardownScreen(context))
        co_return false;
    // The callbacks keep their own QPointer copies and isMounted looks again on each call, so they
    // can outlive the item. The two snack bar callbacks don't check the screen themselves.
    SignOutUi ui{
            .isMounted = [context] { return isShownProfileTeardownScreen(context); },
            .showSuccess = [context](QString text) { showSuccessSnackBar(context, text); },
            .showError = [context](QString text) { showErrorSnackBar(context, text); },
    };
    co_return co_await signOutPlexAccount(scope, *account, std::move(ui), texts.profiles()->signedOutPlex(),
                                          texts.profiles()->signOutFailed());
}

QCoro::Task<bool> confirmAndDeleteProfile(QPointer<QQuickItem> context, const SessionTeardownScope &scope,
                                          const i18n::Translations &texts, Profile profile, DeleteProfilePrompt prompt)
{
    if (!isShownProfileTeardownScreen(context))
        co_return false;
    DeleteConfirmationRequest request{
            .title = prompt.title,
            .message = prompt.message,
            .confirmText = prompt.confirmText,
            .warning = std::nullopt,
    };
    const bool confirmed = co_await showDeleteConfirmation(context, texts, std::move(request));
    if (!confirmed || !isShownProfileTeardownScreen(context))
        co_return false;
    // The exception is kept instead of passed on, so the caller sees a failed deletion as false
    // and needs no handler.
    std::exception_ptr error;
    try {
        co_await deleteProfile(scope, profile);
    } catch (...) {
        error = std::current_exception();
    }
    // A finished deletion counts as true even if the screen went away meanwhile.
    if (!error)
        co_return true;
    appLogger(lcProfileSwitch()).warning(QStringLiteral("Failed to delete profile ") + profile.id(), errorText(error));
    if (isShownProfileTeardownScreen(context))
        showErrorSnackBar(context, texts.errors()->failedToDeleteProfile({.displayName = profile.displayName()}));
    co_return false;
}

QCoro::Task<bool> confirmAndDeleteProfile(QPointer<QQuickItem> context, const SessionTeardownScope &scope,
                                          const i18n::Translations &texts, Profile profile)
{
    // The prompt is built before `profile` is moved from below, because its message needs the
    // display name.
    DeleteProfilePrompt prompt{
            .title = texts.profiles()->deleteThisProfileTitle(),
            .message = texts.profiles()->deleteThisProfileMessage({.displayName = profile.displayName()}),
            .confirmText = std::nullopt,
    };
    co_return co_await confirmAndDeleteProfile(std::move(context), scope, texts, std::move(profile), std::move(prompt));
}

void showSignInScreen(Navigator &root)
{
    QQmlEngine *engine = qmlEngine(&root);
    if (!engine) {
        appLogger(lcProfileSwitch()).warning(QStringLiteral("No engine to show the sign-in screen with"));
        return;
    }
    // By its type in the module, wherever the sign-in screen's file lives.
    QQmlComponent component(engine);
    component.setData(QByteArrayLiteral("import Zorvan\nAuthScreen {}\n"), QUrl());
    auto *page = qobject_cast<QQuickItem *>(component.create(qmlContext(&root)));
    // Null also when the component did not compile; errorString() then holds the reasons. The
    // navigator has not been touched yet, so a failure leaves its routes as they were.
    if (!page) {
        appLogger(lcProfileSwitch())
                .warning(QStringLiteral("The sign-in screen could not be made"), component.errorString());
        return;
    }
    root.pushAndRemoveAll(page);
}

} // namespace zorvan
