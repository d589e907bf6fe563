#pragma once

#include "app/mixins/disposable_change_notifier.h"
#include "app/services/base_peer_service.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/base_notifier.h"
#include "app/utils/clock.h"
#include "app/utils/notify_sections.h"
#include "app/watch_together/models/participant.h"
#include "app/watch_together/models/playback_state.h"
#include "app/watch_together/models/watch_session.h"
#include "app/watch_together/watch_together_relay_endpoint.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <random>

namespace zorvan {

namespace i18n {
class Translations;
} // namespace i18n

class CurrentPlaybackDispatcher;
class Player;
class WatchTogetherController;
class WatchTogetherParticipants;
class WatchTogetherParticipantsModel;
class WatchTogetherPeerService;
struct SyncMessage;

// Makes a peer service for a relay.
using WatchTogetherPeerServiceFactory =
        std::function<std::unique_ptr<WatchTogetherPeerService>(const WatchTogetherRelayEndpoint &)>;

// What a profile session hands its watch-together provider.
struct WatchTogetherProviderDependencies
{
    // The current translations (none: English).
    std::function<const i18n::Translations *()> texts;
    // The relay an operation without an endpoint uses: the user's custom relay
    // or the build's own; none when neither is set (watch together is then not
    // configured, and the operations fail before any connection).
    std::function<std::optional<WatchTogetherRelayEndpoint>()> configuredRelay;
    // Makes every peer service of the provider (default: the relay over WebSockets).
    WatchTogetherPeerServiceFactory peerServiceFactory;
};

// The one state object of watch together, one per profile session: the room
// this peer is in (none outside one), its participants and their notices,
// whether the group waits for someone, the host's current item and its
// hand-over to this guest's player. For the current room it owns the relay
// peer service and the sync controller. The screens read it and change it
// only through its operations; every change in one turn of the event loop
// reaches the listeners as one changed(), after the signals of the sections
// of properties whose values differ. Nothing is stored. UI thread only.
class WatchTogetherProvider : public DisposableChangeNotifier
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the profile session")
    Q_PROPERTY(bool inSession READ isInSession NOTIFY sessionChanged)
    Q_PROPERTY(bool isHost READ isHost NOTIFY sessionChanged)
    Q_PROPERTY(bool canControl READ canControl NOTIFY sessionChanged)
    // The room code; empty outside a room.
    Q_PROPERTY(QString sessionCode READ sessionCode NOTIFY sessionChanged)
    // The ControlMode index: 0 host only, 1 anyone.
    Q_PROPERTY(int controlMode READ controlModeIndex NOTIFY sessionChanged)
    Q_PROPERTY(bool controlModeAnyone READ controlModeAnyone NOTIFY sessionChanged)
    // The room's connection trouble, when there is one (the session stays).
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY displayNameChanged)
    Q_PROPERTY(int participantCount READ participantCount NOTIFY participantCountChanged)
    // A list model: roles peerId, displayName, isHost, isBuffering.
    Q_PROPERTY(QObject *participants READ participantsModelObject CONSTANT)
    Q_PROPERTY(bool isHostReconnecting READ isHostReconnecting NOTIFY hostReconnectingChanged)
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY syncingChanged)
    Q_PROPERTY(bool isWaitingForParticipants READ isWaitingForParticipants NOTIFY waitingChanged)
    Q_PROPERTY(QStringList waitingOnNames READ waitingOnNames NOTIFY waitingChanged)
    Q_PROPERTY(bool hasAttachedPlayer READ hasAttachedPlayer NOTIFY attachedPlayerChanged)
    // The host's current item (on a guest: as the host's states name it).
    Q_PROPERTY(bool hasCurrentPlayback READ hasCurrentPlayback NOTIFY currentPlaybackChanged)
    Q_PROPERTY(QString mediaTitle READ mediaTitleText NOTIFY currentPlaybackChanged)
    Q_PROPERTY(QString mediaRatingKey READ mediaRatingKeyText NOTIFY currentPlaybackChanged)
    Q_PROPERTY(QString mediaServerId READ mediaServerIdText NOTIFY currentPlaybackChanged)

