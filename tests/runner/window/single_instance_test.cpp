#include "runner/window/single_instance.h"
#include "tests/support/temp_data_root.h"

#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

using zorvan::runner::SingleInstance;

namespace {

TEST(SingleInstanceGuard, SecondCopyIsToldAndAsksTheFirstForItsWindow)
{
    zorvan::test::TempDataRoot root;
    SingleInstance first(root.path());
    ASSERT_EQ(first.acquire(), SingleInstance::Outcome::acquired);
    ASSERT_TRUE(first.startListening());
    QSignalSpy spy(&first, &SingleInstance::activationRequested);

    SingleInstance second(root.path());
    EXPECT_EQ(second.acquire(), SingleInstance::Outcome::otherRunning);

    // The second copy blocks while it asks, so it runs on a thread of its own
    // and the first copy's event loop takes the request.
    bool delivered = false;
    QThread *asker = QThread::create([&] { delivered = second.requestActivation(2000); });
    asker->start();
    EXPECT_TRUE(spy.wait(3000));
    asker->wait();
    delete asker;
    EXPECT_TRUE(delivered);
}

TEST(SingleInstanceGuard, GuardIsFreedWithItsHolder)
{
    zorvan::test::TempDataRoot root;
    {
        SingleInstance first(root.path());
        ASSERT_EQ(first.acquire(), SingleInstance::Outcome::acquired);
    }
    SingleInstance next(root.path());
    EXPECT_EQ(next.acquire(), SingleInstance::Outcome::acquired);
}

TEST(SingleInstanceGuard, NoRunningCopyToAskWhileItIsStillStarting)
{
    zorvan::test::TempDataRoot root;
    SingleInstance nobody(root.path());
    EXPECT_FALSE(nobody.requestActivation(100));
}

TEST(SingleInstanceGuard, UnusableFolderStartsWithoutTheGuard)
{
    SingleInstance guard(QStringLiteral("/proc/zorvan-no-such-folder"));
    EXPECT_EQ(guard.acquire(), SingleInstance::Outcome::unguarded);
}

} // namespace
