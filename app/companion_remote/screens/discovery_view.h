#pragma once

#include "app/companion_remote/discovery/discovered_host.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/base_notifier.h"
#include "app/utils/clock.h"
#include "app/utils/notify_sections.h"
#include "app/widgets/text_input/text_editing_controller.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

class SettingsService;

// The short message a failed connect shows in the discovery view: a
// PeerError by its type (timed out, not found, authentication) or its own
// message; any other error by the phrases its text holds, else "Failed to
// connect: " and the text (each without its first "Exception: ").
QString companionRemotePairingErrorMessage(const i18n::Translations &texts, const std::exception_ptr &error);

// The manual address field's check, run on submit: the message for an empty
// text or one that does not split at ":" into exactly two parts; none when
// it may be dialled.
std::optional<QString> validateCompanionHostAddress(const i18n::Translations &texts, const QString &text);

// The icon glyph of a host's platform text: a desktop for "macos" and for
// "windows" (one each), a laptop for "linux", a phone for anything else.
int companionRemotePlatformIcon(const QString &platform);

// What the discovery view reads and asks of the companion remote around it:
// crypto readiness, the pairing codes typed on this device, the LAN host
// list, the two ways of connecting, the saved address's settings and the
// clock of the search timer. The application's is made over the session's
// provider; tests script it.
class DiscoveryViewEnvironment : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Makes the auth contexts of the active profile; may fail.
    virtual QCoro::Task<bool> ensureCrypto() = 0;
    virtual bool hasAuthContexts() const = 0;
    virtual bool hasPairingCodes() const = 0;
    // Keeps a typed code (the auth contexts are rebuilt with it); the error
    // text when it is not a pairing code.
    virtual QCoro::Task<std::optional<QString>> addPairingCode(QString text) = 0;
    // The host lists as they change; none without auth contexts.
    virtual std::optional<NotifierSubscription>
    discoverHosts(std::function<void(const QList<DiscoveredHost> &)> listener) = 0;
    // Stops the listener, which then reports an empty list.
    virtual void stopDiscovery() = 0;
    virtual QCoro::Task<void> connectToDiscoveredHost(DiscoveredHost host) = 0;
    virtual QCoro::Task<void> connectToManualHost(QString address) = 0;

    virtual QCoro::Task<std::shared_ptr<SettingsService>> settings() = 0;
    virtual Clock &clock() = 0;
    virtual const i18n::Translations &texts() const = 0;
};

// The hosts the discovery view lists, in the order the listener gave them.
class DiscoveredHostsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the discovery view's host list")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { NameRole = Qt::UserRole + 1, PlatformRole, PlatformIconRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_hosts.size()); }
    const QList<DiscoveredHost> &hosts() const { return m_hosts; }
    void setHosts(const QList<DiscoveredHost> &hosts);

Q_SIGNALS:
    void countChanged();

private:
    QList<DiscoveredHost> m_hosts;
};

// The discovery view's state (DiscoveryView.qml): crypto check, then the
// search for hosts until one answers or ten seconds pass, the pairing-code
// field, the host list and the manual address form, and the pairing message
// of the last failed connect. A connect stops the host search for the rest of
// the view's life.
class DiscoveryViewState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made with its environment")
    Q_PROPERTY(bool isConnecting READ isConnecting NOTIFY connectingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY connectingChanged)
    Q_PROPERTY(bool showManualEntry READ showManualEntry NOTIFY manualEntryChanged)
    Q_PROPERTY(bool cryptoReady READ cryptoReady NOTIFY cryptoChanged)
    Q_PROPERTY(bool initializingCrypto READ initializingCrypto NOTIFY cryptoChanged)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY searchChanged)
    Q_PROPERTY(zorvan::DiscoveryViewState::Section section READ section NOTIFY searchChanged)
    Q_PROPERTY(zorvan::DiscoveredHostsModel *hosts READ hostsModel CONSTANT)
    Q_PROPERTY(zorvan::TextEditingController *hostAddressController READ hostAddressController CONSTANT)
    Q_PROPERTY(QString hostAddressError READ hostAddressErrorText NOTIFY manualEntryChanged)
    Q_PROPERTY(zorvan::TextEditingController *pairingCodeController READ pairingCodeController CONSTANT)
    Q_PROPERTY(QString pairingCodeError READ pairingCodeErrorText NOTIFY pairingCodeChanged)
    Q_PROPERTY(bool isAddingPairingCode READ isAddingPairingCode NOTIFY pairingCodeChanged)

