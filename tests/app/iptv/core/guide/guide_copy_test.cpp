/*
 * Checks the guide's wording for times, days and channels, together with the local-day arithmetic,
 * categories and timeline scale it is shown with. Most time tests run in a fixture that fixes the
 * zone to New York, build instants from wall-clock times there and compare whole English strings.
 * The current time is an argument in these calls, so results don't depend on when the tests run.
 * Day arithmetic before the epoch is tested with explicit zone functions instead, which need no
 * change to the process.
 */
#include "app/i18n/locale_settings.h"
#include "app/iptv/core/guide/guide_category.h"
#include "app/iptv/core/guide/guide_copy.h"
#include "app/iptv/core/guide/guide_time.h"
#include "app/iptv/core/guide/iptv_style.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>

namespace zorvan {
namespace {

// In milliseconds, the unit of the instants used here.
constexpr qint64 minute = 60'000;

const i18n::Translations &texts()
{
    // Static, so that the reference handed out stays valid after the call and the locale is set up
    // just once.
    static const i18n::LocaleSettings locale;
    return locale.currentTranslations();
}

// Runs a test in New York's zone and gives the process its own zone back.
class GuideCopyInNewYork : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The pointer from getenv may point into the environment itself, so the value is copied
        // before setenv replaces it.
        const char *old = std::getenv("TZ");
        if (old)
            m_oldZone = QByteArray(old);
        setenv("TZ", "America/New_York", 1);
        // Makes the C library read TZ again; without it, local times could still follow the
        // previous zone.
        tzset();
    }
    void TearDown() override
    {
        // An empty TZ and an unset one mean different things, so a variable that was not there is
        // removed rather than set to an empty string.
        if (m_oldZone)
            setenv("TZ", m_oldZone->constData(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    // The instant of a New York wall-clock time.
    static qint64 at(int year, int month, int day, int hour, int minuteOfHour)
    {
        return QDateTime(QDate(year, month, day), QTime(hour, minuteOfHour), Qt::LocalTime).toMSecsSinceEpoch();
    }

    static Programme programme(qint64 startMs, qint64 endMs, const QString &title = QStringLiteral("The News"))
    {
        Programme p;
        p.startMs = startMs;
        p.endMs = endMs;
        p.title = title;
        return p;
    }

private:
    // Empty when TZ was not set before the test.
    std::optional<QByteArray> m_oldZone;
};

TEST_F(GuideCopyInNewYork, StartsInSwitchesFromMinutesToHoursToADayWord)
{
    // Monday 15 June 2026, 17:00 in New York.
    const qint64 now = at(2026, 6, 15, 17, 0);
    // Late enough that six hours ahead is past midnight, which turns "Today" into "Tomorrow".
    const qint64 evening = at(2026, 6, 15, 19, 30);
    struct Case
    {
        qint64 start;
        qint64 now;
        bool use24Hour;
        const char *expected;
    };
    // Minutes are rounded up and are at least 1, even for a start 10 seconds ago. From 60 minutes
    // on hours are used, without a minutes part when it is zero. The day word begins at 360
    // rounded minutes: 359 minutes and 1 ms already count as 360, yet the clock beside it cuts off
    // the millisecond and shows 10:59 PM.
    const Case cases[] = {
            {now + 30'000, now, false, "Starts in 1 min"},
            {now - 10'000, now, false, "Starts in 1 min"},
            {now + 59 * minute, now, false, "Starts in 59 min"},
            {now + 60 * minute, now, false, "Starts in 1h"},
            {now + 135 * minute, now, false, "Starts in 2h 15m"},
            {now + 180 * minute, now, true, "Starts in 3h"},
            {now + 359 * minute, now, false, "Starts in 5h 59m"},
            {now + 359 * minute + 1, now, false, "Today 10:59 PM"},
            {now + 360 * minute, now, false, "Today 11:00 PM"},
            {evening + 360 * minute, evening, false, "Tomorrow 1:30 AM"},
            {at(2026, 6, 20, 21, 0), now, true, "Saturday 21:00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GuideCopy::startsIn(texts(), c.start, c.now, c.use24Hour).toStdString(), c.expected)
                << (c.start - c.now) << " ms ahead";
}

TEST_F(GuideCopyInNewYork, ClocksAndRangesInBothHourModes)
{
    const qint64 pastMidnight = at(2026, 6, 15, 0, 5);
    // clock() gives no AM or PM, so in 12-hour mode five past midnight and five past noon read the
    // same. timeOfDay() adds the marker.
    EXPECT_EQ(GuideCopy::clock(pastMidnight, false), QStringLiteral("12:05"));
    EXPECT_EQ(GuideCopy::clock(pastMidnight, true), QStringLiteral("00:05"));
    EXPECT_EQ(GuideCopy::clock(at(2026, 6, 15, 21, 5), false), QStringLiteral("9:05"));
    EXPECT_EQ(GuideCopy::clock(at(2026, 6, 15, 9, 5), true), QStringLiteral("09:05"));
    EXPECT_EQ(GuideCopy::clock(at(2026, 6, 15, 12, 30), false), QStringLiteral("12:30"));
    EXPECT_EQ(GuideCopy::timeOfDay(texts(), at(2026, 6, 15, 21, 5), false), QStringLiteral("9:05 PM"));

    struct Case
    {
        qint64 start;
        qint64 end;
        bool use24Hour;
        const char *expected;
    };
    // In 12-hour mode the first marker is left out only when both ends share the same half of the
    // same day. 11:30 to 12:30 crosses noon and needs both; 9 PM to 9 PM a day later needs both as
    // well, although the markers are equal.
    const Case cases[] = {
            {at(2026, 6, 15, 20, 0), at(2026, 6, 15, 21, 30), true, "20:00 – 21:30"},
            {at(2026, 6, 15, 20, 0), at(2026, 6, 15, 21, 30), false, "8:00 – 9:30 PM"},
            {at(2026, 6, 15, 13, 0), at(2026, 6, 15, 14, 0), false, "1:00 – 2:00 PM"},
            {at(2026, 6, 15, 11, 30), at(2026, 6, 15, 12, 30), false, "11:30 AM – 12:30 PM"},
            {at(2026, 6, 15, 23, 0), at(2026, 6, 16, 0, 30), false, "11:00 PM – 12:30 AM"},
            {at(2026, 6, 15, 21, 0), at(2026, 6, 16, 21, 0), false, "9:00 PM – 9:00 PM"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GuideCopy::timeRange(texts(), c.start, c.end, c.use24Hour).toStdString(), c.expected);
}

TEST_F(GuideCopyInNewYork, ProgrammeTimingsSayWhatIsLeftOrHowSoon)
{
    const qint64 now = at(2026, 6, 15, 20, 35);
    const Programme airing = programme(at(2026, 6, 15, 20, 0), at(2026, 6, 15, 21, 0));
    // Started at 20:34:50, so the clock shows 20:34, the minute it falls in, while the end is
    // exactly 30 minutes away.
    const Programme justStarted = programme(now - 10'000, now + 30 * minute);
    const Programme ended = programme(at(2026, 6, 15, 19, 0), at(2026, 6, 15, 20, 0));
    const Programme later = programme(at(2026, 6, 15, 23, 0), at(2026, 6, 16, 0, 30));
    const Programme tomorrow = programme(at(2026, 6, 16, 6, 0), at(2026, 6, 16, 7, 0));
    const Programme yesterday = programme(at(2026, 6, 14, 20, 0), at(2026, 6, 14, 21, 0));
    // Starts 5 h 59 min 30 s ahead: its minutes round up to 360, the day-word form.
    const Programme almostSixHours = programme(now + 359 * minute + 30'000, now + 420 * minute);
    const Programme sixHours = programme(now + 360 * minute, now + 420 * minute);

    EXPECT_EQ(GuideCopy::heroTiming(texts(), airing, now, false), QStringLiteral("8:00 – 9:00 PM · 25m left"));
    EXPECT_EQ(GuideCopy::heroTiming(texts(), justStarted, now, true), QStringLiteral("20:34 – 21:05 · 30m left"));
    // Once a programme has ended, the hero line is just its range, with nothing about time left.
    EXPECT_EQ(GuideCopy::heroTiming(texts(), ended, now, true), QStringLiteral("19:00 – 20:00"));
    EXPECT_EQ(GuideCopy::heroTiming(texts(), later, now, false),
              QStringLiteral("11:00 PM – 12:30 AM · Starts in 2h 25m"));

    EXPECT_EQ(GuideCopy::detailsTiming(texts(), airing, now, false),
              QStringLiteral("Today · 8:00 – 9:00 PM · 25m left"));
    // The start is 9 h 25 min away, beyond the six-hour limit, so the details leave out the part
    // about how soon it starts.
    EXPECT_EQ(GuideCopy::detailsTiming(texts(), tomorrow, now, true), QStringLiteral("Tomorrow · 06:00 – 07:00"));
    EXPECT_EQ(GuideCopy::detailsTiming(texts(), later, at(2026, 6, 15, 22, 20), false),
              QStringLiteral("Today · 11:00 PM – 12:30 AM · Starts in 40 min"));
    // A day before today is not given its own word: its offset is held at 0, which reads "Today".
    EXPECT_EQ(GuideCopy::detailsTiming(texts(), yesterday, now, true), QStringLiteral("Today · 20:00 – 21:00"));
    // Two roundings meet here. The exact distance is below six hours, so the start text is
    // included, but that text rounds the minutes up to 360 and switches to its day-word form, so
    // "Tomorrow" appears twice. At exactly six hours, the case below, the start text is gone.
    EXPECT_EQ(GuideCopy::detailsTiming(texts(), almostSixHours, now, true),
              QStringLiteral("Tomorrow · 02:34 – 03:35 · Tomorrow 02:34"));
    EXPECT_EQ(GuideCopy::detailsTiming(texts(), sixHours, now, true), QStringLiteral("Tomorrow · 02:35 – 03:35"));
    // Offsets past tomorrow use the weekday of the instant: four days after Monday the 15th is
    // Friday.
    EXPECT_EQ(GuideCopy::dayLabel(texts(), 4, at(2026, 6, 19, 12, 0)), QStringLiteral("Friday"));

    // What is left is rounded up and never falls below one minute, even for an end already past;
    // 60,001 ms therefore reads as two minutes.
    EXPECT_EQ(GuideCopy::remaining(texts(), now - minute, now), QStringLiteral("1m left"));
    EXPECT_EQ(GuideCopy::remaining(texts(), now + 60'001, now), QStringLiteral("2m left"));
    EXPECT_EQ(GuideCopy::remaining(texts(), now + 65 * minute, now), QStringLiteral("1h 5m left"));

    EXPECT_EQ(GuideCopy::searchStarts(texts(), at(2026, 6, 15, 21, 0), now, false),
              QStringLiteral("Starts 9:00 PM · in 25 min"));
    EXPECT_EQ(GuideCopy::searchStarts(texts(), at(2026, 6, 15, 21, 0), at(2026, 6, 15, 18, 55), true),
              QStringLiteral("Starts 21:00 · in 2h 5m"));
    // After the start the text changes to "Started" and the distance is dropped.
    EXPECT_EQ(GuideCopy::searchStarts(texts(), airing.startMs, now, false), QStringLiteral("Started 8:00 PM"));

    // No following programme gives no text at all, rather than an empty string.
    EXPECT_EQ(GuideCopy::next(texts(), std::nullopt, false), std::nullopt);
    EXPECT_EQ(GuideCopy::next(texts(), programme(at(2026, 6, 15, 21, 30), at(2026, 6, 15, 22, 0)), false),
              QStringLiteral("Next 9:30 PM · The News"));
    EXPECT_EQ(GuideCopy::next(texts(), programme(at(2026, 6, 15, 21, 30), at(2026, 6, 15, 22, 0)), true),
              QStringLiteral("Next 21:30 · The News"));
}

TEST(GuideCopyTest, ChannelLiveAndReconnectTexts)
{
    Channel channel;
    channel.name = QStringLiteral("News 24");
    channel.number = 101;
    EXPECT_EQ(GuideCopy::eyebrow(channel), QStringLiteral("NEWS 24 · 101"));
    // A number of 0 stands for no number, so the separator goes with it.
    channel.number = 0;
    EXPECT_EQ(GuideCopy::eyebrow(channel), QStringLiteral("NEWS 24"));

    struct Case
    {
        double seconds;
        const char *expected;
    };
    // Seconds are rounded to the nearest whole before the choice: 0.4 becomes 0 and reads LIVE,
    // 0.5 becomes 1. Negative values also read LIVE. Hours appear from 3600 on, and minutes then
    // get two digits: 3725 = 3600 + 2 * 60 + 5.
    const Case behind[] = {{-3, "LIVE"},    {0.4, "LIVE"},      {0.5, "-0:01"},    {75, "-1:15"},
                           {725, "-12:05"}, {3600, "-1:00:00"}, {3725, "-1:02:05"}};
    for (const Case &c : behind)
        EXPECT_EQ(GuideCopy::behindLive(texts(), c.seconds).toStdString(), c.expected) << c.seconds;

    // The attempt shown is held between 1 and 3, so 0 reads as the first and 5 as the last.
    EXPECT_EQ(GuideCopy::reconnecting(texts(), 0), QStringLiteral("Reconnecting… (1/3)"));
    EXPECT_EQ(GuideCopy::reconnecting(texts(), 2), QStringLiteral("Reconnecting… (2/3)"));
    EXPECT_EQ(GuideCopy::reconnecting(texts(), 5), QStringLiteral("Reconnecting… (3/3)"));
    EXPECT_EQ(GuideCopy::duration(texts(), 0), QStringLiteral("0m"));
}

TEST_F(GuideCopyInNewYork, LocalDaysFollowTheOffsetOfEachInstant)
{
    // 8 March 2026 has 23 hours in New York, 1 November 25.
    const qint64 springDay = GuideLocalTime(at(2026, 3, 8, 0, 0)).day;
    EXPECT_EQ(GuideLocalTime(at(2026, 3, 8, 23, 59)).day, springDay);
    EXPECT_EQ(at(2026, 3, 9, 0, 0) - at(2026, 3, 8, 0, 0), 23 * 60 * minute);
    EXPECT_EQ(GuideLocalTime(at(2026, 3, 9, 0, 0)).day, springDay + 1);
    // The clock skips from 2:00 to 3:00, so only two and a half hours have passed since midnight.
    // msOfDay follows the wall clock and still says 3:30.
    EXPECT_EQ(GuideLocalTime(at(2026, 3, 8, 3, 30)).msOfDay, (3 * 60 + 30) * minute);

    const qint64 autumnDay = GuideLocalTime(at(2026, 11, 1, 0, 0)).day;
    EXPECT_EQ(GuideLocalTime(at(2026, 11, 1, 23, 59)).day, autumnDay);
    // 24 hours after midnight it is still 1 November, at 23:00; only the 25th hour reaches the
    // next day.
    EXPECT_EQ(GuideLocalTime(at(2026, 11, 1, 0, 0) + 25 * 60 * minute).day, autumnDay + 1);

    EXPECT_EQ(GuideLocalTime(at(2026, 6, 15, 21, 5)).toString(), QStringLiteral("GuideLocalTime(day 20619, 21:05)"));
    // An earlier day gives 0, not -1. The next check has instants only an hour apart, yet the
    // offset is 1, because calendar days are compared and not elapsed time.
    EXPECT_EQ(GuideTime::dayOffsetOf(at(2026, 6, 14, 23, 0), at(2026, 6, 15, 1, 0)), 0);
    EXPECT_EQ(GuideTime::dayOffsetOf(at(2026, 6, 16, 0, 30), at(2026, 6, 15, 23, 30)), 1);
}

TEST(GuideLocalTimeTest, DaysFloorBeforeTheEpoch)
{
    // A zone here is a function from an instant to its offset in milliseconds, which lets the test
    // choose offsets without touching TZ.
    const GuideTimeZone utc{[](qint64) -> qint64 { return 0; }};
    const GuideTimeZone east{[](qint64) -> qint64 { return 3 * 3'600'000; }};
    struct Case
    {
        qint64 instant;
        // A reference, so the zones have to outlive the table; both are declared before it in the
        // same scope.
        const GuideTimeZone &zone;
        qint64 day;
        qint64 msOfDay;
    };
    // Division that rounds toward zero would put -1 on day 0 with a negative time. Rounding down
    // gives day -1 and its last millisecond, 86,399,999. The zone's offset is added first: 21 h +
    // 3 h is exactly one day, so day 1 begins.
    const Case cases[] = {
            {0, utc, 0, 0},
            {-1, utc, -1, 86'399'999},
            {-86'400'000, utc, -1, 0},
            {-3 * 3'600'000, east, 0, 0},
            {21 * 3'600'000, east, 1, 0},
    };
    for (const Case &c : cases) {
        const GuideLocalTime local(c.instant, c.zone);
        EXPECT_EQ(local.day, c.day) << c.instant;
        EXPECT_EQ(local.msOfDay, c.msOfDay) << c.instant;
    }
    // Day 0, 1 January 1970, was a Thursday. Day -1 checks that the remainder by 7 is brought back
    // into range for negative days.
    EXPECT_EQ(GuideTime::weekdayName(texts(), 0), QStringLiteral("Thursday"));
    EXPECT_EQ(GuideTime::weekdayName(texts(), -1), QStringLiteral("Wednesday"));
    EXPECT_EQ(GuideTime::weekdayName(texts(), 3), QStringLiteral("Sunday"));
    GuideLocalTime a(5, utc), b(5, utc);
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
}

TEST(GuideCategoryTest, KeysLabelsAndEquality)
{
    const QList<ChannelCategory> categories{{QStringLiteral("p1"), QStringLiteral("7"), QStringLiteral("Sport")},
                                            {QStringLiteral("p1"), QStringLiteral("8"), QStringLiteral("News")}};
    struct Case
    {
        GuideCategory category;
        const char *key;
        const char *label;
    };
    // Provider keys carry a prefix that keeps them apart from the two fixed keys. A category that
    // isn't in the list has an empty label but keeps its key.
    const Case cases[] = {
            {GuideCategory::favorites(), "favorites", "Favorites"},
            {GuideCategory::recents(), "recents", "Recents"},
            {GuideCategory::provider(QStringLiteral("8")), "category:8", "News"},
            {GuideCategory::provider(QStringLiteral("99")), "category:99", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.category.key().toStdString(), c.key);
        EXPECT_EQ(c.category.label(texts(), categories).toStdString(), c.label);
    }
    EXPECT_EQ(GuideCategory::favorites(), GuideCategory::favorites());
    // Equal categories must hash alike, or a hash container would not find a category by an equal
    // one.
    EXPECT_EQ(qHash(GuideCategory::favorites()), qHash(GuideCategory::favorites()));
    EXPECT_EQ(GuideCategory::provider(QStringLiteral("7")), GuideCategory::provider(QStringLiteral("7")));
    EXPECT_FALSE(GuideCategory::provider(QStringLiteral("7")) == GuideCategory::provider(QStringLiteral("8")));
    EXPECT_FALSE(GuideCategory::favorites() == GuideCategory::recents());
    // The two fixed categories come first, and the provider's follow in the order of the list.
    EXPECT_EQ(GuideCategory::pickerList(categories),
              (QList<GuideCategory>{GuideCategory::favorites(), GuideCategory::recents(),
                                    GuideCategory::provider(QStringLiteral("7")),
                                    GuideCategory::provider(QStringLiteral("8"))}));
}

TEST(IptvStyleTest, PointsPerMinuteByPresentationAndScreen)
{
    // With true as the first argument even a small screen gets 6.0. With false the size decides,
    // and 599 against 600 marks the limit.
    EXPECT_EQ(IptvStyle::pointsPerMinute(true, QSizeF(320, 480)), 6.0);
    EXPECT_EQ(IptvStyle::pointsPerMinute(false, QSizeF(1024, 600)), 6.0);
    EXPECT_EQ(IptvStyle::pointsPerMinute(false, QSizeF(599, 900)), 4.5);
}

} // namespace
} // namespace zorvan
