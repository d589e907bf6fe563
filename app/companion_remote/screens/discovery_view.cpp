/*
 * Runs a search for remote-control hosts: it checks crypto, lists the hosts found and connects to
 * a picked or typed one. mount() starts the saved-address load and the crypto check side by side,
 * and the check goes on to the discovery subscription, whose lists reach the model through
 * hostsArrived(). Both ways of connecting pass through runConnect(), which keeps the busy flag and
 * the error text. State changes in plain members first and is then published by notify(). The
 * coroutines await through the life guard, since the view can go while they are suspended.
 */
#include "app/companion_remote/screens/discovery_view.h"

#include "app/companion_remote/models/companion_remote_log.h"
#include "app/companion_remote/screens/remote_session_dialog.h"
#include "app/i18n/translations.h"
#include "app/services/base_peer_service.h"
#include "app/services/settings/settings_keys.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/text/display_safe_error.h"

namespace zorvan {

namespace {

AppLogger discoveryViewLog()
{
    return appLogger(lcCompanionRemote());
}

} // namespace

QString companionRemotePairingErrorMessage(const i18n::Translations &texts, const std::exception_ptr &error)
{
    const auto *pairing = texts.companionRemote()->pairing();
    std::optional<QString> peerText;
    visitError<PeerError>(error, [&](const PeerError &peer) {
        switch (peer.type()) {
        case PeerErrorType::timeout:
            peerText = pairing->connectionTimedOut();
            break;
        case PeerErrorType::connectionFailed:
        case PeerErrorType::invalidSession:
            peerText = pairing->sessionNotFound();
            break;
        case PeerErrorType::authFailed:
            peerText = pairing->authFailed();
            break;
        default:
            peerText = peer.message();
            break;
        }
    });
    // Still empty when the error is not a PeerError; only then is its text searched for known
    // phrases.
    if (peerText)
        return *peerText;
    const QString text = withoutFirstException(displaySafeErrorText(error));
    // The phrases are matched case-sensitively and in this order, so a text holding both "Failed
    // to connect" and "timeout" gives the timed-out message.
    if (text.contains(QStringLiteral("timeout")) || text.contains(QStringLiteral("Timed out")))
        return pairing->connectionTimedOut();
    if (text.contains(QStringLiteral("Failed to connect")))
        return pairing->sessionNotFound();
    if (text.contains(QStringLiteral("Authentication failed")))
        return pairing->authFailed();
    return pairing->failedToConnect({.error = text});
}

std::optional<QString> validateCompanionHostAddress(const i18n::Translations &texts, const QString &text)
{
    const QString trimmed = text.trimmed();
    const auto *pairing = texts.companionRemote()->pairing();
    if (trimmed.isEmpty())
        return pairing->validationHostRequired();
    // Only the number of pieces is tested: "host:8080" splits into two and passes, while "host"
    // gives one and "a:b:c" three, so both get the format message.
    if (trimmed.split(u':').size() != 2)
        return pairing->validationHostFormat();
    return std::nullopt;
}

int companionRemotePlatformIcon(const QString &platform)
{
    // Lower-casing lets "macOS" and "macos" pick the same glyph; an empty or unknown platform
    // falls through to the last return.
    const QString lower = platform.toLower();
    if (lower == u"macos")
        return 0xE30B; // desktop_mac
    if (lower == u"windows")
        return 0xE30C; // desktop_windows
    if (lower == u"linux")
        return 0xE31E; // laptop
    return 0xE32C; // smartphone
}

// ---- the host list ----

int DiscoveredHostsModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is one of its rows, and rows have no children.
    return parent.isValid() ? 0 : int(m_hosts.size());
}

QVariant DiscoveredHostsModel::data(const QModelIndex &index, int role) const
{
    // Turns away invalid indexes and rows past the end, so that at() below stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const DiscoveredHost &host = m_hosts.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return host.name;
    case PlatformRole:
        return host.platform;
    case PlatformIconRole:
        return companionRemotePlatformIcon(host.platform);
    default:
        return {};
    }
}

QHash<int, QByteArray> DiscoveredHostsModel::roleNames() const
{
    return {{NameRole, "name"}, {PlatformRole, "platform"}, {PlatformIconRole, "platformIcon"}};
}

// Replaces the whole list by a model reset, which makes attached views rebuild their rows; an
// equal list returns early to spare them that.
void DiscoveredHostsModel::setHosts(const QList<DiscoveredHost> &hosts)
{
    if (hosts == m_hosts)
        return;
    // Compared before m_hosts is overwritten. The signal waits until the reset is over, so a
    // reader of count gets the new number.
    const bool countChanges = hosts.size() != m_hosts.size();
    beginResetModel();
    m_hosts = hosts;
    endResetModel();
    if (countChanges)
        Q_EMIT countChanged();
}

// ---- the view ----

DiscoveryViewState::DiscoveryViewState(DiscoveryViewEnvironment &environment, QObject *parent)
    : QObject(parent), m_env(environment), m_searchTimer(environment.clock())
{
    m_sections.remember();
}

