#include "app/utils/logging/app_logger.h"
#include "engine/engine_host.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// CTest runs each test program in shards (GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX).
// GoogleTest picks this shard's cases before the first iteration starts; the
// variables are dropped then, so a case that starts this program again as its
// child (--gtest_filter=Suite.Child) gets that case whatever shard it is in.
class ForgetShardOnStart : public ::testing::EmptyTestEventListener
{
    void OnTestIterationStart(const ::testing::UnitTest &, int) override
    {
        qunsetenv("GTEST_TOTAL_SHARDS");
        qunsetenv("GTEST_SHARD_INDEX");
        qunsetenv("GTEST_SHARD_STATUS_FILE");
    }
    // Every case starts at the logger's own level, debug, whatever the case
    // before it set: cases look for debug lines.
    void OnTestStart(const ::testing::TestInfo &) override { zorvan::setLoggerLevel(true); }
};

} // namespace

// Every test program runs with a Qt GUI application on the offscreen platform,
// so QObject timers, sockets, coroutines and QML all have their event loop.
// Qt's messages take the application's log path, as in the program.
int main(int argc, char **argv)
{
    zorvan::routeQtMessagesToLogger();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Tests never reach the user's session bus (and so never the user's
    // keyring); a case that needs one starts its own and runs its child there.
    if (qEnvironmentVariableIsEmpty("ZORVAN_TEST_PRIVATE_SESSION_BUS"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zorvan-tests-have-no-session-bus");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ForgetShardOnStart);
    const int result = RUN_ALL_TESTS();
    // Work a case left in flight (a body decoded on the pool, a database
    // answer on its way back, a change notice) resumes in the next case's
    // event loop; after the last case it resumes here, so it ends as it would
    // mid-shard instead of being torn down suspended and reported as a leak.
    // A reply still on its way over loopback gets a moment to arrive.
    engine::finishPendingWork();
    QEventLoop settle;
    QTimer::singleShot(200, &settle, &QEventLoop::quit);
    settle.exec();
    engine::finishPendingWork();
    return result;
}
