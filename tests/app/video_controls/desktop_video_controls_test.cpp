/*
 * Feeds synthetic key events to the state behind the desktop controls and checks which seeks it
 * asks for, then checks the end-time label and the header's title lines. The fixture wires a fake
 * player and recording callbacks into the state. An arrow key moves a pending target, and
 * releasing the key or leaving the timeline turns that target into an entry in `commits`. Live
 * input takes another path, where the steps go straight to `liveSteps`. Time comes from a manual
 * clock, so the results don't depend on how fast the test runs.
 */
#include "app/i18n/formatters.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translation_provider.h"
#include "app/i18n/translations.h"
#include "app/utils/clock.h"
#include "app/video_controls/desktop_video_controls.h"
#include "app/video_controls/video_controls_header.h"
#include "tests/app/services/fake_player.h"
#include "tests/app/video_controls/video_controls_fixture.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace zorvan;
using namespace std::chrono_literals;
using test::keyEvent;

namespace {

class DesktopTimelineKeysTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Ten hours leave room for long holds: the largest sum in these tests is 1395 s, so no
        // step is cut short by the end of the media.
        player.setDuration(10h);
        controls.setTexts(texts.current());
        configure(10, false);
    }

    // Hands the state a complete new set of inputs. `canControl` is read at the moment of the
    // call, so flipping the member later has no effect until this runs again. When not live,
    // `liveSeekBy` is an empty function.
    void configure(int seekTimeSmall, bool live)
    {
        controls.setInputs(DesktopVideoControlsInputs{
                .player = &player,
                .seekTimeSmall = seekTimeSmall,
                .onTimelineSeekEnd = [this](PlayerDuration target) { commits.push_back(target); },
                .onUserActivity = [this] { ++activity; },
                .onHideFromKeyboard = [this] { ++hides; },
                .canControl = canControl,
                .isLive = live,
                .liveSeekBy = live ? std::function<void(int)>([this](int s) { liveSteps.push_back(s); })
                                   : std::function<void(int)>(),
        });
    }

    // The pending target after each event of one held key, as steps in seconds.
    std::vector<qint64> stepsOfHeldKey(int key, int repeats)
    {
        std::vector<qint64> steps;
        // The first step is measured from the player's position, the later ones from the previous
        // target. The key isn't released in this helper, so the target stays pending and the
        // caller decides when to commit it.
        qint64 last = std::chrono::duration_cast<std::chrono::milliseconds>(player.state().position).count();
        auto record = [&] {
            // A missing target counts as 0, so a test sees a wrong step instead of reading an
            // empty optional.
            const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                       controls.timelineSeek()->pendingTarget().value_or(PlayerDuration(0)))
                                       .count();
            steps.push_back((now - last) / 1000);
            last = now;
        };
        controls.handleTimelineKey(keyEvent(key, KeyEventKind::down));
        record();
        for (int i = 0; i < repeats; ++i) {
            clock.advance(50);
            controls.handleTimelineKey(keyEvent(key, KeyEventKind::repeat));
            record();
        }
        return steps;
    }

    ManualClock clock;
    // Built right after the clock it refers to and destroyed before it, so the members below live
    // entirely under manual time.
    ScopedClock scopedClock{clock};
    i18n::LocaleSettings locale;
    i18n::TranslationProvider texts{locale};
    test::FakePlayer player;
    // Stands after the player, whose address its inputs hold, and so is destroyed before it.
    DesktopVideoControlsState controls;
    bool canControl = true;
    std::vector<PlayerDuration> commits;
    std::vector<int> liveSteps;
    int activity = 0;
    int hides = 0;
};

} // namespace

