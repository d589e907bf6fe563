/*
 * Drives one timeline through position, duration and reset calls and checks seek detection,
 * progress and the watched threshold. Every step builds on the state left by the one before, so
 * the order of the calls matters.
 */
#include "app/media/playback/playback_timeline.h"

#include <gtest/gtest.h>

using namespace zorvan;
using namespace std::chrono_literals;

TEST(PlaybackTimeline, SeeksPercentAndThreshold)
{
    PlaybackTimeline timeline(0.9);
    EXPECT_EQ(timeline.progressPercent(), 0); // no duration yet
    EXPECT_FALSE(timeline.watchedThresholdReached());
    timeline.reset(10s, 100s);
    EXPECT_FALSE(timeline.updatePosition(15s)); // exactly 5 s is no seek
    EXPECT_TRUE(timeline.updatePosition(std::chrono::milliseconds(20'001)));
    EXPECT_DOUBLE_EQ(timeline.progressPercent(), 20.001);

    EXPECT_FALSE(timeline.updateDuration(0s));
    EXPECT_FALSE(timeline.updateDuration(100s)); // unchanged
    EXPECT_TRUE(timeline.updateDuration(40s));
    // The position is still 20.001 s, about half of 40 s. At 36 s the ratio is exactly 0.9, which
    // counts as reached.
    EXPECT_FALSE(timeline.watchedThresholdReached());
    timeline.updatePosition(36s);
    EXPECT_TRUE(timeline.watchedThresholdReached());
    timeline.updatePosition(50s);
    EXPECT_EQ(timeline.progressPercent(), 100); // clamped

    timeline.reset(0s, 100s, 0.8); // a given threshold replaces the old one
    timeline.updatePosition(80s);
    EXPECT_TRUE(timeline.watchedThresholdReached());
    // Without a duration no threshold can be reached, but 0.8 is kept.
    timeline.reset(80s, std::nullopt);
    EXPECT_EQ(timeline.watchedThreshold(), 0.8);
    EXPECT_FALSE(timeline.watchedThresholdReached());
}
