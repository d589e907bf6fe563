#include "app/utils/async/life_guard.h"

#include "app/utils/async/next_turn.h"
#include "app/utils/errors.h"
#include "tests/app/utils/started_task.h"
#include "tests/support/coro.h"

#include <gtest/gtest.h>

#include <coroutine>
#include <memory>
#include <optional>
#include <vector>

namespace zorvan {
namespace {

// A wait the test ends by hand: with a value or with a failure.
class LifeGuardTestGate
{
public:
    QCoro::Task<int> wait()
    {
        co_await Suspend{this};
        if (m_failed)
            throw StateError(QStringLiteral("gate failed"));
        co_return int(m_value);
    }

    void open(int value)
    {
        m_value = value;
        resumeAll();
    }
    void fail()
    {
        m_failed = true;
        resumeAll();
    }
    std::size_t waiting() const { return m_waiting.size(); }

private:
    struct Suspend
    {
        LifeGuardTestGate *gate;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) { gate->m_waiting.push_back(h); }
        void await_resume() const noexcept {}
    };
    void resumeAll()
    {
        const std::vector<std::coroutine_handle<>> waiting = std::exchange(m_waiting, {});
        for (std::coroutine_handle<> h : waiting)
            h.resume();
    }

    std::vector<std::coroutine_handle<>> m_waiting;
    int m_value = 0;
    bool m_failed = false;
};

// Counts the frames whose locals were destroyed.
struct LifeGuardTestProbe
{
    explicit LifeGuardTestProbe(int *destroyed) : destroyed(destroyed) {}
    ~LifeGuardTestProbe() { ++*destroyed; }
    int *destroyed;
};

// An owner with a member coroutine of each kind.
class LifeGuardTestOwner
{
public:
    QCoro::Task<int> load(LifeGuardTestGate &gate, int *destroyed)
    {
        const LifeGuardTestProbe probe(destroyed);
        const int value = co_await m_life.guard(gate.wait());
        applied.push_back(value);
        co_return value + 1;
    }

    QCoro::Task<void> search(LifeGuardTestGate &gate, int *destroyed)
    {
        const LifeGuardTestProbe probe(destroyed);
        const LifeGuard::Token request = m_searches.begin();
        const int value = co_await request.guard(gate.wait());
        applied.push_back(value);
    }

    QCoro::Task<void> turnThenCheck(int *destroyed)
    {
        const LifeGuardTestProbe probe(destroyed);
        const LifeGuard::Token life = m_life.token();
        NextTurn nextTurn;
        co_await life.guard(std::move(nextTurn));
        applied.push_back(1);
        co_await life.check();
        applied.push_back(2);
    }

    // Awaits another owner's guarded load through this owner's own guard.
    QCoro::Task<int> loadThrough(LifeGuardTestOwner &inner, LifeGuardTestGate &gate, int *destroyed)
    {
        const LifeGuardTestProbe probe(destroyed);
        const int value = co_await m_life.guard(inner.load(gate, destroyed));
        applied.push_back(value);
        co_return value + 100;
    }

    // Checks before its first wait: ends within the call once the owner is gone.
    QCoro::Task<int> checkedFirst(int *destroyed)
    {
        const LifeGuardTestProbe probe(destroyed);
        co_await m_life.check();
        applied.push_back(-1);
        co_return 9;
    }

    void end() { m_life.end(); }
    void supersedeSearches() { m_searches.supersede(); }

