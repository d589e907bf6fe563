/*
 * Checks how artwork requests pass through a limited number of slots to a server, and what is then
 * kept in memory and on disk. CacheManager sends a download through a SharedHttpClient, which
 * takes a permit from the RequestLimiter before it hands the request to its inner client. The
 * permit goes back when the body is read to its end, cancelled, left unread too long or dropped.
 * The client tests feed the bodies by hand through FakeInner, while the cache tests use a
 * QtHttpStreamClient against a local fake server. Expiry and time limits follow a ManualClock, so
 * they are reached by advancing it.
 */
#include "app/services/artwork/image_cache_service.h"
#include "app/utils/cache_manager.h"
#include "app/utils/clock.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/temp_data_root.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <deque>

using namespace zorvan;
using zorvan::test::runTask;

namespace {

// Several rounds, because handling one event can post the next. It does not wait for any result,
// so callers that need one loop on a condition.
void spin()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// A body the test feeds by hand.
class FakeBody final : public ByteStream
{
public:
    // Holds one set of handlers: a second listen() would replace the first. The subscription keeps
    // a plain pointer to this body, so the body has to outlive a cancel().
    std::shared_ptr<StreamSubscription> listen(Handlers handlers) override
    {
        ++listens;
        m_handlers = std::move(handlers);
        return std::make_shared<Sub>(this);
    }
    // push() and end() call the handlers directly, before they return, so a listener must be in
    // place and its effects can be checked on the next line.
    void push(const QByteArray &chunk) { m_handlers.onData(chunk); }
    void end() { m_handlers.onDone(); }
    int listens = 0;
    bool cancelled = false;

private:
    struct Sub final : StreamSubscription
    {
        explicit Sub(FakeBody *b) : body(b) {}
        // Only records the cancel; the handlers stay set.
        void cancel() override { body->cancelled = true; }
        FakeBody *body;
    };
    Handlers m_handlers;
};

// An inner client that answers every request at once with the next scripted status.
class FakeInner final : public HttpStreamClient
{
public:
    QCoro::Task<StreamedResponse> send(HttpRequest request) override
    {
        // sent and bodies grow together, so bodies[i] belongs to the request whose path is
        // sent[i].
        sent.push_back(request.url.path());
        StreamedResponse response;
        // Once the scripted statuses are used up, each request gets 200.
        response.statusCode = statuses.empty() ? 200 : statuses.front();
        if (!statuses.empty())
            statuses.pop_front();
        // A fixed length that differs from 0, so a test can tell a response passed through from
        // one whose body the client replaced.
        response.contentLength = 10;
        auto body = std::make_shared<FakeBody>();
        bodies.push_back(body);
        response.body = body;
        co_return response;
    }
    void close() override {}
    std::vector<QString> sent;
    std::deque<int> statuses;
    std::vector<std::shared_ptr<FakeBody>> bodies;
};

// A SharedHttpClient with six slots over the scripted inner client. The manual clock is installed
// before the client is built and removed after it is destroyed, so the client never runs on real
// time.
class ArtworkClient : public ::testing::Test
{
protected:
    HttpRequest request(const QString &path)
    {
        HttpRequest r;
        r.url = QUrl(QStringLiteral("http://artwork.test") + path);
        return r;
    }

