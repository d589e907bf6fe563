/*
 * Checks the plain functions behind the skip button, without a scene: which marker holds the
 * current position, whether it is skipped automatically, and which label, icon and countdown the
 * button gets. The cases are tables of inputs and expected results, chosen around the boundaries
 * where an answer changes. Marker offsets are in milliseconds throughout.
 */
#include "app/video_controls/skip_marker_rules.h"

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"

#include <gtest/gtest.h>

using namespace zorvan;
using namespace std::chrono_literals;

namespace {

// The default id serves the tests with a single marker; the lookup test passes its own ids to tell
// markers apart.
MediaMarker marker(const char *type, qint64 startMs, qint64 endMs, int id = 1)
{
    return MediaMarker{.id = id, .type = QString::fromLatin1(type), .startTimeOffset = startMs, .endTimeOffset = endMs};
}

TEST(SkipMarkerRules, TheFirstMarkerInListOrderContainingThePositionIsCurrent)
{
    // Markers 1 and 2 overlap from 10000 to 20000 ms, which is where list order decides.
    const QList<MediaMarker> markers = {marker("intro", 5000, 20000, 1), marker("intro", 10000, 30000, 2),
                                        marker("credits", 60000, 90000, 3)};
    // A range includes its start and excludes its end: 5000 belongs to marker 1, but 20000 no
    // longer does and falls to marker 2. At 15000 both match and the earlier entry wins.
    const std::pair<PlayerDuration, std::optional<int>> cases[] = {
            {4999ms, std::nullopt}, {5000ms, 1},
            {15000ms, 1},           {20000ms, 2},
            {29999ms, 2},           {30000ms, std::nullopt},
            {60000ms, 3},           {90000ms, std::nullopt},
    };
    for (const auto &[position, id] : cases) {
        const std::optional<MediaMarker> found = markerAtPosition(markers, position);
        // Reduces the result to its id, so that finding no marker compares equal to nullopt.
        EXPECT_EQ(found ? std::optional<int>(found->id) : std::nullopt, id) << position.count();
    }
}

TEST(SkipMarkerRules, AutoSkipFollowsTheSettingOfTheMarkersKind)
{
    // The flags are the intro setting, then the credits setting. Each call turns on just one, so
    // the answer shows which of them was consulted.
    EXPECT_TRUE(shouldAutoSkipMarker(marker("intro", 0, 1), true, false));
    EXPECT_FALSE(shouldAutoSkipMarker(marker("credits", 0, 1), true, false));
    EXPECT_TRUE(shouldAutoSkipMarker(marker("credits", 0, 1), false, true));
    EXPECT_TRUE(shouldAutoSkipMarker(marker("commercial", 0, 1), true, false)); // unknown kinds are intros
}

TEST(SkipMarkerRules, TheButtonNamesWhatPressingItDoes)
{
    i18n::LocaleSettings locale;
    // 45 minutes is 2,700,000 ms, so credits ending 1000 ms early end at 2,699,000.
    const qint64 episode = 45 * 60 * 1000;
    struct Case
    {
        const char *name;
        MediaMarker marker;
        qint64 durationMs;
        bool hasNext;
        QString label;
        char32_t icon;
    };
    // Credits offer the next episode when one exists and at most 1000 ms remain after them. Both
    // 1001 and 1500 would truncate to one second, so the comparison has to be made in
    // milliseconds. With a duration of 0 the remainder would be -800, below the limit, yet the
    // label stays Skip Credits: an unknown duration must be told apart first.
    const Case cases[] = {
            {"intro", marker("intro", 0, 60000), episode, true, "Skip Intro", 0xE01F},
            {"unknown kind", marker("recap", 0, 60000), episode, true, "Skip Intro", 0xE01F},
            {"credits 800 ms before the end, next", marker("credits", 0, episode - 800), episode, true, "Next Episode",
             0xE044},
            {"credits 1000 ms before the end, next", marker("credits", 0, episode - 1000), episode, true,
             "Next Episode", 0xE044},
            {"credits at the end, no next", marker("credits", 0, episode - 800), episode, false, "Skip Credits",
             0xE01F},
            {"credits 1001 ms before the end", marker("credits", 0, episode - 1001), episode, true, "Skip Credits",
             0xE01F},
            {"credits 1500 ms before the end", marker("credits", 0, episode - 1500), episode, true, "Skip Credits",
             0xE01F},
            {"unknown duration", marker("credits", 0, 800), 0, true, "Skip Credits", 0xE01F},
    };
    for (const Case &c : cases) {
        const SkipMarkerButtonLook look = skipMarkerButtonLook(
                locale.currentTranslations(),
                {.marker = c.marker, .duration = PlayerDuration(c.durationMs), .hasNextItem = c.hasNext});
        EXPECT_EQ(look.label, c.label) << c.name;
        EXPECT_EQ(look.icon.codePoint, c.icon) << c.name;
        EXPECT_FALSE(look.showCountdown) << c.name;
    }
}

TEST(SkipMarkerRules, TheCountdownShowsTheWholeSecondsLeft)
{
    i18n::LocaleSettings locale;
    // The number is the delay times the share still to run, rounded up: 5 × 0.8 gives 4, and 5 ×
    // 0.5 = 2.5 gives 3. At full progress the label drops the number, although showCountdown stays
    // true.
    const std::tuple<double, qint64, QString> cases[] = {
            {0.0, 5, "Skip Intro (5)"},
            {0.2, 4, "Skip Intro (4)"},
            {0.5, 3, "Skip Intro (3)"},
            {1.0, 0, "Skip Intro"},
    };
    for (const auto &[progress, seconds, label] : cases) {
        const SkipMarkerButtonLook look = skipMarkerButtonLook(locale.currentTranslations(),
                                                               {.marker = marker("intro", 0, 60000),
                                                                .isAutoSkipCountingDown = true,
                                                                .autoSkipEnabled = true,
                                                                .autoSkipDelay = 5,
                                                                .autoSkipProgress = progress});
        EXPECT_TRUE(look.showCountdown);
        EXPECT_EQ(look.secondsLeft, seconds) << progress;
        EXPECT_EQ(look.label, label) << progress;
    }
    // A running timer for a marker auto-skip does not apply to shows no number.
    const SkipMarkerButtonLook plain = skipMarkerButtonLook(
            locale.currentTranslations(), {.marker = marker("intro", 0, 60000), .isAutoSkipCountingDown = true});
    EXPECT_FALSE(plain.showCountdown);
    EXPECT_EQ(plain.label, QStringLiteral("Skip Intro"));
}

} // namespace