TEST_F(DesktopTimelineKeysTest, HeldArrowGrowsItsStepAndCommitsOnceAtKeyUp)
{
    const std::vector<qint64> steps = stepsOfHeldKey(Qt::Key_Right, 12);
    // The step grows with the repeats: the key-down gives 10, repeats 1 to 5 give 10 x 1.5 = 15,
    // and from the 6th on it is 10 x 3 = 30.
    EXPECT_EQ(steps, std::vector<qint64>({10, 15, 15, 15, 15, 15, 30, 30, 30, 30, 30, 30, 30}));
    EXPECT_TRUE(commits.empty()) << "nothing is sought while the key repeats";
    EXPECT_TRUE(controls.showKeyRepeatPreview());
    controls.handleTimelineKey(keyEvent(Qt::Key_Right, KeyEventKind::up));
    // 10 + 5 x 15 + 7 x 30 = 295 s from position 0, delivered as a single commit.
    EXPECT_EQ(commits, std::vector<PlayerDuration>({295s}));
    EXPECT_FALSE(controls.showKeyRepeatPreview());
    // One key-down plus 12 repeats; the key-up doesn't count as activity.
    EXPECT_EQ(activity, 13);
}

TEST_F(DesktopTimelineKeysTest, StepsOfThirtySecondsReachTheTwoMinuteClamp)
{
    configure(30, false);
    const std::vector<qint64> steps = stepsOfHeldKey(Qt::Key_Right, 17);
    // The same factors turn 30 into 45 and 90. From the 16th repeat the factor is 6, and 30 x 6 =
    // 180 is cut to 120.
    EXPECT_EQ(steps, std::vector<qint64>({30, 45, 45, 45, 45, 45, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 120, 120}));
}

TEST_F(DesktopTimelineKeysTest, LiveStepsGoToTheLiveAccumulatorInWholeSeconds)
{
    configure(30, true);
    controls.handleTimelineKey(keyEvent(Qt::Key_Left, KeyEventKind::down));
    // The clock stands still in this loop and the steps grow all the same, so growth follows the
    // number of repeats and not the time held.
    for (int i = 0; i < 31; ++i)
        controls.handleTimelineKey(keyEvent(Qt::Key_Left, KeyEventKind::repeat));
    EXPECT_EQ(liveSteps.front(), -30);
    EXPECT_EQ(liveSteps.at(1), -45);
    EXPECT_EQ(liveSteps.at(6), -90);
    // 180 is beyond the 120 s limit of the ordinary seek: live steps have a higher limit of their
    // own.
    EXPECT_EQ(liveSteps.at(16), -180);
    EXPECT_EQ(liveSteps.back(), -300) << "10 x 30, the clamp";
    EXPECT_FALSE(controls.timelineSeek()->pendingTarget());
}

TEST_F(DesktopTimelineKeysTest, UpDownAndFocusLossCommitThePendingTarget)
{
    struct Case
    {
        const char *name;
        std::function<void(DesktopVideoControlsState &)> leave;
        // How often the case asks to hide the controls: Up does so once, Down and a loss of focus
        // don't.
        int hides;
    };
    const QList<Case> cases = {
            {"up", [](DesktopVideoControlsState &c) { c.handleTimelineKey(keyEvent(Qt::Key_Up, KeyEventKind::down)); },
             1},
            {"down",
             [](DesktopVideoControlsState &c) { c.handleTimelineKey(keyEvent(Qt::Key_Down, KeyEventKind::down)); }, 0},
            {"focus moves away", [](DesktopVideoControlsState &c) { c.elementFocusChanged(false); }, 0},
    };
    player.setPosition(1min);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        commits.clear();
        hides = 0;
        // A new state per case keeps a pending target or a repeat count from leaking into the next
        // one.
        DesktopVideoControlsState fresh;
        fresh.setInputs(DesktopVideoControlsInputs{
                .player = &player,
                .seekTimeSmall = 10,
                .onTimelineSeekEnd = [this](PlayerDuration target) { commits.push_back(target); },
                .onHideFromKeyboard = [this] { ++hides; },
        });
        fresh.handleTimelineKey(keyEvent(Qt::Key_Left, KeyEventKind::down));
        c.leave(fresh);
        // One 10 s step back from 1 min.
        EXPECT_EQ(commits, std::vector<PlayerDuration>({50s}));
        EXPECT_EQ(hides, c.hides);
    }
}

