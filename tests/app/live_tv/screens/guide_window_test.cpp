/*
 * Checks the guide's pure logic without a screen: the six-hour time window, the pixel geometry
 * laid over it, the matching of programmes to channels, the marks for scheduled recordings, and
 * the list of header and channel rows. Inputs are small hand-built channels and programmes, and
 * most tests compare results with exact strings, pixels or row lists. Tests that turn wall-clock
 * times into instants first pin a time zone, because the window is formatted in local time.
 * Several tests run a table of cases under one loop.
 */
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/live_tv/core/live_tv_matching.h"
#include "app/live_tv/screens/tabs/guide_programs.h"
#include "app/live_tv/screens/tabs/guide_rows.h"
#include "app/live_tv/screens/tabs/guide_window.h"
#include "tests/app/live_tv/screens/guide_fixtures.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::guideChannel;
using test::guideProgram;
using test::localMs;

// The end is printed without its date, so a window that ends at midnight of the next day reads
// "18:00-00:00".
QString span(const GuideTimeWindow &window)
{
    return window.gridStart().toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QLatin1Char('-')
            + window.gridEnd().toString(QStringLiteral("HH:mm"));
}

// The result is in the local time zone, so the same milliseconds print differently unless the test
// has pinned a zone.
QDateTime atMs(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms);
}

