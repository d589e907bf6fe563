#pragma once

#include "app/companion_remote/screens/discovery_view.h"
#include "app/companion_remote/screens/remote_session_dialog.h"
#include "app/navigation/screen_routes.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>

namespace zorvan {

class AppContext;
class CompanionRemoteProvider;

// The host dialog's surroundings in the application: the session's provider
// (its host state, start, stop and pairing code), the context's settings and
// texts, and the confirmation dialog over `view`.
class ProviderRemoteSessionDialogEnvironment final : public RemoteSessionDialogEnvironment
{
    Q_OBJECT
public:
    ProviderRemoteSessionDialogEnvironment(AppContext &context, CompanionRemoteProvider &provider, QQuickItem *view);

    bool isHostServerRunning() const override;
    QString connectedDeviceName() const override;
    QString connectedDevicePlatform() const override;
    QString sessionErrorMessage() const override;
    QString pairingCode() const override;
    QCoro::Task<bool> startHost() override;
    QCoro::Task<void> stopHost() override;
    QCoro::Task<bool> confirmNewPairingCode() override;
    QCoro::Task<void> newPairingCode() override;
    QCoro::Task<std::shared_ptr<SettingsService>> settings() override;
    const i18n::Translations &texts() const override;

private:
    AppContext &m_context;
    QPointer<CompanionRemoteProvider> m_provider;
    QPointer<QQuickItem> m_view;
};

// The discovery view's surroundings in the application: the session's
// provider, the context's settings and texts, the program's clock.
class ProviderDiscoveryViewEnvironment final : public DiscoveryViewEnvironment
{
    Q_OBJECT
public:
    ProviderDiscoveryViewEnvironment(AppContext &context, CompanionRemoteProvider &provider);

    QCoro::Task<bool> ensureCrypto() override;
    bool hasAuthContexts() const override;
    bool hasPairingCodes() const override;
    QCoro::Task<std::optional<QString>> addPairingCode(QString text) override;
    std::optional<NotifierSubscription>
    discoverHosts(std::function<void(const QList<DiscoveredHost> &)> listener) override;
    void stopDiscovery() override;
    QCoro::Task<void> connectToDiscoveredHost(DiscoveredHost host) override;
    QCoro::Task<void> connectToManualHost(QString address) override;
    QCoro::Task<std::shared_ptr<SettingsService>> settings() override;
    Clock &clock() override;
    const i18n::Translations &texts() const override;

private:
    AppContext &m_context;
    QPointer<CompanionRemoteProvider> m_provider;
};

// A discovery view's state over the session's provider, owning its
// environment, for the remote screen to hand to DiscoveryView.qml.
DiscoveryViewState *createDiscoveryViewState(AppContext &context, CompanionRemoteProvider &provider,
                                             QObject *parent = nullptr);

// Shows the host dialog of the request's provider over `from`; completes
// when it closes (at once without a provider).
QCoro::Task<QVariant> pushRemoteSessionDialog(AppContext &context, QQuickItem *from,
                                              CompanionRemoteSessionRequest request);

// Registers the host dialog as screen_route::companionRemoteSession.
void registerCompanionRemoteSessionRoutes(ScreenRoutes &routes);

} // namespace zorvan
