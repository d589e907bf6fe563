/*
 * Drives the application's root state through lifecycle changes, memory limits and exit, with the
 * outside world replaced by counters. The fixture supplies the resident size, image cache, server
 * check, window hiding and quit call, and the state is built over a real context with an open
 * database. The tests change the fixture's values or advance the manual clock, let pending events
 * run and then read the counters and the in-memory log. Exit is followed to the end: the window is
 * hidden, the database closed, and the process's end recorded instead of carried out.
 */
#include "app/shell/main_app_state.h"

#include "app/database/database_worker.h"
#include "app/navigation/root_navigation.h"
#include "app/services/app_context.h"
#include "app/utils/app_logger.h"
#include "app/utils/log_redaction_manager.h"
#include "app/utils/shared_future.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/temp_data_root.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace zorvan;

namespace {

constexpr qint64 MiB = 1024 * 1024;

// Keeps a reference, so a test can change the reported size after the state is built. The
// referenced value has to outlive this object.
class FixedRss final : public ResidentSetSource
{
public:
    explicit FixedRss(qint64 &bytes) : m_bytes(bytes) {}
    qint64 residentBytes() override { return m_bytes; }

private:
    qint64 &m_bytes;
};

// Only counts. The reported 20 MiB stay the same after an eviction, so the cache still looks full
// the next time.
class CountingCache final : public EvictableImageCache
{
public:
    qint64 cachedBytes() const override { return 20 * MiB; }
    int cachedCount() const override { return 1; }
    int liveCount() const override { return 0; }
    void evict() override { ++evictions; }
    int evictions = 0;
};

// Compares whole messages, so a changed wording in the log fails the tests that look for it.
bool logged(const QString &message)
{
    for (const LogEntry &entry : MemoryLogOutput::getLogs()) {
        if (entry.message == message)
            return true;
    }
    return false;
}

LocalProfile localProfile(const QString &id)
{
    return LocalProfile{.id = id, .displayName = id, .sortOrder = 1, .createdAt = QDateTime::currentDateTimeUtc()};
}

// A root state over a context with its database open; the window never hides
// when `hideHangs` is set, and the process's end is recorded.
class MainAppStateTest : public ::testing::Test
{
protected:
    MainAppStateTest()
    {
        // The log is shared by the whole process; entries of an earlier test could otherwise
        // satisfy logged().
        MemoryLogOutput::clearLogs();
        test::runTask(context->openDatabase(false));
    }
    ~MainAppStateTest() override
    {
        // A window left hiding ends, so no coroutine outlives the test.
        neverHidden.setValue();
        // Lets the released coroutines run to their end while the members they refer to still
        // exist, since those are destroyed only after this body.
        test::drainEvents();
        LogRedactionManager::clearTrackedValues();
    }

    std::unique_ptr<MainAppState> makeState()
    {
        MainAppOptions options;
        options.residentSet = std::make_unique<FixedRss>(rss);
        // Handed over as a plain address: the cache stays with the fixture, so its count can be
        // read after the state is gone.
        options.imageCache = &cache;
        options.followNetwork = false;
        options.serverCheck = [this]() -> QCoro::Task<void> {
            ++serverChecks;
            co_return;
        };
        options.hideWindow = [this]() -> QCoro::Task<void> {
            ++hides;
            if (hideHangs) {
                // The local lives in the coroutine's frame and keeps the future alive for as long
                // as the wait is suspended.
                const SharedFuture<void> never = neverHidden.future();
                co_await never;
            }
        };
        return std::make_unique<MainAppState>(*context, navigation, std::move(options));
    }