    ManualClock clock;
    ScopedClock scoped{clock};
    std::shared_ptr<FakeInner> inner = std::make_shared<FakeInner>();
    std::shared_ptr<RequestLimiter> limiter = std::make_shared<RequestLimiter>(6);
    SharedHttpClient client{inner, limiter};
};

TEST_F(ArtworkClient, TheSeventhRequestWaitsUntilABodyHasBeenReadToTheEnd)
{
    // The responses are kept on purpose: a body that is dropped gives its slot back, which would
    // let the seventh request through too early.
    std::vector<SharedFuture<StreamedResponse>> responses;
    for (int i = 0; i < 7; ++i)
        responses.push_back(share(client.send(request(QStringLiteral("/%1").arg(i)))));
    EXPECT_EQ(inner->sent.size(), 6u);
    EXPECT_EQ(limiter->waiting(), 1);

    // Reading the first body partly frees nothing; reading it to the end does.
    auto body = runTask([](SharedFuture<StreamedResponse> f) -> QCoro::Task<StreamedResponse> {
                    co_return co_await f;
                }(responses[0]))
                        .body;
    QByteArray got;
    auto subscription = body->listen({[&](const QByteArray &c) { got += c; }, {}, [] {}});
    inner->bodies[0]->push("abc");
    EXPECT_EQ(inner->sent.size(), 6u);
    // Ending the first body sends the seventh request within this call. The count of active
    // requests stays at 6, since the freed slot is taken again at once.
    inner->bodies[0]->end();
    EXPECT_EQ(got, QByteArray("abc"));
    EXPECT_EQ(inner->sent.size(), 7u);
    EXPECT_EQ(limiter->active(), 6);
    EXPECT_EQ(limiter->waiting(), 0);
}

TEST_F(ArtworkClient, AnUnclaimedBodyFreesItsSlotAfterTwoSecondsAndThenFails)
{
    // The response stays alive throughout, so the slot is freed by the time limit and not by
    // dropping the body.
    const StreamedResponse response = runTask(client.send(request(QStringLiteral("/poster"))));
    EXPECT_EQ(limiter->active(), 1);
    // 1999 ms is one short of the limit; the next millisecond reaches it.
    clock.advance(1999);
    EXPECT_EQ(limiter->active(), 1);
    clock.advance(1);
    EXPECT_EQ(limiter->active(), 0);
    EXPECT_TRUE(inner->bodies[0]->cancelled);
    // A late reader gets an error instead of waiting for a body that was cancelled. The inner
    // catch checks the message and throws again, so that EXPECT_THROW still sees the type.
    EXPECT_THROW(
            try { runTask(readAll(response.body)); } catch (const HttpClientException &e) {
                EXPECT_EQ(e.message(), kAbandonedArtworkBody);
                throw;
            },
            HttpClientException);
}

TEST_F(ArtworkClient, OtherStatusesFreeTheSlotAtOnceWithAnEmptyBodyAnd202PassesLike200)
{
    inner->statuses = {404, 202};
    const StreamedResponse missing = runTask(client.send(request(QStringLiteral("/missing"))));
    EXPECT_EQ(missing.statusCode, 404);
    // The inner client reported 10; the 0 shows that the caller got an empty body in place of the
    // real one.
    EXPECT_EQ(missing.contentLength, 0);
    EXPECT_EQ(limiter->active(), 0);
    EXPECT_EQ(inner->bodies[0]->listens, 1); // drained in the background
    inner->bodies[0]->end();
    EXPECT_EQ(runTask(readAll(missing.body)), QByteArray());

    // 202 keeps its body, its length and its slot until the body is read.
    const StreamedResponse accepted = runTask(client.send(request(QStringLiteral("/accepted"))));
    EXPECT_EQ(accepted.statusCode, 202);
    EXPECT_EQ(accepted.contentLength, 10);
    EXPECT_EQ(limiter->active(), 1);
}

TEST_F(ArtworkClient, AReaderThatCancelsFreesTheSlotAtOnceAndReleasingTwiceFreesOne)
{
    const StreamedResponse response = runTask(client.send(request(QStringLiteral("/a"))));
    auto subscription = response.body->listen({[](const QByteArray &) {}, {}, {}});
    inner->bodies[0]->push("x");
    subscription->cancel();
    EXPECT_TRUE(inner->bodies[0]->cancelled);
    EXPECT_EQ(limiter->active(), 0);
    // A second cancel must not give back a slot that is no longer held; the count stays at 0.
    subscription->cancel();
    EXPECT_EQ(limiter->active(), 0);

    // The same rule on the limiter itself. With one slot, the first release passes it to the
    // second request; if the repeated release counted, the third would be let in beside it.
    auto small = std::make_shared<RequestLimiter>(1);
    auto first = small->acquire();
    auto second = small->acquire();
    auto third = small->acquire();
    ASSERT_TRUE(first.isReady());
    auto permit =
            runTask([](SharedFuture<std::shared_ptr<RequestPermit>> f) -> QCoro::Task<std::shared_ptr<RequestPermit>> {
                co_return co_await f;
            }(first));
    permit->release();
    permit->release();
    EXPECT_TRUE(second.isReady());
    EXPECT_FALSE(third.isReady());
}

TEST_F(ArtworkClient, ADroppedBodyGivesItsSlotBack)
{
    {
        const StreamedResponse response = runTask(client.send(request(QStringLiteral("/dropped"))));
        EXPECT_EQ(limiter->active(), 1);
    }
    EXPECT_EQ(limiter->active(), 0);
    // Moves past the two-second limit for unread bodies, to show that it does not free the slot a
    // second time.
    clock.advance(5000);
    EXPECT_EQ(limiter->active(), 0);
}

// What a shared result came to once it ended: its failure, or null.
template <typename T>
std::exception_ptr withdrawnFailure(const SharedFuture<T> &future)
{
    // Reports whatever failure there was; wasWithdrawn() tells a withdrawal from other errors.
    return test::failureOf([](SharedFuture<T> f) -> QCoro::Task<T> { co_return co_await f; }(future));
}

// Waits for the slot, so it is meant for one that is free or has just been handed over. The caller
// gives the slot back with release().
std::shared_ptr<RequestPermit> slotPermit(const SharedFuture<std::shared_ptr<RequestPermit>> &slot)
{
    return runTask([](SharedFuture<std::shared_ptr<RequestPermit>> f) -> QCoro::Task<std::shared_ptr<RequestPermit>> {
        co_return co_await f;
    }(slot));
}

// Both the exception type and the message have to match, so a request aborted for another reason
// does not count, and neither does a null failure.
bool wasWithdrawn(const std::exception_ptr &failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const HttpRequestAbortedException &e) {
        return e.message() == kWithdrawnArtworkRequest;
    } catch (...) {}
    return false;
}