DiscoveryViewState::~DiscoveryViewState()
{
    // Unmounting comes first because it still uses the members and the environment. Ending the
    // life guard is for coroutines still suspended, such as a connect, which unmount() does not
    // cancel.
    unmount();
    m_life.end();
}

// The order of the tests is the priority: a running crypto check hides hosts already listed, and
// without auth contexts the stored pairing codes decide between the warning and asking for a code.
// An empty list reads as searching until m_isSearching falls, then as no devices.
DiscoveryViewState::Section DiscoveryViewState::section() const
{
    if (m_initializingCrypto)
        return Section::initializing;
    if (!m_cryptoReady)
        return m_env.hasPairingCodes() ? Section::cryptoUnavailable : Section::needsPairingCode;
    if (m_hosts.count() > 0)
        return Section::hosts;
    if (m_isSearching)
        return Section::searching;
    return Section::noDevices;
}

void DiscoveryViewState::mount()
{
    // A second call without an unmount() in between would start both coroutines twice.
    if (m_mounted)
        return;
    m_mounted = true;
    runDetached(loadSavedAddress(), QStringLiteral("CompanionRemote: Reading the saved host address failed"));
    runDetached(checkCryptoAndDiscover(), QStringLiteral("CompanionRemote: The crypto check failed"));
}

void DiscoveryViewState::unmount()
{
    if (!m_mounted)
        return;
    // Cleared first, so that hostsArrived() ignores an empty list reported while discovery stops.
    m_mounted = false;
    if (m_discovery)
        m_discovery->cancel();
    // startDiscovery() refuses to run while a subscription is held, so it has to be dropped here
    // for a later mount() to search again.
    m_discovery.reset();
    m_searchTimer.stop();
    m_env.stopDiscovery();
}

QCoro::Task<void> DiscoveryViewState::loadSavedAddress()
{
    const std::shared_ptr<SettingsService> settings = co_await m_life.guard(m_env.settings());
    if (!settings || !m_mounted)
        co_return;
    const std::optional<QString> saved = settings->read(SettingsCatalogue::companionRemoteLastHostAddress);
    // The field is looked at after the wait, so an address typed while the settings were loading
    // is not overwritten by the saved one.
    if (!saved || saved->isEmpty() || !m_hostAddress.text().isEmpty())
        co_return;
    m_hostAddress.setText(*saved);
    m_showManualEntry = true;
    notify();
}

QCoro::Task<void> DiscoveryViewState::checkCryptoAndDiscover()
{
    const LifeGuard::Token life = m_life.token();
    try {
        co_await life.guard(m_env.ensureCrypto());
    } catch (...) {
        if (!life.alive())
            co_return;
        // A failure is only logged: hasAuthContexts() below decides what the view shows, not the
        // outcome of this call.
        discoveryViewLog().warning(QStringLiteral("CompanionRemote: crypto init failed"),
                                   errorText(std::current_exception()));
    }
    if (!m_mounted)
        co_return;
    if (m_env.hasAuthContexts()) {
        m_cryptoReady = true;
        m_initializingCrypto = false;
        notify();
        startDiscovery();
        co_return;
    }
    m_cryptoReady = false;
    m_initializingCrypto = false;
    m_isSearching = false;
    notify();
}

void DiscoveryViewState::startDiscovery()
{
    // One subscription at a time. After a connect, m_discoveryStopped also keeps a new mount() or
    // a new pairing code from starting another.
    if (m_discovery || m_discoveryStopped || !m_mounted)
        return;
    m_discovery = m_env.discoverHosts([this](const QList<DiscoveredHost> &hosts) { hostsArrived(hosts); });
    if (!m_discovery)
        return;
    // Read from the list instead of set to true, so hosts delivered during the discoverHosts()
    // call leave the search ended.
    m_isSearching = m_hosts.count() == 0;
    notify();
    // If ten seconds pass with the list empty, the view moves from searching to no devices. The
    // subscription stays, so a host that answers after twelve seconds is still listed.
    m_searchTimer.start(searchTimeoutMs, [this] {
        if (!m_mounted || m_hosts.count() > 0 || !m_isSearching)
            return;
        m_isSearching = false;
        notify();
    });
}

void DiscoveryViewState::hostsArrived(const QList<DiscoveredHost> &hosts)
{
    if (!m_mounted)
        return;
    m_hosts.setHosts(hosts);
    // Hosts end the search, but an empty list does not start it again: when the one listed host
    // drops out, section() goes from hosts to noDevices.
    if (!hosts.isEmpty())
        m_isSearching = false;
    notify();
}

void DiscoveryViewState::toggleManualEntry()
{
    m_showManualEntry = !m_showManualEntry;
    notify();
}

