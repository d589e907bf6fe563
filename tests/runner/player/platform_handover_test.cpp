#include "tests/runner/player/player_harness.h"

#include <atomic>
#include <thread>

using namespace zorvan::runner::test;

namespace {

class PlatformHandover : public ::testing::Test
{
protected:
    engine::MessengerPair messengers;
    engine::PluginRegistrar registrar{QStringLiteral("MpvPlayerPlugin"), messengers.platform()};
    zorvan::runner::MpvPlayerPlugin plugin{registrar, zorvan::runner::kVideoPlayerChannel, false,
                                           PlayerHarness::nullOutputs()};
};

TEST_F(PlatformHandover, BurstFromAnotherThreadRunsInOneTurnInOrder)
{
    std::vector<int> ran;
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i)
            plugin.postToPlatformThread([&ran, i] { ran.push_back(i); });
    });
    worker.join();
    EXPECT_TRUE(ran.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(ran.size(), 200u);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(ran[i], i);
}

TEST_F(PlatformHandover, TaskFromThePlatformThreadRunsAtOnce)
{
    bool ran = false;
    plugin.postToPlatformThread([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST_F(PlatformHandover, TasksStillQueuedRunDuringDestructionAndNoneAfter)
{
    auto audio =
            std::make_unique<zorvan::runner::MpvPlayerPlugin>(registrar, zorvan::runner::kAudioPlayerChannel, true);
    std::vector<int> ran;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            audio->postToPlatformThread([&ran, i] { ran.push_back(i); });
    });
    worker.join();
    EXPECT_TRUE(ran.empty());
    audio.reset();
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    QTest::qWait(20);
    EXPECT_EQ(ran.size(), 3u);
}

TEST_F(PlatformHandover, QueuedEventsOfADisposedPlayerAreDroppedButRepliesSent)
{
    engine::MethodChannel channel(zorvan::runner::kVideoPlayerChannel, messengers.app());
    engine::EventStream stream(zorvan::runner::kVideoPlayerChannel + QStringLiteral("/events"), messengers.app());
    std::vector<engine::Value> events;
    auto subscription = stream.listen([&](const engine::Value &v) { events.push_back(v); });
    auto call = [&](const QString &m, engine::Value a = {}) { return zorvan::test::runTask(channel.invoke(m, a)); };
    ASSERT_EQ(call(u"initialize"_qs).value(), engine::Value(true));
    ASSERT_TRUE(call(u"observeProperty"_qs, args({{u"name"_qs, "volume"}, {u"format"_qs, "double"}, {u"id"_qs, 3}}))
                        .isSuccess());
    ASSERT_TRUE(PlayerHarness::waitFor([&] { return !events.empty(); }));
    events.clear();

    // The write's answer and the change it causes queue up for the platform
    // thread, which is busy until dispose has been handled.
    bool answered = false;
    std::atomic<bool> queued = false;
    plugin.player()->setProperty("volume", "11", [&](int code) {
        plugin.postToPlatformThread([&answered, code] { answered = code >= 0; });
        queued = true;
    });
    for (int i = 0; i < 100 && !queued; ++i)
        QThread::msleep(10);
    QThread::msleep(100);
    ASSERT_TRUE(queued);
    EXPECT_FALSE(answered);
    plugin.handleMethodCall({u"dispose"_qs, {}}, std::make_unique<engine::MethodResult>(engine::BinaryReply()));
    ASSERT_TRUE(PlayerHarness::waitFor([&] { return answered; }));
    QTest::qWait(50);
    EXPECT_TRUE(events.empty());
}

} // namespace
