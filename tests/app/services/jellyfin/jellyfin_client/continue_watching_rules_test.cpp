/*
 * Pins down how rows from resume and next-up answers become one watching list, using literal JSON
 * and hand-built items. The rules under test form a chain: split rows by stored position, find
 * which series were played recently, stamp next-up rows with that play date, then merge and sort
 * by recency. Small builders in the anonymous namespace keep the inputs short, and results are
 * mostly compared as ordered id lists, so order matters as much as membership. The tests share no
 * state; the one that depends on the current time installs its own clock.
 */
#include "app/services/jellyfin/jellyfin_client/parts/continue_watching.h"

#include "app/utils/clock.h"
#include "tests/support/media_items.h"

#include <gtest/gtest.h>

using namespace zorvan;
using namespace zorvan::jellyfin_continue;

namespace {

JsonValue decoded(const char *json)
{
    return DecodedJson::parse(QByteArray(json));
}

QList<JsonValue> decodedRows(const char *jsonList)
{
    return decoded(jsonList).list();
}

// A row without a text Id yields an empty string instead of being skipped, so the result always
// has one entry per row and an unexpected row still fails the comparison.
QStringList rowIds(const QList<JsonValue> &list)
{
    QStringList ids;
    for (const JsonValue &row : list)
        ids.append(row.member("Id").text().value_or(QString()));
    return ids;
}

using zorvan::test::idsOf;

// Passing nullopt as the series leaves grandparentId unset, which differs from an empty id and is
// how an episode without a known series is built.
MediaItem seriesEpisode(const char *id, std::optional<const char *> series, std::optional<qint64> viewed = std::nullopt,
                        std::optional<qint64> added = std::nullopt)
{
    MediaItem::Changes fields;
    if (series)
        fields.grandparentId = QString::fromLatin1(*series);
    fields.lastViewedAt = viewed;
    fields.addedAt = added;
    return MediaItem::create(MediaBackend::jellyfin, QString::fromLatin1(id), MediaKind::episode, fields);
}

MediaItem viewedMovie(const char *id, std::optional<qint64> viewed = std::nullopt)
{
    return MediaItem::create(MediaBackend::jellyfin, QString::fromLatin1(id), MediaKind::movie,
                             {.lastViewedAt = viewed});
}

} // namespace

TEST(JellyfinContinueWatching, MergesByIdAndSeriesThenOrdersByRecency)
{
    const QList<MediaItem> continueWatching = {seriesEpisode("A", "S", 100), viewedMovie("B", 300)};
    const QList<MediaItem> nextUp = {seriesEpisode("C", "S"), seriesEpisode("D", "T", std::nullopt, 200)};
    // C is dropped because A already stands for series S. D has no last view, so its added time of
    // 200 places it between B at 300 and A at 100.
    EXPECT_EQ(idsOf(mergeContinueWatchingAndNextUp(std::nullopt, nextUp, continueWatching)),
              QStringList({"B", "D", "A"}));
    // The limit cuts after sorting: A comes first in its input list, yet it is the one lost. Zero
    // and negative limits give an empty list, while nullopt means no limit.
    EXPECT_EQ(idsOf(mergeContinueWatchingAndNextUp(2, nextUp, continueWatching)), QStringList({"B", "D"}));
    EXPECT_TRUE(mergeContinueWatchingAndNextUp(0, nextUp, continueWatching).isEmpty());
    EXPECT_TRUE(mergeContinueWatchingAndNextUp(-1, nextUp, continueWatching).isEmpty());

    // One item in both lists stays in its continue-watching form; a skipped
    // item's id still counts; equal keys keep the walk order.
    const QList<MediaItem> merged = mergeContinueWatchingAndNextUp(
            std::nullopt, {seriesEpisode("E", "U", 50), viewedMovie("F"), seriesEpisode("X", "V")},
            {seriesEpisode("E", "U", 10), seriesEpisode("G", "U", 10), viewedMovie("H"), seriesEpisode("X", "V2")});
    // The continue-watching list is walked first although it is the last argument. G falls out as
    // a second item of series U, and the next-up X falls out by id despite its different series.
    // H, X and F have no times, so they follow E in walk order.
    EXPECT_EQ(idsOf(merged), QStringList({"E", "H", "X", "F"}));
    EXPECT_EQ(merged.first().lastViewedAt(), 10);
}

TEST(JellyfinContinueWatching, SplitsEmbyResumeRowsByPosition)
{
    // The threshold is 10000 ticks, which is one millisecond at 100 ns per tick: 9999 counts as
    // not started and 10000 as resumable. An unstarted episode goes to next up, but an unstarted
    // movie or video goes to neither list.
    const ResumeSplit split = splitEmbyResumeRows(decodedRows(R"([
        {"Id":"m0","Type":"Movie","UserData":{"PlaybackPositionTicks":0}},
        {"Id":"e0","Type":"Episode","UserData":{"PlaybackPositionTicks":9999}},
        {"Id":"m1","Type":"Movie","UserData":{"PlaybackPositionTicks":10000}},
        {"Id":"e1","Type":"Episode","UserData":{"PlaybackPositionTicks":25000.0}},
        {"Id":"e2","Type":"Episode"},
        {"Id":"e3","Type":"Episode","UserData":{"PlaybackPositionTicks":"50000"}},
        {"Id":"v","Type":"Video","UserData":[]}])"));
    // A position written as the real number 25000.0 is accepted, whereas the string "50000" in e3
    // counts as no position and sends that episode to next up.
    EXPECT_EQ(rowIds(split.resume), QStringList({"m1", "e1"}));
    EXPECT_EQ(rowIds(split.nextUp), QStringList({"e0", "e2", "e3"}));
}