// Thousands of loads queue behind two slots, as while Down is held in a
// grid; by the time slots free up only three are still wanted (the cards on
// screen). Each freed slot goes to the next of those three in the order they
// came; every waiter before it is withdrawn with the withdrawal failure and
// takes no slot, and nothing is left waiting.
TEST(ArtworkLimiter, AFreedSlotSkipsTheWaitersNobodyWantsAndServesTheNextWantedInOrder)
{
    constexpr int kQueued = 3000;
    auto limiter = std::make_shared<RequestLimiter>(2);
    std::shared_ptr<RequestPermit> first = slotPermit(limiter->acquire());
    std::shared_ptr<RequestPermit> second = slotPermit(limiter->acquire());
    std::vector<char> wanted(kQueued, 1);
    std::vector<SharedFuture<std::shared_ptr<RequestPermit>>> queued;
    // Each waiter's callback keeps its own index but reads the shared list, so changing wanted
    // later changes what the limiter is told when it asks.
    for (int i = 0; i < kQueued; ++i)
        queued.push_back(limiter->acquire([&wanted, i] { return wanted[size_t(i)] != 0; }));
    EXPECT_EQ(limiter->waiting(), kQueued); // all still wanted: the sweeps kept them
    const std::vector<int> onScreen{7, 1500, kQueued - 1};
    std::fill(wanted.begin(), wanted.end(), 0);
    for (const int i : onScreen)
        wanted[size_t(i)] = 1;

    // Waiters 0 to 6 are passed over and withdrawn, and 7 takes the slot.
    first->release();
    // Checked before the permit is fetched, so that a slot that was not handed over stops the test
    // here.
    ASSERT_TRUE(queued[7].isReady());
    std::shared_ptr<RequestPermit> seventh = slotPermit(queued[7]);
    // One freed slot serves one waiter; 8 is neither served nor withdrawn yet, because the search
    // stopped at 7.
    EXPECT_FALSE(queued[8].isReady());
    // This release passes over 8 to 1499 and serves 1500; the next one passes over the rest up to
    // 2999, the last in the queue.
    seventh->release();
    std::shared_ptr<RequestPermit> middle = slotPermit(queued[1500]);
    second->release();
    std::shared_ptr<RequestPermit> last = slotPermit(queued[kQueued - 1]);
    EXPECT_EQ(limiter->waiting(), 0);
    // The two slots are now held by 1500 and 2999.
    EXPECT_EQ(limiter->active(), 2);
    for (int i = 0; i < kQueued; ++i) {
        if (std::find(onScreen.begin(), onScreen.end(), i) == onScreen.end())
            ASSERT_TRUE(wasWithdrawn(withdrawnFailure(queued[size_t(i)]))) << "waiter " << i;
    }
    middle->release();
    last->release();
    EXPECT_EQ(limiter->active(), 0);
    // A waiter without a say is always wanted.
    std::shared_ptr<RequestPermit> held = slotPermit(limiter->acquire());
    std::shared_ptr<RequestPermit> other = slotPermit(limiter->acquire());
    const auto plain = limiter->acquire();
    held->release();
    EXPECT_TRUE(plain.isReady());
    EXPECT_FALSE(withdrawnFailure(plain));
}