public:
    using SeekDelegate = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;
    // Opens or switches the playback to the item; true when it then plays it.
    using MediaSwitchCallback = std::function<QCoro::Task<bool>(QString ratingKey, QString serverId, QString title)>;

    static constexpr qint64 hostReconnectGraceMs = 15'000;

    explicit WatchTogetherProvider(WatchTogetherProviderDependencies dependencies = {}, Clock &clock = appClock(),
                                   QObject *parent = nullptr);
    ~WatchTogetherProvider() override;

    // ---- session operations (each fails by throwing) ----

    // Opens a room as its host under a new code, or under `sessionId` when
    // given; gives the code. Without a display name one is made up.
    QCoro::Task<QString> createSession(ControlMode controlMode, std::optional<QString> displayName = std::nullopt,
                                       std::optional<WatchTogetherRelayEndpoint> endpoint = std::nullopt,
                                       std::optional<QString> sessionId = std::nullopt);
    // Enters the room `code` as a guest.
    QCoro::Task<void> joinSession(QString code, std::optional<QString> displayName = std::nullopt,
                                  std::optional<WatchTogetherRelayEndpoint> endpoint = std::nullopt);
    // A recent room: joins it when somebody is in it, otherwise opens it again
    // as host under the same code.
    QCoro::Task<void> enterRoom(QString code, ControlMode controlMode,
                                std::optional<QString> displayName = std::nullopt,
                                std::optional<WatchTogetherRelayEndpoint> endpoint = std::nullopt);
    // Leaves the room; fails only when the relay teardown fails, after every
    // local trace of the room is gone. Nothing without a room.
    QCoro::Task<void> leaveSession();
    void dispose() override;

    // ---- read access ----

    const std::optional<WatchSession> &session() const { return m_session; }
    bool isInSession() const { return m_session.has_value(); }
    bool isHost() const { return m_session && m_session->isHost(); }
    // True without a room, when anyone may control, or for the host.
    bool canControl() const;
    bool isSyncing() const { return m_isSyncing; }
    // True from the host's disconnection until it returns or the grace period ends.
    bool isHostReconnecting() const { return m_isHostReconnecting; }
    const QString &displayName() const { return m_displayName; }
    bool hasAttachedPlayer() const;
    // A fixed copy of the people in the room, this peer first.
    QList<Participant> participants() const;
    int participantCount() const;
    WatchTogetherParticipantsModel &participantsModel() const { return *m_participantsModel; }
    // True while the group's playback waits for participants (or, on a guest
    // loading the host's item, for the host).
    bool isWaitingForParticipants() const;
    // The names the waiting sign shows.
    QStringList waitingOnNames() const;
    // True when the room names the host's current item.
    bool hasCurrentPlayback() const;
    // A short notice about another participant, delivered in a later turn.
    BaseNotifier<ParticipantEvent> participantEvents;

    // ---- the player screen ----

    struct AttachRequest
    {
        Player *player = nullptr;
        bool firstFrameReady = false; // the player already shows the item
        QString title;
        QString ratingKey;
        SeekDelegate seekDelegate;
        QString serverId;
        // Holds the group's start until the player's own start-up is done.
        std::optional<SharedFuture<void>> startupHold;
    };
    void attachPlayer(const AttachRequest &request);
    void detachPlayer(bool exiting = false);
    void onLocalSeek(std::chrono::milliseconds position);
    void setBackgrounded(bool backgrounded);
    // Host: the item its player plays now.
    void setCurrentMedia(const QString &title, const QString &ratingKey, const QString &serverId);
    // Host: its player page closed; the guests close theirs.
    void notifyHostExitedPlayer();
    // Guest: asks the host for its current state.
    void requestCurrentPlaybackSnapshot();
    // The item a guest opens itself: the host's later states do not switch to it again.
    void markCurrentPlaybackHandled(const QString &ratingKey, const QString &serverId);

    // Set by the main screen: opens the player for the host's item.
    MediaSwitchCallback onMediaSwitch;
    // Set by a guest's player screen while its player is attached: switches it in place.
    MediaSwitchCallback onPlayerMediaSwitch;
    // Set by the main screen: closes the guest's player page.
    std::function<void()> onHostExitedPlayer;

    const CurrentPlaybackDispatcher &dispatcher() const { return *m_dispatcher; }

Q_SIGNALS:
    // The QML face of participantEvents: `type` is the ParticipantEventType index
    // (joined, left, paused, resumed, seeked, buffering, needsUpdate, resumedWithout).
    void participantEventOccurred(const QString &displayName, int type);
    void sessionChanged();
    void errorMessageChanged();
    void displayNameChanged();
    void participantCountChanged();
    void waitingChanged();
    void hostReconnectingChanged();
    void syncingChanged();
    void attachedPlayerChanged();
    void currentPlaybackChanged();

