/*
 * Checks that tryIsolateRun runs its function on another thread when called from the application's
 * thread, hands exceptions back to the awaiting caller, and otherwise runs inline.
 */
#include "app/utils/async/isolate_run.h"
#include "tests/support/coro.h"

#include <QThread>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zorvan;
using zorvan::test::runTask;

TEST(TryIsolateRunTest, RunsAwayFromTheApplicationThreadAndPassesErrorsOn)
{
    QThread *const caller = QThread::currentThread();
    auto where = [] { return QThread::currentThread(); };
    EXPECT_NE(runTask(tryIsolateRun(where)), caller);
    auto failing = []() -> int { throw std::runtime_error("bad file"); };
    EXPECT_THROW(runTask(tryIsolateRun(failing)), std::runtime_error);
}

TEST(TryIsolateRunTest, RunsInlineWhereNoWorkerCanAnswerTheCaller)
{
    // A thread of its own has no application loop to come back to.
    QThread *ranOn = nullptr;
    // Both pointers are written by the thread and read only after wait() has succeeded, so they
    // need no lock.
    QThread *other = nullptr;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        other = QThread::currentThread();
        auto where = [] { return QThread::currentThread(); };
        ranOn = QCoro::waitFor(tryIsolateRun(where));
    }));
    thread->start();
    ASSERT_TRUE(thread->wait(10'000));
    EXPECT_EQ(ranOn, other);
}
