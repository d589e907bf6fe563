#pragma once

#include "app/utils/async/life_guard.h"
#include "app/watch_together/models/playback_state.h"
#include "app/watch_together/models/recent_room.h"
#include "app/watch_together/watch_together_relay_endpoint.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class SettingsService;

namespace i18n {
class Translations;
}

// What the lobby asks of its surroundings: the active profile, the relay
// setting and the settings store, the room operations of the session
// provider, the health request, its dialogs and its error snack bar. The page
// gives one over the profile session (ContextWatchTogetherScreenEnvironment);
// tests script one.
class WatchTogetherLobbyEnvironment
{
public:
    virtual ~WatchTogetherLobbyEnvironment() = default;

    // The active profile's id and display name; none without an active profile.
    virtual std::optional<QString> activeProfileId() const = 0;
    virtual std::optional<QString> activeProfileDisplayName() const = 0;
    // The settings store; null while it is not initialised (every setting
    // then reads as unset and nothing is written).
    virtual std::shared_ptr<SettingsService> settings() const = 0;
    virtual const i18n::Translations &texts() const = 0;

    virtual QCoro::Task<QString> createSession(ControlMode controlMode, std::optional<QString> displayName,
                                               WatchTogetherRelayEndpoint endpoint) = 0;
    virtual QCoro::Task<void> joinSession(QString code, std::optional<QString> displayName,
                                          WatchTogetherRelayEndpoint endpoint) = 0;
    virtual QCoro::Task<void> enterRoom(QString code, ControlMode controlMode, std::optional<QString> displayName,
                                        WatchTogetherRelayEndpoint endpoint) = 0;
    virtual QCoro::Task<bool> checkHealth(QUrl healthUri) = 0;

    // Who may control a new room; none when the dialog was cancelled.
    virtual QCoro::Task<std::optional<ControlMode>> showControlModeDialog() = 0;
    // The code of a room to join; none when the dialog was closed.
    virtual QCoro::Task<std::optional<QString>> showJoinSessionDialog() = 0;
    // The new name of a room exactly as typed; none when cancelled.
    virtual QCoro::Task<std::optional<QString>> showRenameRoomDialog(RecentRoom room) = 0;
    // The action chosen in a room's actions ("rename" or "remove"); none when dismissed.
    virtual QCoro::Task<std::optional<QString>> showRoomActions(RecentRoom room) = 0;
    virtual void showErrorSnackBar(const QString &message) = 0;
};

// The lobby's recent rooms as its tiles read them, in the store's order
// (newest first). `entering` marks the room being entered.
class RecentRoomsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the lobby's rooms")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { codeRole = Qt::UserRole + 1, titleRole, subtitleRole, hasNameRole, enteringRole };

    explicit RecentRoomsModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<RecentRoom> &rooms() const { return m_rooms; }
    void setRooms(QList<RecentRoom> rooms);
    void setEnteringCode(const std::optional<QString> &code);

Q_SIGNALS:
    void countChanged();

private:
    QList<RecentRoom> m_rooms;
    std::optional<QString> m_enteringCode;
};

// The lobby, shown while the user is in no room: whether the relay answers
// its health request, Create (after the control-mode question), Join by code,
// and the rooms used before on this relay, to enter, rename or remove. Made
// when the lobby appears (start() reads the profile, the relay setting and the
// rooms and sends the one health request) and dropped when it goes; work that
// ends after that changes nothing on screen. Only one of create, join and
// enter runs at a time: the lobby is busy meanwhile. Without a relay (none
// set and none built in) it says so, asks nothing and offers nothing.
class NotInSessionViewState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the watch-together screen")
    Q_PROPERTY(bool isCreating READ isCreating NOTIFY busyChanged)
    Q_PROPERTY(bool isJoining READ isJoining NOTIFY busyChanged)
    Q_PROPERTY(QString enteringRoomCode READ enteringRoomCodeText NOTIFY busyChanged)
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
    Q_PROPERTY(RelayHealth relayHealth READ relayHealth NOTIFY relayHealthChanged)
    Q_PROPERTY(bool showsRelayUnreachable READ showsRelayUnreachable NOTIFY relayHealthChanged)
    // The relay problem shown instead of the health card (no relay, or a
    // stored address that cannot be read); empty when there is a relay.
    Q_PROPERTY(QString relayProblem READ relayProblem NOTIFY relayChanged)
    Q_PROPERTY(bool canStartSessions READ canStartSessions NOTIFY busyChanged)
    Q_PROPERTY(zorvan::RecentRoomsModel *recentRooms READ recentRoomsModel CONSTANT)
    Q_PROPERTY(bool hasRecentRooms READ hasRecentRooms NOTIFY recentRoomsChanged)

