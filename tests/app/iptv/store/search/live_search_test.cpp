#include "app/iptv/store/search/live_search.h"

#include "app/utils/errors.h"
#include "tests/app/iptv/store/iptv_db_fixture.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

constexpr qint64 kSixHours = 21'600'000;

// "<channel id>" or "<channel id>:<title>" per hit.
QStringList describedHits(const QList<SearchHit> &hits)
{
    QStringList out;
    for (const SearchHit &hit : hits)
        out.append(hit.programme ? hit.channel.id + QLatin1Char(':') + hit.programme->title : hit.channel.id);
    return out;
}

class LiveSearchTest : public test::IptvDbFixture
{
protected:
    LiveSearchResults search(const QString &query) { return searchLive(*db, query, kNow); }
};

TEST_F(LiveSearchTest, ShortQueriesAnswerEmptyWithoutReadingTheDatabase)
{
    db->close(); // any read would now throw
    for (const QString &query : {QStringLiteral(""), QStringLiteral(" a "), QStringLiteral("\t\u00e9\n")})
        EXPECT_TRUE(search(query).isEmpty()) << query.toStdString();
    EXPECT_THROW(search(QStringLiteral("ab")), StateError);
}

TEST_F(LiveSearchTest, AiringAndUpcomingKeepTheirBoundariesAndOneHitPerChannel)
{
    addPlaylist(kP1);
    commitChannels(kP1,
                   {channelRow(kP1, "a", "Alpha", 1), channelRow(kP1, "b", "Beta", 2), channelRow(kP1, "c", "Gamma", 3),
                    channelRow(kP1, "d", "Delta", 4), channelRow(kP1, "e", "Epsilon", 5)});
    commitGuide(kP1,
                {
                        programme(kP1, "a", kNow, kNow + 100, "News Now"), // starts at now: airing
                        programme(kP1, "b", kNow - 50, kNow + 100, "News Late"), // overlapping on b:
                        programme(kP1, "b", kNow - 100, kNow + 10, "News Early"), // the earlier start wins
                        programme(kP1, "c", kNow - 100, kNow, "News Ended"), // ended at now: neither
                        programme(kP1, "c", kNow + kSixHours, kNow + kSixHours + 10, "News Edge"), // upcoming
                        programme(kP1, "d", kNow + 20, kNow + 30, "News Second"),
                        programme(kP1, "d", kNow + 10, kNow + 20, "News First"), // earliest of d
                        programme(kP1, "e", kNow + kSixHours + 1, kNow + kSixHours + 9, "News Beyond"),
                        programme(kP1, "a", kNow - 100, kNow + 100, "Weather"), // no match
                });
    const LiveSearchResults results = search(QStringLiteral("  news "));
    EXPECT_EQ(describedHits(results.airing), QStringList({"a:News Now", "b:News Early"}));
    EXPECT_EQ(describedHits(results.upcoming), QStringList({"d:News First", "c:News Edge"}));
    EXPECT_TRUE(results.channels.isEmpty());
}

TEST_F(LiveSearchTest, AOneCharacterWordNarrowsTheTitles)
{
    addPlaylist(kP1);
    commitChannels(kP1, {channelRow(kP1, "a", "Alpha", 1), channelRow(kP1, "b", "Beta", 2)});
    commitGuide(kP1,
                {programme(kP1, "a", kNow - 10, kNow + 10, "Saga Part 4"),
                 programme(kP1, "b", kNow - 10, kNow + 10, "Saga Part 5")});
    EXPECT_EQ(describedHits(search(QStringLiteral("part 5")).airing), QStringList({"b:Saga Part 5"}));
    EXPECT_EQ(describedHits(search(QStringLiteral("part")).airing), QStringList({"a:Saga Part 4", "b:Saga Part 5"}));
}

TEST_F(LiveSearchTest, ChannelNamesMatchLiterallyWithTheProgrammeOnNow)
{
    addPlaylist(kP1);
    commitChannels(kP1,
                   {channelRow(kP1, "hits", "100% Hits", 1), channelRow(kP1, "plain", "100 Hits", 2),
                    channelRow(kP1, "under", "my_tv", 3), channelRow(kP1, "over", "myXtv", 4),
                    channelRow(kP1, "wow", "Wow!!", 5), channelRow(kP1, "case", "MY_TV HD", 6)});
    commitGuide(kP1,
                {programme(kP1, "hits", kNow - 10, kNow + 10, "Later start"),
                 programme(kP1, "hits", kNow - 20, kNow + 1, "Earlier start"),
                 programme(kP1, "plain", kNow + 1, kNow + 10, "Not yet")});
    struct Case
    {
        const char *query;
        QStringList channels;
    };
    const Case cases[] = {
            {"0%", {"hits:Earlier start"}},
            {"100", {"hits:Earlier start", "plain"}},
            {"y_t", {"under", "case"}}, // ASCII letters match without regard to case
            {"!!", {"wow"}}, // no words: the names are still searched
            {"\\\\", {}}, // two backslashes: no name holds them
    };
    for (const Case &c : cases) {
        const LiveSearchResults results = search(QString::fromUtf8(c.query));
        EXPECT_EQ(describedHits(results.channels), c.channels) << c.query;
        EXPECT_TRUE(results.airing.isEmpty() && results.upcoming.isEmpty()) << c.query;
    }
}

