/*
 * Drives the state behind a sync offset control with a recording player and a hand-moved clock,
 * and checks what is shown, written and reported. A step or a finished drag changes the offset at
 * once, goes to the player, and then to the onChanged callback; a failure of either returns the
 * offset to the last accepted value. Writes and callbacks run asynchronously, so tests call bind
 * first, act, and let events and time pass before they look. Offsets are in milliseconds, while
 * the player gets text in seconds.
 */
#include "app/video_controls/widgets/sync_offset_control.h"

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "tests/app/video_controls/property_recording_player.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

class SyncOffsetControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The log store is static, so entries from an earlier test could otherwise satisfy the
        // search for a warning.
        MemoryLogOutput::clearLogs();
        control.setProperty("texts", QVariant::fromValue(&locale.currentTranslations()));
    }

    void bind(qint64 initial, std::function<QCoro::Task<void>(qint64)> onChanged = {})
    {
        if (!onChanged) {
            // Without a callback of its own a test gets one that accepts every value and records
            // it in reported.
            onChanged = [this](qint64 ms) -> QCoro::Task<void> {
                reported.push_back(ms);
                co_return;
            };
        }
        control.bind({.player = &player,
                      .property = QStringLiteral("audio-delay"),
                      .initialOffset = initial,
                      .onChanged = std::move(onChanged),
                      .itemKey = QStringLiteral("s9:sync")});
    }
    void settle()
    {
        // Alternates queued events with clock movement, because one can set off the other; the
        // clock gains 50 ms in all.
        for (int i = 0; i < 5; ++i) {
            test::drainEvents();
            clock.advance(10);
        }
    }

    ManualClock clock;
    ScopedClock scoped{clock};
    i18n::LocaleSettings locale;
    test::PropertyRecordingPlayer player;
    // Declared after the player and the locale it points to, so it is destroyed before them.
    SyncOffsetControlState control;
    std::vector<qint64> reported;
};

TEST_F(SyncOffsetControlTest, StepsApplyAtOnceAndTheValueIsTold)
{
    bind(0);
    // Each step is 50 ms, so three give 150 ms, written to the player as 0.15.
    for (int i = 0; i < 3; ++i)
        control.incrementOffset();
    settle();
    EXPECT_EQ(control.valueText(), QStringLiteral("+150ms"));
    ASSERT_FALSE(player.valuesOf(QStringLiteral("audio-delay")).isEmpty());
    EXPECT_EQ(player.valuesOf(QStringLiteral("audio-delay")).last(), QStringLiteral("0.15"));
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), 150);
    EXPECT_EQ(control.confirmedOffset(), 150);
    // The controls read it back as the offset in effect for the item.
    EXPECT_EQ(lastAppliedSyncOffset(player, QStringLiteral("s9:sync"), QStringLiteral("audio-delay")), 150);
}

TEST_F(SyncOffsetControlTest, LimitsOfStepsSliderAndKeys)
{
    struct Case
    {
        const char *what;
        qint64 initial;
        std::function<void(SyncOffsetControlState &)> act;
        double expected;
    };
    // The offset is held within 60 000 either way, but the slider ends at 10 000: 59 980 plus 50
    // is cut to 60 000, and a left key at 12 000 starts from 10 000 and lands on 9 950.
    const std::vector<Case> cases = {
            {"plus at 59 980 stops at 60 000", 59980,
             [](auto &c) {
                 c.incrementOffset();
                 c.incrementOffset();
             },
             60000},
            {"minus at -60 000 stays", -60000, [](auto &c) { c.decrementOffset(); }, -60000},
            // The slider sits at its end; one Left steps from there.
            {"left key beyond the slider range", 12000, [](auto &c) { c.sliderKeyStep(false); }, 9950},
            {"a drag ends inside the slider range", 0, [](auto &c) { c.dragEnded(14000); }, 10000},
            {"reset", 2500, [](auto &c) { c.resetOffset(); }, 0},
    };
    for (const Case &c : cases) {
        bind(c.initial);
        c.act(control);
        settle();
        EXPECT_EQ(control.currentOffset(), c.expected) << c.what;
        control.bind({}); // unbound between cases
    }
    EXPECT_EQ(SyncOffsetControlState::secondsText(-1000), QStringLiteral("-1.0"));
    EXPECT_EQ(SyncOffsetControlState::secondsText(0), QStringLiteral("0.0"));
    EXPECT_EQ(SyncOffsetControlState::secondsText(50), QStringLiteral("0.05"));
}