// Loads that stop being wanted while every slot stays busy do not pile up:
// the queue is swept as it grows, so 10,000 of them leave at most the
// sweep's threshold waiting, each withdrawn, and a wanted one still gets the
// next slot.
TEST(ArtworkLimiter, TheQueueOfLoadsNobodyWantsStaysBoundedWhileTheSlotsAreBusy)
{
    auto limiter = std::make_shared<RequestLimiter>(1);
    std::shared_ptr<RequestPermit> busy = slotPermit(limiter->acquire());
    int most = 0;
    std::vector<SharedFuture<std::shared_ptr<RequestPermit>>> gone;
    for (int i = 0; i < 10000; ++i) {
        // The callback shares ownership of the flag, so the limiter can still ask after this round
        // of the loop has ended.
        auto stillOnScreen = std::make_shared<bool>(true);
        gone.push_back(limiter->acquire([stillOnScreen] { return *stillOnScreen; }));
        *stillOnScreen = false; // the card scrolled away
        // Measured after the flag is cleared, on every round, so a short peak in the queue would
        // show as well.
        most = std::max(most, limiter->waiting());
    }
    EXPECT_LE(most, 64);
    // Joins behind the unwanted loads still queued. The one release has to withdraw all of those
    // and hand this one the slot, which leaves the queue empty.
    const auto shown = limiter->acquire([] { return true; });
    busy->release();
    EXPECT_TRUE(shown.isReady());
    EXPECT_EQ(limiter->waiting(), 0);
    for (const auto &load : gone)
        ASSERT_TRUE(wasWithdrawn(withdrawnFailure(load)));
}

// Gives each test a cache folder of its own, a local server with one poster and one missing file,
// and six slots. The caches are locals of the tests, so they are gone before the members their
// configuration refers to.
class ArtworkCache : public ::testing::Test
{
protected:
    ArtworkCache()
    {
        server.on("GET", QStringLiteral("/poster.jpg"),
                  test::ScriptedResponse::text("JPEGDATA").header("Content-Type", "image/jpeg"));
        server.on("GET", QStringLiteral("/gone"), test::ScriptedResponse::withStatus(404));
    }

    // Files go stale after 14 days. The factory makes a client for the given wanted callback, but
    // all clients share one inner client and one limiter, so the slot limit holds across every
    // download of the cache.
    CacheManager::Config config(int maxObjects = 3000)
    {
        return CacheManager::Config{QDir(root.path()).filePath(QStringLiteral("artwork")), 14LL * 24 * 3600 * 1000,
                                    maxObjects, [this](const StillWanted &wanted) {
                                        return std::make_shared<SharedHttpClient>(inner, limiter, wanted);
                                    }};
    }

