/*
 * Keeps one peer in a relay room over a WebSocket: it creates or joins the room, turns the relay's
 * frames into notifications, and reconnects or releases. A request goes out through announce(),
 * which leaves a promise in m_pendingSetup; the frame handlers complete or fail it, and the
 * coroutine waiting on it decides about a retry. Epoch tokens from m_connections tell that
 * coroutine after a wait whether its connection attempt still counts. Handlers bring the state up
 * to date before they complete a waiter, because it may run on at once and start something new.
 */
#include "app/watch_together/services/watch_together_peer_service.h"

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/json/decoded_json.h"
#include "app/utils/logging/app_logger.h"
#include "app/watch_together/models/relay_protocol.h"
#include "app/watch_together/services/relay_envelope.h"
#include "app/watch_together/watch_together_log.h"

#include <utility>

namespace zorvan {

namespace {

// Spaces out a repeated log line: 1000 shrinks to 100, 10 and 1 and passes, 250 stops at 25 and
// does not. Zero skips the loop and gives false.
bool isPowerOfTen(qint64 n)
{
    while (n >= 10 && n % 10 == 0)
        n /= 10;
    return n == 1;
}

const QString kUnreadableFramesText = QStringLiteral("WatchTogether: Failed to parse %1 server messages");
const QString kUnknownFramesText = QStringLiteral("WatchTogether: Ignored %1 server messages of unknown types");
const QString kSenderlessText = QStringLiteral("WatchTogether: Dropped %1 sync messages without a valid sender");
const QString kRepeatedErrorsText = QStringLiteral("WatchTogether: The relay repeated its errors %1 times");
const QString kOverBudgetText =
        QStringLiteral("WatchTogether: Dropped %1 sync messages sent faster than a participant sends them");
const QString kRoomFullText =
        QStringLiteral("WatchTogether: Dropped %1 sync messages of participants past what the room takes");
const QString kMembershipText = QStringLiteral("WatchTogether: Peers joined or left %1 times more");
// Used as the type of the frame sent and, in m_pendingSetupType, to tell later which request an
// answer belongs to.
const QString kPeerCreate = QStringLiteral("create");
const QString kPeerJoin = QStringLiteral("join");
const QString kPeerLeave = QStringLiteral("leave");
const QString kPeerEndSession = QStringLiteral("endSession");

const QString kPeerInvalidSessionId = QStringLiteral("Must be 1–64 letters, digits, _ or -");
const QString kPeerInvalidPeerId = QStringLiteral("Must be 1–128 letters, digits, _ or -");

AppLogger peerLog()
{
    return appLogger(lcWatchTogether());
}

// A reconnecting guest's join answered under another host than the one it was
// admitted under.
class PinnedHostChangedError : public PeerError
{
public:
    PinnedHostChangedError()
        : PeerError(PeerErrorType::serverError, QStringLiteral("Relay returned an invalid joined response"))
    {}
    ZORVAN_ERROR_KIND(PinnedHostChangedError)
};

PeerError invalidRelayResponse(const QString &type)
{
    return PeerError(PeerErrorType::serverError, QStringLiteral("Relay returned an invalid %1 response").arg(type));
}

std::exception_ptr relayTimeoutError(const QString &name, qint64 limitMs)
{
    return std::make_exception_ptr(TimeoutException(name + QStringLiteral(" timed out"), limitMs));
}

// Gives no code for errors of other kinds, so the comparisons with relay codes in runReconnect and
// performRelease come out false for them. handleErrorFrame is what attaches a code.
std::optional<QString> relayErrorCode(const std::exception_ptr &error)
{
    std::optional<QString> code;
    visitError<PeerError>(error, [&](const PeerError &peerError) { code = peerError.code(); });
    return code;
}

// Timeouts, lost or refused connections and every failure that is not a
// PeerError (socket and handshake failures, a stale attempt) are worth another
// try; a relay's refusal or an invalid answer is not.
bool isRetryableInitialSetupError(const std::exception_ptr &error)
{
    // Starts from true, since visitError runs the lambda for a PeerError and leaves other errors
    // alone. A socket closed before the answer is connectionFailed and is tried again; an error
    // frame from the relay is serverError and is not.
    bool retryable = true;
    visitError<PeerError>(error, [&](const PeerError &peerError) {
        retryable = peerError.type() == PeerErrorType::connectionFailed
                || peerError.type() == PeerErrorType::networkError || peerError.type() == PeerErrorType::timeout;
    });
    return retryable;
}

// Waits for `answer`, failing it with `onTimeout` when `limitMs` pass on `clock` first.
QCoro::Task<void> awaitRelayAnswer(Clock &clock, Promise<void> answer, qint64 limitMs, std::exception_ptr onTimeout)
{
    // For an announced request the timer's copy shares its state with the promise in
    // m_pendingSetup. A timeout therefore closes the request as well: hasOpenPendingSetup() turns
    // false and an answer that comes late has nothing to complete.
    const Clock::TimerId timer =
            clock.schedule(limitMs, [answer, onTimeout]() mutable { answer.setException(onTimeout); });
    std::exception_ptr failure;
    try {
        co_await answer.future();
    } catch (...) {
        failure = std::current_exception();
    }
    clock.cancel(timer);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> completeRelayTask(QCoro::Task<void> task, Promise<void> outcome)
{
    try {
        co_await std::move(task);
        outcome.setValue();
    } catch (...) {
        outcome.setException(std::current_exception());
    }
}

// Waits for `task` for at most `limitMs` on `clock`; the task runs on after a timeout.
QCoro::Task<void> awaitRelayTaskWithin(Clock &clock, QCoro::Task<void> task, qint64 limitMs,
                                       std::exception_ptr onTimeout)
{
    // The task is not stopped at the limit, so it runs detached and reports into a promise of its
    // own; the caller waits on that promise and can leave without it.
    Promise<void> outcome;
    runDetached(completeRelayTask(std::move(task), outcome), QStringLiteral("WatchTogether: late connect ignored"),
                LogLevel::debug);
    co_await awaitRelayAnswer(clock, outcome, limitMs, onTimeout);
}

QCoro::Task<void> closeRelayChannelLogged(std::shared_ptr<IRelayChannel> channel, QString failureMessage)
{
    try {
        co_await channel->close();
    } catch (...) {
        peerLog().debug(failureMessage, errorText(std::current_exception()));
    }
}

QString relayPeersText(const QStringList &peers)
{
    return QLatin1Char('[') + peers.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

void WatchTogetherPeerService::ChannelSubscription::cancel()
{
    // The list is emptied as it is read, so a second cancel finds nothing to disconnect; several
    // teardown paths may call this one after another.
    for (const QMetaObject::Connection &connection : std::exchange(connections, {}))
        QObject::disconnect(connection);
}

WatchTogetherPeerService::WatchTogetherPeerService(WatchTogetherRelayEndpoint endpoint, RelayChannelFactory channels,
                                                   Clock &clock, std::function<const i18n::Translations *()> texts)
    : KeepaliveMixin(clock),
      m_endpoint(std::move(endpoint)),
      m_channelFactory(std::move(channels)),
      m_clock(clock),
      m_texts(std::move(texts)),
      m_reconnectTimer(clock)
{}

WatchTogetherPeerService::~WatchTogetherPeerService()
{
    // Tokens end first, so coroutines still waiting find out that the object is going. The pending
    // request is taken out early but failed last, when its waiter can no longer meet a half-closed
    // service.
    m_life.end();
    m_disposed = true;
    m_reconnectTimer.stop();
    stopKeepalive();
    m_subscription.cancel();
    std::optional<Promise<void>> pending = takePendingSetup();
    if (ChannelPtr channel = std::exchange(m_channel, {}))
        closeDetached(std::move(channel), QStringLiteral("WatchTogether: channel close ignored"));
    if (pending)
        pending->setException(
                std::make_exception_ptr(StateError(QStringLiteral("Watch Together connection cancelled"))));
}

// ---- Creating and joining ----

QCoro::Task<QString> WatchTogetherPeerService::createSession(std::optional<QString> requested)
{
    const LifeGuard::Token alive = m_life.token();
    if (m_sessionId || m_channel)
        co_await alive.guard(disconnect());
    // Codes are put in upper case on both sides, `ab12c` becoming `AB12C` here and in joinSession,
    // so either spelling leads to the same room. The check stands before beginSession, so a bad
    // code leaves no new session state behind.
    const QString sessionId = requested ? requested->toUpper() : RelayEnvelope::generateSessionId();
    if (!RelayProtocol::isValidSessionId(sessionId))
        throw ArgumentError(kPeerInvalidSessionId, QStringLiteral("sessionId"), requested.value_or(sessionId));
    const LifeGuard::Token epoch = beginSession(sessionId, true);
    // C++ does not allow co_await inside a catch block, so the error is carried out of it and the
    // clean-up runs below, before the rethrow.
    std::exception_ptr failure;
    try {
        const std::exception_ptr timeout = std::make_exception_ptr(
                PeerError(PeerErrorType::timeout, QStringLiteral("Timed out creating session")));
        co_await alive.guard(performInitialSetup(kPeerCreate, epoch, timeout));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        peerLog().info(QStringLiteral("WatchTogether: Session created: %1").arg(sessionId));
        co_return sessionId;
    }
    co_await alive.guard(abandonSetup(failure, QStringLiteral("WatchTogether: Failed to create session")));
    std::rethrow_exception(failure);
}

QCoro::Task<void> WatchTogetherPeerService::joinSession(QString code)
{
    const LifeGuard::Token alive = m_life.token();
    if (m_sessionId || m_channel)
        co_await alive.guard(disconnect());
    const QString sessionId = code.toUpper();
    if (!RelayProtocol::isValidSessionId(sessionId))
        throw ArgumentError(kPeerInvalidSessionId, QStringLiteral("sessionId"), code);
    const LifeGuard::Token epoch = beginSession(sessionId, false);
    std::exception_ptr failure;
    try {
        const std::exception_ptr timeout =
                std::make_exception_ptr(PeerError(PeerErrorType::timeout, failedToJoinText()));
        co_await alive.guard(performInitialSetup(kPeerJoin, epoch, timeout));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        peerLog().info(QStringLiteral("WatchTogether: Joined session: %1").arg(sessionId));
        co_return;
    }
    co_await alive.guard(abandonSetup(failure, QStringLiteral("WatchTogether: Failed to join session")));
    std::rethrow_exception(failure);
}

// Peer id and token are made anew for a room and then serve its retries and reconnections as well.
// The returned epoch replaces the one of earlier connection work, which sees itself outdated after
// its next wait.
LifeGuard::Token WatchTogetherPeerService::beginSession(const QString &sessionId, bool host)
{
    m_isHost = host;
    m_sessionId = sessionId;
    m_peerId = RelayEnvelope::newPeerId();
    m_reconnectToken = RelayEnvelope::mintReconnectToken();
    m_reconnectAttempts = 0;
    return m_connections.begin();
}

QCoro::Task<void> WatchTogetherPeerService::abandonSetup(std::exception_ptr failure, QString message)
{
    const LifeGuard::Token alive = m_life.token();
    peerLog().warning(message, errorText(failure));
    // The release needs the session id, the peer id and the token, so it has to come before
    // disconnect(), which clears them. Its own failure is logged and leaves the first error as the
    // one the caller gets.
    if (isRetryableInitialSetupError(failure)) {
        // A lost answer may still have reserved the room on the relay.
        try {
            co_await alive.guard(releaseSession());
        } catch (...) {
            peerLog().warning(QStringLiteral("WatchTogether: failed setup reservation release ignored"),
                              errorText(std::current_exception()));
        }
    }
    co_await alive.guard(disconnect());
}

QCoro::Task<void> WatchTogetherPeerService::performInitialSetup(QString type, LifeGuard::Token epoch,
                                                                std::exception_ptr timeoutError)
{
    const LifeGuard::Token alive = m_life.token();
    // While this is set, handleWebSocketClosed plans no reconnection, so a socket lost during
    // setup is retried by this loop and not by both.
    m_initialSetupInProgress = true;
    const LifeGuard::Token setup = m_initialSetups.begin();
    std::exception_ptr failure;
    for (int attempt = 1;; ++attempt) {
        failure = nullptr;
        try {
            const Promise<void> answer = co_await alive.guard(connectAndAnnounce(type, epoch));
            co_await alive.guard(awaitRelayAnswer(m_clock, answer, answerTimeoutMs, timeoutError));
        } catch (...) {
            failure = std::current_exception();
        }
        // Once the epoch is outdated the transport belongs to whoever took over, so the loop
        // leaves without resetting it. Otherwise it is reset even when no try is left. The pause
        // grows with the tries: one step after the first, two after the second.
        if (!failure || !isCurrent(epoch))
            break;
        co_await alive.guard(resetTransportForInitialRetry());
        if (!isRetryableInitialSetupError(failure) || attempt == initialSetupAttempts)
            break;
        co_await alive.guard(sleepFor(setupRetryPauseStepMs * attempt, m_clock));
    }
    // A newer setup may have begun meanwhile; its flag is its own.
    if (setup.alive())
        m_initialSetupInProgress = false;
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<Promise<void>> WatchTogetherPeerService::connectAndAnnounce(QString type, LifeGuard::Token epoch,
                                                                        std::optional<qint64> connectTimeoutMs,
                                                                        QString operationName)
{
    const LifeGuard::Token alive = m_life.token();
    // The channel stays local until it is open and the epoch is found current; a connection that
    // comes too late is closed without having touched m_channel.
    ChannelPtr channel = makeChannel();
    std::exception_ptr failure;
    try {
        if (connectTimeoutMs) {
            const std::exception_ptr timeout = relayTimeoutError(operationName, *connectTimeoutMs);
            co_await alive.guard(awaitRelayTaskWithin(m_clock, channel->waitOpen(), *connectTimeoutMs, timeout));
        } else {
            co_await alive.guard(channel->waitOpen());
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        closeDetached(std::move(channel), QStringLiteral("WatchTogether: pending channel close ignored"));
        std::rethrow_exception(failure);
    }
    if (!isCurrent(epoch) || !m_sessionId) {
        closeDetached(std::move(channel), QStringLiteral("WatchTogether: pending channel close ignored"));
        throw StateError(QStringLiteral("Watch Together connection attempt became stale"));
    }
    // The order matters: the handlers compare their channel with m_channel, and they must be
    // listening before the announcement goes out, or its answer could be lost. The promise is
    // returned still open, so the caller sets the time limit.
    m_channel = channel;
    listenToChannel(channel);
    startKeepalive();
    co_return announce(type);
}

Promise<void> WatchTogetherPeerService::announce(const QString &type)
{
    // A new request replaces the old one, which is left as it is.
    Promise<void> answer;
    // The slot is filled before the frame is sent, so an answer finds its request. sendRaw reports
    // neither a failed send nor a missing channel; the caller learns of those through its time
    // limit.
    m_pendingSetup = answer;
    m_pendingSetupType = type;
    sendRaw(RelayEnvelope::announceFrame(type, m_sessionId.value_or(QString()), m_peerId.value_or(QString()),
                                         m_reconnectToken));
    return answer;
}

// ---- The socket's events ----

void WatchTogetherPeerService::listenToChannel(const ChannelPtr &channel)
{
    m_subscription.cancel();
    // The handlers carry the raw pointer as an identity to compare with m_channel. The channel is
    // also the context object, so Qt drops the connections when it is destroyed.
    IRelayChannel *raw = channel.get();
    m_subscription.connections = {
            QObject::connect(raw, &IRelayChannel::textReceived, raw,
                             [this, raw](const QByteArray &text) { handleChannelText(raw, text); }),
            QObject::connect(raw, &IRelayChannel::errorOccurred, raw,
                             [this, raw](const QString &error) { handleChannelError(raw, error); }),
            QObject::connect(raw, &IRelayChannel::closed, raw, [this, raw] { handleChannelClosed(raw); }),
    };
}

void WatchTogetherPeerService::handleChannelText(IRelayChannel *channel, const QByteArray &text)
{
    if (m_channel.get() != channel)
        return;
    // Comes before the parsing: text that cannot be read still shows that the relay is there.
    resetPongTimer();
    handleServerMessage(text);
}

void WatchTogetherPeerService::handleChannelError(IRelayChannel *channel, const QString &error)
{
    if (m_channel.get() != channel)
        return;
    peerLog().warning(QStringLiteral("WatchTogether: WebSocket error"), error);
    const std::exception_ptr cause = std::make_exception_ptr(RelayChannelError(error));
    notifyError(PeerError(PeerErrorType::serverError, QStringLiteral("WebSocket error: %1").arg(error), cause));
    // Taken before the teardown, whose notifications can lead back into this class.
    // handleWebSocketClosed also drops the channel and its connections, so a closed signal that
    // follows this error is not handled a second time.
    std::optional<Promise<void>> pending = takePendingSetup();
    handleWebSocketClosed();
    // Last: the request's waiter may go on at once.
    if (pending)
        pending->setException(cause);
}

void WatchTogetherPeerService::handleChannelClosed(IRelayChannel *channel)
{
    if (m_channel.get() != channel)
        return;
    peerLog().warning(QStringLiteral("WatchTogether: WebSocket closed"));
    std::optional<Promise<void>> pending = takePendingSetup();
    handleWebSocketClosed();
    if (pending)
        pending->setException(std::make_exception_ptr(
                PeerError(PeerErrorType::connectionFailed, QStringLiteral("WebSocket closed before setup completed"))));
}

void WatchTogetherPeerService::handleServerMessage(const QByteArray &text)
{
    try {
        const JsonValue frame = DecodedJson::parse(text);
        if (!frame.isObject())
            throw FormatException(QStringLiteral("A relay frame is not a JSON object"));
        const std::optional<QString> type = frame.member("type").text();
        if (!type)
            throw FormatException(QStringLiteral("A relay frame has no type"));
        if (*type == u"created" || *type == u"joined") {
            // The room's setup answered: an error the relay gives from now on is news.
            m_toldErrorCodes.clear();
            handleSetupResponse(frame, *type);
        } else if (*type == u"peerJoined") {
            handlePeerJoinedFrame(framePeerId(frame));
        } else if (*type == u"peerLeft") {
            const QString peer = framePeerId(frame);
            noteMembership(QStringLiteral("WatchTogether: Peer left: %1").arg(peer));
            // List and budget are brought up to date before the notification, so a listener sees
            // the room without this peer.
            m_peers.removeAll(peer);
            m_budget.forget(peer);
            if (!m_disposed)
                onPeerDisconnected.notify(peer);
        } else if (*type == u"message") {
            handleRelayedMessage(frame);
        } else if (*type == u"left") {
            if (RelayEnvelope::isValidLeftAnswer(frame, announced()))
                completePendingSetup();
            else
                failSetup(invalidRelayResponse(QStringLiteral("left")));
        } else if (*type == u"ended") {
            handleEndedFrame(frame);
        } else if (*type == u"error") {
            handleErrorFrame(frame);
        } else if (*type == u"pong") {
            // Its arrival has re-armed the watchdog.
        } else {
            noteJunkFrame(m_unknownFrames, QStringLiteral("WatchTogether: Unknown server message type: %1").arg(*type),
                          kUnknownFramesText);
        }
    } catch (...) {
        // Takes in broken JSON as well as a FormatException from a helper, such as a bad peer id.
        // The frame is dropped and the connection stays up, but an open request fails now instead
        // of at its time limit, as this frame may have been its answer.
        noteJunkFrame(m_unreadableFrames, QStringLiteral("WatchTogether: Failed to parse server message"),
                      kUnreadableFramesText, errorText(std::current_exception()));
        if (hasOpenPendingSetup())
            failSetup(
                    PeerError(PeerErrorType::serverError, QStringLiteral("Relay returned an invalid setup response")));
    }
}

// Hands the fault both lines, the plain one and the one with a count, and leaves the choice to it,
// so a flood of bad frames need not flood the log.
void WatchTogetherPeerService::noteJunkFrame(RepeatedFault &fault, const QString &text, const QString &countText,
                                             const QString &detail)
{
    fault.noteAndLog([&] { peerLog().warning(text, detail); },
                     [&](qint64 count) { peerLog().warning(countText.arg(count)); });
}

void WatchTogetherPeerService::handlePeerJoinedFrame(const QString &peer)
{
    // The limit applies to newcomers: a peer already listed passes even in a full room and is
    // notified again, without a second entry in the list.
    const bool known = m_peers.contains(peer);
    if (!known && m_peers.size() >= RelayProtocol::maxRoomPeers) {
        noteJunkFrame(m_roomFullMessages,
                      QStringLiteral("WatchTogether: Ignoring peers past what the room takes (%1)").arg(peer),
                      kRoomFullText);
        return;
    }
    noteMembership(QStringLiteral("WatchTogether: Peer joined: %1").arg(peer));
    // An error the relay gave before the host was in means something else
    // once it is ("not_in_room"): it is news again.
    if (m_hostPeerId && peer == *m_hostPeerId)
        m_toldErrorCodes.clear();
    if (!known)
        m_peers.append(peer);
    if (!m_disposed)
        onPeerConnected.notify(peer);
}

void WatchTogetherPeerService::noteMembership(const QString &text)
{
    // A window opens with the first line after the last one ran out and takes
    // membershipLinesPerInterval lines; further ones are counted. This concerns the log alone: the
    // caller still updates the peer list and notifies.
    const qint64 now = m_clock.steadyMs();
    if (now - m_membershipLineAtMs >= membershipLogIntervalMs) {
        m_membershipLineAtMs = now;
        m_membershipLinesInInterval = 0;
    }
    if (++m_membershipLinesInInterval <= membershipLinesPerInterval) {
        peerLog().info(text);
        return;
    }
    noteJunkFrame(m_untoldMembership, QStringLiteral("WatchTogether: Peers join and leave faster than they are told"),
                  kMembershipText);
}

void WatchTogetherPeerService::endJunkFrameCounts()
{
    // Pairs the counters with their texts. A new RepeatedFault that is logged through
    // noteJunkFrame needs a row here, or what it has not yet told is missing from the log when the
    // connection ends.
    const std::pair<RepeatedFault *, const QString *> faults[] = {
            {&m_unreadableFrames, &kUnreadableFramesText}, {&m_unknownFrames, &kUnknownFramesText},
            {&m_senderlessMessages, &kSenderlessText},     {&m_repeatedErrorFrames, &kRepeatedErrorsText},
            {&m_overBudgetMessages, &kOverBudgetText},     {&m_roomFullMessages, &kRoomFullText},
            {&m_untoldMembership, &kMembershipText}};
    for (const auto &[fault, countText] : faults)
        if (const qint64 untold = fault->reset())
            peerLog().warning(countText->arg(untold));
    // Codes and budgets belong to one connection: after a reconnection an error is news again and
    // participants start afresh.
    m_toldErrorCodes.clear();
    m_budget.clear();
}

QString WatchTogetherPeerService::framePeerId(const JsonValue &frame)
{
    const std::optional<QString> peer = frame.member("peerId").text();
    if (!peer || !RelayProtocol::isValidPeerId(*peer))
        throw FormatException(QStringLiteral("A relay frame names no valid peer id"));
    return *peer;
}

void WatchTogetherPeerService::handleSetupResponse(const JsonValue &frame, const QString &type)
{
    const std::optional<RelayEnvelope::SetupAnswer> answer = RelayEnvelope::readSetupAnswer(frame, announced());
    if (!answer) {
        failSetup(invalidRelayResponse(type));
        return;
    }
    const bool created = type == u"created";
    // A guest that was admitted before keeps to the host it knows. On a first join m_hostPeerId is
    // empty and the named host is accepted; a `joined` after a lost connection must name the same
    // one.
    if (!created && !m_isHost && m_reconnectToken && m_hostPeerId && answer->hostPeerId != *m_hostPeerId) {
        rejectAdmittedGuestSetup();
        return;
    }
    if (created)
        peerLog().info(QStringLiteral("WatchTogether: Room created: %1 with peers: %2")
                               .arg(m_sessionId.value_or(QString()), relayPeersText(answer->peers)));
    else
        peerLog().info(QStringLiteral("WatchTogether: Joined room %1 with peers: %2")
                               .arg(m_sessionId.value_or(QString()), relayPeersText(answer->peers)));
    m_hostPeerId = answer->hostPeerId;
    m_reconnectToken = answer->reconnectToken;
    for (const QString &peer : answer->peers) {
        const bool known = m_peers.contains(peer);
        if (!known)
            m_peers.append(peer);
        // After `joined` the listed peers are notified even when already known, after `created`
        // just the new ones. The check above keeps an id that a peerJoined frame brought earlier
        // from being listed twice.
        if ((!created || !known) && !m_disposed)
            onPeerConnected.notify(peer);
    }
    // Comes last, so the waiter finds the host, the token and the peers in place.
    completePendingSetup();
}

void WatchTogetherPeerService::handleRelayedMessage(const JsonValue &frame)
{
    const JsonValue payload = frame.member("payload");
    if (payload.isNull())
        return;
    std::optional<SyncMessage> message;
    try {
        // The payload is JSON text inside a string or an object; a null one was let go above
        // without being counted as a drop.
        if (const std::optional<std::string_view> text = payload.utf8())
            message = SyncMessage::fromJson(QByteArrayView(text->data(), qsizetype(text->size())));
        else if (payload.isObject())
            message = SyncMessage::fromJsonValue(payload);
        else
            throw TypeError(QStringLiteral("A sync message payload is neither text nor an object"));
    } catch (...) {
        ++m_droppedMessages;
        const QString reason = errorText(std::current_exception());
        // Drops are first logged by reason, up to kMaxLoggedDropReasons different ones, which also
        // bounds the set. Others are told by the total: a known reason is logged at drop 10 and
        // 100 and stays silent from 11 to 99.
        if (!m_loggedDropReasons.contains(reason) && m_loggedDropReasons.size() < kMaxLoggedDropReasons) {
            m_loggedDropReasons.insert(reason);
            peerLog().warning(QStringLiteral("WatchTogether: Failed to parse sync message payload"), reason);
        } else if (isPowerOfTen(m_droppedMessages)) {
            peerLog().warning(QStringLiteral("WatchTogether: Dropped %1 sync messages that failed to parse")
                                      .arg(m_droppedMessages));
        }
        return;
    }
    // The sender is who the relay says it is; a payload's own claim does not count.
    const std::optional<QString> from = frame.member("from").text();
    if (!from || !RelayProtocol::isValidPeerId(*from)) {
        noteJunkFrame(m_senderlessMessages,
                      QStringLiteral("WatchTogether: Dropped a sync message without a valid sender"), kSenderlessText);
        return;
    }
    // Charged after parsing, since the budget looks at the message type, and to the sender the
    // relay names, so a foreign id written in a payload does not use up someone else's share.
    switch (m_budget.take(*from, message->type)) {
    case PeerMessageBudget::Verdict::taken:
        break;
    case PeerMessageBudget::Verdict::overBudget:
        noteJunkFrame(m_overBudgetMessages,
                      QStringLiteral("WatchTogether: Dropping the %1 messages of %2 sent faster than a participant "
                                     "sends them")
                              .arg(enumName(message->type), *from),
                      kOverBudgetText);
        return;
    case PeerMessageBudget::Verdict::roomFull:
        noteJunkFrame(m_roomFullMessages,
                      QStringLiteral("WatchTogether: Dropping the messages of %1: the room takes no more participants "
                                     "for now")
                              .arg(*from),
                      kRoomFullText);
        return;
    }
    // Puts the relay's sender in place of the payload's peerId; the controller's role checks rest
    // on that.
    if (!m_disposed)
        onMessageReceived.notify(message->copyWith(*from));
}

void WatchTogetherPeerService::handleEndedFrame(const JsonValue &frame)
{
    if (!RelayEnvelope::isValidEndedAnswer(frame, announced())) {
        failSetup(invalidRelayResponse(QStringLiteral("ended")));
        return;
    }
    // An `ended` can answer this peer's own leave or endSession, or arrive unasked. For a guest
    // the unasked one ends the session; for a host that did not ask it is an invalid answer.
    if (m_pendingSetupType == kPeerEndSession || m_pendingSetupType == kPeerLeave) {
        completePendingSetup();
        return;
    }
    if (m_isHost) {
        failSetup(invalidRelayResponse(QStringLiteral("ended")));
        return;
    }
    handleGuestSessionEnded();
}

void WatchTogetherPeerService::handleErrorFrame(const JsonValue &frame)
{
    const QString code = frame.member("code").text().value_or(QStringLiteral("unknown"));
    const QString message = frame.member("message").text().value_or(unknownText());
    // A guest goes on trying while the room is missing, because a reconnecting host creates it
    // again under the same code in runReconnect. The room is taken as gone when the last allowed
    // try gets this answer; the count is raised before a try, so the last one runs with it equal
    // to maxReconnectAttempts.
    if (code == u"room_not_found" && !m_isHost && !m_initialSetupInProgress && !m_releasing && m_hostPeerId
        && m_pendingSetupType == kPeerJoin && m_reconnectAttempts >= maxReconnectAttempts) {
        peerLog().warning(QStringLiteral("WatchTogether: Room gone after reconnect retries; guest session ended"));
        handleGuestSessionEnded();
        return;
    }
    const PeerError error(PeerErrorType::serverError, QStringLiteral("%1: %2").arg(code, message), nullptr, code);
    if (!m_toldErrorCodes.contains(code) && m_toldErrorCodes.size() < kMaxLoggedDropReasons) {
        m_toldErrorCodes.insert(code);
        peerLog().warning(QStringLiteral("WatchTogether: Server error: %1 - %2").arg(code, message));
        notifyError(error);
    } else {
        noteJunkFrame(m_repeatedErrorFrames,
                      QStringLiteral("WatchTogether: The relay repeats its errors (%1)").arg(code),
                      kRepeatedErrorsText);
    }
    // Runs for repeated codes too, since the waiter needs its answer even when onError is not told
    // again. The code travels in the error, where runReconnect and performRelease look for it.
    if (std::optional<Promise<void>> pending = takePendingSetup())
        pending->setException(std::make_exception_ptr(error));
}

void WatchTogetherPeerService::failSetup(const PeerError &error)
{
    notifyError(error);
    if (std::optional<Promise<void>> pending = takePendingSetup())
        pending->setException(std::make_exception_ptr(error));
}

void WatchTogetherPeerService::rejectAdmittedGuestSetup()
{
    const PinnedHostChangedError error;
    notifyError(error);
    if (!hasOpenPendingSetup())
        return;
    // The join's promise is handed on by copy, because the leave announced next takes its place in
    // the slot.
    runDetached(leaveAfterRejectedSetup(*m_pendingSetup),
                QStringLiteral("WatchTogether: rejected reconnect leave ignored"));
}

QCoro::Task<void> WatchTogetherPeerService::leaveAfterRejectedSetup(Promise<void> join)
{
    const LifeGuard::Token alive = m_life.token();
    // The relay has admitted this peer, so it is told of the leave before the join's waiter is
    // failed. A leave that fails is logged and changes nothing for the join.
    const Promise<void> leave = announce(kPeerLeave);
    try {
        const std::exception_ptr timeout =
                relayTimeoutError(QStringLiteral("WatchTogether rejected reconnect leave"), answerTimeoutMs);
        co_await alive.guard(awaitRelayAnswer(m_clock, leave, answerTimeoutMs, timeout));
    } catch (...) {
        peerLog().warning(QStringLiteral("WatchTogether: rejected reconnect leave ignored"),
                          errorText(std::current_exception()));
    }
    // Empties the slot only if it still holds this leave; a request announced during the wait must
    // keep its place.
    if (m_pendingSetup && m_pendingSetup->future().sameAs(leave.future()))
        m_pendingSetup.reset();
    join.setException(std::make_exception_ptr(PinnedHostChangedError()));
}

void WatchTogetherPeerService::handleWebSocketClosed()
{
    // During first setup and release the running loop deals with the lost socket itself, and its
    // epoch has to stay current for that. Otherwise the epoch is outdated, which stops a reconnect
    // coroutine still waiting, and a new try is planned at the end.
    const bool reconnectable = !m_initialSetupInProgress && !m_releasing;
    if (reconnectable)
        m_connections.supersede();
    const LifeGuard::Token epoch = m_connections.current();
    endJunkFrameCounts();
    stopKeepalive();
    m_subscription.cancel();
    if (ChannelPtr channel = std::exchange(m_channel, {}))
        closeDetached(std::move(channel), QStringLiteral("WatchTogether: channel close ignored"));
    // The list is emptied before listeners hear of the losses, so one that asks sees an empty
    // room. A listener may also disconnect here; attemptReconnect then finds the epoch outdated
    // and does nothing.
    const QStringList peers = std::exchange(m_peers, {});
    if (!m_disposed) {
        for (const QString &peer : peers)
            onPeerDisconnected.notify(peer);
    }
    if (reconnectable && !m_disposed && m_sessionId)
        attemptReconnect(epoch);
}

void WatchTogetherPeerService::handleGuestSessionEnded()
{
    // Set before handleWebSocketClosed, which would otherwise plan a reconnection to a room that
    // has ended. With the flag set that method leaves the epoch alone, so it is outdated here.
    m_releasing = true;
    m_connections.supersede();
    m_reconnectTimer.stop();
    stopKeepalive();
    std::optional<Promise<void>> pending = takePendingSetup();
    const PeerError error(PeerErrorType::invalidSession, QStringLiteral("Watch Together session ended"));
    if (pending)
        notifyError(error);
    if (!m_disposed)
        onSessionEnded.notify(std::monostate{});
    handleWebSocketClosed();
    if (pending)
        pending->setException(std::make_exception_ptr(error));
}

// ---- Reconnection ----

void WatchTogetherPeerService::attemptReconnect(LifeGuard::Token epoch)
{
    if (!isCurrent(epoch) || !m_sessionId)
        return;
    // Gives up with an error but keeps the session id and token, so releaseSession can still try
    // to leave the room.
    if (m_reconnectAttempts >= maxReconnectAttempts) {
        peerLog().warning(QStringLiteral("WatchTogether: Max reconnect attempts reached"));
        notifyError(PeerError(PeerErrorType::connectionFailed,
                              QStringLiteral("Lost connection to relay after multiple reconnect attempts")));
        return;
    }
    const int attempt = ++m_reconnectAttempts;
    // The wait grows with the tries: the third waits three steps of reconnectDelayStepMs. The
    // count goes back to zero after a success, in beginSession and in disconnect().
    const qint64 delayMs = attempt * reconnectDelayStepMs;
    peerLog().info(QStringLiteral("WatchTogether: Reconnect attempt %1/%2 in %3s")
                           .arg(attempt)
                           .arg(maxReconnectAttempts)
                           .arg(delayMs / 1000));
    m_reconnectTimer.start(delayMs, [this, epoch] {
        if (isCurrent(epoch))
            runDetached(runReconnect(epoch), QStringLiteral("WatchTogether: Reconnect failed"));
    });
}

QCoro::Task<void> WatchTogetherPeerService::runReconnect(LifeGuard::Token epoch)
{
    const LifeGuard::Token alive = m_life.token();
    std::exception_ptr failure;
    try {
        const Promise<void> answer = co_await alive.guard(connectAndAnnounce(kPeerJoin, epoch));
        if (isCurrent(epoch)) {
            const std::exception_ptr timeout =
                    relayTimeoutError(QStringLiteral("WatchTogether reconnect"), answerTimeoutMs);
            co_await alive.guard(awaitRelayAnswer(m_clock, answer, answerTimeoutMs, timeout));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // A socket lost during the wait has already gone through handleWebSocketClosed, which outdated
    // this epoch and planned the next try; going on would plan a second one.
    if (!isCurrent(epoch))
        co_return;
    // The refused join left the socket open, so the host creates the room again over it with the
    // same code, peer id and token, and guests that are still retrying can find it.
    if (failure && m_isHost && relayErrorCode(failure) == u"room_not_found") {
        peerLog().info(QStringLiteral("WatchTogether: Room gone, re-creating as host"));
        failure = nullptr;
        try {
            const Promise<void> answer = announce(kPeerCreate);
            const std::exception_ptr timeout =
                    relayTimeoutError(QStringLiteral("WatchTogether reconnect create"), answerTimeoutMs);
            co_await alive.guard(awaitRelayAnswer(m_clock, answer, answerTimeoutMs, timeout));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!isCurrent(epoch))
            co_return;
    }
    // A timeout or a refusal leaves the socket and the epoch in place, so the teardown that also
    // plans the next try is started from here.
    if (failure) {
        peerLog().warning(QStringLiteral("WatchTogether: Reconnect failed"), errorText(failure));
        handleWebSocketClosed();
        co_return;
    }
    m_reconnectAttempts = 0;
    peerLog().info(QStringLiteral("WatchTogether: Reconnected successfully"));
    if (!onReconnected)
        co_return;
    try {
        co_await alive.guard(onReconnected());
    } catch (...) {
        peerLog().warning(QStringLiteral("WatchTogether: Reconnect callback failed"),
                          errorText(std::current_exception()));
    }
}

// ---- Release, disconnect, dispose ----

QCoro::Task<void> WatchTogetherPeerService::releaseSession()
{
    const LifeGuard::Token alive = m_life.token();
    // Callers that come while a release is under way wait for that same one instead of announcing
    // a second leave.
    if (!m_pendingRelease) {
        if (!m_sessionId || !m_peerId || !m_reconnectToken)
            co_return;
        const SharedFuture<void> release = share(performRelease());
        // performRelease forgets the release when it ends; one that ended at once is not kept.
        if (!release.isReady())
            m_pendingRelease = release;
    }
    const SharedFuture<void> release = m_pendingRelease.value_or(SharedFuture<void>::completed());
    co_await alive.guard(release);
}

QCoro::Task<void> WatchTogetherPeerService::performRelease()
{
    const LifeGuard::Token alive = m_life.token();
    m_releasing = true;
    m_reconnectTimer.stop();
    // The new epoch outdates a reconnection in progress, and m_releasing keeps
    // handleWebSocketClosed from planning another. The role is copied below because disconnect()
    // may clear it during a wait.
    const LifeGuard::Token epoch = m_connections.begin();
    const bool host = m_isHost;
    // An unanswered request shares this channel; starting over on a new one keeps its late answer
    // from being taken for the answer to the leave.
    if (hasOpenPendingSetup())
        co_await alive.guard(resetTransportForInitialRetry());
    std::exception_ptr failure;
    for (int attempt = 1;; ++attempt) {
        failure = nullptr;
        try {
            // Without a channel the peer joins again first, so that the leave or end is announced
            // from inside the room. A second try takes this way too, since the reset below drops
            // the channel.
            if (!m_channel) {
                const QString name = QStringLiteral("WatchTogether release reconnect");
                const Promise<void> rejoin =
                        co_await alive.guard(connectAndAnnounce(kPeerJoin, epoch, releaseConnectTimeoutMs, name));
                co_await alive.guard(
                        awaitRelayAnswer(m_clock, rejoin, answerTimeoutMs, relayTimeoutError(name, answerTimeoutMs)));
            }
            const QString name =
                    host ? QStringLiteral("WatchTogether end session") : QStringLiteral("WatchTogether leave session");
            const Promise<void> answer = announce(host ? kPeerEndSession : kPeerLeave);
            co_await alive.guard(
                    awaitRelayAnswer(m_clock, answer, answerTimeoutMs, relayTimeoutError(name, answerTimeoutMs)));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure)
            break;
        const std::optional<QString> code = relayErrorCode(failure);
        // With these codes the room, or this peer's place in it, counts as gone already and the
        // release as done. peer_id_unavailable is accepted for a guest; for a host it remains a
        // failure.
        if (code == u"room_not_found" || code == u"not_in_room" || (!host && code == u"peer_id_unavailable")) {
            failure = nullptr; // nothing left to leave
            break;
        }
        // A disconnect or the room's end took over: the release stops with its error.
        if (!isCurrent(epoch))
            break;
        co_await alive.guard(resetTransportForInitialRetry());
        if (!isRetryableInitialSetupError(failure) || attempt == releaseTries)
            break;
        co_await alive.guard(sleepFor(setupRetryPauseStepMs * attempt, m_clock));
    }
    // Whoever outdated the epoch has decided about the flag: disconnect() clears it, and the end
    // of a guest's session needs it to stay set.
    if (isCurrent(epoch))
        m_releasing = false;
    m_pendingRelease.reset();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> WatchTogetherPeerService::resetTransportForInitialRetry()
{
    const LifeGuard::Token alive = m_life.token();
    stopKeepalive();
    // Connections are cut before the close, so closing on purpose is not taken for a lost socket.
    // The pending promise is dropped, not failed: on a retry its waiter has finished already, and
    // otherwise that waiter runs into its time limit.
    m_subscription.cancel();
    ChannelPtr channel = std::exchange(m_channel, {});
    m_pendingSetup.reset();
    if (!channel)
        co_return;
    try {
        co_await alive.guard(channel->close());
    } catch (...) {
        peerLog().debug(QStringLiteral("WatchTogether: setup retry close ignored"),
                        errorText(std::current_exception()));
    }
}

QCoro::Task<void> WatchTogetherPeerService::disconnect()
{
    const LifeGuard::Token alive = m_life.token();
    peerLog().info(QStringLiteral("WatchTogether: Disconnecting..."));
    // The state is cleared before the first wait, so it is already empty while the old socket is
    // still closing. The channel is held in a local for that time, and the peers are dropped
    // without onPeerDisconnected.
    m_connections.supersede();
    m_reconnectTimer.stop();
    stopKeepalive();
    ChannelPtr channel = std::exchange(m_channel, {});
    std::optional<Promise<void>> pending = takePendingSetup();
    m_pendingSetup.reset();
    m_pendingSetupType.reset();
    m_peers.clear();
    m_sessionId.reset();
    m_peerId.reset();
    m_reconnectToken.reset();
    m_hostPeerId.reset();
    m_isHost = false;
    m_releasing = false;
    m_reconnectAttempts = 0;
    m_subscription.cancel();
    // Last of the state: the interrupted request's waiter goes on at once.
    if (pending)
        pending->setException(
                std::make_exception_ptr(StateError(QStringLiteral("Watch Together connection cancelled"))));
    if (!channel)
        co_return;
    try {
        co_await alive.guard(channel->close());
    } catch (...) {
        peerLog().debug(QStringLiteral("WatchTogether: channel close ignored"), errorText(std::current_exception()));
    }
}

void WatchTogetherPeerService::dispose()
{
    if (m_disposed)
        return;
    // Set before disconnect(), so the notifications guarded by it stay silent; a coroutine waiting
    // for an answer is still failed.
    m_disposed = true;
    runDetached(disconnect(), QStringLiteral("WatchTogether: disconnect on dispose failed"));
}

// ---- Sending ----

void WatchTogetherPeerService::broadcast(const SyncMessage &message)
{
    sendRaw(RelayEnvelope::broadcastFrame(message.toJson()));
}

void WatchTogetherPeerService::sendTo(const QString &peerId, const SyncMessage &message)
{
    // An invalid id is thrown back to the caller, unlike a failed send, which sendRaw logs.
    if (!RelayProtocol::isValidPeerId(peerId))
        throw ArgumentError(kPeerInvalidPeerId, QStringLiteral("peerId"), peerId);
    sendRaw(RelayEnvelope::sendToFrame(peerId, message.toJson()));
}

void WatchTogetherPeerService::sendRaw(const QByteArray &frame)
{
    // The local copy keeps the channel alive if sending makes the service let go of it. Without a
    // channel the frame is dropped, not kept for later, which is why a guest asks for the state
    // again after a reconnection.
    const ChannelPtr channel = m_channel;
    if (!channel)
        return;
    try {
        channel->sendText(frame);
    } catch (...) {
        peerLog().warning(QStringLiteral("WatchTogether: Failed to send message"), errorText(std::current_exception()));
    }
}

void WatchTogetherPeerService::sendPing()
{
    sendRaw(RelayEnvelope::pingFrame());
}

void WatchTogetherPeerService::onPongTimeout()
{
    peerLog().warning(QStringLiteral("WatchTogether: Pong timeout — closing WebSocket"));
    // The channel stays current: its end arrives as a dropped socket and starts a reconnection.
    if (m_channel)
        closeDetached(m_channel, QStringLiteral("WatchTogether: pong-timeout close ignored"));
}

// ---- Helpers ----

std::optional<Promise<void>> WatchTogetherPeerService::takePendingSetup()
{
    // Whoever takes the promise has to complete it, since the slot no longer knows it.
    // m_pendingSetupType is left as it was.
    if (!hasOpenPendingSetup())
        return std::nullopt;
    return std::exchange(m_pendingSetup, std::nullopt);
}

bool WatchTogetherPeerService::hasOpenPendingSetup() const
{
    // A promise closed by its timeout can still lie in the slot, so its presence alone does not
    // mean that someone waits.
    return m_pendingSetup && !m_pendingSetup->isCompleted();
}

void WatchTogetherPeerService::completePendingSetup()
{
    if (!hasOpenPendingSetup())
        return;
    // Completed through a copy, because the waiter may run on inside setValue() and announce a new
    // request into the slot.
    Promise<void> pending = *m_pendingSetup;
    pending.setValue();
}

void WatchTogetherPeerService::notifyError(const PeerError &error)
{
    if (!m_disposed)
        onError.notify(error);
}

RelayEnvelope::Announced WatchTogetherPeerService::announced() const
{
    return RelayEnvelope::Announced{m_sessionId.value_or(QString()), m_peerId.value_or(QString()), m_reconnectToken,
                                    m_isHost};
}

WatchTogetherPeerService::ChannelPtr WatchTogetherPeerService::makeChannel()
{
    std::unique_ptr<IRelayChannel> made = m_channelFactory(m_endpoint.webSocketUri());
    // Thrown inside the try blocks of connectAndAnnounce's callers, so it counts as a failed try
    // like a connection that does not open.
    if (!made)
        throw RelayChannelError(QStringLiteral("No WebSocket channel could be made"));
    // Deleted in a later turn: a channel may be let go inside its own signal.
    return ChannelPtr(made.release(), [](IRelayChannel *channel) { channel->deleteLater(); });
}

void WatchTogetherPeerService::closeDetached(ChannelPtr channel, const QString &failureMessage)
{
    runDetached(closeRelayChannelLogged(std::move(channel), failureMessage), failureMessage, LogLevel::debug);
}

const i18n::Translations &WatchTogetherPeerService::texts() const
{
    // The callback may be unset or return null; then a LocaleSettings is made on first use and
    // kept, so texts are there without the callback.
    if (m_texts) {
        if (const i18n::Translations *current = m_texts())
            return *current;
    }
    if (!m_baseTexts)
        m_baseTexts = std::make_unique<i18n::LocaleSettings>();
    return m_baseTexts->currentTranslations();
}

QString WatchTogetherPeerService::unknownText() const
{
    return texts().common()->unknown();
}

QString WatchTogetherPeerService::failedToJoinText() const
{
    return texts().watchTogether()->failedToJoin();
}

} // namespace zorvan
