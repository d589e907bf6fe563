/*
 * Starts the sign-in of a tracker and supplies the dialogs, texts and callbacks it needs.
 * connectTracker() picks the coroutine for the service, which looks up its label and passes a
 * TrackersProvider method to one of two shared flows: device code for Trakt, Simkl and MDBList,
 * relay for MyAnimeList and AniList. Both flows take the common part from baseLaunch(), add their
 * own dialog, connect call and page address, and hand the result to launchTrackerConnect(). The
 * callbacks may run after the page or the provider is gone, so they hold QPointers and test them
 * when called.
 */
#include "app/trackers/screens/tracker_connect_launcher.h"

#include "app/focus/focus_manager.h"
#include "app/i18n/translations.h"
#include "app/trackers/core/device_code.h"
#include "app/trackers/services/oauth_proxy/oauth_proxy_client.h"
#include "app/trackers/services/trackers_provider.h"
#include "app/utils/async/task_helpers.h"
#include "app/widgets/account/auth_error_banner.h"
#include "app/widgets/dialogs/dialogs.h"
#include "app/widgets/dialogs/update_notice.h"
#include "app/widgets/snack_bar.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

namespace zorvan {

namespace {

// Reads the mode from the focus manager of the page's window. A destroyed page, a page without a
// window or a window without a manager counts as not in keyboard mode.
bool keyboardModeOf(const QPointer<QQuickItem> &view)
{
    QQuickWindow *window = view ? view->window() : nullptr;
    FocusManager *focus = window ? FocusManager::of(*window) : nullptr;
    return focus && focus->inputMode().isKeyboardMode();
}

// Shows a sign-in dialog of the widgets (by its file) over the screen; a tap
// outside it leaves it open. Its open button reaches the browser through the
// environment's launcher.
Route *showSignInDialog(const QPointer<QQuickItem> &view, const TrackerScreensEnvironmentPtr &environment,
                        const QString &file, QVariantMap properties)
{
    // An environment with its own showDialog takes over completely: no QML engine is needed and no
    // launcher is added to the properties.
    if (environment->showDialog)
        return environment->showDialog(file, properties);
    QQmlEngine *engine = view ? qmlEngine(view) : nullptr;
    if (!engine)
        return nullptr;
    SignInPageLauncher *launcher = nullptr;
    if (environment->launcher) {
        // The dialog gets only a pointer to this object through its properties, so this function
        // keeps ownership until the route's item can take it over below.
        launcher = new SignInPageLauncher(*environment->launcher);
        properties.insert(QStringLiteral("launcher"), QVariant::fromValue(launcher));
    }
    QQmlComponent component(engine, widgetsFile(file));
    Route *route = nullptr;
    try {
        route = pushScopedDialog(view, component, properties, ScopedDialogOptions{.barrierDismissible = false});
    } catch (...) {
        // A failed push is logged and not passed on. The route stays null, so the launcher is
        // deleted below and the caller gets null.
        appLogger(lcTrackers())
                .warning(QStringLiteral("Trackers: the sign-in dialog could not be shown"),
                         errorText(std::current_exception()));
    }
    if (launcher) {
        // As a child of the dialog's item the launcher lives exactly as long as the dialog that
        // may call it. Without an item nothing would ever free it.
        if (route && route->item())
            launcher->setParent(route->item());
        else
            delete launcher;
    }
    return route;
}

// Fills the parts of a launch that don't depend on the kind of sign-in; showDialog, connect and
// pageOf are left for the caller to set before launching.
template <typename Data>
TrackerConnectLaunch<Data> baseLaunch(const TrackerConnectScreen &screen,
                                      const TrackerScreensEnvironmentPtr &environment, TrackerService service,
                                      QString label)
{
    TrackersProvider *trackers = environment->trackers.data();
    TrackerConnectLaunch<Data> launch;
    launch.screen = screen;
    // A missing provider counts as already active too, which also keeps the later tests from
    // dereferencing null. Only this service matters: while Trakt is connecting, a launch for Simkl
    // is not marked active here.
    launch.alreadyActive = !trackers || trackers->connectingService() == service || trackers->isConnected(service);
    launch.cancel = [provider = QPointer<TrackersProvider>(trackers)] {
        if (provider)
            provider->cancelConnect();
    };
    // The failure text must be made before the label is moved on the next line, or it would name
    // no service.
    launch.failedText = environment->texts().services()->connectFailed({.service = label});
    launch.label = std::move(label);
    launch.isKeyboardMode = environment->isKeyboardMode;
    // The environment's function has priority. The fallback looks at the window each time it is
    // called, so a switch between keyboard and pointer during the sign-in is noticed.
    if (!launch.isKeyboardMode)
        launch.isKeyboardMode = [view = screen.view] { return keyboardModeOf(view); };
    // Gives false when the environment has no launcher, without trying to open the page.
    launch.openPage = [launcher = environment->launcher](const QUrl &url) {
        return launcher && openSignInPage(*launcher, url);
    };
    launch.showSnackBar = environment->showSnackBar;
    // The fallback shows the message on the page, and drops it if the page has been destroyed by
    // then.
    if (!launch.showSnackBar) {
        launch.showSnackBar = [view = screen.view](const QString &message) {
            if (view)
                showSnackBar(view, message);
        };
    }
    return launch;
}

using DeviceCodeConnect = QCoro::Task<bool> (TrackersProvider::*)(TrackersProvider::OnDeviceCode);
using RelayConnect = QCoro::Task<bool> (TrackersProvider::*)(TrackersProvider::OnRelayStart);

// A task that finishes at once with false. It lets the connect callbacks return the same task type
// whether or not the provider still exists.
QCoro::Task<bool> notConnected()
{
    co_return false;
}

// The parameters are taken by value because the coroutine can suspend at co_await, after the
// caller's own variables are gone. The method pointer decides which tracker is connected, so it
// has to match the service, which baseLaunch() uses for its active test.
QCoro::Task<void> startDeviceCodeConnection(TrackerConnectScreen screen, TrackerScreensEnvironmentPtr environment,
                                            TrackerService service, QString label, DeviceCodeConnect connect)
{
    TrackerConnectLaunch<DeviceCode> launch = baseLaunch<DeviceCode>(screen, environment, service, label);
    // The label is captured as a copy, since the dialog is built later, when a device code has
    // arrived.
    launch.showDialog = [view = screen.view, environment, label](const DeviceCode &code, std::function<void()>) {
        const QVariantMap properties{
                {QStringLiteral("userCode"), code.userCode},
                {QStringLiteral("verificationUrl"), code.verificationUrl},
                {QStringLiteral("verificationUrlComplete"), code.verificationUrlComplete.value_or(QString())},
                {QStringLiteral("serviceName"), label},
        };
        return showSignInDialog(view, environment, QStringLiteral("account/DeviceCodeDialog.qml"), properties);
    };
    // The provider is tested when the connect runs, not when the launch is built, so one destroyed
    // in between gives false instead of a call through a null pointer.
    launch.connect = [provider = environment->trackers, connect](std::function<void(const DeviceCode &)> onData) {
        if (!provider)
            return notConnected();
        return (provider.data()->*connect)(std::move(onData));
    };
    launch.pageOf = [](const DeviceCode &code) {
        // The complete address is preferred, but an empty one counts as absent and falls back to
        // the plain address.
        if (code.verificationUrlComplete && !code.verificationUrlComplete->isEmpty())
            return *code.verificationUrlComplete;
        return code.verificationUrl;
    };
    co_await launchTrackerConnect(std::move(launch));
}

// Works like startDeviceCodeConnection(), but the provider reports a start address instead of a
// code, and that one address serves both the dialog and the page to open.
QCoro::Task<void> startRelayConnection(TrackerConnectScreen screen, TrackerScreensEnvironmentPtr environment,
                                       TrackerService service, QString label, RelayConnect connect)
{
    TrackerConnectLaunch<OAuthProxyStart> launch = baseLaunch<OAuthProxyStart>(screen, environment, service, label);
    launch.showDialog = [view = screen.view, environment, label](const OAuthProxyStart &start, std::function<void()>) {
        const QVariantMap properties{
                {QStringLiteral("startUrl"), start.url},
                {QStringLiteral("serviceName"), label},
        };
        return showSignInDialog(view, environment, QStringLiteral("account/OAuthProxyDialog.qml"), properties);
    };
    launch.connect = [provider = environment->trackers, connect](std::function<void(const OAuthProxyStart &)> onData) {
        if (!provider)
            return notConnected();
        return (provider.data()->*connect)(std::move(onData));
    };
    launch.pageOf = [](const OAuthProxyStart &start) { return start.url; };
    co_await launchTrackerConnect(std::move(launch));
}

} // namespace

QCoro::Task<void> startTraktConnection(TrackerConnectScreen screen, TrackerScreensEnvironmentPtr environment)
{
    const QString label = environment->texts().trakt()->title();
    // The environment is copied rather than moved, while the screen, not needed here again, is
    // moved on.
    co_await startDeviceCodeConnection(std::move(screen), environment, TrackerService::trakt, label,
                                       &TrackersProvider::connectTrakt);
}

QCoro::Task<void> startSimklConnection(TrackerConnectScreen screen, TrackerScreensEnvironmentPtr environment)
{
    const QString label = environment->texts().services()->names()->simkl();
    co_await startDeviceCodeConnection(std::move(screen), environment, TrackerService::simkl, label,
                                       &TrackersProvider::connectSimkl);
}

QCoro::Task<void> startMdblistConnection(TrackerConnectScreen screen, TrackerScreensEnvironmentPtr environment)
{
    const QString label = environment->texts().services()->names()->mdblist();
    co_await startDeviceCodeConnection(std::move(screen), environment, TrackerService::mdblist, label,
                                       &TrackersProvider::connectMdblist);
}

QCoro::Task<void> startMalConnection(TrackerConnectScreen screen, TrackerScreensEnvironmentPtr environment)
{
    const QString label = environment->texts().services()->names()->mal();
    // The service and the provider method are given separately and must name the same tracker.
    co_await startRelayConnection(std::move(screen), environment, TrackerService::mal, label,
                                  &TrackersProvider::connectMal);
}

QCoro::Task<void> startAnilistConnection(TrackerConnectScreen screen, TrackerScreensEnvironmentPtr environment)
{
    const QString label = environment->texts().services()->names()->anilist();
    co_await startRelayConnection(std::move(screen), environment, TrackerService::anilist, label,
                                  &TrackersProvider::connectAnilist);
}

// Returns without waiting for the sign-in to finish. Both references are copied into the
// coroutine's parameters, so a caller may pass a local screen, as the services screen does. The
// text given to runDetached() differs by service, so a failure can be told apart. The switch has
// no default, which lets compilers warn when a new TrackerService value has no case; such a value
// would start nothing.
void connectTracker(const TrackerConnectScreen &screen, const TrackerScreensEnvironmentPtr &environment,
                    TrackerService service)
{
    // The connect of each service, as the services screen starts it.
    switch (service) {
    case TrackerService::trakt:
        runDetached(startTraktConnection(screen, environment), QStringLiteral("Trakt connect failed"));
        return;
    case TrackerService::mal:
        runDetached(startMalConnection(screen, environment), QStringLiteral("MyAnimeList connect failed"));
        return;
    case TrackerService::anilist:
        runDetached(startAnilistConnection(screen, environment), QStringLiteral("AniList connect failed"));
        return;
    case TrackerService::simkl:
        runDetached(startSimklConnection(screen, environment), QStringLiteral("Simkl connect failed"));
        return;
    case TrackerService::mdblist:
        runDetached(startMdblistConnection(screen, environment), QStringLiteral("MDBList connect failed"));
        return;
    }
}

} // namespace zorvan