    test::TempDataRoot root;
    ManualClock clock;
    ScopedClock scoped{clock};
    test::FakeHttpServer server;
    std::shared_ptr<QtHttpStreamClient> inner = std::make_shared<QtHttpStreamClient>();
    std::shared_ptr<RequestLimiter> limiter = std::make_shared<RequestLimiter>(6);
};

TEST(ArtworkMemory, KeepsImagesWithinItsByteBudgetLeastRecentlyUsedFirstOut)
{
    ArtworkMemoryCache memory;
    QImage image(32, 32, QImage::Format_ARGB32); // 4 KiB
    image.fill(Qt::blue);
    // Room for exactly two images: 32 * 32 * 4 is 4096 bytes, so 8192 in all.
    memory.setMaxBytes(2 * image.sizeInBytes());
    memory.insert(QStringLiteral("a"), image);
    memory.insert(QStringLiteral("b"), image);
    EXPECT_TRUE(memory.image(QStringLiteral("a"))); // a is used again: b is now the oldest
    // A third image goes over the budget, so the oldest has to leave. The lookup above counted as
    // a use, so that is b and not a.
    memory.insert(QStringLiteral("c"), image);
    EXPECT_TRUE(memory.image(QStringLiteral("a")));
    EXPECT_FALSE(memory.image(QStringLiteral("b")));
    EXPECT_EQ(memory.bytes(), 2 * image.sizeInBytes());

    // 64 * 64 * 4 is 16384 bytes, twice the budget. The image is refused outright, without first
    // pushing out the two that fit.
    memory.insert(QStringLiteral("huge"), QImage(64, 64, QImage::Format_ARGB32)); // larger than the budget
    EXPECT_FALSE(memory.image(QStringLiteral("huge")));
    EXPECT_EQ(memory.count(), 2);
}

TEST_F(ArtworkCache, DownloadsOnceServesFromDiskAndRefetchesWhenStale)
{
    CacheManager cache(config());
    const QUrl url = server.url(QStringLiteral("/poster.jpg"));
    const CachedFile first = runTask(cache.getImageFile(url, QStringLiteral("poster-key")));
    EXPECT_FALSE(first.fromCache);
    EXPECT_TRUE(first.path.endsWith(QStringLiteral(".jpg")));
    QFile file(first.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("JPEGDATA"));

    // The same key within 14 days: the answer comes from disk, and the server's request count
    // stays at 1.
    const CachedFile second = runTask(cache.getImageFile(url, QStringLiteral("poster-key")));
    EXPECT_TRUE(second.fromCache);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/poster.jpg")).size(), 1);
    EXPECT_EQ(limiter->active(), 0);

    // One day past the 14-day limit, so the next call has to ask the server again.
    clock.advance(15LL * 24 * 3600 * 1000);
    server.on("GET", QStringLiteral("/poster.jpg"), test::ScriptedResponse::withStatus(500));
    const CachedFile stale = runTask(cache.getImageFile(url, QStringLiteral("poster-key")));
    EXPECT_TRUE(stale.fromCache); // the refetch failed: the stale copy still serves
    // The second request proves that a refetch was tried and that the old copy was not simply
    // taken for fresh.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/poster.jpg")).size(), 2);

    // Without a stored copy to fall back on, the failure reaches the caller, and the slot is still
    // given back.
    EXPECT_THROW(runTask(cache.getImageFile(server.url(QStringLiteral("/gone")))), HttpClientException);
    EXPECT_EQ(limiter->active(), 0);
}