TEST_F(DesktopTimelineKeysTest, WithoutControlOrDurationArrowsDoNothing)
{
    canControl = false;
    configure(10, false);
    // `handled` means that the key was claimed, not that a seek began; an unrelated key such as A
    // returns `ignored`.
    EXPECT_EQ(controls.handleTimelineKey(keyEvent(Qt::Key_Right, KeyEventKind::down)), KeyResult::handled);
    EXPECT_FALSE(controls.timelineSeek()->pendingTarget());
    canControl = true;
    configure(10, false);
    // No configure() follows, so the new duration has to reach the controls through the player
    // they point to.
    player.setDuration(0ms);
    EXPECT_EQ(controls.handleTimelineKey(keyEvent(Qt::Key_Right, KeyEventKind::down)), KeyResult::handled);
    EXPECT_FALSE(controls.timelineSeek()->pendingTarget());
    EXPECT_EQ(controls.handleTimelineKey(keyEvent(Qt::Key_A, KeyEventKind::down)), KeyResult::ignored);
}

TEST_F(DesktopTimelineKeysTest, EndTimeFollowsTheRateAndGoesUnderASecond)
{
    controls.setUse24Hour(true);
    player.setDuration(60min);
    player.setPosition(20min);
    // Builds the expected text from the same manual clock and translation, so the test fixes the
    // minutes left and not the wording of a language.
    auto endsAt = [this](int minutes) {
        return texts.current()->videoControls()->endsAt(
                {.time = formatClockTime(*texts.current(), clock.now().toLocalTime().addSecs(minutes * 60), true)});
    };
    // 60 - 20 = 40 min of media are left, at rate 1.
    EXPECT_EQ(controls.endTimeLabel(), endsAt(40));
    player.playerState.rate = 2.0;
    // At double rate the same 40 min pass in 20.
    EXPECT_EQ(controls.endTimeLabel(), endsAt(20));
    player.setPosition(60min - 999ms);
    EXPECT_EQ(controls.endTimeLabel(), QString());
}

TEST(VideoControlsHeaderTest, TitleLines)
{
    i18n::LocaleSettings locale;
    i18n::TranslationProvider texts{locale};
    struct Case
    {
        const char *name;
        MediaItem::Changes fields;
        MediaKind kind;
        QString title;
        // Empty means no detail line at all, which the comparison keeps apart from an empty
        // string.
        std::optional<QString> detail;
    };
    // Season and episode show up when both parentIndex and index are set; the last case has an
    // index of 3 alone and gets neither. Without a grandparentTitle the item's own title moves up
    // to the title line.
    const QList<Case> cases = {
            {"episode",
             {.title = QStringLiteral("Pilot"),
              .parentIndex = 1,
              .index = 5,
              .grandparentTitle = QStringLiteral("Show"),
              .durationMs = 45 * 60'000},
             MediaKind::episode,
             "Show",
             QStringLiteral("S1 \u00b7 E5 \u00b7 Pilot \u00b7 45min")},
            {"movie",
             {.title = QStringLiteral("Film"), .durationMs = 95 * 60'000},
             MediaKind::movie,
             "Film",
             QStringLiteral("1h 35min")},
            {"untitled episode",
             {.parentIndex = 2, .index = 10},
             MediaKind::episode,
             "Unknown",
             QStringLiteral("S2 \u00b7 E10 \u00b7 Unknown")},
            {"episode without numbers or duration",
             {.title = QStringLiteral("Extra"), .index = 3},
             MediaKind::episode,
             "Extra",
             std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const MediaItem item = MediaItem::create(MediaBackend::plex, QStringLiteral("1"), c.kind, c.fields);
        const VideoControlsHeaderTitle header = videoControlsHeaderTitle(*texts.current(), item);
        EXPECT_EQ(header.title, c.title);
        EXPECT_EQ(header.detail, c.detail);
    }
}
