// The relay peer service over real loopback sockets to the test relay
// (tests/support/wt_relay.py): what the relay's frame log shows of a create,
// invalid setup answers, a silent relay during a create and after a join, a
// host whose room is gone, and a message whose sender the relay left out.
// Socket I/O is real; the service's timers run on a ManualClock that the tests
// move from one timer to the next once the sockets have settled.
#include "app/services/base_peer_service.h"
#include "app/watch_together/models/participant.h"
#include "app/watch_together/models/playback_state.h"
#include "app/watch_together/models/sync_message.h"
#include "app/watch_together/providers/watch_together_provider.h"
#include "app/watch_together/services/relay_channel.h"
#include "app/watch_together/services/watch_together_peer_service.h"
#include "tests/app/watch_together/support/wt_relay_process.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

// A namespace of its own: the test files share translation units.
namespace zorvan::relay_socket_test {

using test::WtRelayProcess;

constexpr int kRealLimitMs = 10000; // only stops a broken test from hanging

// Text that is not a JSON object gives an empty type, because every step falls back to an empty
// value. Such a frame is neither an announce nor an answer.
QString frameType(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object().value(QStringLiteral("type")).toString();
}

// The frames that settle() may wait on for an answer. Pings and broadcasts are not among them, so
// sending one never holds a settle back.
bool isAnnounce(const QString &type)
{
    return type == QLatin1String("create") || type == QLatin1String("join") || type == QLatin1String("leave")
            || type == QLatin1String("endSession");
}

// An error counts as an answer too, so a refused announce settles just like an accepted one.
bool isSetupAnswer(const QString &type)
{
    return type == QLatin1String("created") || type == QLatin1String("joined") || type == QLatin1String("left")
            || type == QLatin1String("ended") || type == QLatin1String("error");
}

// What one service's sockets did, stamped with its manual clock.
struct SocketLog
{
    // One frame as handed to the socket. The time is manual clock time, so gaps between frames are
    // exact however long the real socket took.
    struct Sent
    {
        qint64 atMs;
        QString type;
        QJsonObject frame;
    };
    std::vector<Sent> sent;
    // Set by any incoming frame, not only setup answers, and empty until the first one arrives.
    std::optional<qint64> lastReceivedMs;
    // Holds the moment the service asked for the close, not when the socket finished closing; a
    // stream ended by the relay adds nothing here.
    std::vector<qint64> closeCalledAtMs;
    // Sockets whose stream ended, whoever ended it.
    int closed = 0;
    // These two count calls still running. settle() waits for both to reach zero before the clock
    // may move.
    int opening = 0;
    int closing = 0;
    // Announces sent that no answer has followed yet.
    int unanswered = 0;

    // fromMs is inclusive: a frame sent at exactly that clock time is in the result.
    std::vector<Sent> sentOf(const QString &type, qint64 fromMs = 0) const
    {
        std::vector<Sent> out;
        for (const Sent &s : sent)
            if (s.type == type && s.atMs >= fromMs)
                out.push_back(s);
        return out;
    }
};

// A real channel that notes on the log what passes through it.
class RecordingChannel : public IRelayChannel
{
public:
    RecordingChannel(std::unique_ptr<IRelayChannel> inner, std::shared_ptr<SocketLog> log, Clock &clock)
        : m_inner(std::move(inner)), m_log(std::move(log)), m_clock(clock)
    {
        // The log is brought up to date before the signal is passed on, so whatever the service
        // does in reply already finds it current.
        connect(m_inner.get(), &IRelayChannel::textReceived, this, [this](const QByteArray &text) {
            m_log->lastReceivedMs = m_clock.steadyMs();
            // close() resets the count, so an answer that still arrives afterwards would take it
            // below zero, and settle(), which waits for exactly zero, would then run to its limit.
            // The check keeps it at zero or above.
            if (isSetupAnswer(frameType(text)) && m_log->unanswered > 0)
                --m_log->unanswered;
            Q_EMIT textReceived(text);
        });
        connect(m_inner.get(), &IRelayChannel::errorOccurred, this, &IRelayChannel::errorOccurred);
        connect(m_inner.get(), &IRelayChannel::closed, this, [this] {
            ++m_log->closed;
            Q_EMIT closed();
        });
    }