TEST_F(LiveSearchTest, ResultsAreCappedAndOrderedByChannelNumber)
{
    addPlaylist(kP1);
    QList<ChannelRow> channels;
    QList<Programme> guide;
    for (int i = 0; i < 70; ++i) {
        const QString id = QStringLiteral("c%1").arg(i);
        channels.append(channelRow(kP1, id, QStringLiteral("Sport %1").arg(i), 100 - i));
        guide.append(programme(kP1, id, kNow - 10, kNow + 10, "Match live"));
        guide.append(programme(kP1, id, kNow + 1000 + i, kNow + 2000, "Match replay"));
    }
    commitChannels(kP1, channels);
    commitGuide(kP1, guide);

    const LiveSearchResults results = search(QStringLiteral("match sport"));
    EXPECT_TRUE(results.airing.isEmpty()); // every word must match
    const LiveSearchResults byTitle = search(QStringLiteral("Match"));
    ASSERT_EQ(byTitle.airing.size(), 60);
    EXPECT_EQ(byTitle.airing.first().channel.id, QStringLiteral("c69")); // the lowest number
    EXPECT_EQ(byTitle.airing.first().programme->title, QStringLiteral("Match live"));
    ASSERT_EQ(byTitle.upcoming.size(), 60);
    EXPECT_EQ(byTitle.upcoming.first().channel.id, QStringLiteral("c0")); // the earliest start
    EXPECT_EQ(byTitle.upcoming.last().channel.id, QStringLiteral("c59"));

    const LiveSearchResults byName = search(QStringLiteral("sport"));
    ASSERT_EQ(byName.channels.size(), 30);
    EXPECT_EQ(byName.channels.first().channel.id, QStringLiteral("c69"));
    EXPECT_EQ(byName.channels.first().programme->title, QStringLiteral("Match live"));
    EXPECT_EQ(byName.channels.last().channel.id, QStringLiteral("c40"));
}

TEST_F(LiveSearchTest, OnlyCommittedGenerationsAreFound)
{
    addPlaylist(kP1, 0);
    addPlaylist(kP2, 1);
    commitChannels(kP1, {channelRow(kP1, "a", "Kids One", 1)});
    commitGuide(kP1, {programme(kP1, "a", kNow - 10, kNow + 10, "Cartoons")});
    // p2: a refresh still writing its channels and guide.
    writeChannels(kP2, {channelRow(kP2, "a", "Kids Two", 1)});
    writeGuide(kP2, {programme(kP2, "a", kNow - 10, kNow + 10, "Cartoons")});
    // p1: a new guide written and indexed, not yet committed.
    writeGuide(kP1, {programme(kP1, "a", kNow - 10, kNow + 10, "Cartoon Marathon")});

    LiveSearchResults results = search(QStringLiteral("cartoon"));
    EXPECT_EQ(describedHits(results.airing), QStringList({"a:Cartoons"}));
    EXPECT_EQ(results.airing.first().channel.playlistId, kP1);
    results = search(QStringLiteral("kids"));
    EXPECT_EQ(describedHits(results.channels), QStringList({"a:Cartoons"}));
    EXPECT_EQ(results.channels.first().channel.playlistId, kP1);

    // A guide whose channel left the committed generation gives no hit.
    commitChannels(kP1, {channelRow(kP1, "b", "Kids Three", 1)});
    EXPECT_TRUE(search(QStringLiteral("cartoons")).airing.isEmpty());
}

TEST_F(LiveSearchTest, ArabicTitlesMatchWithAndWithoutTheArticle)
{
    const QString article = QStringLiteral(u"\u0627\u0644");
    const QString book = QStringLiteral(u"\u0643\u062a\u0627\u0628");
    addPlaylist(kP1);
    commitChannels(kP1, {channelRow(kP1, "a", "A", 1), channelRow(kP1, "b", "B", 2)});
    commitGuide(kP1,
                {programme(kP1, "a", kNow - 10, kNow + 10, article + book),
                 programme(kP1, "b", kNow - 10, kNow + 10, book + QStringLiteral(" 2"))});
    for (const QString &query : {article + book, book}) {
        const LiveSearchResults results = search(query);
        EXPECT_EQ(results.airing.size(), 2) << query.toStdString();
    }
}

} // namespace
} // namespace zorvan