TEST(GuideTimeWindow, StartsOneHourBeforeTheLastFullOrHalfHourAndMovesAsAsked)
{
    // Must come before the case table, since its times are given as wall-clock times in this zone.
    test::ScopedTimeZone zone("Europe/Berlin");
    struct Case
    {
        const char *name;
        qint64 now;
        int shift; // hours, 0 for none
        const char *window;
        bool followsNow;
    };
    // At 14:29 the last half-hour mark is 14:00, less one hour gives 13:00; a minute later the
    // mark is 14:30 and the window moves to 13:30. In the clock change case the mark is 03:30
    // summer time, and one elapsed hour earlier is 01:30 winter time, because 02:30 does not exist
    // that night.
    const Case cases[] = {
            {"14:29", localMs(2024, 6, 5, 14, 29), 0, "2024-06-05 13:00-19:00", true},
            {"14:30", localMs(2024, 6, 5, 14, 30), 0, "2024-06-05 13:30-19:30", true},
            {"+2 h at 14:10", localMs(2024, 6, 5, 14, 10), 2, "2024-06-05 15:00-21:00", false},
            {"-2 h at 14:10", localMs(2024, 6, 5, 14, 10), -2, "2024-06-05 11:00-17:00", true},
            // Clocks go from 02:00 to 03:00: the window still spans six elapsed hours.
            {"spring forward", localMs(2024, 3, 31, 3, 40), 0, "2024-03-31 01:30-08:30", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GuideTimeWindow window;
        window.initTimeRange(atMs(c.now));
        // Unshifted cases skip the call, so they test what initTimeRange alone produces.
        if (c.shift)
            window.shiftTimeRange(c.shift, atMs(c.now));
        EXPECT_EQ(span(window), QString::fromLatin1(c.window));
        // Following depends on whether the window still contains now, not on whether it was moved:
        // at 14:10 a shift of -2 gives 11:00-17:00 and still follows, while +2 starts at 15:00 and
        // does not.
        EXPECT_EQ(window.followsNow(), c.followsNow);
        // Six hours at 360 per hour, or 6 per minute. The width stays the same across a clock
        // change because it measures elapsed time.
        EXPECT_EQ(window.totalGridWidth(), 2160);
    }
}

TEST(GuideTimeWindow, DaysKeepTheStartTimeAndSlotsStartOnTheirHour)
{
    test::ScopedTimeZone zone("Europe/Berlin");
    const QDateTime now = atMs(localMs(2024, 6, 5, 14, 40));
    GuideTimeWindow window;
    window.initTimeRange(now);
    // The window starts at 13:30 after the init at 14:40, and only the date changes here.
    window.applyDay(QDate(2024, 6, 6), now);
    EXPECT_EQ(span(window), QStringLiteral("2024-06-06 13:30-19:30"));
    EXPECT_FALSE(window.followsNow());
    window.applyTimeSlot(QDate(2024, 6, 6), 18, now);
    EXPECT_EQ(span(window), QStringLiteral("2024-06-06 18:00-00:00"));
    // Going back to a window that contains 14:40 turns following on again, with no separate reset.
    window.applyTimeSlot(QDate(2024, 6, 5), 12, now);
    EXPECT_EQ(span(window), QStringLiteral("2024-06-05 12:00-18:00"));
    EXPECT_TRUE(window.followsNow());
}

TEST(GuideTimeWindow, DayLabelsFollowCalendarDaysAcrossAClockChange)
{
    test::ScopedTimeZone zone("Europe/Berlin");
    i18n::LocaleSettings locale;
    const i18n::Translations &texts = locale.currentTranslations();
    // 27 October 2024 lasts 25 hours there.
    const QDateTime now = atMs(localMs(2024, 10, 27, 0, 30));
    // At 00:30 on a 25-hour day, 24 elapsed hours later is 23:30 on the same date. Labels worked
    // out from elapsed hours would therefore go wrong here, so the dates themselves have to be
    // compared.
    EXPECT_EQ(GuideTimeWindow::dayLabel(texts, QDate(2024, 10, 27), now), QStringLiteral("Today"));
    EXPECT_EQ(GuideTimeWindow::dayLabel(texts, QDate(2024, 10, 28), now), QStringLiteral("Tomorrow"));
    EXPECT_EQ(GuideTimeWindow::dayLabel(texts, QDate(2024, 10, 29), now), QStringLiteral("Tuesday"));
    const QList<GuideTimeSlot> slots = GuideTimeWindow::timeSlots(texts);
    // An assert rather than an expect, because the lines below index into the list.
    ASSERT_EQ(slots.size(), 6);
    EXPECT_EQ(slots[3].label, QStringLiteral("Daytime"));
    EXPECT_EQ(slots[3].hour, 12);
}

TEST(GuideGeometry, BlocksNowLineAndTextInsetLieOnTheAxis)
{
    test::ScopedTimeZone zone("UTC");
    GuideTimeWindow window;
    window.initTimeRange(atMs(localMs(2024, 6, 5, 14, 10))); // 13:00 to 19:00
    const qint64 s = window.startSecs();
    const qint64 e = window.endSecs();
    struct Case
    {
        const char *name;
        std::optional<qint64> begins;
        std::optional<qint64> ends;
        // Empty when the programme gets no block at all.
        std::optional<std::pair<double, double>> span;
    };
    // One second is 0.1 wide. A start before the window is clipped to 0, leaving 1800 s or 180; a
    // missing end runs to the window's end, 2160 - 360 = 1800. Thirty seconds would be 3 wide but
    // is widened to 6, whereas a programme of zero length gets no block.
    const Case cases[] = {
            {"12:00-13:30", s - 3600, s + 1800, std::pair{0.0, 180.0}},
            {"no end", s + 3600, std::nullopt, std::pair{360.0, 1800.0}},
            {"30 s", s + 600, s + 630, std::pair{60.0, 6.0}},
            {"ended before", s - 7200, s - 3600, std::nullopt},
            {"zero length", s + 60, s + 60, std::nullopt},
            {"after", e + 60, e + 120, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = guide_geometry::blockSpan(c.begins, c.ends, s, e);
        // Stops the test on a mismatch, so that the expected span is not dereferenced while empty.
        ASSERT_EQ(got.has_value(), c.span.has_value());
        if (got) {
            EXPECT_DOUBLE_EQ(got->left, c.span->first);
            EXPECT_DOUBLE_EQ(got->width, c.span->second);
        }
    }
    // Scrolled 300, a 250-wide block at 0 is still built and keeps 32 + gap at its end.
    EXPECT_TRUE(guide_geometry::blockIsBuilt({0, 250}, 300, 1280));
    // This block ends 200 left of the scroll position and is dropped, while the one above ends
    // only 50 left of it and stays.
    EXPECT_FALSE(guide_geometry::blockIsBuilt({0, 100}, 300, 1280));
    // The inset would be 300 to follow the scroll, but is capped at 250 - 34 = 216.
    EXPECT_EQ(6 + guide_geometry::blockTextInset({0, 250}, 300), 222);
    // Here the cap of 866 is not reached, so the inset equals the scrolled distance of 500.
    EXPECT_EQ(6 + guide_geometry::blockTextInset({0, 900}, 500), 506);
    // A block that starts right of the scroll position needs no inset.
    EXPECT_EQ(guide_geometry::blockTextInset({400, 300}, 300), 0);

    const QDateTime now = atMs(localMs(2024, 6, 5, 14, 10));
    // 14:10 is 70 minutes after 13:00, so 420 along the axis, plus a fixed offset of 132.
    EXPECT_EQ(window.nowLineX(now, 0), 552);
    // Scrolled by 500, the line at 420 has left the visible axis, and no position is returned.
    EXPECT_EQ(window.nowLineX(now, 500), std::nullopt);
    EXPECT_EQ(window.nowLineX(atMs(localMs(2024, 6, 5, 19, 30)), 0), std::nullopt);
}

TEST(GuideProgramIndex, ProgrammesReachTheirChannelsOnly)
{
    LiveTvChannel byId = guideChannel(QStringLiteral("k1"));
    // This channel can be reached by its key or by its identifier, and programmes found either way
    // must end up in one list.
    byId.identifier = QStringLiteral("id1");
    LiveTvChannel plex = guideChannel(QStringLiteral("k2"));
    plex.favoriteSource = QStringLiteral("server://s1/tv.plex.providers.epg.a");
    const LiveTvChannel other = guideChannel(QStringLiteral("k3"), QStringLiteral("s2"));

    auto make = [](LiveTvProgram p) { return std::make_shared<const LiveTvProgram>(std::move(p)); };
    LiveTvProgram wrongProvider = guideProgram(QStringLiteral("k2"), QStringLiteral("wrong-provider"), 300, 400);
    wrongProvider.providerIdentifier = QStringLiteral("tv.plex.providers.epg.b");
    LiveTvProgram rightProvider = guideProgram(QStringLiteral("k2"), QStringLiteral("right-provider"), 100, 200);
    rightProvider.providerIdentifier = QStringLiteral("tv.plex.providers.epg.a");
    LiveTvProgram serverless = guideProgram(QStringLiteral("k3"), QStringLiteral("serverless"), 100, 200);
    // Having no server differs from naming another one: this programme still reaches k3 on s2,
    // while the one that names s1 does not.
    serverless.serverId.reset();
    const GuideProgramList programs = {
            make(guideProgram(QStringLiteral("id1"), QStringLiteral("late"), 500, 600)),
            make(guideProgram(QStringLiteral("k1"), QStringLiteral("early"), 100, 200)),
            make(guideProgram(QStringLiteral("  "), QStringLiteral("blank"), 100, 200)),
            make(wrongProvider),
            make(rightProvider),
            make(guideProgram(QStringLiteral("k3"), QStringLiteral("other-server"), 100, 200, QStringLiteral("s1"))),
            make(serverless),
    };
    const QHash<QString, GuideProgramList> index = indexProgramsByChannel(programs, {byId, plex, other});
    // A channel without programmes yields an empty string, so a missing entry shows up as a failed
    // comparison.
    auto titles = [&index](const LiveTvChannel &channel) {
        QStringList out;
        for (const GuideProgram &p : index.value(liveTvChannelScopeKey(channel)))
            out << p->title;
        return out.join(QLatin1Char(','));
    };
    // The input has the later programme first, so this also checks that each list is sorted by
    // start.
    EXPECT_EQ(titles(byId), QStringLiteral("early,late"));
    EXPECT_EQ(titles(plex), QStringLiteral("right-provider"));
    EXPECT_EQ(titles(other), QStringLiteral("serverless"));
}

TEST(GuideProgramIndex, CurrentProgrammeIsTheAiringThenTheNextToEndThenTheFirst)
{
    auto make = [](qint64 b, qint64 e) {
        return std::make_shared<const LiveTvProgram>(guideProgram(QStringLiteral("c"), QString::number(b), b, e));
    };
    const GuideProgramList list = {make(0, 100), make(100, 200), make(200, 300)};
    EXPECT_EQ(findCurrentProgram(list, 150), list[1]);
    // The start is inclusive and the end exclusive, so at 100 the second programme has taken over
    // from the first.
    EXPECT_EQ(findCurrentProgram(list, 100), list[1]);
    // Everything has ended by 400, which leaves the first entry as the fallback.
    EXPECT_EQ(findCurrentProgram(list, 400), list[0]);
    const GuideProgramList gap = {make(0, 100), make(200, 300)};
    // Nothing airs at 150, and the programme ending at 300 is the next to end.
    EXPECT_EQ(findCurrentProgram(gap, 150), gap[1]);
    EXPECT_EQ(findCurrentProgram({}, 150), nullptr);
}

TEST(GuideRecordingMarks, ActiveJobsMarkTheirProgrammeByIdOrSlot)
{
    struct Case
    {
        std::optional<QString> status;
        bool active;
    };
    // Status is compared without regard to case or surrounding spaces, and a job with no status
    // counts as active.
    const Case cases[] = {{QStringLiteral(" Recording"), true},
                          {QStringLiteral("complete"), false},
                          {std::nullopt, true},
                          {QStringLiteral("SCHEDULED"), true},
                          {QStringLiteral("grabbing "), true},
                          {QStringLiteral("error"), false}};
    for (const Case &c : cases) {
        MediaGrabOperation operation;
        operation.status = c.status;
        EXPECT_EQ(isActiveScheduledGrab(operation), c.active)
                << c.status.value_or(QStringLiteral("<none>")).toStdString();
    }

    // A job's programme without server is keyed with the server it came from.
    LiveTvProgram job = guideProgram(QStringLiteral("c1"), QStringLiteral("r1"), 100, 200);
    job.serverId.reset();
    // Keys are scoped to a server, so without one and without a fallback there is nothing to match
    // on.
    EXPECT_TRUE(recordingKeysForProgram(job).isEmpty());
    GuidePrograms marks;
    marks.setScheduledRecordingKeys(recordingKeysForProgram(job, QStringLiteral("s1")));
    // Same slot, other ids.
    EXPECT_TRUE(marks.isRecordingScheduled(guideProgram(QStringLiteral("c1"), QStringLiteral("zz"), 100, 200)));
    // The channel and times differ, but the shared id r1 is enough.
    EXPECT_TRUE(marks.isRecordingScheduled(guideProgram(QStringLiteral("c9"), QStringLiteral("r1"), 5, 6)));
    // Without a shared id the slot must match exactly; an end of 201 instead of 200 already breaks
    // it.
    EXPECT_FALSE(marks.isRecordingScheduled(guideProgram(QStringLiteral("c1"), QStringLiteral("zz"), 100, 201)));
    // Id and slot both match, yet the other server keeps the mark off.
    EXPECT_FALSE(marks.isRecordingScheduled(
            guideProgram(QStringLiteral("c1"), QStringLiteral("r1"), 100, 200, QStringLiteral("s2"))));
}

TEST(GuideRows, SourcesGetHeadersInGroupOrderWithDistinctLabels)
{
    i18n::LocaleSettings locale;
    const i18n::Translations &texts = locale.currentTranslations();
    LiveTvChannel a1 = guideChannel(QStringLiteral("a1"), QStringLiteral("s1"));
    LiveTvChannel b1 = guideChannel(QStringLiteral("b1"), QStringLiteral("s2"));
    LiveTvChannel a2 = guideChannel(QStringLiteral("a2"), QStringLiteral("s1"));
    // Equal server names force the DVR key into the header labels, as the two sources would
    // otherwise read the same.
    a1.serverName = b1.serverName = a2.serverName = QStringLiteral("Home");
    a1.liveDvrKey = a2.liveDvrKey = QStringLiteral("5");
    b1.liveDvrKey = QStringLiteral("7");
    const QList<GuideRow> rows = guideRows(texts, {a1, b1, a2});
    // The last field is the channel's position in the list passed in, not in the grouped order, so
    // a2 keeps 2 although it is shown before b1. Headers carry -1.
    const QList<GuideRow> expected = {{GuideRow::sourceHeader, QStringLiteral("Home - 5"), -1},
                                      {GuideRow::channel, {}, 0},
                                      {GuideRow::channel, {}, 2},
                                      {GuideRow::sourceHeader, QStringLiteral("Home - 7"), -1},
                                      {GuideRow::channel, {}, 1}};
    EXPECT_EQ(rows, expected);
    // Headers are 40 high and channel rows 64.
    EXPECT_EQ(guideContentHeight(rows), 40 + 64 + 64 + 40 + 64);
    // With a single source there is no header, only the two channel rows.
    EXPECT_EQ(guideRows(texts, {a1, a2}).size(), 2);

    LiveTvChannel anonymous;
    anonymous.key = QStringLiteral("x");
    EXPECT_EQ(liveTvChannelSourceLabel(texts, anonymous), QStringLiteral("Live TV"));

    GuideRowsModel model;
    // Attached before the rows are set, so the tester also watches the change signals that setRows
    // emits, and aborts on a broken model contract.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setRows(rows);
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.data(model.index(3), GuideRowsModel::labelRole).toString(), QStringLiteral("Home - 7"));
    EXPECT_EQ(model.data(model.index(4), GuideRowsModel::rowHeightRole).toDouble(), 64);
}

} // namespace
} // namespace zorvan