private:
    QString sessionCode() const { return m_session ? m_session->sessionId : QString(); }
    int controlModeIndex() const { return m_session ? int(m_session->controlMode) : int(ControlMode::hostOnly); }
    bool controlModeAnyone() const { return m_session && m_session->controlMode == ControlMode::anyone; }
    QString errorMessageText() const;
    QString mediaTitleText() const;
    QString mediaRatingKeyText() const;
    QString mediaServerIdText() const;
    QObject *participantsModelObject() const;

    // Folds every change of this turn into one changed() in a later turn.
    void notifyListeners();
    QVariantList sessionSection() const;
    QVariantList errorMessageSection() const { return {errorMessageText()}; }
    QVariantList displayNameSection() const { return {m_displayName}; }
    QVariantList participantCountSection() const { return {participantCount()}; }
    QVariantList waitingSection() const { return {isWaitingForParticipants(), waitingOnNames()}; }
    QVariantList hostReconnectingSection() const { return {m_isHostReconnecting}; }
    QVariantList syncingSection() const { return {m_isSyncing}; }
    QVariantList attachedPlayerSection() const { return {hasAttachedPlayer()}; }
    QVariantList currentPlaybackSection() const;
    void setSession(std::optional<WatchSession> session);
    WatchTogetherRelayEndpoint requireEndpoint(const std::optional<WatchTogetherRelayEndpoint> &endpoint) const;
    std::unique_ptr<WatchTogetherPeerService> makePeerService(const WatchTogetherRelayEndpoint &endpoint) const;
    const i18n::Translations *texts() const;
    QString generateDisplayName();

    std::optional<QString> ownPeerId() const;
    bool isFromHost(const QString &peerId) const;

    // Session lifecycle. `current` stays alive while the peer service it was
    // made for is the provider's.
    void setupPeerServiceListeners(WatchTogetherPeerService &service, LifeGuard::Token current);
    void wireController();
    void wireReconnectHandler(WatchTogetherPeerService &service, LifeGuard::Token current);
    void handleReconnected();
    std::unique_ptr<WatchTogetherPeerService> detachLocalSession(bool announceLeave);
    void leaveSessionBestEffort();

    // Peer-service events.
    void handlePeerConnected(const QString &peerId);
    void handlePeerDisconnected(const QString &peerId);
    void handleSyncMessage(const SyncMessage &message);
    void handlePeerError(const PeerError &error);
    void handleSessionEnded();
    void handleControlModeChanged(ControlMode mode);
    void handleHostLeft();

    // Host reconnect grace period (guests).
    void startHostReconnectGracePeriod();
    void cancelHostReconnectGracePeriod();
    void handleHostReconnectGraceExpired();

    // The host's item and its hand-over.
    void handleMediaStateReceived(const QString &ratingKey, const QString &serverId,
                                  const std::optional<QString> &title);
    void dispatchCurrentPlayback(const QString &title, const QString &ratingKey, const QString &serverId);
    void handleHostExitedPlayer();
    void clearCurrentPlaybackSnapshot();
    void requestCurrentPlaybackSnapshotIfHostConnected(const LifeGuard::Token &current);

    // Participants' share.
    void emitParticipantEvent(const ParticipantEvent &event);
    void updateWaitingState();

    WatchTogetherProviderDependencies m_deps;
    Clock &m_clock;
    std::optional<WatchSession> m_session;
    std::unique_ptr<WatchTogetherPeerService> m_peerService;
    std::unique_ptr<WatchTogetherController> m_controller;
    std::optional<PeerError> m_lastRecoverableError;
    bool m_isSyncing = false;
    QString m_displayName;
    bool m_notifyScheduled = false;
    ClockTimer m_hostReconnectTimer;
    bool m_isHostReconnecting = false;
    bool m_hostEndedSession = false;
    std::vector<NotifierSubscription> m_peerSubscriptions;
    std::unique_ptr<CurrentPlaybackDispatcher> m_dispatcher;
    std::unique_ptr<WatchTogetherParticipants> m_participants;
    WatchTogetherParticipantsModel *m_participantsModel = nullptr;
    std::mt19937 m_random;
    // One request per peer service the provider made; detaching supersedes it.
    LifeGuard m_peerServices;
    LifeGuard m_life;
    NotifySections<WatchTogetherProvider> m_sections;
};

} // namespace zorvan