    QCoro::Task<void> waitOpen() override
    {
        ++m_log->opening;
        struct Done
        {
            SocketLog *log;
            // Runs on a failed open as well as on a good one, so an exception from the inner
            // channel cannot leave the count raised and hold up later settles.
            ~Done() { --log->opening; }
        } done{m_log.get()};
        co_await m_inner->waitOpen();
    }

    void sendText(const QByteArray &utf8) override
    {
        m_inner->sendText(utf8);
        const QString type = frameType(utf8);
        // The whole object is kept, not just the type, so tests can compare the ids and tokens of
        // two announces.
        m_log->sent.push_back({m_clock.steadyMs(), type, QJsonDocument::fromJson(utf8).object()});
        if (isAnnounce(type))
            ++m_log->unanswered;
    }

    QCoro::Task<void> close() override
    {
        // Noted before the first suspension, so the time is that of the call even if the clock
        // moves while the socket is closing.
        m_log->closeCalledAtMs.push_back(m_clock.steadyMs());
        // A closed socket answers nothing more.
        m_log->unanswered = 0;
        ++m_log->closing;
        struct Done
        {
            SocketLog *log;
            ~Done() { --log->closing; }
        } done{m_log.get()};
        co_await m_inner->close();
    }

private:
    std::unique_ptr<IRelayChannel> m_inner;
    // Shared by all channels of one peer, so times and counts run on across reconnects although
    // each connection has a new channel.
    std::shared_ptr<SocketLog> m_log;
    Clock &m_clock;
};

// One peer: a service on its own manual clock over recorded real sockets,
// with what its streams delivered.
struct Peer
{
    // Declared before the service and so destroyed after it: the recorded channels hold a
    // reference to this clock.
    ManualClock clock;
    std::shared_ptr<SocketLog> log = std::make_shared<SocketLog>();
    std::unique_ptr<WatchTogetherPeerService> service;
    std::vector<PeerError> errors;
    std::vector<SyncMessage> messages;
    int reconnected = 0;
    std::vector<NotifierSubscription> subscriptions;

    explicit Peer(const WatchTogetherRelayEndpoint &endpoint)
    {
        RelayChannelFactory real = webSocketRelayChannels();
        // The service calls this for each connection it makes. The log is captured as a shared
        // pointer and the clock by address, so all the channels write to one log on one clock.
        RelayChannelFactory recorded = [real, log = log, clock = &clock](const QUrl &uri) {
            return std::unique_ptr<IRelayChannel>(new RecordingChannel(real(uri), log, *clock));
        };
        service = std::make_unique<WatchTogetherPeerService>(endpoint, recorded, clock);
        // The listeners capture this object's address, so a Peer must stay where it was built; the
        // tests hold it through a unique_ptr.
        subscriptions.push_back(service->onError.listen([this](const PeerError &e) { errors.push_back(e); }));
        subscriptions.push_back(
                service->onMessageReceived.listen([this](const SyncMessage &m) { messages.push_back(m); }));
    }
    ~Peer()
    {
        // The order matters. Listeners go first, so nothing that happens during the disconnect
        // reaches the vectors; the disconnect runs to its end before the service is disposed of;
        // and the last drain lets queued events run while the clock and log still exist.
        subscriptions.clear();
        test::runTask(service->disconnect());
        service->dispose();
        test::drainEvents();
    }

