/*
 * Steps a minute clock through time by hand, so ticks, resume and text can be checked without real
 * waiting. The fixture starts 100 ms before a minute, and the state under test reads its time
 * through the fixture's clock. Advancing that clock fires the timers that fall due, while setting
 * its wall time moves the reading alone, so the tests then call resumed() to make the state look
 * again.
 */
#include "app/i18n/locale_settings.h"
#include "app/utils/clock.h"
#include "app/widgets/bars/system_clock.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

class SystemClockTest : public ::testing::Test
{
protected:
    SystemClockTest()
    {
        clock.setWallMs(QDateTime(QDate(2026, 3, 5), QTime(10, 15, 59, 900), Qt::UTC).toMSecsSinceEpoch());
    }
    SystemClockState::TimeSource source()
    {
        return [this] { return clock.now(); };
    }

    ManualClock clock;
    // Holds a reference to clock, so it must stay declared after it: built later, destroyed
    // earlier.
    ScopedClock scoped{clock};
};

TEST_F(SystemClockTest, TicksAtEachMinuteBoundary)
{
    SystemClockState state(source());
    QSignalSpy ticks(&state, &SystemClockState::nowChanged);
    EXPECT_EQ(clock.msToNextTimer(), 100);

    clock.advance(99);
    EXPECT_EQ(ticks.count(), 0);
    clock.advance(1);
    EXPECT_EQ(ticks.count(), 1);
    EXPECT_EQ(state.now().time(), QTime(10, 16));
    EXPECT_EQ(clock.msToNextTimer(), 60'000);

    clock.advance(60'000);
    EXPECT_EQ(ticks.count(), 2);
    EXPECT_EQ(state.now().time(), QTime(10, 17));
    EXPECT_EQ(clock.pendingTimers(), 1);
}

TEST_F(SystemClockTest, ResumeCorrectsAtOnceAndKeepsOneTimer)
{
    SystemClockState state(source());
    // The machine slept: the wall clock jumped while no timer fired.
    clock.setWallMs(clock.nowMs() + 3 * 3'600'000 + 20'000);
    state.resumed();
    // 10:15:59.900 plus 3 h 20 s is 13:16:19.900, which leaves 40,100 ms to 13:17. The timer set
    // before the jump must be replaced, not joined by a second one.
    EXPECT_EQ(state.now().time(), QTime(13, 16, 19, 900));
    EXPECT_EQ(clock.pendingTimers(), 1);
    EXPECT_EQ(clock.msToNextTimer(), 40'100);

    state.stop();
    EXPECT_EQ(clock.pendingTimers(), 0);
    state.resumed();
    EXPECT_EQ(state.now().time(), QTime(13, 16, 19, 900));
}

TEST_F(SystemClockTest, FormatsWithThePlatformsHourCycle)
{
    i18n::LocaleSettings locale;
    SystemClockState state(source());
    state.setTexts(&locale.currentTranslations());
    state.setUse24Hour(true);
    clock.setWallMs(QDateTime(QDate(2026, 3, 5), QTime(22, 5), Qt::UTC).toMSecsSinceEpoch());
    state.resumed();
    EXPECT_EQ(state.text(), QStringLiteral("22:05"));
    state.setUse24Hour(false);
    EXPECT_TRUE(state.text().contains(QStringLiteral("10:05"))) << state.text().toStdString();
}

TEST(MsToNextMinuteTest, CountsToTheStartOfTheNextMinute)
{
    const QDate day(2026, 1, 1);
    EXPECT_EQ(msToNextMinute(QDateTime(day, QTime(10, 15, 59, 900), Qt::UTC)), 100);
    // Exactly on a minute the answer is a full 60,000 and not 0; a timer armed with 0 would fire
    // again at once.
    EXPECT_EQ(msToNextMinute(QDateTime(day, QTime(10, 15, 0), Qt::UTC)), 60'000);
    EXPECT_EQ(msToNextMinute(QDateTime(day, QTime(23, 59, 30), Qt::UTC)), 30'000);
}

} // namespace
} // namespace zorvan