public:
    // What the discovery section shows, the first case that holds.
    enum class Section {
        initializing, // the crypto check runs: "Looking for devices..."
        needsPairingCode, // no code typed yet: "Enter the pairing code shown on the host"
        cryptoUnavailable, // no auth context: the warning card
        hosts, // "Available Devices" and the host cards
        searching, // "Looking for devices..."
        noDevices, // "No devices found on your network"
    };
    Q_ENUM(Section)

    static constexpr qint64 searchTimeoutMs = 10000;

    explicit DiscoveryViewState(DiscoveryViewEnvironment &environment, QObject *parent = nullptr);
    ~DiscoveryViewState() override;

    bool isConnecting() const { return m_isConnecting; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    bool showManualEntry() const { return m_showManualEntry; }
    bool cryptoReady() const { return m_cryptoReady; }
    bool initializingCrypto() const { return m_initializingCrypto; }
    bool isSearching() const { return m_isSearching; }
    Section section() const;
    DiscoveredHostsModel *hostsModel() { return &m_hosts; }
    const QList<DiscoveredHost> &discoveredHosts() const { return m_hosts.hosts(); }
    TextEditingController *hostAddressController() { return &m_hostAddress; }
    QString hostAddressErrorText() const { return m_hostAddressError.value_or(QString()); }
    TextEditingController *pairingCodeController() { return &m_pairingCode; }
    QString pairingCodeErrorText() const { return m_pairingCodeError.value_or(QString()); }
    bool isAddingPairingCode() const { return m_isAddingPairingCode; }
    bool isMounted() const { return m_mounted; }

    // The view is shown: the saved address and the crypto check with the
    // search after it, neither waited for.
    Q_INVOKABLE void mount();
    // The view goes: the subscription and the timer end, discovery stops.
    Q_INVOKABLE void unmount();

    Q_INVOKABLE void toggleManualEntry();
    // A host card: connects to the host of that row (nothing while connecting).
    Q_INVOKABLE void connectToHost(int row);
    // The form's Connect: validates the address, then connects and saves it.
    Q_INVOKABLE void submitManualAddress();
    // The pairing-code field's submit: keeps the code, then checks crypto
    // and searches again.
    Q_INVOKABLE void submitPairingCode();

    // The awaitable forms of the three above.
    QCoro::Task<void> connectToDiscoveredHost(DiscoveredHost host);
    QCoro::Task<void> connectToManualAddress();
    QCoro::Task<void> addPairingCode();

Q_SIGNALS:
    // Each only when one of its section's values changed.
    void connectingChanged();
    void manualEntryChanged();
    void cryptoChanged();
    void searchChanged();
    void pairingCodeChanged();

private:
    using ConnectAction = std::function<QCoro::Task<void>()>;
    QCoro::Task<void> loadSavedAddress();
    QCoro::Task<void> checkCryptoAndDiscover();
    void startDiscovery();
    void hostsArrived(const QList<DiscoveredHost> &hosts);
    QCoro::Task<void> runConnect(ConnectAction action);
    QCoro::Task<void> connectManualAndSave(QString address);
    void notify() { m_sections.notify(); }
    QVariantList connectingSection() const { return {m_isConnecting, errorMessageText()}; }
    QVariantList manualEntrySection() const { return {m_showManualEntry, hostAddressErrorText()}; }
    QVariantList cryptoSection() const { return {m_cryptoReady, m_initializingCrypto}; }
    QVariantList searchSection() const { return {m_isSearching, int(section())}; }
    QVariantList pairingCodeSection() const { return {pairingCodeErrorText(), m_isAddingPairingCode}; }

    DiscoveryViewEnvironment &m_env;
    DiscoveredHostsModel m_hosts;
    TextEditingController m_hostAddress;
    TextEditingController m_pairingCode;
    bool m_isConnecting = false;
    std::optional<QString> m_errorMessage;
    bool m_showManualEntry = false;
    bool m_cryptoReady = false;
    bool m_initializingCrypto = true;
    bool m_isSearching = true;
    std::optional<QString> m_hostAddressError;
    std::optional<QString> m_pairingCodeError;
    bool m_isAddingPairingCode = false;
    bool m_mounted = false;
    bool m_discoveryStopped = false;
    std::optional<NotifierSubscription> m_discovery;
    ClockTimer m_searchTimer;
    NotifySections<DiscoveryViewState> m_sections{
            *this,
            {{&DiscoveryViewState::connectingSection, &DiscoveryViewState::connectingChanged},
             {&DiscoveryViewState::manualEntrySection, &DiscoveryViewState::manualEntryChanged},
             {&DiscoveryViewState::cryptoSection, &DiscoveryViewState::cryptoChanged},
             {&DiscoveryViewState::searchSection, &DiscoveryViewState::searchChanged},
             {&DiscoveryViewState::pairingCodeSection, &DiscoveryViewState::pairingCodeChanged}}};
    LifeGuard m_life;
};

} // namespace zorvan
