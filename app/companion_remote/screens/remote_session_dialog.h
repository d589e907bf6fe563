#pragma once

#include "app/utils/async/life_guard.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class QQuickItem;

namespace zorvan {

namespace i18n {
class Translations;
}

class SettingsService;

// What the host dialog reads and asks of the companion remote around it: the
// host state of the session's provider, its start and stop, the pairing code
// and its replacement, the settings the server switch is kept in, and the
// confirmation of a new code. The application's is made over the provider;
// tests script it.
class RemoteSessionDialogEnvironment : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isHostServerRunning() const = 0;
    // The session's connected device; empty name without one.
    virtual QString connectedDeviceName() const = 0;
    virtual QString connectedDevicePlatform() const = 0;
    // The error the session holds; empty without one.
    virtual QString sessionErrorMessage() const = 0;
    // The host's own pairing code in five groups; empty while it has none.
    virtual QString pairingCode() const = 0;

    // Starts the host unless it runs (making crypto ready first); whether it
    // runs afterwards. A failure is reported as false or thrown.
    virtual QCoro::Task<bool> startHost() = 0;
    virtual QCoro::Task<void> stopHost() = 0;
    // Asks whether to replace the pairing code; true only when confirmed.
    virtual QCoro::Task<bool> confirmNewPairingCode() = 0;
    // Replaces the pairing code (a running host restarts with it).
    virtual QCoro::Task<void> newPairingCode() = 0;

    // Where "enable_companion_remote_server" is kept (none: nowhere yet).
    virtual QCoro::Task<std::shared_ptr<SettingsService>> settings() = 0;
    virtual const i18n::Translations &texts() const = 0;

Q_SIGNALS:
    // Something the getters above answer changed.
    void changed();
};

// The host dialog's state (RemoteSessionDialog.qml): the starting and error
// views over the provider's host state, the server toggle, the pairing code
// and its replacement. The dialog owns no server state: closing it leaves the
// server as it is, and a start still under way finishes without it.
class RemoteSessionDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by showRemoteSessionDialog")
    Q_PROPERTY(zorvan::RemoteSessionDialogState::ViewState viewState READ viewState NOTIFY startChanged)
    Q_PROPERTY(bool isStarting READ isStarting NOTIFY startChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY startChanged)
    Q_PROPERTY(bool isServerRunning READ isServerRunning NOTIFY hostChanged)
    Q_PROPERTY(bool hasConnectedDevice READ hasConnectedDevice NOTIFY hostChanged)
    Q_PROPERTY(QString connectedDeviceName READ connectedDeviceName NOTIFY hostChanged)
    Q_PROPERTY(QString connectedDevicePlatform READ connectedDevicePlatform NOTIFY hostChanged)
    // The header's status line and whether it is drawn in the connected green.
    Q_PROPERTY(QString statusText READ statusText NOTIFY hostChanged)
    Q_PROPERTY(bool statusIsConnected READ hasConnectedDevice NOTIFY hostChanged)
    // The pairing code as shown (five groups) and as its QR code holds it
    // (the 25 characters alone).
    Q_PROPERTY(QString pairingCode READ pairingCode NOTIFY pairingCodeChanged)
    Q_PROPERTY(QString pairingCodeQrText READ pairingCodeQrText NOTIFY pairingCodeChanged)
    Q_PROPERTY(bool isReplacingCode READ isReplacingCode NOTIFY replacingCodeChanged)

public:
    enum class ViewState { starting, error, main };
    Q_ENUM(ViewState)

    explicit RemoteSessionDialogState(RemoteSessionDialogEnvironment &environment, QObject *parent = nullptr);
    ~RemoteSessionDialogState() override;

    ViewState viewState() const;
    bool isStarting() const { return m_isStarting; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    bool isServerRunning() const;
    bool hasConnectedDevice() const;
    QString connectedDeviceName() const;
    QString connectedDevicePlatform() const;
    QString statusText() const;
    QString pairingCode() const;
    QString pairingCodeQrText() const;
    bool isReplacingCode() const { return m_isReplacingCode; }
    bool isMounted() const { return m_mounted; }

    // The server button: stops a running server, else starts it.
    Q_INVOKABLE void toggle();
    // Start (also the error view's Retry) and Stop, detached; the coroutines
    // are the same steps for callers that wait.
    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();
    QCoro::Task<void> startServer();
    QCoro::Task<void> stopServer();
    // "New code": asks first, then replaces the pairing code.
    Q_INVOKABLE void replacePairingCode();
    QCoro::Task<void> replacePairingCodeConfirmed();
    // Close, Minimize and the error view's Close: the dialog goes, the server
    // stays as it is.
    Q_INVOKABLE void close();
    // The dialog's route went: later steps of a start or stop change nothing.
    void unmount();

Q_SIGNALS:
    void startChanged();
    // The server and its device; each change of the host also emits pairingCodeChanged.
    void hostChanged();
    void pairingCodeChanged();
    void replacingCodeChanged();
    // The dialog is to close (its route is popped by the view).
    void closeRequested();

private:
    void setStarting(bool starting, std::optional<QString> error);
    QCoro::Task<void> writeServerEnabled(bool enabled);

    RemoteSessionDialogEnvironment &m_env;
    bool m_isStarting = false;
    std::optional<QString> m_errorMessage;
    bool m_isReplacingCode = false;
    bool m_mounted = true;
    LifeGuard m_life;
};

// `text` without its first "Exception: " (also inside a longer word, as in
// "SocketException: "): how the companion remote's screens show an error.
QString withoutFirstException(QString text);

// The error text a failed start shows: "Failed to start remote server: "
// and the error's text without its first "Exception: ".
QString remoteServerStartFailedMessage(const i18n::Translations &texts, const std::exception_ptr &error);

// Shows the host dialog on the navigator nearest `context` (taps outside it
// do not close it); completes when it closes. `environment` outlives the
// dialog's state, which goes once the dialog has closed.
QCoro::Task<void> showRemoteSessionDialog(QQuickItem *context, RemoteSessionDialogEnvironment &environment);

} // namespace zorvan