// Every slot is busy while three posters are asked: one for a card that
// then leaves the screen, one for two cards of which one leaves. Once a slot
// frees, the first is withdrawn before its request is sent: it fails with the
// withdrawal, keeps nothing on disk and leaves no download behind, so asked
// again later it downloads. The shared one is still wanted by its other card
// and is downloaded and kept.
TEST_F(ArtworkCache, ADownloadNobodyWantsIsWithdrawnBeforeItIsSentAndKeepsNothing)
{
    server.on("GET", QStringLiteral("/left.jpg"),
              test::ScriptedResponse::text("LEFTDATA").header("Content-Type", "image/jpeg"));
    CacheManager cache(config());
    // Holding every slot keeps the downloads below in the queue, so whether they are wanted can
    // still change before anything is sent.
    std::vector<std::shared_ptr<RequestPermit>> busy;
    for (int i = 0; i < limiter->maxConcurrent(); ++i)
        busy.push_back(slotPermit(limiter->acquire()));
    bool leftCard = true, sharedFirst = true;
    const QUrl left = server.url(QStringLiteral("/left.jpg"));
    const QUrl shared = server.url(QStringLiteral("/poster.jpg"));
    const auto gone = share(cache.getImageFile(left, QStringLiteral("left"), {}, [&leftCard] { return leftCard; }));
    const auto first =
            share(cache.getImageFile(shared, QStringLiteral("shared"), {}, [&sharedFirst] { return sharedFirst; }));
    // Same key as the call above, so both wait on one download, which is wanted as long as either
    // of them wants it.
    const auto second = share(cache.getImageFile(shared, QStringLiteral("shared"), {}, [] { return true; }));
    // Both flags change before any slot is freed, since the limiter asks when it has a slot to
    // hand out.
    leftCard = false;
    sharedFirst = false;
    for (const std::shared_ptr<RequestPermit> &permit : busy)
        permit->release();

    EXPECT_TRUE(wasWithdrawn(withdrawnFailure(gone)));
    EXPECT_FALSE(withdrawnFailure(second));
    EXPECT_FALSE(withdrawnFailure(first)); // it waited on the same download
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/left.jpg")).isEmpty());
    EXPECT_EQ(server.requestsTo(QStringLiteral("/poster.jpg")).size(), 1);
    EXPECT_FALSE(cache.getFileFromCache(QStringLiteral("left")));
    EXPECT_TRUE(cache.getFileFromCache(QStringLiteral("shared")));
    // Only the shared poster is counted; the withdrawn download left no entry in the index.
    EXPECT_EQ(cache.objectCount(), 1);

    // Asked without a callback, this load counts as wanted, and it starts a new download instead
    // of joining the withdrawn one.
    const CachedFile later = runTask(cache.getImageFile(left, QStringLiteral("left")));
    EXPECT_FALSE(later.fromCache);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/left.jpg")).size(), 1);
    EXPECT_EQ(limiter->active(), 0);
    EXPECT_EQ(limiter->waiting(), 0);
}

// Artwork has a cap: an endless image stops being read there and fails; the
// copy on disk still serves, and the slot is given back.
TEST_F(ArtworkCache, AnEndlessImageStopsAtItsCapAndTheStoredCopyStays)
{
    CacheManager cache(config());
    const QUrl url = server.url(QStringLiteral("/poster.jpg"));
    runTask(cache.getImageFile(url, QStringLiteral("poster-key")));
    // Makes the stored copy stale, so that the cache asks the server again and meets the endless
    // answer.
    clock.advance(15LL * 24 * 3600 * 1000);
    server.on("GET", QStringLiteral("/poster.jpg"),
              test::ScriptedResponse::endless(QByteArray(64 * 1024, 'x'), "image/jpeg"));
    // Going over the cap counts as a failed refetch like any other, and the new bytes must not
    // have replaced the stored file.
    const CachedFile stale = runTask(cache.getImageFile(url, QStringLiteral("poster-key")));
    EXPECT_TRUE(stale.fromCache);
    QFile file(stale.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("JPEGDATA"));
    // The server may have sent more than the cache read before the connection ended, so the bound
    // leaves 64 MiB above the cap.
    EXPECT_LT(server.endlessBytesSent(), kMaxImageBytes + 64LL * 1024 * 1024);

    server.on("GET", QStringLiteral("/new.jpg"),
              test::ScriptedResponse::endless(QByteArray(64 * 1024, 'x'), "image/jpeg"));
    // Nothing is stored for this address, so the error about the cap itself comes through.
    const std::exception_ptr failure = test::failureOf(cache.getImageFile(server.url(QStringLiteral("/new.jpg"))));
    EXPECT_EQ(describeError(failure).text, QStringLiteral("Response body exceeds %1 bytes").arg(kMaxImageBytes));
    // The slot may come back a little after the failure is reported, so this waits instead of
    // checking at once.
    EXPECT_TRUE(test::spinUntil([&] { return limiter->active() == 0; }, 5000));
}

