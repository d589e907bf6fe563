/*
 * Picks the Seerr page to show, pushes it and takes it off again when it asks to close. The
 * provider's session is read once, at opening, so a later sign-in or sign-out does not swap a page
 * already shown. Each state goes to its page first and is connected to closeSeerrPage only once
 * the page exists.
 */
#include "app/seerr/screens/seerr_screens.h"

#include "app/navigation/navigator.h"
#include "app/navigation/settings_page.h"
#include "app/seerr/screens/seerr_connect_screen.h"
#include "app/seerr/screens/seerr_settings_screen.h"
#include "app/seerr/services/seerr_account_provider.h"
#include "app/seerr/services/seerr_log.h"
#include "app/utils/logging/app_logger.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

namespace zorvan {

namespace {

// Pushes qrc:/Zorvan/seerr/screens/<file> with `state` as its
// "screen"; the page owns the state. Null (the state deleted) when it cannot be shown.
QQuickItem *pushSeerrPage(QQuickItem *from, const QString &file, QObject *state)
{
    Route *route = pushSettingsPage(from, QStringLiteral("qrc:/Zorvan/seerr/screens/"), file, state, lcSeerr(),
                                    QStringLiteral("Seerr"));
    return route ? route->item() : nullptr;
}

} // namespace

void closeSeerrPage(QQuickItem *view, const QVariant &result)
{
    Navigator *navigator = view ? Navigator::of(view) : nullptr;
    Route *route = navigator ? navigator->routeOf(view) : nullptr;
    // Also reached with a null view, which a queued close can pass after its page is gone.
    if (!route)
        return;
    // A page covered by another route is removed in place, since a pop would take the covering
    // page instead; `result` is then dropped.
    if (route == navigator->currentRoute())
        navigator->pop(result);
    else
        navigator->removeRoute(route);
}

void openSeerrScreen(QQuickItem *from, const SeerrScreensEnvironmentPtr &environment)
{
    const SeerrAccountProvider *provider = environment->seerr.data();
    if (provider && provider->session()) {
        auto *state = new SeerrSettingsScreenState(environment);
        QQuickItem *page = pushSeerrPage(from, QStringLiteral("SeerrSettingsScreen.qml"), state);
        // With no page the state is already deleted, so it must not be touched from here on.
        if (!page)
            return;
        QObject::connect(state, &SeerrSettingsScreenState::closeRequested, page,
                         [page = QPointer<QQuickItem>(page)] { closeSeerrPage(page); });
        return;
    }
    auto *state = new SeerrConnectScreenState(environment);
    QQuickItem *page = pushSeerrPage(from, QStringLiteral("SeerrConnectScreen.qml"), state);
    if (!page)
        return;
    // The page as context object ends the connection when the page goes.
    QObject::connect(state, &SeerrConnectScreenState::finished, page,
                     [page = QPointer<QQuickItem>(page)](bool result) { closeSeerrPage(page, result); });
}

} // namespace zorvan
