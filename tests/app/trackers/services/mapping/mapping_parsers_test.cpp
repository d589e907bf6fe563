/*
 * Turns small hand-made mapping files into indexes and checks what the lookups find in them. The
 * Pallix half parses a JSON list into rows filed by outside id, then picks rows by the first id
 * that has a match. The Anime-Lists half parses XML into entries filed by TVDB and TMDB id, and
 * maps a season's episode to an AniDB one by explicit list, range or default season. Several tests
 * share the two sample documents, so a change to one of their rows can shift expectations in more
 * than one test.
 */
#include "app/trackers/services/mapping/anime_lists_mapping_store.h"
#include "app/trackers/services/mapping/pallix_mapping_store.h"
#include "app/utils/errors.h"
#include "app/utils/json/decoded_json.h"

#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

namespace zorvan::mapping_parsers_test {
namespace {

// Reduces rows to their AniDB ids, keeping their order, for short comparisons. A row without one
// shows as -1 instead of vanishing from the list.
QList<qint64> anidbIdsOf(const QList<PallixMappingRow> &rows)
{
    QList<qint64> ids;
    for (const PallixMappingRow &row : rows)
        ids << row.anidbId.value_or(-1);
    return ids;
}

// Hand-made rows: the ids each kind of reading meets.
constexpr const char *kPallix = R"([
  {"anidb_id": 1, "mal_id": 10, "anilist_id": 100, "simkl_id": "1000", "tvdb_id": 500,
   "season": {"tvdb": 1, "tmdb": "1"}, "type": "TV", "imdb_id": ["tt01", "", 7],
   "themoviedb_id": {"tv": 50, "movie": [60, "61", "x"]}},
  {"anidb_id": 2, "mal_id": 10, "tvdb_id": 500, "season": {"tvdb": 2}, "type": "tv"},
  {"anidb_id": 3.7, "mal_id": 30, "imdb_id": "tt03", "themoviedb_id": [70, 71], "type": "MOVIE"},
  {"anidb_id": 1, "mal_id": 40, "themoviedb_id": "80", "season": 5, "type": 9},
  "not a row",
  {"anidb_id": "x", "tvdb_id": null}
])";

TEST(PallixIndexTest, FilesEachRowUnderEveryIdItCarries)
{
    const PallixIndex index = parsePallixIndex(QByteArrayView(kPallix));

    // Rows under one id keep the order of the file.
    EXPECT_EQ(anidbIdsOf(index.rowsByTvdb(500)), (QList<qint64>{1, 2}));
    // An object's tv id comes first, then its movie ids; unreadable ones are skipped.
    const PallixMappingRow first = index.rowsByTvdb(500).first();
    EXPECT_EQ(first.tmdbIds, (QList<qint64>{50, 60, 61}));
    for (const qint64 tmdb : {50, 60, 61})
        EXPECT_EQ(anidbIdsOf(index.rowsByTmdb(tmdb)), QList<qint64>{1}) << tmdb;
    // The ids may also come as a plain list, or as a single text as in the next line. AniDB id 3
    // was written as 3.7 and is cut to a whole number.
    EXPECT_EQ(anidbIdsOf(index.rowsByTmdb(71)), QList<qint64>{3});
    EXPECT_EQ(anidbIdsOf(index.rowsByTmdb(80)), QList<qint64>{1});
    // The row keeps the empty text but drops the number 7, which is not a text. In the index, tt01
    // and tt03 are the two keys.
    EXPECT_EQ(first.imdbIds, (QStringList{QStringLiteral("tt01"), QString()}));
    EXPECT_EQ(index.imdb.keyCount(), 2); // the empty id is filed nowhere
    EXPECT_EQ(first.simklId, 1000);
    EXPECT_EQ(first.tvdbSeason, 1);
    EXPECT_EQ(first.tmdbSeason, 1);

    // The first row of a MyAnimeList or AniDB id keeps its place.
    EXPECT_EQ(index.rowByMal(10)->anidbId, 1);
    // The fourth row repeats AniDB id 1 and does not displace the first, but it can still be
    // reached through its own MyAnimeList id 40.
    EXPECT_EQ(index.rowByAnidb(1)->malId, 10);
    EXPECT_EQ(index.rowByAnidb(3)->malId, 30);

    // A season that is not an object and a type that is not a text are not read.
    const PallixMappingRow fourth = *index.rowByMal(40);
    EXPECT_EQ(fourth.tvdbSeason, std::nullopt);
    EXPECT_EQ(fourth.type, std::nullopt);
    EXPECT_TRUE(index.rowByMal(30)->isMovie());
    // The summary counts distinct TVDB ids, not rows: two rows share 500, and the null id of the
    // last row is not filed.
    EXPECT_EQ(index.logSummary(), QStringLiteral("1 tvdb entries"));
}

