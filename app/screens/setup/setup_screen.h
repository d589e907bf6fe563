#pragma once

#include "app/connection/connection.h"
#include "app/database/tvos_database_recovery_store.h"
#include "app/services/servers/multi_server_manager.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/base_notifier.h"
#include "app/widgets/keyed_list_model.h"

#include <QCoroTask>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorvan {

namespace i18n {
class Translations;
}

class DownloadProvider;

// Where the set-up screen hands over to (replacing itself on the root navigator).
struct SetupHandOver
{
    enum class Target { signIn, session };
    Target target = Target::signIn;
    // signIn: the notice the sign-in screen shows, and whether it runs its
    // database-recovery step.
    QString notice;
    bool recoveryStep = false;
    // session: offline form, and whether the picker was already shown.
    bool isOfflineMode = false;
    bool skipInitialProfileSelection = false;

    friend bool operator==(const SetupHandOver &, const SetupHandOver &) = default;
};

// One server row of the set-up screen.
struct SetupServerRow
{
    QString id;
    QString name;
    std::optional<bool> online; // none: still connecting
    friend bool operator==(const SetupServerRow &, const SetupServerRow &) = default;
};

// What the set-up screen asks of the rest of the application (the root
// providers, the start-up phase markers, the navigator).
struct SetupScreenDependencies
{
    TvosDatabaseRecoveryOutcome recovery = TvosDatabaseRecoveryOutcome::notApplicable;
    // The identity bootstrap of a start: the connection bootstrap, the pruning
    // of unreferenced Jellyfin/Emby connections (how many it removed) and the
    // profiles' reload. Its failure is logged and the start goes on.
    std::function<QCoro::Task<int>()> bootMigration;
    // The current connectivity (link kinds, "none" alone without network).
    std::function<QCoro::Task<QStringList>()> checkConnectivity;
    // The stored connections.
    std::function<QCoro::Task<std::vector<Connection>>()> loadConnections;
    // Reloads the active profile provider from storage.
    std::function<QCoro::Task<void>()> reloadProfiles;
    std::function<bool()> hasActiveProfile;
    std::function<int()> profileCount;
    // Starts the active profile's binding (not awaited).
    std::function<void()> startBinding;
    // The setting asks for a picker on open (with more than one profile).
    std::function<QCoro::Task<bool>()> requiresSelectionOnOpen;
    // Shows the required profile picker above the screen and waits for it.
    std::function<QCoro::Task<void>()> showProfilePicker;
    // The binding's result now (true while a binding runs).
    std::function<bool()> currentBindingResult;
    // The last binding's result once any binding in progress finished.
    std::function<QCoro::Task<bool>()> awaitBindingSettle;
    // The server manager: the live rows and the online servers.
    MultiServerManager *servers = nullptr;
    DownloadProvider *downloads = nullptr;
    // Records a start-up phase by its identifier ("credentials_loaded", ...).
    std::function<void(const QString &)> markPhase;
    // A breadcrumb for the crash reporter.
    std::function<void(const QString &)> breadcrumb;
    // The texts of the status line.
    std::function<const i18n::Translations *()> texts;
    // How long the connectivity check may take.
    qint64 connectivityTimeoutMs = 3000;
};

// The first screen of the root navigator (SetupScreen.qml): bootstraps the
// identities, checks the network, lists the stored servers with their live
// state, shows the profile picker when needed, and hands over to the sign-in
// screen or the profile session (online or offline) through handOver, once.
// UI thread only.
class SetupScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the application shell")
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    // [{id, name, state (a ServerState)}] in display order.
    Q_PROPERTY(zorvan::KeyedListModel *serverRows READ serverRowsModel CONSTANT)
    // The hand-over once made (none before).
    Q_PROPERTY(HandOverTarget handOverTarget READ handOverTarget NOTIFY handOverTargetChanged)
    Q_PROPERTY(QString handOverNotice READ handOverNotice NOTIFY handOverTargetChanged)
    Q_PROPERTY(bool handOverRecoveryStep READ handOverRecoveryStep NOTIFY handOverModeChanged)
    Q_PROPERTY(bool handOverOffline READ handOverOffline NOTIFY handOverModeChanged)
    Q_PROPERTY(bool handOverSkipPicker READ handOverSkipPicker NOTIFY handOverModeChanged)

public:
    // A server row: its connection runs, or it came online or not.
    enum class ServerState { connecting, online, offline };
    Q_ENUM(ServerState)
    // Where the hand-over leads: the sign-in screen or the profile session.
    enum class HandOverTarget { none, signIn, session };
    Q_ENUM(HandOverTarget)

    explicit SetupScreenState(SetupScreenDependencies dependencies, QObject *parent = nullptr);
    ~SetupScreenState() override;

    // Runs the start sequence (once); the screen calls it when it is shown.
    Q_INVOKABLE void start();
    // The screen left the tree: nothing more happens.
    Q_INVOKABLE void dispose();
    // The whole start sequence, for callers that wait for it.
    QCoro::Task<void> loadSavedCredentials();

    const QString &statusText() const { return m_statusText; }
    const std::vector<SetupServerRow> &serverRows() const { return m_rows; }
    QVariantList serverRowsForQml() const;
    KeyedListModel *serverRowsModel() const { return m_serverRowsModel; }
    bool offlineEntered() const { return m_offlineEntered; }
    const std::optional<SetupHandOver> &handedOver() const { return m_handedOver; }
    HandOverTarget handOverTarget() const;
    QString handOverNotice() const { return m_handedOver ? m_handedOver->notice : QString(); }
    bool handOverRecoveryStep() const { return m_handedOver && m_handedOver->recoveryStep; }
    bool handOverOffline() const { return m_handedOver && m_handedOver->isOfflineMode; }
    bool handOverSkipPicker() const { return m_handedOver && m_handedOver->skipInitialProfileSelection; }

Q_SIGNALS:
    void statusTextChanged();
    void serverRowsChanged();
    // Where the hand-over leads with its notice, and how the session starts:
    // both once, just before handOver().
    void handOverTargetChanged();
    void handOverModeChanged();
    // The screen is to replace itself (once); handedOver() says with what.
    void handOver();

private:
    QCoro::Task<void> enterOfflineMode();
    void setStatus(const QString &text);
    void bindServerStatusListener();
    void replaceWith(SetupHandOver handOver);
    bool mounted() const { return !m_disposed; }

    SetupScreenDependencies m_deps;
    QString m_statusText;
    std::vector<SetupServerRow> m_rows;
    bool m_started = false;
    bool m_disposed = false;
    bool m_offlineEntered = false;
    std::optional<SetupHandOver> m_handedOver;
    NotifierSubscription m_progressSubscription;
    NotifierSubscription m_statusSubscription;
    LifeGuard m_life;
    KeyedListModel *m_serverRowsModel = nullptr;
};

} // namespace zorvan
