#pragma once

#include "app/navigation/navigator.h"
#include "app/trackers/core/tracker_service.h"
#include "app/trackers/screens/tracker_screens.h"
#include "app/trackers/services/trackers_log.h"
#include "app/utils/logging/app_logger.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace zorvan {

struct DeviceCode;
struct OAuthProxyStart;

// The screen a connect was started from. It counts as shown while its view
// lives and `isShown` says so (the screen has not been left).
struct TrackerConnectScreen
{
    QPointer<QQuickItem> view;
    std::function<bool()> isShown;

    bool shown() const { return view && (!isShown || isShown()); }
};

// One connect as the launcher runs it, over the sign-in data `Data` (a
// DeviceCode or an OAuthProxyStart).
template <typename Data>
struct TrackerConnectLaunch
{
    TrackerConnectScreen screen;
    // Shows the sign-in dialog for the data (a tap outside it does not close
    // it); `cancel` is its cancel action. Gives its route, null when none shows.
    std::function<Route *(const Data &data, std::function<void()> cancel)> showDialog;
    // The provider's connect: hands the sign-in data to its callback as soon
    // as it is known; true when the account is connected at the end.
    std::function<QCoro::Task<bool>(std::function<void(const Data &)> onData)> connect;
    // The service is connecting already or is connected.
    bool alreadyActive = false;
    std::function<void()> cancel;
    QString label;
    // The sign-in page to open for the data.
    std::function<QString(const Data &data)> pageOf;
    // Whether the user steers with keys now; the browser opens by itself only
    // for pointer use.
    std::function<bool()> isKeyboardMode;
    // Opens a page in the browser; false when it could not.
    std::function<bool(const QUrl &url)> openPage;
    std::function<void(const QString &message)> showSnackBar;
    // The connect-failed text for the label.
    QString failedText;
};

// Runs one connect: shows the dialog when the sign-in data arrives (while the
// screen is shown), opens the page in the browser for pointer use, closes the
// dialog at the end and reports a connect that did not end connected in a
// snack bar, while the screen is shown. Closing the dialog in any way cancels
// the connect. Does nothing when the service is already active.
template <typename Data>
QCoro::Task<void> launchTrackerConnect(TrackerConnectLaunch<Data> launch)
{
    if (launch.alreadyActive)
        co_return;
    const bool openBrowser = !(launch.isKeyboardMode && launch.isKeyboardMode());
    struct DialogState
    {
        bool open = false;
        QPointer<Route> route;
    };
    auto dialog = std::make_shared<DialogState>();
    const TrackerConnectScreen screen = launch.screen;
    auto cancel = launch.cancel;
    auto showDialog = launch.showDialog;
    auto pageOf = launch.pageOf;
    auto openPage = launch.openPage;
    const QString label = launch.label;
    auto onData = [dialog, screen, cancel, showDialog, pageOf, openPage, label, openBrowser](const Data &data) {
        if (!screen.shown())
            return;
        dialog->open = true;
        auto cancelAction = [dialog, cancel] {
            dialog->open = false;
            if (cancel)
                cancel();
        };
        Route *route = showDialog ? showDialog(data, cancelAction) : nullptr;
        dialog->route = route;
        if (route) {
            // However the dialog goes (its Cancel, Back), the connect ends.
            QObject::connect(route, &Route::popped, route, [dialog, cancel](const QVariant &) {
                if (!dialog->open)
                    return;
                dialog->open = false;
                if (cancel)
                    cancel();
            });
        }
        if (openBrowser && openPage) {
            const QUrl page(pageOf(data));
            bool opened = false;
            QString failure;
            try {
                opened = openPage(page);
            } catch (...) {
                failure = errorText(std::current_exception());
            }
            if (!opened)
                appLogger(lcTrackers()).debug(label + QStringLiteral(": failed to auto-launch browser"), failure);
        }
    };
    const bool connected = co_await launch.connect(onData);
    if (!launch.screen.shown())
        co_return;
    if (dialog->open) {
        dialog->open = false;
        if (Route *route = dialog->route.data())
            route->navigator().removeRoute(route);
    }
    if (!connected && launch.showSnackBar)
        launch.showSnackBar(launch.failedText);
}

// The five start functions: each reads the trackers provider and runs its
// service's connect through launchTrackerConnect from `screen`.
QCoro::Task<void> startTraktConnection(TrackerConnectScreen screen, TrackerScreensEnvironmentPtr environment);
QCoro::Task<void> startSimklConnection(TrackerConnectScreen screen, TrackerScreensEnvironmentPtr environment);
QCoro::Task<void> startMdblistConnection(TrackerConnectScreen screen, TrackerScreensEnvironmentPtr environment);
QCoro::Task<void> startMalConnection(TrackerConnectScreen screen, TrackerScreensEnvironmentPtr environment);
QCoro::Task<void> startAnilistConnection(TrackerConnectScreen screen, TrackerScreensEnvironmentPtr environment);

// Runs the start function of `service` from `screen`, not awaited.
void connectTracker(const TrackerConnectScreen &screen, const TrackerScreensEnvironmentPtr &environment,
                    TrackerService service);

} // namespace zorvan
