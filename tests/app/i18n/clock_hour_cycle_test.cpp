/*
 * Checks that the choice between 12-hour and 24-hour times comes from the locale, and that the
 * separate clocks, timelines and players all follow the platform's choice. The second test takes
 * the running machine's own setting as its expected value, so it holds on either cycle.
 */
#include "app/i18n/formatters.h"
#include "app/iptv/ui/guide/programme_pill.h"
#include "app/iptv/ui/player/iptv_player_screen.h"
#include "app/video_controls/desktop_video_controls.h"
#include "app/video_controls/widgets/timeline_bars.h"
#include "app/widgets/bars/system_clock.h"
#include "app/widgets/sheets/file_info_bottom_sheet.h"

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

TEST(ClockHourCycle, FollowsTheLocalesShortTimeFormat)
{
    struct Case
    {
        QLocale locale;
        bool use24h;
    };
    // American and British English are both listed because the language alone does not decide: the
    // first gives false, the second true.
    for (const Case &c : {Case{QLocale(QLocale::English, QLocale::UnitedStates), false},
                          Case{QLocale(QLocale::English, QLocale::UnitedKingdom), true},
                          Case{QLocale(QLocale::German, QLocale::Germany), true}, Case{QLocale::c(), true},
                          Case{QLocale(QLocale::Korean, QLocale::SouthKorea), false}}) {
        EXPECT_EQ(uses24HourClock(c.locale), c.use24h) << c.locale.name().toStdString();
    }
}

TEST(ClockHourCycle, EveryScreenWritesTimesOfDayOnThePlatformsCycle)
{
    const bool platform = platformUses24HourClock();
    EXPECT_EQ(systemClockStyle().use24h, platform) << "file information and the IPTV guide and search";
    EXPECT_EQ(SystemClockState().use24Hour(), platform) << "the app bars' clock";
    EXPECT_EQ(DesktopVideoControlsState().use24Hour(), platform) << "the player's end time";
    EXPECT_EQ(VideoTimelineBarState().use24Hour(), platform) << "the player's timeline";
    EXPECT_EQ(LiveTimelineBarState().use24Hour(), platform) << "the live timeline";
    EXPECT_EQ(IptvPlayerScreenState().use24Hour(), platform) << "the IPTV player";

    // The IPTV guide's pills and ruler.
    const qint64 nineFive = QDateTime(QDate(2024, 5, 1), QTime(21, 5), Qt::LocalTime).toMSecsSinceEpoch();
    // The time is built as local time, so the expected text is the same in every time zone. The
    // guide writes its 12-hour form without a space before PM.
    EXPECT_EQ(guideTime(nineFive), platform ? QStringLiteral("21:05") : QStringLiteral("9:05PM"));
}

} // namespace
