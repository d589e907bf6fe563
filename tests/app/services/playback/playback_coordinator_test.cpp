#include "app/services/playback/playback_coordinator.h"

#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "tests/support/coro.h"

#include <gtest/gtest.h>

using namespace zorvan;
using test::runTask;

namespace {

PlaybackStopCallback recording(const void *owner, QStringList &calls, QString name, bool fail = false)
{
    return {owner, [&calls, name, fail]() -> QCoro::Task<void> {
                calls << name;
                if (fail)
                    throw StateError(name + QStringLiteral(" would not stop"));
                co_return;
            }};
}

} // namespace

TEST(PlaybackCoordinator, EachClaimStopsTheOtherKindsAndNeverFails)
{
    MemoryLogOutput::clearLogs();
    PlaybackCoordinator coordinator;
    QStringList calls;
    const int music = 0, liveTv = 0;
    runTask(coordinator.claimVideo()); // nothing registered
    coordinator.registerMusicSession(recording(&music, calls, QStringLiteral("music"), true));
    coordinator.registerLiveTvSession(recording(&liveTv, calls, QStringLiteral("live TV")));

    runTask(coordinator.claimVideo());
    EXPECT_EQ(calls, (QStringList{"music", "live TV"})); // the failing music stop does not stop the claim
    bool warned = false;
    for (const LogEntry &e : MemoryLogOutput::getLogs())
        warned = warned || e.message.contains(u"PlaybackCoordinator: music session teardown failed");
    EXPECT_TRUE(warned);

    calls.clear();
    runTask(coordinator.claimMusic());
    runTask(coordinator.claimLiveTv());
    EXPECT_EQ(calls, (QStringList{"live TV", "music"}));
}

TEST(PlaybackCoordinator, OnlyTheRegisteredOwnerUnregisters)
{
    PlaybackCoordinator coordinator;
    QStringList calls;
    const int older = 0, newer = 0;
    coordinator.registerMusicSession(recording(&older, calls, QStringLiteral("older")));
    coordinator.registerMusicSession(recording(&newer, calls, QStringLiteral("newer")));
    coordinator.unregisterMusicSession(&older); // a replaced service closing late
    runTask(coordinator.claimVideo());
    EXPECT_EQ(calls, (QStringList{"newer"}));
    coordinator.unregisterMusicSession(&newer);
    EXPECT_FALSE(coordinator.hasMusicSession());

    coordinator.registerLiveTvSession(recording(&older, calls, QStringLiteral("tv")));
    coordinator.unregisterLiveTvSession(&newer);
    EXPECT_TRUE(coordinator.hasLiveTvSession());
    coordinator.unregisterLiveTvSession(&older);
    EXPECT_FALSE(coordinator.hasLiveTvSession());
}
