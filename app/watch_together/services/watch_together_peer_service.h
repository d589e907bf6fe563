#pragma once

#include "app/services/base_peer_service.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/base_notifier.h"
#include "app/utils/clock.h"
#include "app/utils/logging/repeated_fault.h"
#include "app/watch_together/models/sync_message.h"
#include "app/watch_together/services/peer_message_budget.h"
#include "app/watch_together/services/relay_channel.h"
#include "app/watch_together/services/relay_envelope.h"
#include "app/watch_together/watch_together_relay_endpoint.h"

#include <QByteArray>
#include <QMetaObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace zorvan {

namespace i18n {
class LocaleSettings;
class Translations;
} // namespace i18n

class JsonValue;

// One peer's connection to the watch-together relay for one room: creates or
// joins the room, keeps the socket alive (a ping every 15 s, the socket closed
// 25-30 s after the last frame), turns the relay's frames into events, sends
// sync messages to one peer or to all, reconnects after a dropped connection
// (three attempts, 2 s, 4 s and 6 s after each drop) and leaves or ends the
// room.
//
// The owner subscribes to the streams, calls createSession or joinSession
// once, sets onReconnected when that succeeds, sends while in the room, and
// leaves by releaseSession, disconnect, dispose; a disposed service is not
// used again. A relayed message's sender is always the relay's "from": a
// message without a valid one is dropped. Runs on the UI thread; timers and
// timeouts run on the clock given at construction.
class WatchTogetherPeerService : private KeepaliveMixin
{
public:
    static constexpr qint64 pingIntervalMsValue = 15'000;
    static constexpr qint64 pongTimeoutMsValue = 30'000;
    static constexpr qint64 answerTimeoutMs = 10'000;
    static constexpr qint64 releaseConnectTimeoutMs = 10'000;
    static constexpr int initialSetupAttempts = 3;
    static constexpr qint64 setupRetryPauseStepMs = 250;
    static constexpr int maxReconnectAttempts = 3;
    static constexpr qint64 reconnectDelayStepMs = 2'000;
    static constexpr int releaseTries = 3;
    static constexpr int generatedSessionIdLength = 5;
    static constexpr qint64 membershipLogIntervalMs = 1'000;
    static constexpr int membershipLinesPerInterval = 10;

    // `texts` gives the current translations (none: English).
    explicit WatchTogetherPeerService(WatchTogetherRelayEndpoint endpoint,
                                      RelayChannelFactory channels = webSocketRelayChannels(),
                                      Clock &clock = appClock(),
                                      std::function<const i18n::Translations *()> texts = {});
    ~WatchTogetherPeerService() override;
    WatchTogetherPeerService(const WatchTogetherPeerService &) = delete;
    WatchTogetherPeerService &operator=(const WatchTogetherPeerService &) = delete;

    // Opens the room `requested` (upper-cased), or one under a new 5-character
    // code, as its host; gives the code. Throws ArgumentError for an invalid
    // code, PeerError for a relay's refusal or an unanswered create ("Timed out
    // creating session"), StateError "Watch Together connection cancelled" when
    // a disconnect interrupts it. Leaves the service idle after a failure.
    QCoro::Task<QString> createSession(std::optional<QString> requested = std::nullopt);
    // Enters the room `code` (upper-cased) as a guest; fails as createSession
    // (an unanswered join: "Failed to join session").
    QCoro::Task<void> joinSession(QString code);

    // Hands `message` to every other peer of the room; dropped without a socket.
    void broadcast(const SyncMessage &message);
    // Hands `message` to the peer `peerId`; throws ArgumentError for an
    // invalid peer id, drops it without a socket.
    void sendTo(const QString &peerId, const SyncMessage &message);

    // Leaves the room (guest) or ends it (host) on the relay, rejoining first
    // when the socket is gone; a call while one runs shares it. The socket
    // stays open: disconnect next.
    QCoro::Task<void> releaseSession();
    // Closes the socket and forgets the room without telling the relay.
    QCoro::Task<void> disconnect();
    // Disconnects and closes the streams; idempotent.
    void dispose();
    bool isDisposed() const { return m_disposed; }

    const std::optional<QString> &sessionId() const { return m_sessionId; }
    const std::optional<QString> &peerId() const { return m_peerId; }
    bool isHost() const { return m_isHost; }
    // The room's host as the relay last reported it.
    const std::optional<QString> &hostPeerId() const { return m_hostPeerId; }
    // The peers known to be in the room, in the order they became known.
    QStringList connectedPeers() const { return m_peers; }

    // Run after every successful reconnection; its failure is only logged.
    std::function<QCoro::Task<void>()> onReconnected;

    // A peer entered, or is present after a (re)connection.
    BaseNotifier<QString> onPeerConnected;
    // A peer left, or the socket dropped (once for every known peer).
    BaseNotifier<QString> onPeerDisconnected;
    // A sync message from another peer, its peerId the relay's sender.
    BaseNotifier<SyncMessage> onMessageReceived;
    BaseNotifier<PeerError> onError;
    // A guest's room ended (the host ended it, or it is gone after the
    // reconnection attempts).
    BaseNotifier<std::monostate> onSessionEnded;

protected:
    qint64 pingIntervalMs() const override { return pingIntervalMsValue; }
    qint64 pongTimeoutMs() const override { return pongTimeoutMsValue; }
    void sendPing() override;
    void onPongTimeout() override;

private:
    using ChannelPtr = std::shared_ptr<IRelayChannel>;

    // The Qt connections of the current channel.
    struct ChannelSubscription
    {
        std::vector<QMetaObject::Connection> connections;
        void cancel();
    };