TEST(PallixIndexTest, ADocumentThatIsNoListIsEmptyAndOneThatIsNoJsonFails)
{
    // Valid JSON of the wrong shape is an empty index; a text cut off in the middle is an error,
    // so a broken file cannot pass for an empty one.
    EXPECT_TRUE(parsePallixIndex(QByteArrayView("{\"anidb_id\": 1}")).isEmpty());
    EXPECT_TRUE(parsePallixIndex(QByteArrayView("[]")).isEmpty());
    EXPECT_THROW(parsePallixIndex(QByteArrayView("[{\"anidb_id\": 1,")), JsonBodyError);
}

TEST(PallixIndexTest, LookupTakesTheFirstIdThatFindsRows)
{
    const PallixIndex index = parsePallixIndex(QByteArrayView(kPallix));
    // An AniDB id that is not in the file falls through to the TVDB id.
    EXPECT_EQ(anidbIdsOf(lookupPallixInIndex(index, {.anidb = 99, .tvdb = 500})), (QList<qint64>{1, 2}));
    // The AniDB id finds a row, so the two rows of TVDB id 500 are not added: results of several
    // ids are not merged.
    EXPECT_EQ(anidbIdsOf(lookupPallixInIndex(index, {.anidb = 3, .tvdb = 500})), QList<qint64>{3});
    EXPECT_EQ(anidbIdsOf(lookupPallixInIndex(index, {.tmdb = 71, .tvdb = 1})), QList<qint64>{3});
    EXPECT_EQ(anidbIdsOf(lookupPallixInIndex(index, {.imdb = QStringLiteral("tt03")})), QList<qint64>{3});
    // IMDb ids are compared with their case, so the upper-case form finds nothing.
    EXPECT_TRUE(lookupPallixInIndex(index, {.imdb = QStringLiteral("TT03")}).isEmpty());
    EXPECT_TRUE(lookupPallixInIndex(index, {}).isEmpty());
}

TEST(PallixMappingRowTest, RegularSeriesRows)
{
    // A row counts as a regular series unless its type is a movie, an OVA or a special, or either
    // provider puts it in season 0.
    struct Case
    {
        std::optional<QString> type;
        std::optional<qint64> tvdbSeason;
        std::optional<qint64> tmdbSeason;
        bool regular;
    };
    // A missing or unknown type does not rule a row out, and neither does a missing season. The
    // OVA is refused although its season is 1.
    const Case cases[] = {
            {std::nullopt, std::nullopt, std::nullopt, true},
            {QStringLiteral("ona"), 2, std::nullopt, true},
            {QStringLiteral("Unknown"), std::nullopt, 1, true},
            {QStringLiteral("TV"), 0, std::nullopt, false}, // specials
            {QStringLiteral("TV"), std::nullopt, 0, false},
            {QStringLiteral("MOVIE"), std::nullopt, std::nullopt, false},
            {QStringLiteral("OVA"), 1, std::nullopt, false},
            {QStringLiteral("SPECIAL"), std::nullopt, std::nullopt, false},
    };
    for (const Case &c : cases) {
        PallixMappingRow row;
        row.type = c.type;
        row.tvdbSeason = c.tvdbSeason;
        row.tmdbSeason = c.tmdbSeason;
        // Prints a dash for a row without a type when a case fails.
        EXPECT_EQ(row.isRegularSeries(), c.regular) << c.type.value_or(QStringLiteral("-")).toStdString();
    }
}

// ---- Anime-Lists ----------------------------------------------------------------

constexpr const char *kAnimeLists = R"(<?xml version="1.0" encoding="UTF-8"?>
<anime-list>
  <anime anidbid="100" tvdbid="7000" defaulttvdbseason="1" episodeoffset="12">
    <name>Second cour</name>
  </anime>
  <anime anidbid="200" tvdbid="7000" defaulttvdbseason="a" tmdbtv="900" tmdbseason="2" tmdboffset="-1">
    <mapping-list>
      <mapping anidbseason="1" tvdbseason="3" tmdbseason="4">;1-5;3-6+7;6-0;8;-9;10-;</mapping>
      <mapping anidbseason="0" tvdbseason="0">;1-1;</mapping>
    </mapping-list>
    <mapping-list><mapping anidbseason="1" tvdbseason="9" start="1"/></mapping-list>
  </anime>
  <anime anidbid="300" tvdbid="8000" defaulttvdbseason="1">
    <mapping-list><mapping anidbseason="1" tvdbseason="2" start="1" end="10" offset="10"/></mapping-list>
  </anime>
  <anime anidbid="301" tvdbid="8000">
    <mapping-list><mapping anidbseason="1" tvdbseason="2" start="1" end="10" offset="5"/></mapping-list>
  </anime>
  <anime anidbid="x" tvdbid="8000" defaulttvdbseason="2"/>
  <anime anidbid="400" tvdbid="unknown" tmdbtv="901" tmdbseason="1"/>