    // Lets real socket work finish: opens, closes, and (unless the relay is
    // silent) the answers to announces sent.
    void settle(bool expectAnswers)
    {
        // With a silent relay the unanswered count stays up until the socket is closed, so waiting
        // for it would cost the full real-time limit at every step. Callers pass false for
        // expectAnswers in that case.
        test::spinUntil(
                [&] { return log->opening == 0 && log->closing == 0 && (!expectAnswers || log->unanswered == 0); },
                kRealLimitMs);
        test::drainEvents();
    }

    // Moves the clock from timer to timer, settling the sockets before each
    // move, until `done` holds or `limitMs` of clock time has passed.
    template <typename Pred>
    bool runClockUntil(Pred done, qint64 limitMs, bool expectAnswers = true)
    {
        const qint64 start = clock.steadyMs();
        for (;;) {
            settle(expectAnswers);
            if (done())
                return true;
            // Moving only as far as the next timer lets each timer's consequences, such as a new
            // socket or a further timer, happen at the right clock time. The limit is tested
            // before the move, so it is never overstepped: 119 s into a limit of 120 s, a timer
            // due in 2 s ends the run with the clock still at 119 s. Having no timer left also
            // gives false.
            const std::optional<qint64> next = clock.msToNextTimer();
            if (!next || clock.steadyMs() + *next - start > limitMs)
                return false;
            // A timer that is already due must not turn the clock back, so the step is at least 0.
            clock.advance(qMax<qint64>(*next, 0));
        }
    }

