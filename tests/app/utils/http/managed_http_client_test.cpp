/*
 * Checks how a managed HTTP client shuts down: it tracks each request until its body is finished,
 * aborts what is in flight on close, waits a limited time and then closes the client beneath it. A
 * hand-driven inner client lets a test decide when heads arrive and whether aborts are obeyed,
 * while a manual clock decides when the drain time is over. Requests run as detached coroutines
 * that leave their outcome in a shared record, which the tests poll by spinning the event loop.
 * The later tests cover registries, which close their clients together and can supply makers of
 * platform clients.
 */
#include "app/utils/async/shared_future.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/clock.h"
#include "app/utils/http/managed_http_client.h"
#include "app/utils/logging/app_logger.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zorvan;
using namespace Qt::StringLiterals;

namespace {

// A body the test ends by hand; `cancelled` tells whether its reader let go.
class HeldBody final : public ByteStream
{
public:
    Handlers handlers;
    bool cancelled = false;
    // The subscription's callback holds a raw pointer to this body, so the body must outlive any
    // cancellation. Nothing here fires the stored handlers, so the body does not end by itself.
    std::shared_ptr<StreamSubscription> listen(Handlers h) override
    {
        handlers = std::move(h);
        return std::make_shared<CallbackSubscription>([this] { cancelled = true; });
    }
};

// The client under the managed one: every request waits for the test to
// answer its head; an abort fails it unless `honourAbort` is off.
class HandDrivenClient final : public HttpStreamClient
{
public:
    struct Call
    {
        QUrl url;
        Promise<StreamedResponse> head;
    };
    // In order of sending; the position is the index that answer() takes.
    QList<std::shared_ptr<Call>> calls;
    bool honourAbort = true;
    int closes = 0;

    // Records the call before suspending, so a test can find and answer it while the sender waits
    // on the head.
    QCoro::Task<StreamedResponse> send(HttpRequest request) override
    {
        auto call = std::make_shared<Call>();
        call->url = request.url;
        calls << call;
        // The flag is read when the request is sent; changing it later does not affect calls
        // already made. The slot shares ownership of the call, so the promise is still there when
        // the abort arrives.
        if (honourAbort && request.abort)
            QObject::connect(request.abort.data(), &AbortController::aborted, [call] {
                call->head.setException(std::make_exception_ptr(HttpRequestAbortedException(u"aborted"_s, call->url)));
            });
        const SharedFuture<StreamedResponse> head = call->head.future();
        co_return co_await head;
    }
    void close() override { ++closes; }

