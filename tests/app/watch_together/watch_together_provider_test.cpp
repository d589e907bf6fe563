#include "app/watch_together/providers/watch_together_provider.h"

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

class RoomProvider : public WatchTogetherProvider
{
public:
    std::optional<WatchSession> room;
    std::optional<WatchSession> session() const override { return room; }
};

} // namespace

TEST(WatchTogetherProviderTest, PermissionsFollowTheRoom)
{
    RoomProvider provider;
    EXPECT_TRUE(provider.canControl()); // no room
    EXPECT_FALSE(provider.isHost());
    provider.room = WatchSession{.isHost = false, .controlMode = WatchTogetherControlMode::hostOnly};
    EXPECT_FALSE(provider.canControl());
    provider.room->controlMode = WatchTogetherControlMode::anyone;
    EXPECT_TRUE(provider.canControl());
    provider.room = WatchSession{.isHost = true, .controlMode = WatchTogetherControlMode::hostOnly};
    EXPECT_TRUE(provider.canControl());
    EXPECT_TRUE(provider.isHost());
}