</anime-list>
)";

TEST(AnimeListsIndexTest, ReadsEntriesMappingsAndExplicitEpisodeLists)
{
    const AnimeListsIndex index = parseAnimeListsIndex(QByteArrayView(kAnimeLists));
    ASSERT_EQ(index.byTvdb.value(7000).size(), 2);
    ASSERT_EQ(index.byTvdb.value(8000).size(), 2); // the entry without a numeric AniDB id is skipped
    EXPECT_EQ(index.byTmdbTv.value(901).size(), 1); // kept for its TMDB id when its TVDB id is not a number
    // The TVDB id "unknown" must not be filed under 0, where unrelated entries would meet.
    EXPECT_FALSE(index.byTvdb.contains(0));

    const AnimeListEntry second = index.byTvdb.value(7000).at(1);
    // A default season of "a" stands for absolute numbering, so there is no season number to keep.
    EXPECT_EQ(second.defaultTvdbSeason, (AnimeListSeasonRef{.season = std::nullopt, .isAbsolute = true}));
    EXPECT_EQ(second.tmdbOffset, -1);
    // One element with both seasons gives a mapping for each provider; only
    // the first mapping list counts.
    ASSERT_EQ(second.mappings.size(), 3);
    // The first element yields a TVDB and a TMDB mapping, in this order, and the season 0 element
    // yields the third.
    EXPECT_EQ(second.mappings[0].provider, AnimeListProvider::tvdb);
    EXPECT_EQ(second.mappings[1].provider, AnimeListProvider::tmdb);
    EXPECT_EQ(second.mappings[1].season, 4);
    // From ";1-5;3-6+7;6-0;8;-9;10-;" just two pairs survive: 1 to 5, and 3 to both 6 and 7. A
    // target of 0, a missing dash and a missing side are each dropped without failing the entry.
    EXPECT_EQ(second.mappings[0].explicitMappings, (QList<AnimeListExplicitEpisodeMapping>{{1, {5}}, {3, {6, 7}}}));
    EXPECT_EQ(second.mappings[0].explicitMappings, second.mappings[1].explicitMappings);
}

// One lookup and its result. The TMDB id stands before the TVDB id, as in the call; the expected
// match lists AniDB id, season, episode and the kind of rule that matched. The name is shown on
// failure.
struct EpisodeCase
{
    const char *name;
    int episode;
    int season;
    std::optional<qint64> tmdb;
    std::optional<qint64> tvdb;
    std::optional<AnimeEpisodeMatch> expected;
};

TEST(AnimeListsIndexTest, EpisodeLookups)
{
    const AnimeListsIndex index = parseAnimeListsIndex(QByteArrayView(kAnimeLists));
    using K = AnimeListMatchKind;
    // Offsets are subtracted from the provider's episode. Default season: 13 - 12 = 1, while 12 -
    // 12 = 0 is no episode. Ranges are bounds on the AniDB side: episode 12 gives 2 (offset 10)
    // and 7 (offset 5), both within 1 to 10, so two anime compete and nothing is returned. Episode
    // 16 gives 6 and 11, and the second is out of range. With offset -1, episode 3 becomes 4.
    const EpisodeCase cases[] = {
            {"default season and offset", 13, 1, {}, 7000, AnimeEpisodeMatch{100, 1, 1, K::defaultMapping}},
            {"before the offset", 12, 1, {}, 7000, std::nullopt},
            {"episode 0", 0, 1, {}, 7000, std::nullopt},
            {"explicit by tvdb", 6, 3, {}, 7000, AnimeEpisodeMatch{200, 1, 3, K::explicitMapping}},
            {"explicit by tmdb", 7, 4, 900, {}, AnimeEpisodeMatch{200, 1, 3, K::explicitMapping}},
            {"a target of 0 maps nothing", 0, 3, {}, 7000, std::nullopt},
            // Two entries map season 2 episode 12 by range to different anime.
            {"ambiguous ranges", 12, 2, {}, 8000, std::nullopt},
            {"one range left", 16, 2, {}, 8000, AnimeEpisodeMatch{300, 1, 6, K::range}},
            {"tmdb default with a negative offset", 3, 2, 900, {}, AnimeEpisodeMatch{200, 1, 4, K::defaultMapping}},
            {"no tvdb match falls back to tmdb", 3, 2, 900, 7000, AnimeEpisodeMatch{200, 1, 4, K::defaultMapping}},
            {"no ids", 1, 1, {}, {}, std::nullopt},
    };
    for (const EpisodeCase &c : cases)
        EXPECT_EQ(lookupAnimeListEpisodeInIndex(index, c.episode, c.season, c.tmdb, c.tvdb), c.expected) << c.name;
}

