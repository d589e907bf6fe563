/*
 * Connects the host dialog and the discovery view to the session's CompanionRemoteProvider and the
 * application context. Both environments hold the provider through a QPointer, so they can outlive
 * it: state queries then answer false or an empty string, and the helper coroutines end without
 * acting. Actions go through free functions that take their own copy of that pointer. The two
 * environments are owned differently: the discovery view's is a child of its state object, while
 * the dialog's is created and released by pushRemoteSessionDialog around the wait for the dialog.
 */
#include "app/companion_remote/screens/companion_remote_pages.h"

#include "app/companion_remote/providers/companion_remote_provider.h"
#include "app/composition/context/app_context.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/services/settings/preference_services.h"
#include "app/widgets/dialogs/dialogs.h"

namespace zorvan {

namespace {

// A free coroutine with a by-value QPointer, as are the provider helpers below: the parameter is
// copied into the coroutine's frame, so the work does not need the environment that started it. A
// member coroutine would keep only `this`, which could dangle after a suspension. The pointer is
// tested once, at the start, and the provider is not touched again after the await.
QCoro::Task<void> stopHostOf(QPointer<CompanionRemoteProvider> provider)
{
    if (provider && !provider->isDisposed())
        co_await provider->stopHostServer();
}

QCoro::Task<void> newPairingCodeOf(QPointer<CompanionRemoteProvider> provider)
{
    if (provider && !provider->isDisposed())
        co_await provider->newPairingCode();
}

// A provider that is gone or disposed gives std::nullopt; otherwise the provider's own answer is
// passed on unchanged.
QCoro::Task<std::optional<QString>> addPairingCodeTo(QPointer<CompanionRemoteProvider> provider, QString text)
{
    if (!provider || provider->isDisposed())
        co_return std::nullopt;
    co_return co_await provider->addPairingCode(std::move(text));
}

QCoro::Task<void> connectDiscovered(QPointer<CompanionRemoteProvider> provider, DiscoveredHost host)
{
    if (!provider || provider->isDisposed())
        co_return;
    co_await provider->connectToDiscoveredHost(std::move(host));
}

QCoro::Task<void> connectManual(QPointer<CompanionRemoteProvider> provider, QString address)
{
    if (!provider || provider->isDisposed())
        co_return;
    co_await provider->connectToManualHost(std::move(address));
}

// Without a view, or with one that is in no window, there is nothing to show the dialog over, so
// the answer is false and nothing counts as confirmed.
QCoro::Task<bool> confirmOver(QPointer<QQuickItem> view, const i18n::Translations &texts)
{
    if (!view || !view->window())
        co_return false;
    const auto *session = texts.companionRemote()->session();
    ConfirmDialogRequest request{.title = session->newCodeTitle(),
                                 .message = session->newCodeMessage(),
                                 .confirmText = session->newCode(),
                                 .cancelText = std::nullopt,
                                 .isDestructive = false,
                                 .warning = std::nullopt};
    co_return co_await showConfirmDialog(view, texts, std::move(request));
}

} // namespace

// ---- the host dialog ----

ProviderRemoteSessionDialogEnvironment::ProviderRemoteSessionDialogEnvironment(AppContext &context,
                                                                               CompanionRemoteProvider &provider,
                                                                               QQuickItem *view)
    : m_context(context), m_provider(&provider), m_view(view)
{
    // Signal to signal: each change of the provider is passed on as this environment's own
    // `changed`. Qt drops the connection when either object is destroyed.
    connect(&provider, &CompanionRemoteProvider::changed, this, &RemoteSessionDialogEnvironment::changed);
}

bool ProviderRemoteSessionDialogEnvironment::isHostServerRunning() const
{
    // A provider that has been destroyed reads as a host that is not running.
    return m_provider && m_provider->isHostServerRunning();
}

QString ProviderRemoteSessionDialogEnvironment::connectedDeviceName() const
{
    return m_provider ? m_provider->connectedDeviceName() : QString();
}

QString ProviderRemoteSessionDialogEnvironment::connectedDevicePlatform() const
{
    return m_provider ? m_provider->connectedDevicePlatform() : QString();
}

QString ProviderRemoteSessionDialogEnvironment::sessionErrorMessage() const
{
    return m_provider ? m_provider->errorMessage() : QString();
}

QString ProviderRemoteSessionDialogEnvironment::pairingCode() const
{
    return m_provider ? m_provider->pairingCode() : QString();
}

QCoro::Task<bool> ProviderRemoteSessionDialogEnvironment::startHost()
{
    // The provider's own coroutine: it runs to its end even when the dialog
    // (and this environment) went meanwhile.
    return startCompanionRemoteHost(m_provider);
}

QCoro::Task<void> ProviderRemoteSessionDialogEnvironment::stopHost()
{
    return stopHostOf(m_provider);
}

QCoro::Task<bool> ProviderRemoteSessionDialogEnvironment::confirmNewPairingCode()
{
    return confirmOver(m_view, m_context.localeSettings().currentTranslations());
}

QCoro::Task<void> ProviderRemoteSessionDialogEnvironment::newPairingCode()
{
    return newPairingCodeOf(m_provider);
}

QCoro::Task<std::shared_ptr<SettingsService>> ProviderRemoteSessionDialogEnvironment::settings()
{
    return m_context.preferences().settings();
}

const i18n::Translations &ProviderRemoteSessionDialogEnvironment::texts() const
{
    // Looked up on every call instead of being stored, so the caller gets the translations current
    // at that moment.
    return m_context.localeSettings().currentTranslations();
}

// ---- the discovery view ----

ProviderDiscoveryViewEnvironment::ProviderDiscoveryViewEnvironment(AppContext &context,
                                                                   CompanionRemoteProvider &provider)
    : m_context(context), m_provider(&provider)
{}

QCoro::Task<bool> ProviderDiscoveryViewEnvironment::ensureCrypto()
{
    // The role is `remote` because this side looks for a host and connects to it.
    return ensureCompanionRemoteCryptoFromContext(m_provider, CompanionRemoteCryptoRole::remote);
}

bool ProviderDiscoveryViewEnvironment::hasAuthContexts() const
{
    return m_provider && m_provider->isCryptoReady();
}

bool ProviderDiscoveryViewEnvironment::hasPairingCodes() const
{
    return m_provider && m_provider->hasPairingCodes();
}

QCoro::Task<std::optional<QString>> ProviderDiscoveryViewEnvironment::addPairingCode(QString text)
{
    return addPairingCodeTo(m_provider, std::move(text));
}

std::optional<NotifierSubscription>
ProviderDiscoveryViewEnvironment::discoverHosts(std::function<void(const QList<DiscoveredHost> &)> listener)
{
    // With no usable provider the listener is dropped without being called, and the empty optional
    // tells the caller that there is no subscription.
    if (!m_provider || m_provider->isDisposed())
        return std::nullopt;
    return m_provider->discoverHosts(std::move(listener));
}

void ProviderDiscoveryViewEnvironment::stopDiscovery()
{
    if (m_provider && !m_provider->isDisposed())
        m_provider->stopDiscovery();
}

QCoro::Task<void> ProviderDiscoveryViewEnvironment::connectToDiscoveredHost(DiscoveredHost host)
{
    return connectDiscovered(m_provider, std::move(host));
}

QCoro::Task<void> ProviderDiscoveryViewEnvironment::connectToManualHost(QString address)
{
    return connectManual(m_provider, std::move(address));
}

QCoro::Task<std::shared_ptr<SettingsService>> ProviderDiscoveryViewEnvironment::settings()
{
    return m_context.preferences().settings();
}

Clock &ProviderDiscoveryViewEnvironment::clock()
{
    return appClock();
}

const i18n::Translations &ProviderDiscoveryViewEnvironment::texts() const
{
    return m_context.localeSettings().currentTranslations();
}

DiscoveryViewState *createDiscoveryViewState(AppContext &context, CompanionRemoteProvider &provider, QObject *parent)
{
    auto *environment = new ProviderDiscoveryViewEnvironment(context, provider);
    auto *state = new DiscoveryViewState(*environment, parent);
    // The state works on a reference to the environment, so the environment is created first and
    // parented afterwards. QObject deletes its children in its own destructor, which runs after
    // that of DiscoveryViewState, so the environment is still there while the state is torn down.
    // With a null `parent`, the caller has to delete the state, and the environment goes with it.
    environment->setParent(state);
    return state;
}

// ---- the route ----

QCoro::Task<QVariant> pushRemoteSessionDialog(AppContext &context, QQuickItem *from,
                                              CompanionRemoteSessionRequest request)
{
    // Must precede the construction below, which dereferences `request.provider`.
    if (!from || !request.provider)
        co_return QVariant();
    // The state a start still under way reads goes with the dialog; the
    // environment a moment later.
    QPointer<ProviderRemoteSessionDialogEnvironment> environment =
            new ProviderRemoteSessionDialogEnvironment(context, *request.provider, from);
    // The environment has no parent, so it has to be released here on success and on failure
    // alike. An exception from the dialog is therefore held until deleteLater has been called, and
    // then rethrown to the awaiting caller.
    std::exception_ptr failure;
    try {
        co_await showRemoteSessionDialog(from, *environment);
    } catch (...) {
        failure = std::current_exception();
    }
    // The QPointer is null if the environment was destroyed during the wait, and deleteLater must
    // not be called then.
    if (environment)
        environment->deleteLater();
    if (failure)
        std::rethrow_exception(failure);
    // The dialog yields no result, so the route completes with an invalid QVariant, just as when
    // it cannot be shown.
    co_return QVariant();
}

void registerCompanionRemoteSessionRoutes(ScreenRoutes &routes)
{
    // The template argument names the request type that pushRemoteSessionDialog takes as its last
    // parameter; the two have to change together.
    routes.add<CompanionRemoteSessionRequest>(screen_route::companionRemoteSession, &pushRemoteSessionDialog);
}

} // namespace zorvan
