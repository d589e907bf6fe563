/*
 * Connects the home bar to the application: queries go to the context's providers, while actions
 * run over the view given by setView() and do nothing, or answer false, when the view or the flow
 * they need is not there. Provider changes come back as the base class's signals, with cached
 * booleans filtering out changes that leave the bar's answer as it was. The companion remote is
 * reached in two steps, from the view's engine to the root navigation and from there to the
 * session's provider, and both steps are followed as they change.
 */
#include "app/screens/main/context_discover_app_bar_environment.h"

#include "app/companion_remote/providers/companion_remote_provider.h"
#include "app/composition/context/app_context.h"
#include "app/navigation/profile_flows.h"
#include "app/navigation/root_navigation.h"
#include "app/navigation/screen_routes.h"
#include "app/screens/discover_app_bar.h"
#include "app/screens/main/main_screen_focus_scope.h"
#include "app/services/profiles/active_profile_provider.h"
#include "app/services/servers/multi_server_provider.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/widgets/dialogs/dialogs.h"
#include "app/widgets/snack_bar.h"

#include <QLoggingCategory>
#include <QQmlEngine>

namespace zorvan {

ContextDiscoverAppBarEnvironment::ContextDiscoverAppBarEnvironment(AppContext &context, QObject *parent)
    : DiscoverAppBarEnvironment(parent), m_context(context)
{
    // Signal to signal: a provider change is passed on unfiltered, unlike the server changes
    // below.
    connect(&m_context.activeProfileProvider(), &ActiveProfileProvider::changed, this,
            &DiscoverAppBarEnvironment::profilesChanged);
    MultiServerProvider &servers = m_context.serverProvider();
    // Read before connecting, so the first change is compared with the real state: a second server
    // coming online leaves the answer true and emits nothing.
    m_hadOnlinePlex = servers.hasOnlinePlexServers();
    // The bar follows only the answer it shows.
    connect(&servers, &MultiServerProvider::changed, this, [this] {
        const bool online = m_context.serverProvider().hasOnlinePlexServers();
        if (online == m_hadOnlinePlex)
            return;
        m_hadOnlinePlex = online;
        Q_EMIT serversChanged();
    });
}

std::optional<Profile> ContextDiscoverAppBarEnvironment::activeProfile() const
{
    return m_context.activeProfileProvider().activeProfile();
}

QList<Profile> ContextDiscoverAppBarEnvironment::profiles() const
{
    return m_context.activeProfileProvider().profiles();
}

std::optional<QString> ContextDiscoverAppBarEnvironment::avatarUrlFor(const QString &profileId) const
{
    return m_context.activeProfileProvider().avatarUrlFor(profileId);
}

bool ContextDiscoverAppBarEnvironment::hasOnlinePlexServers() const
{
    return m_context.serverProvider().hasOnlinePlexServers();
}

QObject *ContextDiscoverAppBarEnvironment::servers() const
{
    return &m_context.serverProvider();
}

// May be called again with another view or with null. A null view, or one without a QML engine,
// leaves no navigation and so no companion remote.
void ContextDiscoverAppBarEnvironment::setView(QQuickItem *view)
{
    m_view = view;
    QQmlEngine *engine = view ? qmlEngine(view) : nullptr;
    RootNavigation *navigation = engine ? RootNavigation::create(engine, nullptr) : nullptr;
    if (navigation != m_navigation) {
        // Without this, a navigation that is still alive but no longer the view's would go on
        // triggering followCompanionRemote(). One that was destroyed reads as null here, and Qt
        // has already dropped its connection.
        if (m_navigation)
            disconnect(m_navigation, &RootNavigation::sessionCompanionRemoteChanged, this, nullptr);
        m_navigation = navigation;
        if (navigation)
            connect(navigation, &RootNavigation::sessionCompanionRemoteChanged, this,
                    &ContextDiscoverAppBarEnvironment::followCompanionRemote);
    }
    // Runs even when the navigation stayed the same, so every setView() ends with a
    // companionRemoteChanged signal.
    followCompanionRemote();
}

CompanionRemoteProvider *ContextDiscoverAppBarEnvironment::companionRemote() const
{
    CompanionRemoteProvider *provider = m_navigation ? m_navigation->sessionCompanionRemote() : nullptr;
    // A disposed provider counts as none, so the callers need just a null check.
    return provider && !provider->isDisposed() ? provider : nullptr;
}

// The bar follows the session's provider: whether there is one, and whether
// it is connected.
void ContextDiscoverAppBarEnvironment::followCompanionRemote()
{
    CompanionRemoteProvider *provider = companionRemote();
    if (provider != m_companionRemote) {
        // Drops the listener on the former provider before the handle is overwritten. On the first
        // run the handle is empty and disconnect() has no effect.
        disconnect(m_companionRemoteChanges);
        m_companionRemote = provider;
        if (provider)
            m_companionRemoteChanges = connect(provider, &CompanionRemoteProvider::sessionChanged, this, [this] {
                // sessionChanged may come for other reasons than the connection; the bar hears of
                // it just when the connected state flips.
                const bool connected = isCompanionRemoteConnected();
                if (connected == m_companionRemoteConnected)
                    return;
                m_companionRemoteConnected = connected;
                Q_EMIT companionRemoteChanged();
            });
    }
    // The cache is refreshed before the signal, so the next sessionChanged is compared with what
    // the bar was last told. The signal is not filtered here, because the provider itself may have
    // come or gone while the connected state stayed false.
    m_companionRemoteConnected = isCompanionRemoteConnected();
    Q_EMIT companionRemoteChanged();
}

bool ContextDiscoverAppBarEnvironment::offersCompanionRemote() const
{
    return companionRemote() != nullptr;
}

bool ContextDiscoverAppBarEnvironment::isCompanionRemoteConnected() const
{
    const CompanionRemoteProvider *provider = companionRemote();
    return provider && provider->isConnected();
}

void ContextDiscoverAppBarEnvironment::openCompanionRemote(bool sideNavigation)
{
    CompanionRemoteProvider *provider = companionRemote();
    if (!m_view || !provider)
        return;
    // Side navigation (desktop, TV) opens the host dialog; other layouts the
    // remote page.
    auto open = [](AppContext &context, QPointer<QQuickItem> from, QPointer<CompanionRemoteProvider> remote,
                   bool dialog) -> QCoro::Task<void> {
        // Both are guarded pointers copied into the coroutine's frame, so a destroyed view or
        // provider shows up as null.
        if (!from || !remote)
            co_return;
        if (dialog) {
            // The request is a local of the coroutine and stays alive in its frame until the
            // awaited route completes.
            const CompanionRemoteSessionRequest request{.provider = remote.data()};
            co_await openScreenRoute(screen_route::companionRemoteSession, context, from.data(), request);
        } else {
            const MobileRemoteScreenRequest request{.provider = remote.data()};
            co_await openScreenRoute(screen_route::companionRemote, context, from.data(), request);
        }
    };
    runDetached(open(m_context, m_view, provider, sideNavigation),
                QStringLiteral("Opening the companion remote failed"));
}

void ContextDiscoverAppBarEnvironment::openWatchTogether()
{
    if (!m_view)
        return;
    // The lambda captures nothing and gets what it needs as parameters: a coroutine copies those
    // into its frame, whereas captures belong to the lambda object, which is gone when this method
    // returns.
    auto open = [](AppContext &context, QPointer<QQuickItem> from) -> QCoro::Task<void> {
        if (!from)
            co_return;
        const WatchTogetherScreenRequest request;
        co_await openScreenRoute(screen_route::watchTogether, context, from.data(), request);
    };
    runDetached(open(m_context, m_view), QStringLiteral("Opening Watch Together failed"));
}

void ContextDiscoverAppBarEnvironment::openProfilePicker()
{
    if (ProfileFlows *flows = ProfileFlows::of(m_view))
        flows->openProfilePicker(m_view);
}

void ContextDiscoverAppBarEnvironment::openSettings()
{
    if (MainScreenFocusScope *scope = MainScreenFocusScope::of(m_view)) {
        scope->requestOpenSettings();
        return;
    }
    appLogger(lcDiscoverAppBar()).warning(QStringLiteral("No main screen to open the settings in"));
}

QCoro::Task<bool> ContextDiscoverAppBarEnvironment::switchProfile(Profile profile)
{
    // The frame keeps its own guarded pointer, so a setView() during the switch does not change
    // the item the flow was started over.
    QPointer<QQuickItem> view = m_view;
    ProfileFlows *flows = ProfileFlows::of(view);
    if (!flows)
        co_return false;
    // False covers both a switch that reports failure and, above, a view without profile flows.
    co_return co_await flows->switchProfileFrom(view, std::move(profile));
}

QCoro::Task<bool> ContextDiscoverAppBarEnvironment::confirm(QString title, QString message, QString confirmText,
                                                            bool destructive)
{
    QPointer<QQuickItem> view = m_view;
    // An item outside a window has no place for a dialog; the question then counts as declined.
    if (!view || !view->window())
        co_return false;
    ConfirmDialogRequest request{.title = std::move(title),
                                 .message = std::move(message),
                                 .confirmText = std::move(confirmText),
                                 .cancelText = std::nullopt,
                                 .isDestructive = destructive,
                                 .warning = std::nullopt};
    const i18n::Translations &texts = m_context.localeSettings().currentTranslations();
    co_return co_await showConfirmDialog(view, texts, std::move(request));
}

QCoro::Task<void> ContextDiscoverAppBarEnvironment::logout()
{
    QPointer<QQuickItem> view = m_view;
    ProfileFlows *flows = ProfileFlows::of(view);
    if (!flows) {
        appLogger(lcDiscoverAppBar()).warning(QStringLiteral("No profile screens to log out with"));
        co_return;
    }
    co_await flows->logoutFrom(view);
}

void ContextDiscoverAppBarEnvironment::showErrorSnackBar(const QString &message)
{
    // The qualified name picks the free function; inside the class the plain name would find this
    // one-argument member instead.
    if (m_view && m_view->window())
        zorvan::showErrorSnackBar(m_view, message);
}

bool ContextDiscoverAppBarEnvironment::isMounted() const
{
    // Having a view is not enough: an item taken out of its window counts as unmounted, the same
    // test confirm() and showErrorSnackBar() use.
    return m_view && m_view->window();
}

} // namespace zorvan