    std::vector<int> applied;

private:
    LifeGuard m_life;
    LifeGuard m_searches;
};

TEST(LifeGuard, PassesAValueOrAFailureThroughWhileTheOwnerLives)
{
    LifeGuardTestOwner owner;
    LifeGuardTestGate gate;
    int destroyed = 0;
    auto loaded = test::start(owner.load(gate, &destroyed));
    ASSERT_FALSE(loaded->done);
    gate.open(41);
    ASSERT_TRUE(loaded->done);
    EXPECT_EQ(loaded->value, 42);
    EXPECT_EQ(owner.applied, std::vector<int>{41});

    LifeGuardTestGate failing;
    auto failed = test::start(owner.load(failing, &destroyed));
    failing.fail();
    ASSERT_TRUE(failed->done);
    EXPECT_THROW(failed->rethrow(), StateError);
    EXPECT_EQ(owner.applied, std::vector<int>{41});
    EXPECT_EQ(destroyed, 2);

    // A task that is ready before it is awaited, held by the caller.
    QCoro::Task<int> ready = []() -> QCoro::Task<int> { co_return 7; }();
    LifeGuard life;
    auto readyHeld = [](LifeGuard &guard, QCoro::Task<int> &task) -> QCoro::Task<int> {
        co_return co_await guard.guard(task) * 2;
    };
    EXPECT_EQ(test::runTask(readyHeld(life, ready)), 14);
}

TEST(LifeGuard, AnOwnerGoneMidAwaitEndsTheCoroutineQuietly)
{
    // Awaited by a caller: it resumes with the default result; detached: the
    // frame goes at once. Either way nothing after the wait runs and the locals
    // are destroyed (a leak would fail the sanitizer's leak check).
    for (const bool failure : {false, true}) {
        int destroyed = 0;
        LifeGuardTestGate gate;
        std::shared_ptr<test::Started<int>> awaited;
        {
            auto owner = std::make_unique<LifeGuardTestOwner>();
            awaited = test::start(owner->load(gate, &destroyed));
            runDetached([](LifeGuardTestOwner &o, LifeGuardTestGate &g,
                           int *d) -> QCoro::Task<void> { co_await o.load(g, d); }(*owner, gate, &destroyed),
                        QStringLiteral("life guard test"));
            owner.reset();
        }
        EXPECT_EQ(gate.waiting(), 2u);
        if (failure)
            gate.fail();
        else
            gate.open(5);
        ASSERT_TRUE(awaited->done) << failure;
        EXPECT_EQ(awaited->value, 0) << failure;
        EXPECT_FALSE(awaited->error) << failure;
        EXPECT_EQ(destroyed, 2) << failure;
    }

    // Ended before a wait that is ready already, and at a plain check.
    int destroyed = 0;
    LifeGuardTestOwner owner;
    auto checked = test::start(owner.turnThenCheck(&destroyed));
    owner.end();
    test::runTask([]() -> QCoro::Task<void> { co_await NextTurn{}; }());
    ASSERT_TRUE(checked->done);
    EXPECT_TRUE(owner.applied.empty());
    EXPECT_EQ(destroyed, 1);

    LifeGuard ended;
    ended.end();
    EXPECT_TRUE(ended.ended());
    bool after = false;
    test::runTask([](LifeGuard &guard, bool &ran) -> QCoro::Task<void> {
        auto finished = []() -> QCoro::Task<void> { co_return; };
        co_await guard.guard(finished());
        ran = true;
    }(ended, after));
    EXPECT_FALSE(after);
}

TEST(LifeGuard, AQuietEndReachesACallerThatAwaitsThroughAGuardToo)
{
    // The inner coroutine's owner, the outer one's, or both go mid-await: the
    // outer one goes on with the inner's default result only while its owner
    // lives; every frame's locals go.
    struct Case
    {
        bool innerGone;
        bool outerGone;
    };
    for (const Case c : {Case{true, false}, Case{false, true}, Case{true, true}}) {
        int destroyed = 0;
        LifeGuardTestGate gate;
        auto inner = std::make_unique<LifeGuardTestOwner>();
        auto outer = std::make_unique<LifeGuardTestOwner>();
        auto awaited = test::start(outer->loadThrough(*inner, gate, &destroyed));
        if (c.innerGone)
            inner.reset();
        if (c.outerGone)
            outer.reset();
        gate.open(5);
        ASSERT_TRUE(awaited->done) << c.innerGone << c.outerGone;
        EXPECT_FALSE(awaited->error);
        EXPECT_EQ(destroyed, 2);
        if (inner)
            EXPECT_EQ(inner->applied, std::vector<int>{5});
        if (outer)
            EXPECT_EQ(outer->applied, std::vector<int>{0});
        EXPECT_EQ(awaited->value, outer ? 100 : 0);
    }

    // Ended within the call that made it, before its caller awaits it: the
    // caller, guarded or plain, still resumes with the default result.
    int destroyed = 0;
    LifeGuardTestOwner gone;
    gone.end();
    LifeGuard callerLife;
    auto viaGuard = [](LifeGuard &life, LifeGuardTestOwner &owner, int *d) -> QCoro::Task<int> {
        co_return co_await life.guard(owner.checkedFirst(d)) + 1;
    };
    EXPECT_EQ(test::runTask(viaGuard(callerLife, gone, &destroyed)), 1);
    EXPECT_EQ(test::runTask(gone.checkedFirst(&destroyed)), 0);
    EXPECT_TRUE(gone.applied.empty());
    EXPECT_EQ(destroyed, 2);

    // awaitAll reaches a later task only once the earlier ones are done: one
    // that ended quietly meanwhile still counts as done.
    LifeGuardTestGate first;
    LifeGuardTestGate second;
    LifeGuardTestOwner kept;
    auto leaving = std::make_unique<LifeGuardTestOwner>();
    std::vector<QCoro::Task<void>> tasks;
    tasks.push_back(kept.search(first, &destroyed));
    tasks.push_back(leaving->search(second, &destroyed));
    auto all = test::start(awaitAll(std::move(tasks)));
    leaving.reset();
    second.open(2);
    first.open(1);
    ASSERT_TRUE(all->done);
    EXPECT_FALSE(all->error);
    EXPECT_EQ(kept.applied, std::vector<int>{1});
    EXPECT_EQ(destroyed, 4);
}

TEST(LifeGuard, GoesOnPastChecksAndOtherAwaitablesWhileTheOwnerLives)
{
    int destroyed = 0;
    LifeGuardTestOwner owner;
    test::runTask(owner.turnThenCheck(&destroyed));
    EXPECT_EQ(owner.applied, (std::vector<int>{1, 2}));
    EXPECT_EQ(destroyed, 1);
}

TEST(LifeGuard, ANewerRequestSupersedesAnOlderOne)
{
    int destroyed = 0;
    LifeGuardTestOwner owner;
    LifeGuardTestGate first;
    LifeGuardTestGate second;
    auto older = test::start(owner.search(first, &destroyed));
    auto newer = test::start(owner.search(second, &destroyed));
    second.open(2);
    first.open(1); // answers after the newer request: dropped
    ASSERT_TRUE(older->done);
    ASSERT_TRUE(newer->done);
    EXPECT_EQ(owner.applied, std::vector<int>{2});

    // A failure of a superseded request is dropped too; supersede() drops all.
    LifeGuardTestGate third;
    LifeGuardTestGate fourth;
    auto failing = test::start(owner.search(third, &destroyed));
    auto dropped = test::start(owner.search(fourth, &destroyed));
    owner.supersedeSearches();
    third.fail();
    fourth.open(4);
    EXPECT_FALSE(failing->error);
    EXPECT_FALSE(dropped->error);
    EXPECT_EQ(owner.applied, std::vector<int>{2});
    EXPECT_EQ(destroyed, 4);

    LifeGuard requests;
    const LifeGuard::Token one = requests.begin();
    EXPECT_TRUE(requests.isCurrent(one));
    const LifeGuard::Token two = requests.begin();
    EXPECT_FALSE(one.alive());
    EXPECT_TRUE(two.alive());
    EXPECT_TRUE(requests.token().alive()); // the owner's liveness alone stays
    EXPECT_FALSE(LifeGuard().isCurrent(two));
    EXPECT_FALSE(LifeGuard::Token().alive());

    // current() joins the newest request; it goes with the next one.
    const LifeGuard::Token joined = requests.current();
    EXPECT_TRUE(joined.alive());
    EXPECT_EQ(requests.generation(), 2u);
    requests.supersede();
    EXPECT_FALSE(joined.alive());
    EXPECT_FALSE(two.alive());
    EXPECT_EQ(requests.generation(), 3u);
    requests.end();
    EXPECT_FALSE(requests.current().alive());
    EXPECT_FALSE(requests.token().alive());
}

} // namespace
} // namespace zorvan