    // Completes only the head. The request as a whole lasts until the body ends, which is up to
    // the stream passed in.
    void answer(int index, std::shared_ptr<ByteStream> body)
    {
        StreamedResponse response;
        response.statusCode = 200;
        response.body = std::move(body);
        calls[index]->head.setValue(std::move(response));
    }
};

// A request started through the managed client and what became of it.
struct SentRequest
{
    std::optional<StreamedResponse> response;
    std::exception_ptr error;
    bool done = false;
};

// Path and record are taken by value, so the coroutine keeps them across suspension; the client is
// a reference and must outlive the request.
QCoro::Task<void> sendInto(ManagedHttpClient &client, QString path, std::shared_ptr<SentRequest> out)
{
    HttpRequest request;
    request.url = QUrl(u"http://127.0.0.1:1"_s + path);
    try {
        out->response = co_await client.send(std::move(request));
    } catch (...) {
        // The task runs detached, so the error is kept for the test to inspect instead of leaving
        // the coroutine.
        out->error = std::current_exception();
    }
    // Set last, on both paths, because the tests read the outcome as soon as they see it.
    out->done = true;
}

std::shared_ptr<SentRequest> startSend(ManagedHttpClient &client, const QString &path)
{
    auto sent = std::make_shared<SentRequest>();
    runDetached(sendInto(client, path, sent), u"send"_s);
    // Lets the request reach the inner client before returning, so calls are numbered in the order
    // the tests start them.
    test::drainEvents();
    return sent;
}

// Gives an empty string when the exception is not an Error, so a comparison with an expected text
// then fails.
QString errorMessage(const std::exception_ptr &error)
{
    QString message;
    visitError<Error>(error, [&](const Error &e) { message = e.message(); });
    return message;
}

class ManagedHttpClientDrain : public ::testing::Test
{
protected:
    ManualClock clock;
    // Declared after the clock it refers to, and so destroyed before it.
    ScopedClock scoped{clock};
    std::shared_ptr<HandDrivenClient> inner = std::make_shared<HandDrivenClient>();
};

TEST_F(ManagedHttpClientDrain, CloseEndsEveryRequestInFlightThenClosesTheInnerClient)
{
    ManagedHttpClient client(inner, u"test"_s);
    // The three requests become inner calls 0, 1 and 2, the indexes answered below; call 0 is left
    // without an answer.
    const auto waiting = startSend(client, u"/head"_s); // no head yet
    const auto unread = startSend(client, u"/unread"_s); // head in, body never listened to
    const auto reading = startSend(client, u"/reading"_s); // body being read
    auto readingBody = std::make_shared<HeldBody>();
    inner->answer(1, std::make_shared<HeldBody>());
    inner->answer(2, readingBody);
    ASSERT_TRUE(test::spinUntil([&] { return unread->done && reading->done; }));
    bool readerDone = false;
    const auto subscription = reading->response->body->listen({{}, {}, [&] { readerDone = true; }});
    // A head that has arrived does not end the tracking: the two answered requests count until
    // their bodies are done.
    ASSERT_EQ(client.trackedRequests(), 3);

    // No time passes: every request ends at once, so the close needs no drain.
    test::runTask(client.closeGracefully(2'000));
    // The manual clock was not advanced, so reaching this line shows that the close did not wait
    // for the drain time.
    EXPECT_TRUE(client.isClosed());
    EXPECT_EQ(inner->closes, 1);
    EXPECT_EQ(client.trackedRequests(), 0);
    // The sender's coroutine may resume only after the close has returned, hence the spin.
    ASSERT_TRUE(test::spinUntil([&] { return waiting->done; }));
    EXPECT_EQ(describeError(waiting->error).kind, u"HttpRequestAbortedException"_s);
    // The cancellation has to pass through the managed body to the inner one, so that the source
    // is let go as well.
    EXPECT_TRUE(readingBody->cancelled);
    bool unreadDone = false; // a body cancelled before anyone listened is empty
    const auto late = unread->response->body->listen({{}, {}, [&] { unreadDone = true; }});
    ASSERT_TRUE(test::spinUntil([&] { return unreadDone; }));

    const auto after = startSend(client, u"/after"_s);
    ASSERT_TRUE(test::spinUntil([&] { return after->done; }));
    EXPECT_EQ(errorMessage(after->error), u"HTTP client is closing"_s);
    // Still the three from before the close: the refusal comes from the managed client itself.
    EXPECT_EQ(inner->calls.size(), 3); // it never reached the inner client
}

TEST_F(ManagedHttpClientDrain, ARequestIgnoringTheAbortIsAwaitedForTheDrainTimeThenLeftOrForced)
{
    for (const bool forced : {false, true}) {
        SCOPED_TRACE(forced ? "forced" : "deferred");
        inner = std::make_shared<HandDrivenClient>();
        // Must precede the send, which is when the inner client reads it.
        inner->honourAbort = false;
        ManagedHttpClient client(inner, u"test"_s, forced);
        const auto stuck = startSend(client, u"/stuck"_s);
        // Logs outlast a single pass, and each pass expects one message and the absence of the
        // other.
        MemoryLogOutput::clearLogs();

        int closesDone = 0;
        // The captures live in this closure, not in the coroutine, so it has to stay in scope
        // until both closes are done.
        auto close = [&client, &closesDone]() -> QCoro::Task<void> {
            co_await client.closeGracefully(2'000);
            ++closesDone;
        };
        runDetached(close(), u"close"_s);
        runDetached(close(), u"close again"_s); // joins the first
        test::drainEvents();
        // One millisecond short of the 2000 asked for: neither caller may return yet. The single
        // millisecond added below reaches the limit.
        clock.advance(1'999);
        test::drainEvents();
        EXPECT_EQ(closesDone, 0);
        EXPECT_EQ(inner->closes, 0);
        clock.advance(1);
        ASSERT_TRUE(test::spinUntil([&] { return closesDone == 2; }));
        // At the limit both callers return in either mode, but only the forced client is closed by
        // then; the deferred one keeps its inner client open for the stuck request.
        EXPECT_EQ(inner->closes, forced ? 1 : 0);
        EXPECT_EQ(client.isClosed(), forced);
        const QList<LogEntry> logs = MemoryLogOutput::getLogs();
        const auto logged = [&](const QString &message) {
            return std::any_of(logs.cbegin(), logs.cend(), [&](const LogEntry &e) { return e.message == message; });
        };
        EXPECT_EQ(logged(u"HTTP client drain timed out, force-closing"_s), forced);
        EXPECT_EQ(logged(u"HTTP client close deferred until active requests finish"_s), !forced);

        // The request ends at last; a deferred close happens then.
        inner->answer(0, ByteStream::empty());
        ASSERT_TRUE(test::spinUntil([&] { return stuck->done; }));
        bool bodyDone = false;
        // The body has to be listened to until its end, since that is what finishes the request
        // and lets a deferred close proceed.
        const auto subscription = stuck->response->body->listen({{}, {}, [&] { bodyDone = true; }});
        ASSERT_TRUE(test::spinUntil([&] { return bodyDone; }));
        EXPECT_EQ(client.trackedRequests(), 0);
        EXPECT_TRUE(client.isClosed());
        // One in both modes: the forced client is not closed a second time, and the deferred one
        // has closed just now.
        EXPECT_EQ(inner->closes, 1);
    }
}

// The exit drain reaches the clients of its own registry only, and the
// registry forgets a client once it has closed or gone.
TEST_F(ManagedHttpClientDrain, ARegistryDrainsItsOwnClientsAtOnceAndForgetsClosedAndGoneOnes)
{
    HttpClientRegistry registry;
    HttpClientRegistry other;
    auto busyInner = std::make_shared<HandDrivenClient>();
    auto busy = std::make_shared<ManagedHttpClient>(busyInner, u"busy"_s);
    auto idle = std::make_shared<ManagedHttpClient>(inner, u"idle"_s);
    auto closedEarly = std::make_shared<ManagedHttpClient>(std::make_shared<HandDrivenClient>(), u"closed"_s);
    auto gone = std::make_shared<ManagedHttpClient>(std::make_shared<HandDrivenClient>(), u"gone"_s);
    auto elsewhereInner = std::make_shared<HandDrivenClient>();
    ManagedHttpClient elsewhere(elsewhereInner, u"elsewhere"_s);
    ManagedHttpClient unregistered(std::make_shared<HandDrivenClient>(), u"unregistered"_s);
    // The registry takes no ownership, which is why resetting the last pointer to a client below
    // is enough to destroy it.
    for (const auto &client : {busy, idle, closedEarly, gone})
        registry.add(*client);
    other.add(elsewhere);
    EXPECT_EQ(registry.registeredClients(), 4);

    test::runTask(closedEarly->closeGracefully());
    gone.reset();
    // Four less the closed one and the destroyed one, with no explicit removal.
    EXPECT_EQ(registry.registeredClients(), 2);

    // One unanswered request on each of three clients; the drain should end the first and leave
    // the other two pending.
    const auto waiting = startSend(*busy, u"/head"_s);
    const auto elsewhereWaiting = startSend(elsewhere, u"/head"_s);
    const auto unregisteredWaiting = startSend(unregistered, u"/head"_s);
    test::runTask(registry.closeAllGracefully());
    EXPECT_TRUE(busy->isClosed());
    EXPECT_TRUE(idle->isClosed());
    EXPECT_EQ(busyInner->closes, 1);
    EXPECT_EQ(inner->closes, 1);
    ASSERT_TRUE(test::spinUntil([&] { return waiting->done; }));
    EXPECT_EQ(describeError(waiting->error).kind, u"HttpRequestAbortedException"_s);
    EXPECT_EQ(registry.registeredClients(), 0);

    // Another registry's client and one in none go on.
    EXPECT_FALSE(elsewhere.isClosing());
    EXPECT_FALSE(unregistered.isClosing());
    EXPECT_FALSE(elsewhereWaiting->done);
    EXPECT_FALSE(unregisteredWaiting->done);
    EXPECT_EQ(elsewhere.trackedRequests(), 1);
    EXPECT_EQ(other.registeredClients(), 1);
    // Ends the remaining requests while their clients still exist, because the detached coroutines
    // hold references to them.
    test::runTask(other.closeAllGracefully());
    test::runTask(unregistered.closeGracefully());
    ASSERT_TRUE(test::spinUntil([&] { return elsewhereWaiting->done && unregisteredWaiting->done; }));
    EXPECT_TRUE(elsewhere.isClosed());
}

// A platform client made for a registry joins it, and the set-up is logged
// once per registry; one made for none joins nothing and is not logged.
TEST(ManagedHttpClientRegistry, PlatformClientsJoinTheirRegistryWhichLogsTheSetUpOnce)
{
    // Counts exact matches, platform name included, over everything logged since the last clear.
    const auto setUpLogs = [] {
        const QList<LogEntry> logs = MemoryLogOutput::getLogs();
        return std::count_if(logs.cbegin(), logs.cend(), [](const LogEntry &e) {
            return e.message == u"Platform HTTP client: QNetworkAccessManager on linux"_s;
        });
    };
    MemoryLogOutput::clearLogs();
    const auto loose = createPlatformClient(nullptr);
    EXPECT_EQ(setUpLogs(), 0);

    HttpClientRegistry registry;
    const auto first = createPlatformClient(&registry);
    // The maker returns the general client type, so the test casts back to the managed one to ask
    // whether it is closed.
    const std::function<std::shared_ptr<HttpStreamClient>()> make = registry.platformClients();
    const std::shared_ptr<HttpStreamClient> second = make();
    EXPECT_EQ(registry.registeredClients(), 2);
    // Two clients joined but the set-up was logged once; the fresh registry below adds its own
    // line and brings the total to 2.
    EXPECT_EQ(setUpLogs(), 1);
    HttpClientRegistry fresh;
    const auto third = createPlatformClient(&fresh);
    EXPECT_EQ(setUpLogs(), 2);

    test::runTask(registry.closeAllGracefully());
    EXPECT_TRUE(first->isClosed());
    EXPECT_TRUE(std::dynamic_pointer_cast<ManagedHttpClient>(second)->isClosed());
    EXPECT_FALSE(third->isClosing());
    EXPECT_FALSE(loose->isClosing());

    // A maker kept past its registry makes clients of no registry.
    std::function<std::shared_ptr<HttpStreamClient>()> orphaned;
    {
        // The inner scope destroys the registry before its maker is called, so the maker must not
        // depend on the registry being alive.
        HttpClientRegistry gone;
        orphaned = gone.platformClients();
    }
    const auto afterwards = std::dynamic_pointer_cast<ManagedHttpClient>(orphaned());
    ASSERT_TRUE(afterwards);
    EXPECT_FALSE(afterwards->isClosing());
    // Unchanged from before, as for the client made with a null registry: without a registry there
    // is no set-up line.
    EXPECT_EQ(setUpLogs(), 2);
}

} // namespace