TEST(JellyfinContinueWatching, KeepsNextUpOfRecentlyPlayedSeriesStampedWithTheirLastPlay)
{
    // The cutoff is computed from the current time, so the clock is fixed first. It is declared
    // before the scope that installs it and therefore outlives that scope.
    ManualClock clock{QDateTime::fromString(QStringLiteral("2026-06-01T12:00:00Z"), Qt::ISODate).toMSecsSinceEpoch()};
    ScopedClock scoped{clock};
    const QString cutoff = nextUpDateCutoff();
    // Exactly one year before the fixed time, in UTC and with milliseconds written out.
    EXPECT_EQ(cutoff, QStringLiteral("2025-06-01T12:00:00.000Z"));

    // Most recent first, each series once, empty and missing series ids skipped.
    const QList<SeriesLastPlayed> played = recentlyPlayedSeries(decodedRows(R"([
        {"SeriesId":"yesterday","UserData":{"LastPlayedDate":"2026-05-31T08:00:00.1234567Z"}},
        {"SeriesId":"yesterday","UserData":{"LastPlayedDate":"2020-01-01T00:00:00Z"}},
        {"SeriesId":""}, {"Id":"noSeries"},
        {"SeriesId":"old","UserData":{"LastPlayedDate":"2025-04-27T00:00:00Z"}},
        {"SeriesId":"undated","UserData":"x"},
        {"SeriesId":"garbled","UserData":{"LastPlayedDate":"soon"}}])"));
    // The first row of a series wins, so the 2020 date does not replace yesterday's. Dates stay as
    // the raw text received, even "soon"; only a missing one becomes nullopt.
    EXPECT_EQ(played,
              (QList<SeriesLastPlayed>{{"yesterday", QStringLiteral("2026-05-31T08:00:00.1234567Z")},
                                       {"old", QStringLiteral("2025-04-27T00:00:00Z")},
                                       {"undated", std::nullopt},
                                       {"garbled", QStringLiteral("soon")}}));
    const QList<SeriesLastPlayed> recent = withinNextUpCutoff(played, cutoff);
    // Only "old" goes, as April 2025 lies before the June cutoff. Series with an absent or
    // unreadable date are kept, since nothing shows that they are too old.
    EXPECT_EQ(recent.size(), 3);
    EXPECT_EQ(withinNextUpCutoff(played, QStringLiteral("not a date")), played);

    const QList<Json> stamped = stampNextUpRows(decodedRows(R"([
        {"Id":"a","SeriesId":"yesterday","UserData":{"Played":false,"PlaybackPositionTicks":0}},
        {"Id":"b","SeriesId":"old"},
        {"Id":"c","SeriesId":"undated","UserData":{"Played":false}},
        {"Id":"d","SeriesId":"yesterday"},
        {"Id":"e"}])"),
                                                recent);
    // Rows b and e disappear: the series of b was cut off above, and e names no series. Row c
    // stays unchanged because its series has no date to stamp, and d gains a UserData object just
    // to hold the date.
    ASSERT_EQ(stamped.size(), 3);
    EXPECT_EQ(stamped[0],
              Json::parse(R"({"Id":"a","SeriesId":"yesterday","UserData":{"Played":false,"PlaybackPositionTicks":0,
                              "LastPlayedDate":"2026-05-31T08:00:00.1234567Z"}})"));
    EXPECT_EQ(stamped[1], Json::parse(R"({"Id":"c","SeriesId":"undated","UserData":{"Played":false}})"));
    EXPECT_EQ(stamped[2], Json::parse(R"({"Id":"d","SeriesId":"yesterday",
                                          "UserData":{"LastPlayedDate":"2026-05-31T08:00:00.1234567Z"}})"));
}

TEST(JellyfinContinueWatching, ProbesAtMost24SeriesAndStampsOnlyItemsWithoutALastView)
{
    QList<MediaItem> items = {viewedMovie("m"), seriesEpisode("seen", "S0", 5),
                              seriesEpisode("noSeries", std::nullopt)};
    // Thirty episodes over 27 series: e27, e28 and e29 wrap round to S0, S1 and S2, giving both
    // repeated series and more distinct ones than the cap of 24. With three items ahead of them,
    // episode i sits at index i + 3.
    for (int i = 0; i < 30; ++i) {
        const QByteArray id = "e" + QByteArray::number(i);
        const QByteArray series = "S" + QByteArray::number(i % 27);
        items.append(seriesEpisode(id.constData(), series.constData()));
    }
    const QStringList series = seriesWithoutLastViewed(items);
    ASSERT_EQ(series.size(), 24);
    // S0 is still probed although "seen" already has a view time, because e0 of the same series
    // has none.
    EXPECT_EQ(series.first(), QStringLiteral("S0"));
    EXPECT_EQ(series.last(), QStringLiteral("S23"));

    const QList<MediaItem> stamped = withSeriesLastViewed(items, {{QStringLiteral("S0"), 77}});
    EXPECT_EQ(stamped[1].lastViewedAt(), 5); // had its own
    EXPECT_EQ(stamped[3].lastViewedAt(), 77); // e0 of S0
    EXPECT_EQ(stamped[30].lastViewedAt(), 77); // e27 of S0
    // e1 belongs to S1, which is absent from the map, so it stays without a last view.
    EXPECT_EQ(stamped[4].lastViewedAt(), std::nullopt);
}