    ManualClock clock;
    ScopedClock scoped{clock};
    test::TempDataRoot root;
    std::vector<int> quits;
    // Held by pointer so a test can replace it and open the same database again. The quit callback
    // records the exit code, as a real quit would end the test run. It writes to the list declared
    // above, which therefore outlives the context.
    std::unique_ptr<AppContext> context = std::make_unique<AppContext>(
            root.paths(),
            AppContextOptions{.computerNameReader = [] { return QStringLiteral("Den PC"); },
                              .exit = AppExitOptions{.quit = [this](int code) { quits.push_back(code); }}});
    RootNavigation navigation{nullptr};
    qint64 rss = 100 * MiB;
    CountingCache cache;
    int serverChecks = 0;
    int hides = 0;
    bool hideHangs = false;
    Promise<void> neverHidden;
};

TEST_F(MainAppStateTest, ResumeChecksTheServersAtMostEveryTwoMinutesAndPauseEvictsAboveOneGibibyte)
{
    std::unique_ptr<MainAppState> state = makeState();
    AppLifecycleObserver lifecycle;
    state->observe(lifecycle);

    struct Step
    {
        qint64 advanceMs;
        AppLifecycleState state;
        int serverChecks;
    };
    // Time adds up over the steps: resumes at 60,000 and 119,999 ms after the first check do
    // nothing, the one at 120,000 checks again. Becoming inactive never counts as a resume.
    const Step steps[] = {
            {0, AppLifecycleState::resumed, 1}, // the first resume checks at once
            {60'000, AppLifecycleState::resumed, 1}, {59'999, AppLifecycleState::resumed, 1},
            {1, AppLifecycleState::resumed, 2},      {0, AppLifecycleState::inactive, 2},
    };
    for (const Step &step : steps) {
        clock.advance(step.advanceMs);
        // Called directly and not through the observer, so that "resumed" can be sent several
        // times in a row.
        state->onLifecycleChanged(step.state);
        test::drainEvents();
        EXPECT_EQ(serverChecks, step.serverChecks) << step.advanceMs;
    }

    // Exactly 1 GiB is still within the limit, so this pause evicts nothing. One byte more, at the
    // change to detached below, does.
    rss = 1024 * MiB;
    lifecycle.update(Qt::ApplicationSuspended, QWindow::Windowed);
    EXPECT_EQ(lifecycle.state(), AppLifecycleState::paused);
    EXPECT_EQ(cache.evictions, 0);
    rss = 1024 * MiB + 1;
    lifecycle.update(Qt::ApplicationActive, std::nullopt);
    EXPECT_EQ(lifecycle.state(), AppLifecycleState::detached);
    EXPECT_EQ(cache.evictions, 1);
    // Evicts at once, without waiting for a lifecycle change.
    state->onMemoryPressure();
    EXPECT_EQ(cache.evictions, 2);
    EXPECT_TRUE(logged(QStringLiteral("System memory pressure, evicting image caches")));
}

TEST_F(MainAppStateTest, TheWatchdogRunsFromTheStart)
{
    std::unique_ptr<MainAppState> state = makeState();
    rss = 1600 * MiB;
    // Advancing the clock by one interval is enough to make the watchdog measure and evict; no
    // lifecycle event is involved.
    clock.advance(MemoryWatchdog::kIntervalMs);
    EXPECT_EQ(cache.evictions, 1);
}

TEST_F(MainAppStateTest, TwoExitRequestsRunOneTeardownThatClosesTheDatabaseWithItsRows)
{
    std::unique_ptr<MainAppState> state = makeState();
    // Committed before the exit, so it has to be found again after reopening.
    test::runTask(context->profileRegistry().upsert(Profile(localProfile(QStringLiteral("local-kept")))));

    // Both requests are made before the event loop gets to finish either, so the second meets a
    // teardown in progress. Both tasks complete, but the window is hidden once and quit is called
    // once, with 0.
    QCoro::Task<bool> first = context->appExit().requestExit();
    QCoro::Task<bool> second = context->appExit().requestExit();
    ASSERT_TRUE(test::spinUntil([&] { return first.isReady() && second.isReady(); }));
    EXPECT_EQ(hides, 1);
    EXPECT_TRUE(state->exitTeardownStarted());
    EXPECT_EQ(quits, std::vector<int>{0});
    EXPECT_FALSE(logged(QStringLiteral("Graceful window close failed; exiting immediately")));
    // Closed with a checkpoint: no write-ahead log is left beside it.
    EXPECT_FALSE(QFile::exists(AppDatabaseLocation::of(root.paths()).file + QStringLiteral("-wal")));
    // Later writes fail clearly.
    const std::exception_ptr late =
            test::failureOf(context->profileRegistry().upsert(Profile(localProfile(QStringLiteral("local-late")))));
    // Rethrowing a null exception pointer is undefined, so the test stops here if the late write
    // went through.
    ASSERT_TRUE(late);
    EXPECT_THROW(std::rethrow_exception(late), db::DatabaseClosedError);

    // What was committed is there when the database is opened again.
    state.reset();
    // The state refers to the old context, so it is released before that context is replaced. The
    // new one uses the same root and so finds the same file.
    context = std::make_unique<AppContext>(root.paths());
    test::runTask(context->openDatabase(false));
    const std::vector<Profile> kept = test::runTask(context->profileRegistry().list());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.front().id(), QStringLiteral("local-kept"));
}

TEST_F(MainAppStateTest, AWindowThatDoesNotHideDelaysTheTeardownOneSecond)
{
    // Set before the teardown starts, because the hide callback reads it when it is called.
    hideHangs = true;
    std::unique_ptr<MainAppState> state = makeState();
    QCoro::Task<void> teardown = state->shutdownForExit();
    // Lets the teardown get as far as waiting for the window, so the time advanced below counts
    // against that wait.
    test::drainEvents();
    clock.advance(999);
    test::drainEvents();
    EXPECT_FALSE(teardown.isReady());
    // At 1,000 ms the wait is given up and logged, and the teardown goes on with the window still
    // showing.
    clock.advance(1);
    ASSERT_TRUE(test::spinUntil([&] { return teardown.isReady(); }));
    EXPECT_TRUE(logged(QStringLiteral("Failed to hide window before exit teardown")));
    // Once started, the teardown never runs again.
    test::runTask(state->shutdownForExit());
    EXPECT_EQ(hides, 1);
}

} // namespace