// The common frame of both connects. A failure of the action ends here as a log line and
// m_errorMessage and is not thrown on; the host search stays off whether the connect worked or
// not.
QCoro::Task<void> DiscoveryViewState::runConnect(ConnectAction action)
{
    const LifeGuard::Token life = m_life.token();
    m_isConnecting = true;
    m_errorMessage.reset();
    notify();
    // The listener reports the empty list as it stops; the search stays off.
    m_discoveryStopped = true;
    m_env.stopDiscovery();
    std::exception_ptr failure;
    try {
        co_await life.guard(action());
    } catch (...) {
        failure = std::current_exception();
    }
    // Has to come before the checks of m_mounted, which is itself a member and may be read only
    // while the view exists.
    if (!life.alive())
        co_return;
    if (failure) {
        discoveryViewLog().warning(QStringLiteral("Failed to connect"), errorText(failure));
        if (m_mounted)
            m_errorMessage = companionRemotePairingErrorMessage(m_env.texts(), failure);
    }
    if (m_mounted) {
        m_isConnecting = false;
        notify();
    }
}

void DiscoveryViewState::connectToHost(int row)
{
    if (m_isConnecting || row < 0 || row >= m_hosts.count())
        return;
    // The connect empties the list, and with it the card that was pressed:
    // it starts once the press has been handled.
    QMetaObject::invokeMethod(
            this,
            [this, host = m_hosts.hosts().at(row)] {
                // Asked again because two presses can both be queued before the first one sets
                // m_isConnecting. The host was copied at the press, as the row may hold another
                // one by now.
                if (m_isConnecting || !m_mounted)
                    return;
                runDetached(connectToDiscoveredHost(host),
                            QStringLiteral("CompanionRemote: Connecting to a discovered host failed"));
            },
            Qt::QueuedConnection);
}

QCoro::Task<void> DiscoveryViewState::connectToDiscoveredHost(DiscoveredHost host)
{
    // Captures the host by value, so the action does not depend on the list that stopping the
    // search empties.
    ConnectAction action = [env = &m_env, host]() { return env->connectToDiscoveredHost(host); };
    co_await m_life.guard(runConnect(std::move(action)));
}

void DiscoveryViewState::submitManualAddress()
{
    if (m_isConnecting)
        return;
    runDetached(connectToManualAddress(), QStringLiteral("CompanionRemote: Connecting to the typed host failed"));
}

QCoro::Task<void> DiscoveryViewState::connectToManualAddress()
{
    const std::optional<QString> error = validateCompanionHostAddress(m_env.texts(), m_hostAddress.text());
    // Also true when an error goes away, so a corrected address clears the old message.
    if (error != m_hostAddressError) {
        m_hostAddressError = error;
        notify();
    }
    if (error)
        co_return;
    const QString address = m_hostAddress.text().trimmed();
    ConnectAction action = [this, address]() { return connectManualAndSave(address); };
    co_await m_life.guard(runConnect(std::move(action)));
}

QCoro::Task<void> DiscoveryViewState::connectManualAndSave(QString address)
{
    const LifeGuard::Token life = m_life.token();
    // Stands outside the try: a failed connect has to reach runConnect(), and the address is then
    // not saved.
    co_await life.guard(m_env.connectToManualHost(address));
    try {
        const std::shared_ptr<SettingsService> settings = co_await life.guard(m_env.settings());
        // Thrown to land in the catch below, which logs missing settings like a failed write;
        // neither turns the finished connect into a failed one.
        if (!settings)
            throw StateError(QStringLiteral("No settings to keep the address in"));
        co_await life.guard(
                settings->write(SettingsCatalogue::companionRemoteLastHostAddress, std::optional<QString>(address)));
    } catch (...) {
        if (!life.alive())
            co_return;
        discoveryViewLog().warning(QStringLiteral("Failed to save companion remote host address"),
                                   errorText(std::current_exception()));
    }
}

void DiscoveryViewState::submitPairingCode()
{
    if (m_isAddingPairingCode)
        return;
    runDetached(addPairingCode(), QStringLiteral("CompanionRemote: Keeping the pairing code failed"));
}

// A rejected code comes back as text and is shown at the field, while an exception resets the busy
// flag and goes on to the caller.
QCoro::Task<void> DiscoveryViewState::addPairingCode()
{
    const LifeGuard::Token life = m_life.token();
    m_isAddingPairingCode = true;
    notify();
    std::optional<QString> error;
    try {
        error = co_await life.guard(m_env.addPairingCode(m_pairingCode.text()));
    } catch (...) {
        if (!life.alive())
            co_return;
        m_isAddingPairingCode = false;
        notify();
        throw;
    }
    m_isAddingPairingCode = false;
    m_pairingCodeError = error;
    // A rejected code stays in the field, where it can be corrected.
    if (!error)
        m_pairingCode.setText(QString());
    notify();
    if (error || !m_mounted)
        co_return;
    // The auth contexts were rebuilt with the new code: check again and
    // search with them.
    m_initializingCrypto = true;
    notify();
    co_await life.guard(checkCryptoAndDiscover());
}

} // namespace zorvan