TEST_F(SyncOffsetControlTest, ADragShowsTheValueAndWritesOnlyAtItsEnd)
{
    bind(0);
    control.dragTo(1200);
    control.dragTo(1850);
    settle();
    EXPECT_EQ(control.valueText(), QStringLiteral("+1850ms"));
    // Both drags moved the value, yet nothing has been written; the single write follows
    // dragEnded.
    EXPECT_TRUE(player.properties.empty());
    EXPECT_TRUE(control.canReset()) << "reached by dragging only";
    control.dragEnded(1850);
    settle();
    EXPECT_EQ(player.valuesOf(QStringLiteral("audio-delay")), QStringList{QStringLiteral("1.85")});
}

TEST_F(SyncOffsetControlTest, ARefusedWriteReturnsToTheLastAcceptedValue)
{
    bind(100);
    // The player rejects the write of 150, so the callback is not reached and the offset falls
    // back to 100.
    player.refused.insert(QStringLiteral("audio-delay"), QStringLiteral("PROPERTY_ERROR"));
    control.incrementOffset();
    settle();
    EXPECT_EQ(control.currentOffset(), 100);
    EXPECT_TRUE(reported.empty());
    bool warned = false;
    for (const LogEntry &e : MemoryLogOutput::getLogs())
        warned = warned || e.message == u"Failed to update playback sync offset";
    EXPECT_TRUE(warned);
}

TEST_F(SyncOffsetControlTest, AKeepStepFailingAfterThePlayerTookTheValuePutsTheKeptOneBack)
{
    bind(200, [](qint64) -> QCoro::Task<void> {
        // The co_return after the throw makes the lambda a coroutine, so the error travels in its
        // task instead of leaving the call itself.
        throw StateError(QStringLiteral("store refused"));
        co_return;
    });
    control.incrementOffset();
    settle();
    // The player took 250, the opener did not keep it: the player gets 200 again.
    EXPECT_EQ(player.valuesOf(QStringLiteral("audio-delay")),
              (QStringList{QStringLiteral("0.25"), QStringLiteral("0.2")}));
    EXPECT_EQ(control.currentOffset(), 200);
}

TEST_F(SyncOffsetControlTest, LongPressRepeatsEvery200MsUntilClosed)
{
    bind(0);
    control.startLongPressIncrement();
    clock.advance(199);
    EXPECT_EQ(control.currentOffset(), 0) << "the first change comes 200 ms after the press";
    // 199 plus 401 makes 600 ms, so three repeats have run and together moved the offset by 3000.
    clock.advance(401);
    test::drainEvents();
    EXPECT_EQ(control.currentOffset(), 3000);
    control.close();
    clock.advance(1000);
    test::drainEvents();
    EXPECT_EQ(control.currentOffset(), 3000);
    EXPECT_FALSE(control.longPressRunning());
}

TEST_F(SyncOffsetControlTest, WritesOfOnePlayerAndPropertyEndWithTheNewest)
{
    // Writes take 100 ms: behind the running one only the newest is written next.
    player.callMs = 100;
    bind(0);
    // The first write, 0.05, is still running when the other four steps arrive; 100, 150 and 200
    // are skipped and 250 goes out next.
    for (int i = 0; i < 5; ++i)
        control.incrementOffset();
    for (int i = 0; i < 10; ++i) {
        test::drainEvents();
        clock.advance(50);
    }
    test::drainEvents();
    EXPECT_EQ(player.valuesOf(QStringLiteral("audio-delay")),
              (QStringList{QStringLiteral("0.05"), QStringLiteral("0.25")}));
    EXPECT_EQ(control.confirmedOffset(), 250);
}

} // namespace
} // namespace zorvan