    int errorsWithMessage(const QString &message) const
    {
        // Compares the message alone; the error's type plays no part.
        return int(std::count_if(errors.begin(), errors.end(),
                                 [&](const PeerError &e) { return e.message() == message; }));
    }
};

// A plain function, so the pointer is copied into the coroutine's own frame. A lambda that was
// itself a coroutine would reach its captures through the closure, which may be gone by the time
// it resumes.
QCoro::Task<void> countReconnect(int *count)
{
    ++*count;
    co_return;
}

// Turns a task's end into a flag that a clock loop can poll. The flag is set last and on both
// paths, so once it is true the error is final. The task's result is dropped, and both pointers
// must stay valid until the flag is set.
template <typename T>
QCoro::Task<void> finishInto(QCoro::Task<T> task, bool *finished, std::exception_ptr *error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *finished = true;
}

// The failure of a task run to its end on real sockets while `peer`'s clock
// moves from timer to timer; none when it succeeded.
template <typename T>
std::exception_ptr runOnClock(Peer &peer, QCoro::Task<T> task, qint64 limitMs, bool expectAnswers)
{
    bool finished = false;
    std::exception_ptr error;
    // The task starts here and is resumed while runClockUntil spins the event loop and moves the
    // clock. Waiting for it with runTask would not do when it depends on a timer, because nothing
    // would move the manual clock meanwhile.
    auto running = finishInto(std::move(task), &finished, &error);
    EXPECT_TRUE(peer.runClockUntil([&] { return finished; }, limitMs, expectAnswers)) << "the task did not end";
    return error;
}

// The pointer must not be null, since rethrowing a null one is undefined; the tests assert that
// there is an error first. An exception of neither caught type passes through to the caller.
QString errorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Error &e) {
        return e.toString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

class RelaySocketTest : public ::testing::Test
{
protected:
    // Replaces any earlier relay, and with it the frame log, so counts start again from nothing.
    // Switches take the command line form here, such as --silent, while control() uses the bare
    // name.
    void startRelay(const QStringList &switches = {})
    {
        relay = std::make_unique<WtRelayProcess>(switches);
        ASSERT_TRUE(relay->started()) << relay->error().toStdString();
    }
    void control(const QList<QPair<QString, QString>> &switches)
    {
        ASSERT_TRUE(relay->control(switches)) << relay->error().toStdString();
    }
    // Needs a started relay, because the endpoint is asked of it.
    std::unique_ptr<Peer> peer() { return std::make_unique<Peer>(relay->endpoint()); }
    // Waits until the relay has read `count` broadcast frames of `peerId`: a
    // switch set after that does not reach them.
    bool relayed(const QString &peerId, int count)
    {
        // The count covers everything since the relay started, so a test has to include earlier
        // broadcasts of the same peer. Gives false if the frames do not show up within the
        // real-time limit.
        return test::spinUntil(
                [&] {
                    const auto frames = relay->frames(QStringLiteral("in"), QStringLiteral("broadcast"));
                    return std::count_if(frames.begin(), frames.end(),
                                         [&](const WtRelayProcess::Frame &f) { return f.peer == peerId; })
                            >= count;
                },
                kRealLimitMs);
    }

    // A fixture member, so it outlives the peers, which are locals of the test bodies. Their
    // destructors can still disconnect from a running relay.
    std::unique_ptr<WtRelayProcess> relay;
};

TEST_F(RelaySocketTest, CreateAnnouncesAFiveCharacterCodeAUuidPeerIdAndAFreshTokenInMemberOrder)
{
    startRelay();
    auto host = peer();
    const QString code = test::runTask(host->service->createSession());

    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Z0-9]{5}$")).match(code).hasMatch()) << code.toStdString();
    const auto creates = relay->frames(QStringLiteral("in"), QStringLiteral("create"));
    ASSERT_EQ(creates.size(), 1);
    const QJsonObject frame = creates[0].object;
    EXPECT_EQ(frame.value(QStringLiteral("sessionId")).toString(), code);
    const QString peerId = frame.value(QStringLiteral("peerId")).toString();
    // The fixed 4 marks a random UUID, and the 8, 9, a or b that opens the fourth group marks the
    // standard variant.
    EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                    .match(peerId)
                    .hasMatch())
            << peerId.toStdString();
    // Forty-three characters is what 32 bytes take in URL-safe Base64 without padding: 256 bits at
    // 6 bits each, rounded up.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{43}$"))
                        .match(frame.value(QStringLiteral("reconnectToken")).toString())
                        .hasMatch());
    EXPECT_EQ(frame.value(QStringLiteral("protocolVersion")).toVariant(), QVariant(2));
    // Members in the envelope's order.
    const QString text = creates[0].text;
    // Order is checked on the raw text because QJsonObject sorts its keys and forgets how they
    // were sent. Starting at -1 also catches a missing key: indexOf then gives -1, which is not
    // greater than any earlier position, not even for the first key.
    qsizetype last = -1;
    for (const char *key : {"\"type\"", "\"sessionId\"", "\"peerId\"", "\"reconnectToken\"", "\"protocolVersion\""}) {
        const qsizetype at = text.indexOf(QLatin1String(key));
        EXPECT_GT(at, last) << key << " in " << text.toStdString();
        last = at;
    }
    // Together with the loop above this shows that the frame has those five members and no others.
    EXPECT_EQ(frame.size(), 5);
    EXPECT_EQ(host->service->peerId(), peerId);
    EXPECT_EQ(host->service->hostPeerId(), peerId);

    // A second create of a fresh session mints a new peer id and token.
    auto second = peer();
    test::runTask(second->service->createSession());
    const auto both = relay->frames(QStringLiteral("in"), QStringLiteral("create"));
    ASSERT_EQ(both.size(), 2);
    EXPECT_NE(both[1].object.value(QStringLiteral("peerId")), frame.value(QStringLiteral("peerId")));
    EXPECT_NE(both[1].object.value(QStringLiteral("reconnectToken")), frame.value(QStringLiteral("reconnectToken")));
}