TEST_F(ArtworkCache, IndexSurvivesARestartAndTheObjectLimitDropsTheLeastRecentlyUsed)
{
    for (const char *name : {"/a.png", "/b.png", "/c.png"})
        server.on("GET", QString::fromLatin1(name), test::ScriptedResponse::text(QByteArray(name)));
    {
        CacheManager cache(config(2));
        runTask(cache.getImageFile(server.url(QStringLiteral("/a.png"))));
        // The clock moves between uses so that each has its own time. With a used at 0 s and 2 s,
        // b at 1 s and c at 3 s, b is the oldest when c exceeds the limit of 2.
        clock.advance(1000);
        runTask(cache.getImageFile(server.url(QStringLiteral("/b.png"))));
        clock.advance(1000);
        runTask(cache.getImageFile(server.url(QStringLiteral("/a.png")))); // a is used again
        clock.advance(1000);
        runTask(cache.getImageFile(server.url(QStringLiteral("/c.png"))));
        EXPECT_EQ(cache.objectCount(), 2);
        EXPECT_FALSE(cache.getFileFromCache(server.url(QStringLiteral("/b.png")).toString()));
    }
    // The first cache is destroyed by now, so what this one knows was read from disk.
    CacheManager reopened(config(2));
    EXPECT_EQ(reopened.objectCount(), 2);
    // The files were fetched without a key, and the address as text then serves as the key.
    EXPECT_TRUE(reopened.getFileFromCache(server.url(QStringLiteral("/a.png")).toString()));
    reopened.emptyCache();
    EXPECT_EQ(reopened.objectCount(), 0);
}

TEST_F(ArtworkCache, ADamagedIndexEmptiesTheCache)
{
    {
        CacheManager cache(config());
        runTask(cache.getImageFile(server.url(QStringLiteral("/poster.jpg"))));
    }
    const QString dir = QDir(root.path()).filePath(QStringLiteral("artwork"));
    QFile index(QDir(dir).filePath(QStringLiteral("index.json")));
    // WriteOnly cuts the index to nothing before the new text is written.
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    // The text ends before its braces close, so it cannot be parsed as JSON; the file name in it
    // points outside the cache folder.
    index.write("{\"entries\": {\"k\": {\"file\": \"../../etc/passwd\"");
    index.close();
    CacheManager cache(config());
    EXPECT_EQ(cache.objectCount(), 0);
    // The downloaded poster has to go as well: without an index entry nothing would lead to it any
    // more.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("index.json")});
}

TEST_F(ArtworkCache, GracefulCloseWaitsForRequestsInFlightThenAborts)
{
    server.on("GET", QStringLiteral("/slow"), test::ScriptedResponse::hang());
    auto pending = share(inner->send([&] {
        HttpRequest r;
        r.url = server.url(QStringLiteral("/slow"));
        return r;
    }()));
    // Closing must begin with the request truly in flight, so the test first waits until the
    // server has seen it.
    while (server.requestsTo(QStringLiteral("/slow")).isEmpty())
        spin();
    EXPECT_EQ(inner->requestsInFlight(), 1);
    auto closing = share(inner->closeGracefully(5000));
    spin();
    // The server never answers and the clock has not moved, so the close is still within its 5000
    // ms of grace.
    EXPECT_FALSE(closing.isReady());
    clock.advance(5000);
    spin();
    EXPECT_TRUE(closing.isReady());
    // The aborted request may end a little after the close does, so the test runs events until it
    // has.
    while (!pending.isReady())
        spin();
    EXPECT_TRUE(pending.hasError());
    EXPECT_EQ(inner->requestsInFlight(), 0);
}

} // namespace
