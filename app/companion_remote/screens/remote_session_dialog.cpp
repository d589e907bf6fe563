/*
 * Drives the dialog that starts and stops the host server and replaces its pairing code.
 * showRemoteSessionDialog creates the state, hands it to the QML file and retires it once the
 * dialog ends. Host values are read from the environment on each call, so the state itself keeps
 * just the progress flags, the last start error and whether the dialog is still mounted. Button
 * actions run coroutines detached, which use a life token and m_mounted to notice that the state
 * or the dialog went away while they waited.
 */
#include "app/companion_remote/screens/remote_session_dialog.h"

#include "app/companion_remote/models/companion_remote_log.h"
#include "app/i18n/translations.h"
#include "app/services/settings/settings_keys.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/text/display_safe_error.h"
#include "app/widgets/dialogs/dialogs.h"

#include <QPointer>
#include <QUrl>

namespace zorvan {

QString withoutFirstException(QString text)
{
    // The match may sit inside a word: in "SocketException: refused" it is found at 6, which
    // leaves "Socketrefused".
    const QString prefix = QStringLiteral("Exception: ");
    const qsizetype at = text.indexOf(prefix);
    if (at >= 0)
        text.remove(at, prefix.size());
    return text;
}

QString remoteServerStartFailedMessage(const i18n::Translations &texts, const std::exception_ptr &error)
{
    return texts.companionRemote()->errors()->serverStartFailed(
            {.error = withoutFirstException(displaySafeErrorText(error))});
}

RemoteSessionDialogState::RemoteSessionDialogState(RemoteSessionDialogEnvironment &environment, QObject *parent)
    : QObject(parent), m_env(environment)
{
    // The environment has one signal for everything, so each change refreshes the host and the
    // pairing code properties alike.
    connect(&m_env, &RemoteSessionDialogEnvironment::changed, this, &RemoteSessionDialogState::hostChanged);
    connect(&m_env, &RemoteSessionDialogEnvironment::changed, this, &RemoteSessionDialogState::pairingCodeChanged);
}

RemoteSessionDialogState::~RemoteSessionDialogState()
{
    // Ends the guard before any member is destroyed, so coroutines still waiting can tell that the
    // state is gone.
    m_life.end();
}

RemoteSessionDialogState::ViewState RemoteSessionDialogState::viewState() const
{
    // Starting wins over an error, and an error covers the main view until the next start clears
    // it.
    if (m_isStarting)
        return ViewState::starting;
    if (m_errorMessage)
        return ViewState::error;
    return ViewState::main;
}

bool RemoteSessionDialogState::isServerRunning() const
{
    return m_env.isHostServerRunning();
}

bool RemoteSessionDialogState::hasConnectedDevice() const
{
    // The name alone decides: a device that reports an empty name counts as not connected.
    return !m_env.connectedDeviceName().isEmpty();
}

QString RemoteSessionDialogState::connectedDeviceName() const
{
    return m_env.connectedDeviceName();
}

QString RemoteSessionDialogState::connectedDevicePlatform() const
{
    return m_env.connectedDevicePlatform();
}

QString RemoteSessionDialogState::statusText() const
{
    const auto *texts = m_env.texts().companionRemote();
    if (hasConnectedDevice())
        return texts->connectedTo({.name = m_env.connectedDeviceName()});
    return isServerRunning() ? texts->session()->serverRunning() : texts->session()->serverStopped();
}

QString RemoteSessionDialogState::pairingCode() const
{
    return m_env.pairingCode();
}

QString RemoteSessionDialogState::pairingCodeQrText() const
{
    QString code = m_env.pairingCode();
    // The QR text drops the group separators, so "ABCDE-FGHIJ" becomes "ABCDEFGHIJ"; an empty code
    // stays empty.
    code.remove(u' ');
    code.remove(u'-');
    return code;
}

void RemoteSessionDialogState::setStarting(bool starting, std::optional<QString> error)
{
    if (m_isStarting == starting && m_errorMessage == error)
        return;
    // Both fields change before the signal, because viewState, isStarting and errorMessage are all
    // read again on startChanged.
    m_isStarting = starting;
    m_errorMessage = std::move(error);
    Q_EMIT startChanged();
}

void RemoteSessionDialogState::toggle()
{
    if (m_env.isHostServerRunning())
        stop();
    else
        start();
}

void RemoteSessionDialogState::start()
{
    // startServer sets this flag before its first wait, so a second press during a start does
    // nothing.
    if (m_isStarting)
        return;
    runDetached(startServer(), QStringLiteral("CompanionRemote: Starting the server from the dialog failed"));
}

void RemoteSessionDialogState::stop()
{
    runDetached(stopServer(), QStringLiteral("CompanionRemote: Stopping the server from the dialog failed"));
}

QCoro::Task<void> RemoteSessionDialogState::writeServerEnabled(bool enabled)
{
    const std::shared_ptr<SettingsService> settings = co_await m_life.guard(m_env.settings());
    // Without a settings service nothing is stored and the caller still goes on to start or stop
    // the host.
    if (!settings)
        co_return;
    co_await m_life.guard(settings->write(SettingsCatalogue::enableCompanionRemoteServer, enabled));
}

QCoro::Task<void> RemoteSessionDialogState::startServer()
{
    // The token lives in the coroutine, so it can be asked even after the state is destroyed.
    const LifeGuard::Token life = m_life.token();
    setStarting(true, std::nullopt);
    std::exception_ptr failure;
    try {
        co_await life.guard(writeServerEnabled(true));
        if (!m_mounted)
            co_return;
        const bool started = co_await life.guard(m_env.startHost());
        if (!m_mounted)
            co_return;
        std::optional<QString> error;
        // A start can fail by returning false or by throwing. Here the session's own error is
        // shown, with the crypto message as fallback when it holds none; a throw is handled below.
        if (!started) {
            const QString sessionError = m_env.sessionErrorMessage();
            error = sessionError.isEmpty() ? m_env.texts().companionRemote()->pairing()->cryptoInitFailed()
                                           : sessionError;
        }
        setStarting(false, std::move(error));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // The order matters: m_mounted may be read only once the token says the state still exists.
    if (!life.alive() || !m_mounted)
        co_return;
    appLogger(lcCompanionRemote()).error(QStringLiteral("CompanionRemote: Failed to start server"), errorText(failure));
    setStarting(false, remoteServerStartFailedMessage(m_env.texts(), failure));
}

QCoro::Task<void> RemoteSessionDialogState::stopServer()
{
    const LifeGuard::Token life = m_life.token();
    co_await life.guard(writeServerEnabled(false));
    if (!m_mounted)
        co_return;
    co_await life.guard(m_env.stopHost());
}

void RemoteSessionDialogState::replacePairingCode()
{
    if (m_isReplacingCode)
        return;
    runDetached(replacePairingCodeConfirmed(), QStringLiteral("CompanionRemote: Replacing the pairing code failed"));
}

QCoro::Task<void> RemoteSessionDialogState::replacePairingCodeConfirmed()
{
    const LifeGuard::Token life = m_life.token();
    m_isReplacingCode = true;
    Q_EMIT replacingCodeChanged();
    bool confirmed = false;
    try {
        confirmed = co_await life.guard(m_env.confirmNewPairingCode());
        // Declining skips the replacement but still reaches the reset of the flag below.
        if (confirmed && m_mounted)
            co_await life.guard(m_env.newPairingCode());
    } catch (...) {
        // Clears the flag on failure too, else replacePairingCode would refuse every later
        // request; the rethrow passes the error on to the caller.
        if (life.alive()) {
            m_isReplacingCode = false;
            Q_EMIT replacingCodeChanged();
        }
        throw;
    }
    m_isReplacingCode = false;
    Q_EMIT replacingCodeChanged();
}

void RemoteSessionDialogState::close()
{
    if (m_mounted)
        Q_EMIT closeRequested();
}

void RemoteSessionDialogState::unmount()
{
    m_mounted = false;
}

QCoro::Task<void> showRemoteSessionDialog(QQuickItem *context, RemoteSessionDialogEnvironment &environment)
{
    // The state has no parent, so this function must delete it; the QPointer turns null if
    // something else destroys it first.
    QPointer<RemoteSessionDialogState> state = new RemoteSessionDialogState(environment);
    const QVariantMap properties{{QStringLiteral("dialog"), QVariant::fromValue(state.data())}};
    const QUrl file(QStringLiteral("qrc:/Zorvan/companion_remote/screens/RemoteSessionDialog.qml"));
    const ScopedDialogOptions options{.barrierDismissible = false};
    std::exception_ptr failure;
    try {
        co_await showScopedDialog(context, file, properties, options);
    } catch (...) {
        // Held back so that the cleanup below runs on failure as well, then rethrown.
        failure = std::current_exception();
    }
    if (state) {
        // Unmounting takes effect at once, while deletion waits for the event loop, so a start
        // resuming in between sees m_mounted false and stops.
        state->unmount();
        state->deleteLater();
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace zorvan