TEST(AnimeListsIndexTest, AnExplicitMatchWinsOverAmbiguousRanges)
{
    // The first two ranges have no end. For episode 5 they give 5 and 3, two different anime,
    // while the third entry names 5 explicitly as its episode 4.
    const QByteArray xml = R"(<anime-list>
      <anime anidbid="1" tvdbid="5"><mapping-list><mapping anidbseason="1" tvdbseason="1" start="1" offset="0"/></mapping-list></anime>
      <anime anidbid="2" tvdbid="5"><mapping-list><mapping anidbseason="1" tvdbseason="1" start="1" offset="2"/></mapping-list></anime>
      <anime anidbid="3" tvdbid="5"><mapping-list><mapping anidbseason="1" tvdbseason="1">;4-5;</mapping></mapping-list></anime>
    </anime-list>)";
    const AnimeListsIndex index = parseAnimeListsIndex(xml);
    EXPECT_EQ(lookupAnimeListEpisodeInIndex(index, 5, 1, {}, 5),
              (AnimeEpisodeMatch{3, 1, 4, AnimeListMatchKind::explicitMapping}));
    // Episode 6 is in no explicit list, so the ranges decide; they give 6 and 4 for different
    // anime, and an ambiguous answer is no answer.
    EXPECT_EQ(lookupAnimeListEpisodeInIndex(index, 6, 1, {}, 5), std::nullopt);
}

TEST(AnimeListsIndexTest, SeasonAndShowIdSets)
{
    const AnimeListsIndex index = parseAnimeListsIndex(QByteArrayView(kAnimeLists));
    // Entry 100 takes part through its default season.
    EXPECT_EQ(lookupAnimeListSeasonIdsInIndex(index, 1, {}, 7000), QList<qint64>{100});
    // An absolute default season takes part in no season; a mapping of the season does.
    EXPECT_EQ(lookupAnimeListSeasonIdsInIndex(index, 3, {}, 7000), QList<qint64>{200});
    // Both anime are returned through their mappings for season 2. Unlike the episode lookup, a
    // set of several ids is a valid answer here.
    EXPECT_EQ(lookupAnimeListSeasonIdsInIndex(index, 2, {}, 8000), (QList<qint64>{300, 301}));
    EXPECT_EQ(lookupAnimeListSeasonIdsInIndex(index, 5, 900, 7000), QList<qint64>{});
    // No entry of TVDB id 7000 has a season 2, so the TMDB id is tried and finds entry 200. In the
    // line before, neither id knows season 5.
    EXPECT_EQ(lookupAnimeListSeasonIdsInIndex(index, 2, 900, 7000), QList<qint64>{200});
    // The TVDB id finds entries, so entry 400, filed under the TMDB id, is not added. In the next
    // line TVDB id 1 is unknown and the TMDB id takes over.
    EXPECT_EQ(lookupAnimeListShowIdsInIndex(index, 901, 7000), (QList<qint64>{100, 200}));
    EXPECT_EQ(lookupAnimeListShowIdsInIndex(index, 901, 1), QList<qint64>{400});
    EXPECT_EQ(lookupAnimeListShowIdsInIndex(index, {}, {}), QList<qint64>{});
}

TEST(AnimeListsIndexTest, RefusesDocumentTypesAndBrokenDocuments)
{
    // An entity declared in a document type is never expanded: the document is refused.
    const QByteArray withEntities = R"(<?xml version="1.0"?>
<!DOCTYPE anime-list [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>
<anime-list><anime anidbid="1" tvdbid="5"><name>&b;</name></anime></anime-list>)";
    EXPECT_THROW(parseAnimeListsIndex(withEntities), FormatException);
    // A document cut off early, and then one with crossed tags. An empty root element, by
    // contrast, is valid and gives an empty index.
    EXPECT_THROW(parseAnimeListsIndex(QByteArrayView("<anime-list><anime anidbid=\"1\">")), FormatException);
    EXPECT_THROW(parseAnimeListsIndex(QByteArrayView("<a><b></a>")), FormatException);
    EXPECT_TRUE(parseAnimeListsIndex(QByteArrayView("<anime-list/>")).isEmpty());
    // A document nested beyond any mapping file's shape is refused, not walked.
    QByteArray deep;
    // One hundred thousand open elements: code that descended by recursion could run out of stack
    // here, so the expected result is a FormatException and not a crash.
    for (int i = 0; i < 100'000; ++i)
        deep += "<a>";
    EXPECT_THROW(parseAnimeListsIndex(deep), FormatException);
}

} // namespace
} // namespace zorvan::mapping_parsers_test
