#include "app/watch_together/providers/watch_together_provider.h"

#include <gtest/gtest.h>

using namespace zorvan;

TEST(WatchTogetherProviderTest, OutsideARoomEveryoneMayControl)
{
    ManualClock clock;
    WatchTogetherProvider provider({}, clock);
    EXPECT_FALSE(provider.isInSession());
    EXPECT_FALSE(provider.isHost());
    EXPECT_TRUE(provider.canControl());
}