public:
    enum class RelayHealth { pending, reachable, unreachable };
    Q_ENUM(RelayHealth)

    explicit NotInSessionViewState(WatchTogetherLobbyEnvironment &env, QObject *parent = nullptr);
    ~NotInSessionViewState() override;

    bool isCreating() const { return m_isCreating; }
    bool isJoining() const { return m_isJoining; }
    const std::optional<QString> &enteringRoomCode() const { return m_enteringRoomCode; }
    QString enteringRoomCodeText() const { return m_enteringRoomCode.value_or(QString()); }
    bool isBusy() const { return m_isCreating || m_isJoining || m_enteringRoomCode.has_value(); }
    // None while the answer is pending.
    std::optional<bool> relayHealthy() const { return m_relayHealthy; }
    RelayHealth relayHealth() const;
    bool showsRelayUnreachable() const { return m_relayHealthy == false; }
    QString relayProblem() const { return m_relayProblem; }
    // A relay is set and no flow runs.
    bool canStartSessions() const { return m_relayEndpoint.has_value() && !isBusy(); }
    const std::optional<QString> &activeProfileId() const { return m_activeProfileId; }
    const std::optional<WatchTogetherRelayEndpoint> &relayEndpoint() const { return m_relayEndpoint; }
    const QList<RecentRoom> &recentRooms() const { return m_recentRooms.rooms(); }
    RecentRoomsModel *recentRoomsModel() { return &m_recentRooms; }
    bool hasRecentRooms() const { return !m_recentRooms.rooms().isEmpty(); }

    // The lobby's start, once per appearance: the profile, the relay, the
    // rooms, then the health request (the lobby is usable at once).
    void start();

    // Create: asks who may control, then creates the room and records it.
    Q_INVOKABLE void createSession();
    // Join: asks for the code, then joins the room and records it.
    Q_INVOKABLE void joinSession();
    // A tile's selection: enters the room (its stored control mode, else anyone).
    Q_INVOKABLE void enterRoom(int index);
    // A tile's actions (long press, the menu key, its button): rename or remove.
    Q_INVOKABLE void showRoomActions(int index);
    Q_INVOKABLE void renameRoom(int index);
    Q_INVOKABLE void removeRoom(int index);

    // The flows as tasks, for callers that wait for their end.
    QCoro::Task<void> runCreateSession();
    QCoro::Task<void> runJoinSession();
    QCoro::Task<void> runEnterRoom(RecentRoom room);
    QCoro::Task<void> runRoomActions(RecentRoom room);
    QCoro::Task<void> runRenameRoom(RecentRoom room);
    QCoro::Task<void> runRemoveRoom(RecentRoom room);

Q_SIGNALS:
    void busyChanged();
    void relayHealthChanged();
    void relayChanged();
    void recentRoomsChanged();

private:
    enum class Flow { create, join, enter };
    // One of the three flows: its busy flag while it runs, the provider call
    // (giving the room's code), the room recorded after it, and a failure
    // logged and shown after the flow's prefix.
    struct SessionAction
    {
        Flow flow;
        std::optional<QString> enteringCode;
        QString failurePrefix;
        QString logText;
        std::optional<ControlMode> recordedMode;
        std::function<QCoro::Task<QString>(WatchTogetherLobbyEnvironment &, const WatchTogetherRelayEndpoint &)> work;
    };
    QCoro::Task<void> runSessionAction(SessionAction action);
    QCoro::Task<void> checkHealth();
    void loadRecentRooms();
    void setBusy(Flow flow, bool busy, const std::optional<QString> &code = std::nullopt);
    bool hasProfile() const { return m_activeProfileId && !m_activeProfileId->isEmpty(); }
    std::optional<RecentRoom> roomAt(int index) const;

    WatchTogetherLobbyEnvironment &m_env;
    bool m_isCreating = false;
    bool m_isJoining = false;
    std::optional<QString> m_enteringRoomCode;
    std::optional<bool> m_relayHealthy;
    std::optional<QString> m_activeProfileId;
    std::optional<WatchTogetherRelayEndpoint> m_relayEndpoint;
    QString m_relayProblem;
    std::shared_ptr<SettingsService> m_settings;
    RecentRoomsModel m_recentRooms;
    bool m_started = false;
    LifeGuard m_life;
};

} // namespace zorvan
