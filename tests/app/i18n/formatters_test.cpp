/*
 * Pins the exact wording and rounding of the texts shown for numbers, durations, rates, sizes,
 * dates and clock times, and of load error messages. The fixture owns the locale settings and
 * hands their current table to the formatters, so a test can switch the language and format again.
 * The error test also reads back the in-memory log, which is shared and therefore cleared first.
 * The closing tests compare screens with the platform's hour cycle.
 */
#include "app/i18n/formatters.h"
#include "app/i18n/locale_settings.h"
#include "app/iptv/ui/guide/programme_pill.h"
#include "app/iptv/ui/player/iptv_player_screen.h"
#include "app/utils/clock.h"
#include "app/video_controls/widgets/timeline_bars.h"
#include "app/widgets/bars/system_clock.h"
#include "app/widgets/sheets/file_info_bottom_sheet.h"
#include "tests/support/coro.h"

#include <gtest/gtest.h>

using namespace zorvan;
using namespace std::chrono_literals;
using zorvan::test::runTask;

namespace {

class Formatters : public ::testing::Test
{
protected:
    // Asks for the table on each call instead of keeping a reference, so texts after a setLocale()
    // come from the new language.
    const i18n::Translations &texts() const { return locale.currentTranslations(); }
    i18n::LocaleSettings locale;
};

TEST_F(Formatters, SmallTexts)
{
    EXPECT_EQ(padNumber(5, 3), QStringLiteral("005"));
    // The width is a minimum: a longer number is not cut.
    EXPECT_EQ(padNumber(1234, 2), QStringLiteral("1234"));
    EXPECT_EQ(toBulletedString({QStringLiteral("2024"), QStringLiteral("PG")}), QStringLiteral("2024 \u00B7 PG"));
    EXPECT_EQ(formatSeasonEpisodeLabel(1, 5), QStringLiteral("S1 E5"));
    // Without an episode there is no label at all, not a bare "S1".
    EXPECT_EQ(formatSeasonEpisodeLabel(1, std::nullopt), std::nullopt);
    EXPECT_EQ(formatRating(8.0), QStringLiteral("8"));
    EXPECT_EQ(formatRating(7.25), QStringLiteral("7.3"));
    EXPECT_EQ(toStringAsFixed(1.005, 2), QStringLiteral("1.00")); // the binary value lies below the half
    // The minus sign stays even when the digits round to zero.
    EXPECT_EQ(toStringAsFixed(-0.04, 1), QStringLiteral("-0.0"));
    EXPECT_EQ(toStringAsFixed(9.96, 1), QStringLiteral("10.0"));
}

TEST_F(Formatters, Durations)
{
    EXPECT_EQ(formatDurationTimestamp(59min + 59s), QStringLiteral("59:59"));
    EXPECT_EQ(formatDurationTimestamp(1h + 5s), QStringLiteral("1:00:05"));
    // The sign stands once in front of the whole text: 90 seconds back is -1:30, with no negative
    // parts.
    EXPECT_EQ(formatDurationTimestamp(-90s), QStringLiteral("-1:30"));
    // 3,900,000 ms are 65 minutes, hence 1h 5min.
    EXPECT_EQ(formatDurationTextual(texts(), 3'900'000), QStringLiteral("1h 5min"));
    // Seconds are dropped, but a duration under a minute still gives "0min" and not an empty text.
    EXPECT_EQ(formatDurationTextual(texts(), 30'000), QStringLiteral("0min"));
    // 194 hours are one week (168), one day (24) and 2 hours; the zero minutes are left out.
    // Dividing by 1ms turns the duration into a plain count.
    EXPECT_EQ(formatDurationTextual(texts(), (8 * 24h + 2h) / 1ms), QStringLiteral("1w 1d 2h"));
    EXPECT_EQ(formatDurationWithSeconds(texts(), -(1min + 30s)), QStringLiteral("-1min 30s"));
    EXPECT_EQ(formatDurationWithSeconds(texts(), 400ms), QStringLiteral("0s"));
}

TEST_F(Formatters, DurationsInWideWords)
{
    struct Case
    {
        qint64 ms;
        const char *text;
    };
    // The last argument, false, asks for full words. Each unit picks singular or plural by itself,
    // and zero units are dropped unless nothing else is left: 60 minutes give "1 hour", but 30
    // seconds give "0 minutes".
    for (const Case &c :
         {Case{90 * 60'000, "1 hour, 30 minutes"}, Case{60 * 60'000, "1 hour"}, Case{30'000, "0 minutes"},
          Case{60'000, "1 minute"}, Case{(8 * 24h + 2h + 5min) / 1ms, "1 week, 1 day, 2 hours, 5 minutes"}})
        EXPECT_EQ(formatDurationTextual(texts(), c.ms, false), QString::fromUtf8(c.text)) << c.ms;
}

TEST_F(Formatters, RatesAndOffsets)
{
    EXPECT_EQ(formatPlaybackRate(texts(), 1.5), QStringLiteral("1.5x"));
    EXPECT_EQ(formatPlaybackRate(texts(), 1.0), QStringLiteral("1x"));
    EXPECT_EQ(formatPlaybackRate(texts(), 0.75), QStringLiteral("0.75x"));
    EXPECT_EQ(formatPlaybackRate(texts(), 2.25), QStringLiteral("2.25x"));
    // Trailing zeros go only after the decimal point, so 10 must not shrink to 1.
    EXPECT_EQ(formatPlaybackRate(texts(), 10.0), QStringLiteral("10x"));
    // 1.004 counts as normal speed, but the word is used only when the caller asks for it;
    // otherwise the rate rounds to 1x.
    EXPECT_EQ(formatPlaybackRate(texts(), 1.004, true), QStringLiteral("Normal"));
    EXPECT_EQ(formatPlaybackRate(texts(), 1.004), QStringLiteral("1x"));
    EXPECT_EQ(formatSyncOffset(texts(), 0), QStringLiteral("+0ms"));
    EXPECT_EQ(formatSyncOffset(texts(), 250), QStringLiteral("+250ms"));
    // The value is rounded before the unit is chosen: 9999.4 becomes 9999 and stays in
    // milliseconds, while 9999.6 becomes 10000 and turns into seconds.
    EXPECT_EQ(formatSyncOffset(texts(), 9'999.4), QStringLiteral("+9999ms"));
    EXPECT_EQ(formatSyncOffset(texts(), 9'999.6), QStringLiteral("+10.0s"));
    EXPECT_EQ(formatSyncOffset(texts(), -12'345), QStringLiteral("-12.3s"));
}

TEST_F(Formatters, Bytes)
{
    EXPECT_EQ(ByteFormatter::formatBytes(1023), QStringLiteral("1023 B"));
    // Sizes step by 1024, so 1536 bytes are 1.5 KB, or 2 KB when no decimals are asked for.
    EXPECT_EQ(ByteFormatter::formatBytes(1536), QStringLiteral("1.5 KB"));
    EXPECT_EQ(ByteFormatter::formatBytes(1536, 0), QStringLiteral("2 KB"));
    // 5,542,880 / 1,048,576 is about 5.29, shown with one decimal; gigabytes get two.
    EXPECT_EQ(ByteFormatter::formatBytes(5 * 1'048'576 + 300'000), QStringLiteral("5.3 MB"));
    EXPECT_EQ(ByteFormatter::formatBytes(1'073'741'824), QStringLiteral("1.00 GB"));
    // Bit rates come in as kilobits and step by 1000, unlike the byte sizes.
    EXPECT_EQ(ByteFormatter::formatBitrate(999), QStringLiteral("999 kbps"));
    EXPECT_EQ(ByteFormatter::formatBitrate(1000), QStringLiteral("1.0 Mbps"));
    EXPECT_EQ(ByteFormatter::formatBitrate(15'500), QStringLiteral("15.5 Mbps"));
    // The unit is chosen before rounding: 1023.6 is below 1024, so it stays in bytes and then
    // reads 1024.
    EXPECT_EQ(ByteFormatter::formatSpeed(1023.6), QStringLiteral("1024 B/s"));
    EXPECT_EQ(ByteFormatter::formatSpeed(1'048'576), QStringLiteral("1.0 MB/s"));
}

TEST_F(Formatters, MinutesLeftNeverReadZeroWhileTimeIsLeft)
{
    using R = MinutesLeftRounding;
    struct Case
    {
        qint64 leftMs;
        R rounding;
        const char *text;
    };
    // Nearest turns at the half minute: 89 s is 1.48 minutes and gives 1, 90 s is 1.5 and gives 2.
    // Results below 1 are raised to 1, even for 0 ms, and the upper end is held at 1440, one day,
    // where thirty days would be 43,200 minutes. The LL keeps that product from overflowing a
    // 32-bit int.
    for (const Case c : {Case{28'000, R::nearest, "1 min left"}, Case{28'000, R::down, "1 min left"},
                         Case{28'000, R::up, "1 min left"}, Case{89'000, R::nearest, "1 min left"},
                         Case{90'000, R::nearest, "2 min left"}, Case{61'000, R::up, "2 min left"},
                         Case{119'000, R::down, "1 min left"}, Case{58 * 60'000, R::nearest, "58 min left"},
                         Case{0, R::up, "1 min left"}, Case{30LL * 24 * 3'600'000, R::up, "1440 min left"}}) {
        EXPECT_EQ(formatMinutesLeft(texts(), c.leftMs, c.rounding), QString::fromLatin1(c.text)) << c.leftMs;
    }
}

TEST_F(Formatters, DatesAndClockTimes)
{
    const QDateTime nine(QDate(2024, 5, 1), QTime(21, 5), Qt::LocalTime);
    EXPECT_EQ(formatClockTime(texts(), nine, true), QStringLiteral("21:05"));
    EXPECT_EQ(formatClockTime(texts(), nine, false), QStringLiteral("9:05 PM"));
    EXPECT_EQ(formatAbbreviatedDate(texts(), QStringLiteral("2024-05-01")), QStringLiteral("May 1, 2024"));
    EXPECT_EQ(formatFullDate(texts(), QStringLiteral("2024-05-01T23:30:00Z")), QStringLiteral("May 1, 2024"));
    // Text that does not parse as a date comes back unchanged.
    EXPECT_EQ(formatAbbreviatedDate(texts(), QStringLiteral("not a date")), QStringLiteral("not a date"));

    const QDateTime now(QDate(2024, 5, 1), QTime(23, 0), Qt::LocalTime); // a Wednesday
    // Calendar days decide, not hours passed: from 23:00, one hour more is past midnight and so
    // "Tomorrow", while half an hour more is still "Today".
    EXPECT_EQ(formatRelativeDayLabel(texts(), now.addSecs(3600), now), QStringLiteral("Tomorrow"));
    EXPECT_EQ(formatRelativeDayLabel(texts(), now.addSecs(1800), now), QStringLiteral("Today"));
    // The day before gets its weekday name; there is no "Yesterday".
    EXPECT_EQ(formatRelativeDayLabel(texts(), now.addDays(-1), now), QStringLiteral("Tue"));
    EXPECT_EQ(formatRelativeDayLabel(texts(), now.addDays(2), now), QStringLiteral("Fri"));

    ManualClock clock(QDateTime(QDate(2024, 5, 1), QTime(20, 0), Qt::LocalTime).toMSecsSinceEpoch());
    // formatFinishTime() takes no current time, so the clock is replaced for the rest of this
    // test. The manual clock is declared first and so outlives the scope that refers to it.
    ScopedClock scoped(clock);
    // 90 minutes at 1.5 times the speed take 60, so playback from 20:00 ends at 21:00.
    EXPECT_EQ(formatFinishTime(texts(), 90min, true, 1.5), QStringLiteral("21:00"));
}

TEST_F(Formatters, TraditionalChineseUsesTaiwanDatesAndItsOwnDurationWords)
{
    // Setting a locale is a task; running it to its end makes sure that the texts below come from
    // the new table.
    runTask(locale.setLocale(i18n::AppLocale::zhHant));
    const QDateTime nine(QDate(2024, 5, 1), QTime(21, 5), Qt::LocalTime);
    EXPECT_EQ(formatAbbreviatedDate(texts(), QStringLiteral("2024-05-01")), QStringLiteral("2024年5月1日"));
    const QString clock = formatClockTime(texts(), nine, false);
    // Looks only for the word for afternoon, leaving the rest of the layout to the locale.
    EXPECT_TRUE(clock.contains(QStringLiteral("下午"))) << clock.toStdString();
    const QString words = formatDurationTextual(texts(), 3'900'000);
    EXPECT_NE(words, QStringLiteral("1h 5min"));
    EXPECT_TRUE(words.startsWith(QStringLiteral("1"))) << words.toStdString();

    runTask(locale.setLocale(i18n::AppLocale::hu));
    EXPECT_EQ(formatDurationTextual(texts(), 3'900'000), QStringLiteral("1h 5min")); // no duration words of its own
}

} // namespace

#include "app/exceptions/media_server_exceptions.h"
#include "app/media/error_message_utils.h"
#include "app/utils/logging/app_logger.h"

namespace {

TEST_F(Formatters, LoadErrorMessagesNameTheFailureAndAreLogged)
{
    // The checks below address entries by index, so entries left by earlier tests have to go
    // first.
    MemoryLogOutput::clearLogs();
    const auto http = [](MediaServerHttpErrorType type) {
        return std::make_exception_ptr(MediaServerHttpException(type, QStringLiteral("down")));
    };
    // A timeout names what was being loaded, and a failed connection has a text without it.
    // Cancelled requests and exceptions of other types share the general "Unable to load" text.
    EXPECT_EQ(localizedLoadErrorMessage(texts(), http(MediaServerHttpErrorType::receiveTimeout), QString(),
                                        QStringLiteral("Movies")),
              QStringLiteral("Connection timeout while loading Movies"));
    EXPECT_EQ(localizedLoadErrorMessage(texts(), http(MediaServerHttpErrorType::connectionError), QString(),
                                        QStringLiteral("Movies")),
              QStringLiteral("Unable to connect to media server"));
    EXPECT_EQ(localizedLoadErrorMessage(texts(), http(MediaServerHttpErrorType::cancelled), QString(),
                                        QStringLiteral("TV")),
              QStringLiteral("Unable to load TV. Please try again."));
    EXPECT_EQ(localizedLoadErrorMessage(texts(), std::make_exception_ptr(std::runtime_error("x")), QStringLiteral("#0"),
                                        QStringLiteral("TV")),
              QStringLiteral("Unable to load TV. Please try again."));
    const QList<LogEntry> logs = MemoryLogOutput::getLogs();
    // Fatal, because the lines below index up to entry 3.
    ASSERT_GE(logs.size(), 4);
    // The newest entry comes first: index 0 belongs to the last call, with its stack text "#0",
    // and index 3 to the first call, the timeout.
    EXPECT_EQ(logs[0].message, QStringLiteral("Error loading TV"));
    EXPECT_EQ(logs[0].stackTrace, QStringLiteral("#0"));
    EXPECT_EQ(logs[3].error, QStringLiteral("MediaServerHttpException(receiveTimeout: down)"));
}

TEST(ClockHourCycle, FollowsTheLocalesShortTimeFormat)
{
    struct Case
    {
        QLocale locale;
        bool use24h;
    };
    // The C locale counts as a 24-hour one, so a program running without a real locale shows no AM
    // or PM.
    for (const Case &c : {Case{QLocale(QLocale::English, QLocale::UnitedStates), false},
                          Case{QLocale(QLocale::English, QLocale::UnitedKingdom), true},
                          Case{QLocale(QLocale::German, QLocale::Germany), true}, Case{QLocale::c(), true},
                          Case{QLocale(QLocale::Korean, QLocale::SouthKorea), false}}) {
        EXPECT_EQ(uses24HourClock(c.locale), c.use24h) << c.locale.name().toStdString();
    }
}

TEST(ClockHourCycle, EveryScreenWritesTimesOfDayOnThePlatformsCycle)
{
    // Asked once and used as the expected value throughout, so the screens are held to one shared
    // answer whatever the machine's setting.
    const bool platform = platformUses24HourClock();
    EXPECT_EQ(systemClockStyle().use24h, platform) << "file information and the IPTV guide and search";
    EXPECT_EQ(SystemClockState().use24Hour(), platform) << "the app bars' clock";
    EXPECT_EQ(VideoTimelineBarState().use24Hour(), platform) << "the player's timeline";
    EXPECT_EQ(LiveTimelineBarState().use24Hour(), platform) << "the live timeline";
    EXPECT_EQ(IptvPlayerScreenState().use24Hour(), platform) << "the IPTV player";

    // The IPTV guide's pills and ruler.
    const qint64 nineFive = QDateTime(QDate(2024, 5, 1), QTime(21, 5), Qt::LocalTime).toMSecsSinceEpoch();
    EXPECT_EQ(guideTime(nineFive), platform ? QStringLiteral("21:05") : QStringLiteral("9:05PM"));
}

} // namespace