TEST_F(RelaySocketTest, AnInvalidCreatedAnswerFailsTheCreateAfterOneAttempt)
{
    struct Case
    {
        const char *what;
        QStringList switches;
    };
    // Each case makes the relay answer the create with one thing wrong, so every failure comes
    // from a single check on the answer.
    const std::vector<Case> cases = {
            {"token not echoed", {QStringLiteral("--bad-token"), QStringLiteral("1")}},
            {"another protocol version", {QStringLiteral("--reply-version"), QStringLiteral("3")}},
            {"another host", {QStringLiteral("--bad-host"), QStringLiteral("1")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        startRelay(c.switches);
        auto host = peer();
        // Sixty seconds of clock time leaves ample room for another attempt, so a single create
        // shows that a wrong answer is final and, unlike silence, is not retried. The relay does
        // answer here, so settling can wait for it.
        const std::exception_ptr error = runOnClock(*host, host->service->createSession(), 60'000, true);
        ASSERT_TRUE(error);
        EXPECT_EQ(errorText(error),
                  QStringLiteral("PeerError(PeerErrorType.serverError): Relay returned an invalid created response"));
        EXPECT_EQ(relay->frames(QStringLiteral("in"), QStringLiteral("create")).size(), 1);
        EXPECT_EQ(host->log->sentOf(QStringLiteral("create")).size(), 1u);
        EXPECT_FALSE(host->service->sessionId().has_value());
    }
}

TEST_F(RelaySocketTest, ASilentRelayGetsThreeCreatesTenAndAQuarterThenTenAndAHalfSecondsApart)
{
    startRelay({QStringLiteral("--silent"), QStringLiteral("1")});
    auto host = peer();
    // Three attempts with their pauses take about 31 s of clock time, well inside the limit.
    const std::exception_ptr error = runOnClock(*host, host->service->createSession(), 120'000, false);

    ASSERT_TRUE(error);
    EXPECT_EQ(errorText(error), QStringLiteral("PeerError(PeerErrorType.timeout): Timed out creating session"));
    const auto creates = host->log->sentOf(QStringLiteral("create"));
    ASSERT_EQ(creates.size(), 3u);
    // Ten seconds of waiting for an answer plus a pause of 250 ms; the next gap has a pause of 500
    // ms.
    EXPECT_EQ(creates[1].atMs - creates[0].atMs, 10'250);
    EXPECT_EQ(creates[2].atMs - creates[1].atMs, 10'500);
    // Every attempt reached the relay on a socket of its own.
    EXPECT_EQ(relay->frames(QStringLiteral("in"), QStringLiteral("create")).size(), 3);
    EXPECT_FALSE(host->service->sessionId().has_value());
}

TEST_F(RelaySocketTest, AfterAJoinASilentRelayIsLeftWithinThirtySecondsAndRejoinedThreeTimesThenGivenUp)
{
    startRelay();
    auto host = peer();
    const QString code = test::runTask(host->service->createSession());
    auto guest = peer();
    // The code is given in lower case on purpose: the session joined must still be the upper-case
    // one, as the next check shows.
    test::runTask(guest->service->joinSession(code.toLower()));
    ASSERT_EQ(guest->service->sessionId(), code);
    // The join has to be completely settled before the relay goes silent, or the test would be
    // about a failed join and not a lost connection.
    guest->settle(true);

    control({{QStringLiteral("silent"), QStringLiteral("1")}});
    const qint64 silentFrom = guest->clock.steadyMs();
    // Stops at the first close the service asks for. The relay keeps the socket open, so only the
    // service's own timers can lead to this.
    ASSERT_TRUE(guest->runClockUntil([&] { return !guest->log->closeCalledAtMs.empty(); }, 60'000, false));
    const qint64 closedAt = guest->log->closeCalledAtMs.front();
    ASSERT_TRUE(guest->log->lastReceivedMs);
    // Measured from the last frame received, not from the moment of the switch, because the relay
    // may have sent something shortly before.
    EXPECT_GE(closedAt - *guest->log->lastReceivedMs, 25'000);
    EXPECT_LE(closedAt - *guest->log->lastReceivedMs, 30'000);
    // The keepalive ping went out unanswered before that.
    EXPECT_FALSE(guest->log->sentOf(QStringLiteral("ping"), silentFrom).empty());

    const QString lost = QStringLiteral("Lost connection to relay after multiple reconnect attempts");
    // Giving up takes about 42 s after the close: pauses of 2, 4 and 6 s and three waits of 10 s.
    ASSERT_TRUE(guest->runClockUntil([&] { return guest->errorsWithMessage(lost) > 0; }, 120'000, false));
    // Nothing more is tried afterwards.
    guest->runClockUntil([] { return false; }, 120'000, false);

    // The first join was sent at least 25 s of clock time before the close, so starting at
    // closedAt leaves only the rejoins.
    const auto joins = guest->log->sentOf(QStringLiteral("join"), closedAt);
    ASSERT_EQ(joins.size(), 3u);
    constexpr qint64 answerWaitMs = 10'000;
    // The pause grows by 2 s each time and starts when the attempt before has run out of time.
    // Counted from the close, the joins go out at 2 s, 16 s and 32 s.
    EXPECT_EQ(joins[0].atMs - closedAt, 2'000);
    EXPECT_EQ(joins[1].atMs - (joins[0].atMs + answerWaitMs), 4'000);
    EXPECT_EQ(joins[2].atMs - (joins[1].atMs + answerWaitMs), 6'000);
    for (const auto &join : joins) {
        EXPECT_EQ(join.frame.value(QStringLiteral("sessionId")).toString(), code);
        EXPECT_EQ(join.frame.value(QStringLiteral("peerId")).toString(), guest->service->peerId());
    }
    // Counted after the extra run above, so it also shows that the error is not reported again
    // later.
    EXPECT_EQ(guest->errorsWithMessage(lost), 1);
    // The service keeps its session until its owner lets it go.
    EXPECT_EQ(guest->service->sessionId(), code);
}

TEST_F(RelaySocketTest, AHostWhoseRoomIsGoneCreatesItAgainUnderTheSameIds)
{
    startRelay();
    auto host = peer();
    // Only returns the task made by countReconnect and is no coroutine itself, so the running task
    // does not depend on this lambda.
    host->service->onReconnected = [count = &host->reconnected] { return countReconnect(count); };
    const QString code = test::runTask(host->service->createSession());
    const auto first = host->log->sentOf(QStringLiteral("create"));
    ASSERT_EQ(first.size(), 1u);
    const QString peerId = *host->service->peerId();

    // The room is forgotten before the socket is dropped, so the host's rejoin is certain to find
    // it missing.
    control({{QStringLiteral("forget_room"), code}, {QStringLiteral("drop"), peerId}});
    const qint64 droppedAt = host->clock.steadyMs();
    // Waits in real time with the clock standing still. settle() does not watch for a close that
    // comes from the relay, and the 2 s before the rejoin must count from droppedAt.
    ASSERT_TRUE(test::spinUntil([&] { return host->log->closed > 0; }, kRealLimitMs)) << "the drop did not arrive";
    ASSERT_TRUE(host->runClockUntil([&] { return host->reconnected > 0; }, 60'000, true));

    const auto join = host->log->sentOf(QStringLiteral("join"), droppedAt);
    // The original create carries the same clock time as droppedAt, since nothing moved the clock
    // in between. Adding 1 leaves it out, so only the new one is counted.
    const auto again = host->log->sentOf(QStringLiteral("create"), droppedAt + 1);
    ASSERT_EQ(join.size(), 1u);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(join[0].atMs - droppedAt, 2'000);
    // The token has to be the same as well as the ids, so the room is made again for the same peer
    // and not for a new one.
    for (const QString &key : {QStringLiteral("sessionId"), QStringLiteral("peerId"), QStringLiteral("reconnectToken")})
        EXPECT_EQ(again[0].frame.value(key), first[0].frame.value(key)) << key.toStdString();
    EXPECT_EQ(host->service->sessionId(), code);
    EXPECT_EQ(host->service->peerId(), peerId);
    EXPECT_TRUE(host->service->isHost());
    EXPECT_EQ(host->reconnected, 1);

    // The room is there again, with its host.
    auto guest = peer();
    test::runTask(guest->service->joinSession(code));
    EXPECT_EQ(guest->service->hostPeerId(), peerId);
}

TEST_F(RelaySocketTest, AMessageIsTakenFromTheRelaysSenderAndDroppedWithoutOne)
{
    startRelay();
    auto host = peer();
    const QString code = test::runTask(host->service->createSession());
    const QString hostId = *host->service->peerId();
    auto guest = peer();
    test::runTask(guest->service->joinSession(code));
    auto intruder = peer();
    test::runTask(intruder->service->joinSession(code));
    const QString intruderId = *intruder->service->peerId();
    guest->settle(true);

    // A state that claims to be the host's, relayed without a sender.
    PlaybackState state;
    // The two states differ only in seq, 7 and then 8, which is how the checks tell which of them
    // arrived.
    state.seq = 7;
    state.ratingKey = QStringLiteral("42");
    state.serverId = QStringLiteral("s1");
    state.phase = PlaybackPhase::playing;
    state.anchorPositionMs = 60'000;
    state.anchorAtMs = intruder->clock.nowMs();
    state.rate = 1.0;
    state.controlMode = ControlMode::anyone;
    control({{QStringLiteral("from_mode"), QStringLiteral("omit")}});
    intruder->service->broadcast(SyncMessage::stateMessage(state, hostId, intruder->clock));
    // Without this wait the switch below could take effect before the relay read the first state,
    // which would then go out with a sender after all.
    ASSERT_TRUE(relayed(intruderId, 1));

    // The same claim with the relay's sender, after it: the first one must be
    // gone by the time this one arrives.
    control({{QStringLiteral("from_mode"), QStringLiteral("set")}});
    state.seq = 8;
    intruder->service->broadcast(SyncMessage::stateMessage(state, hostId, intruder->clock));
    ASSERT_TRUE(test::spinUntil([&] { return !guest->messages.empty(); }, kRealLimitMs));
    test::drainEvents();

    ASSERT_EQ(guest->messages.size(), 1u);
    // The message itself named the host as its sender, so this shows that the relay's word
    // replaces the claim.
    EXPECT_EQ(guest->messages[0].peerId, intruderId);
    ASSERT_TRUE(guest->messages[0].state);
    EXPECT_EQ(guest->messages[0].state->seq, 8);
    // Two broadcasts, each to two other peers. The relay did pass on the one without a sender, so
    // it was the guest's service that dropped it.
    EXPECT_EQ(relay->frames(QStringLiteral("out"), QStringLiteral("message")).size(), 4); // two each to host and guest
    // Dropping the first one left the guest's socket as it was.
    EXPECT_TRUE(guest->log->closeCalledAtMs.empty());
}

// A room's state as a guest's provider shows it, while an intruder in the room
// claims the host's part: a join that says "host" and a state that carries the
// host's peer id, relayed without a sender. The host's own state then arrives.
TEST_F(RelaySocketTest, AnIntruderClaimingToBeTheHostChangesNothingInTheRoom)
{
    startRelay();
    // The test never moves these clocks, so what the providers show comes from messages and direct
    // calls, not from timers.
    ManualClock hostClock, guestClock;
    const auto dependencies = [](Clock &clock) {
        WatchTogetherProviderDependencies d;
        d.peerServiceFactory = [&clock](const WatchTogetherRelayEndpoint &endpoint) {
            return std::make_unique<WatchTogetherPeerService>(endpoint, webSocketRelayChannels(), clock);
        };
        return d;
    };
    WatchTogetherProvider hostProvider(dependencies(hostClock), hostClock);
    WatchTogetherProvider guestProvider(dependencies(guestClock), guestClock);
    // Collects every media key shown on the way, because a forged one could appear briefly and be
    // replaced before the final checks.
    QStringList guestMediaSeen;
    QObject::connect(&guestProvider, &WatchTogetherProvider::changed, [&] {
        if (guestProvider.session() && guestProvider.session()->mediaRatingKey)
            guestMediaSeen.append(*guestProvider.session()->mediaRatingKey);
    });

    const QString code =
            test::runTask(hostProvider.createSession(ControlMode::anyone, QStringLiteral("Hana"), relay->endpoint()));
    test::runTask(guestProvider.joinSession(code, QStringLiteral("Gus"), relay->endpoint()));
    ASSERT_TRUE(test::spinUntil(
            [&] { return hostProvider.participantCount() == 2 && guestProvider.participantCount() == 2; }));
    const QString hostId = *hostProvider.session()->hostPeerId;

    auto intruder = peer();
    test::runTask(intruder->service->joinSession(code));
    const QString intruderId = *intruder->service->peerId();
    // Claims the host's part twice over, with the host flag set and with a control mode that
    // differs from the room's.
    intruder->service->broadcast(
            SyncMessage::join(ControlMode::hostOnly, QStringLiteral("Mallory"), true, intruderId, intruder->clock));
    ASSERT_TRUE(test::spinUntil(
            [&] { return hostProvider.participantCount() == 3 && guestProvider.participantCount() == 3; }));
    // Checked in both providers and in both directions: the intruder must not be marked as host,
    // and the real host must not lose the mark.
    for (WatchTogetherProvider *provider : {&hostProvider, &guestProvider}) {
        for (const Participant &p : provider->participants()) {
            SCOPED_TRACE(p.toString().toStdString());
            EXPECT_EQ(p.isHost, p.peerId == hostId);
        }
    }
    EXPECT_EQ(guestProvider.session()->controlMode, ControlMode::anyone);

    PlaybackState forged;
    // The key, server and control mode all differ from the host's: 99, s9 and hostOnly against 42,
    // s1 and anyone. Any trace of the forged state would therefore show in the checks below.
    forged.seq = 1'000'000;
    forged.ratingKey = QStringLiteral("99");
    forged.serverId = QStringLiteral("s9");
    forged.phase = PlaybackPhase::playing;
    forged.anchorPositionMs = 0;
    forged.anchorAtMs = intruder->clock.nowMs();
    forged.rate = 1.0;
    forged.controlMode = ControlMode::hostOnly;
    control({{QStringLiteral("from_mode"), QStringLiteral("omit")}});
    intruder->service->broadcast(SyncMessage::stateMessage(forged, hostId, intruder->clock));
    // Two, because the intruder's join above was a broadcast as well.
    ASSERT_TRUE(relayed(intruderId, 2));
    control({{QStringLiteral("from_mode"), QStringLiteral("set")}});

    hostProvider.setCurrentMedia(QStringLiteral("Colour Bars"), QStringLiteral("42"), QStringLiteral("s1"));
    // Has the guest ask for the room's state after the forged one was sent, so the host's answer
    // must still be accepted.
    guestProvider.requestCurrentPlaybackSnapshot();
    ASSERT_TRUE(test::spinUntil([&] {
        return guestProvider.session() && guestProvider.session()->mediaRatingKey == QStringLiteral("42");
    }));
    test::drainEvents();
    EXPECT_FALSE(guestMediaSeen.contains(QStringLiteral("99")));
    EXPECT_EQ(guestProvider.session()->mediaServerId, QStringLiteral("s1"));
    EXPECT_EQ(guestProvider.session()->controlMode, ControlMode::anyone);

    // Both leave while their services still exist and the relay is running; only then are the
    // providers disposed of.
    test::runTask(guestProvider.leaveSession());
    test::runTask(hostProvider.leaveSession());
    guestProvider.dispose();
    hostProvider.dispose();
}

} // namespace zorvan::relay_socket_test