    // The new session's connection, which each later connection or teardown supersedes.
    LifeGuard::Token beginSession(const QString &sessionId, bool host);
    QCoro::Task<void> abandonSetup(std::exception_ptr failure, QString message);
    QCoro::Task<void> performInitialSetup(QString type, LifeGuard::Token epoch, std::exception_ptr timeoutError);
    QCoro::Task<Promise<void>> connectAndAnnounce(QString type, LifeGuard::Token epoch,
                                                  std::optional<qint64> connectTimeoutMs = std::nullopt,
                                                  QString operationName = QStringLiteral("WatchTogether connect"));
    Promise<void> announce(const QString &type);
    void listenToChannel(const ChannelPtr &channel);
    void handleChannelText(IRelayChannel *channel, const QByteArray &text);
    void handleChannelError(IRelayChannel *channel, const QString &error);
    void handleChannelClosed(IRelayChannel *channel);
    void handleServerMessage(const QByteArray &text);
    // Logs one junk frame of the connection: `text` (and `detail`) for the
    // first of its fault, `countText` with the count at 10, 100, 1000, ...
    static void noteJunkFrame(RepeatedFault &fault, const QString &text, const QString &countText,
                              const QString &detail = QString());
    // Logs what is left to tell of the junk frames of the connection that ends.
    void endJunkFrameCounts();
    static QString framePeerId(const JsonValue &frame);
    // A peer the relay says came in; past RelayProtocol::maxRoomPeers others,
    // a newcomer is ignored (and counted).
    void handlePeerJoinedFrame(const QString &peer);
    // Logs a peer's coming or going: at most membershipLinesPerInterval lines
    // an interval, the rest counted.
    void noteMembership(const QString &text);
    void handleSetupResponse(const JsonValue &frame, const QString &type);
    void handleRelayedMessage(const JsonValue &frame);
    void handleErrorFrame(const JsonValue &frame);
    void handleEndedFrame(const JsonValue &frame);
    void failSetup(const PeerError &error);
    void rejectAdmittedGuestSetup();
    QCoro::Task<void> leaveAfterRejectedSetup(Promise<void> join);
    void handleWebSocketClosed();
    void handleGuestSessionEnded();
    void attemptReconnect(LifeGuard::Token epoch);
    QCoro::Task<void> runReconnect(LifeGuard::Token epoch);
    QCoro::Task<void> performRelease();
    QCoro::Task<void> resetTransportForInitialRetry();
    void sendRaw(const QByteArray &frame);

    // The pending request, taken: none when nothing is pending or it completed.
    std::optional<Promise<void>> takePendingSetup();
    bool hasOpenPendingSetup() const;
    void completePendingSetup();
    void notifyError(const PeerError &error);
    RelayEnvelope::Announced announced() const;
    bool isCurrent(const LifeGuard::Token &epoch) const { return !m_disposed && epoch.alive(); }
    ChannelPtr makeChannel();
    static void closeDetached(ChannelPtr channel, const QString &failureMessage);
    QString unknownText() const;
    QString failedToJoinText() const;
    const i18n::Translations &texts() const;

    WatchTogetherRelayEndpoint m_endpoint;
    RelayChannelFactory m_channelFactory;
    Clock &m_clock;
    std::function<const i18n::Translations *()> m_texts;
    mutable std::unique_ptr<i18n::LocaleSettings> m_baseTexts;

    ChannelPtr m_channel;
    ChannelSubscription m_subscription;
    std::optional<Promise<void>> m_pendingSetup;
    std::optional<QString> m_pendingSetupType;
    QStringList m_peers;
    std::optional<QString> m_sessionId;
    std::optional<QString> m_peerId;
    bool m_isHost = false;
    std::optional<QString> m_reconnectToken;
    std::optional<QString> m_hostPeerId;
    int m_reconnectAttempts = 0;
    ClockTimer m_reconnectTimer;
    // Superseded by each new connection and by each teardown.
    LifeGuard m_connections;
    bool m_disposed = false;
    // Sync messages dropped because they did not parse or held a number out
    // of range: the first of each reason is logged (up to
    // kMaxLoggedDropReasons reasons: a peer chooses the texts), then only the
    // count at each power of ten, so a flood costs a handful of lines.
    static constexpr qsizetype kMaxLoggedDropReasons = 8;
    qint64 m_droppedMessages = 0;
    QSet<QString> m_loggedDropReasons;
    // Relay frames of the current connection that are of no use, by fault:
    // each logged once in full, then as a count.
    RepeatedFault m_unreadableFrames;
    RepeatedFault m_unknownFrames;
    RepeatedFault m_senderlessMessages;
    // Error frames: the first of each code (up to kMaxLoggedDropReasons codes)
    // is logged and reported; its repeats are counted, as what they report
    // is known already, until the room changes (a setup answer, or the host
    // coming in: "not_in_room" means something else once it is in).
    QSet<QString> m_toldErrorCodes;
    RepeatedFault m_repeatedErrorFrames;
    // What each participant may send; past it a message is dropped where it
    // enters, and counted.
    PeerMessageBudget m_budget{m_clock};
    RepeatedFault m_overBudgetMessages;
    RepeatedFault m_roomFullMessages;
    // Peers' comings and goings past what the log is told of each interval.
    RepeatedFault m_untoldMembership;
    qint64 m_membershipLineAtMs = -membershipLogIntervalMs;
    int m_membershipLinesInInterval = 0;
    bool m_initialSetupInProgress = false;
    // Superseded by each initial setup: the in-progress flag is the newest one's.
    LifeGuard m_initialSetups;
    bool m_releasing = false;
    std::optional<SharedFuture<void>> m_pendingRelease;
    LifeGuard m_life;
};

} // namespace zorvan
