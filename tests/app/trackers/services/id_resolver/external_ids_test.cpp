/*
 * Checks how an ExternalIds value is read from an old Plex agent guid, a list of guid objects, a
 * Jellyfin provider map and its own JSON form, and then how it is used: to filter candidate items,
 * to name a history row and to be merged with another set. The parsing checks compare whole
 * values, so an id that lands in the wrong field fails just as a missing one does. Input that
 * cannot be used gives unset ids, not an error.
 */
#include "app/media/items/external_ids.h"
#include "app/utils/json/decoded_json.h"

#include <gtest/gtest.h>

namespace zorvan::external_ids_test {
namespace {

// Arguments go in the order IMDb, TMDB, TVDB, AniDB, and {} leaves one unset: ids({}, {}, "81797")
// holds a TVDB id alone.
ExternalIds ids(std::optional<QString> imdb, std::optional<QString> tmdb = {}, std::optional<QString> tvdb = {},
                std::optional<QString> anidb = {})
{
    return ExternalIds{.imdb = imdb, .tmdb = tmdb, .tvdb = tvdb, .anidb = anidb};
}

const ExternalIds none;

struct LegacyCase
{
    const char *guid;
    ExternalIds expected;
};

TEST(ExternalIdsTest, LegacyAgentGuids)
{
    // The agent decides how strict the reading is. Under hama, bare IMDb digits gain the "tt"
    // prefix, while the imdb agent refuses them; both lower an upper-case "TT". The hama source
    // tvdb2 counts as TVDB but tvdb1 does not, and tsdb gives a TMDB id. A query such as ?lang=en
    // is dropped, yet further path segments (81189/2/3) refuse the whole guid. The twenty-digit
    // number does not fit 64 bits, so it gives no id.
    const LegacyCase cases[] = {
            {"com.plexapp.agents.hama://tvdb2-81797?lang=en", ids({}, {}, QStringLiteral("81797"))},
            {"com.plexapp.agents.hama://tvdb-81797", ids({}, {}, QStringLiteral("81797"))},
            {"com.plexapp.agents.hama://tvdb1-81797", none},
            {"com.plexapp.agents.hama://anidb-1", ids({}, {}, {}, QStringLiteral("1"))},
            {"com.plexapp.agents.hama://imdb-0111161", ids(QStringLiteral("tt0111161"))},
            {"com.plexapp.agents.hama://imdb-TT0111161", ids(QStringLiteral("tt0111161"))},
            {"com.plexapp.agents.hama://tsdb-603", ids({}, QStringLiteral("603"))},
            {"com.plexapp.agents.hama://-81797", none},
            {"com.plexapp.agents.hama://tvdb-", none},
            {"com.plexapp.agents.hama://anidb-12a", none},
            {"com.plexapp.agents.hama://other-5", none},
            {"com.plexapp.agents.imdb://0111161", none},
            {"com.plexapp.agents.imdb://TT0111161?lang=en", ids(QStringLiteral("tt0111161"))},
            {"com.plexapp.agents.themoviedb://603?lang=en", ids({}, QStringLiteral("603"))},
            {"com.plexapp.agents.themoviedb://99999999999999999999", none},
            {"com.plexapp.agents.thetvdb://81189/2/3?lang=en", none},
            {"com.plexapp.agents.thetvdb://81189", ids({}, {}, QStringLiteral("81189"))},
            {"plex://movie/5d776b59ad5437001f79c6f8", none},
            {"com.plexapp.agents.none://12", none},
            {"", none},
            {"not a uri", none},
    };
    // The guid is streamed into the message because a failing EXPECT_EQ does not stop the loop and
    // would not otherwise tell which row failed.
    for (const LegacyCase &c : cases)
        EXPECT_EQ(ExternalIds::fromLegacyPlexGuid(QString::fromUtf8(c.guid)), c.expected) << c.guid;
    EXPECT_EQ(ExternalIds::fromLegacyPlexGuid(std::nullopt), none);
    // Digits of another script are no decimal id.
    EXPECT_EQ(ExternalIds::fromLegacyPlexGuid(QStringLiteral("com.plexapp.agents.imdb://tt\u0661\u0662")), none);
}

TEST(ExternalIdsTest, GuidListsKeepTheLastOfEachKindAndTheImdbTextAsItIs)
{
    const Json guids = Json::parse(R"([{"id":"imdb://TT0133093"},{"id":"tmdb://603"},{"id":"tmdb://abc"},
                                      {"id":"tvdb://81189"},{"id":7},"imdb://tt1",{"id":"anidb://5"}])");
    // TMDB ends up unset because the later "abc" replaces 603 and is then no number: a bad last
    // entry does not bring the earlier one back. The numeric id and the bare string are passed
    // over, so "tt1" does not replace the first IMDb id, and AniDB is not taken from such a list.
    // Unlike the legacy reader, this one keeps the upper-case "TT".
    EXPECT_EQ(ExternalIds::fromGuids(guids), ids(QStringLiteral("TT0133093"), {}, QStringLiteral("81189")));
}

TEST(ExternalIdsTest, JellyfinProviderIdsAndTheCandidatesTheyMatch)
{
    // An empty value is skipped and does not clear the earlier entry; of two
    // spellings of one key the later wins.
    const Json providerIds =
            Json::parse(R"({"Tmdb":"603","tmdb":"","Imdb":"tt1","IMDB":"tt0133093","Tvdb":"x","AniDB":"5"})");
    // The non-numeric Tvdb value is dropped, and AniDB is not read from provider ids.
    EXPECT_EQ(ExternalIds::fromJellyfinProviderIds(providerIds),
              ids(QStringLiteral("tt0133093"), QStringLiteral("603")));

    const QList<Json> items = {
            Json::parse(R"({"Id":"a","ProviderIds":{"Imdb":"TT0133093"}})"),
            Json::parse(R"({"Id":"b","ProviderIds":{"Tmdb":"603"}})"),
            Json::parse(R"({"Id":"c","ProviderIds":"tmdb=603"})"),
            Json::parse(R"({"Id":"d","ProviderIds":{"AniDB":"5","Tvdb":"81189"}})"),
            Json::parse(R"({"Id":"e"})"),
            Json::parse(R"({"Id":"f","ProviderIds":{"Imdb":"tt0133093"}})"),
    };
    // Sharing one id is enough to match: item b has just the TMDB id and f just the IMDb id. Item
    // d shares only AniDB 5, which does not count, and item a differs in letter case, so it stays
    // out. A ProviderIds that is a string or absent matches nothing.
    const ExternalIds wanted = ids(QStringLiteral("tt0133093"), QStringLiteral("603"), {}, QStringLiteral("5"));
    QStringList matched;
    for (const Json &item : ExternalIds::jellyfinCandidatesMatching(items, wanted))
        matched << QString::fromStdString(item["Id"].get<std::string>());
    EXPECT_EQ(matched, (QStringList{QStringLiteral("b"), QStringLiteral("f")}));

    // The decoded form of a server answer reads the same.
    QList<JsonValue> decoded;
    for (const Json &item : items)
        decoded << DecodedJson::parse(QByteArray::fromStdString(item.dump()));
    // Item d is the single one with this TVDB id, so it is found here although it failed above.
    EXPECT_EQ(ExternalIds::jellyfinCandidatesMatching(decoded, ids({}, {}, QStringLiteral("81189"))).size(), 1);
}

TEST(ExternalIdsTest, JsonFormWritesNumbersAndReadsAnyNumber)
{
    const ExternalIds all =
            ids(QStringLiteral("tt0133093"), QStringLiteral("603"), QStringLiteral("81189"), QStringLiteral("1"));
    // IMDb stays a string because of its prefix; the other three become JSON numbers. Fields keep
    // this order, and unset ids are left out rather than written as null.
    EXPECT_EQ(all.toJson().dump(), R"({"imdb":"tt0133093","tmdb":603,"tvdb":81189,"anidb":1})");
    EXPECT_EQ(ExternalIds::fromJson(all.toJson()), all);
    EXPECT_EQ(ids({}, {}, QStringLiteral("5")).toJson().dump(), R"({"tvdb":5})");
    EXPECT_EQ(none.toJson().dump(), "{}");

    // Fractions are cut toward zero, so 603.9 reads as 603 and -2.5 as -2, and a negative number
    // is accepted. The TVDB id is lost because a string is not taken where a number is expected.
    EXPECT_EQ(ExternalIds::fromJson(Json::parse(R"({"imdb":null,"tmdb":603.9,"tvdb":"81189","anidb":-2.5})")),
              ids({}, QStringLiteral("603"), {}, QStringLiteral("-2")));
    // A numeric IMDb id is refused, and 1e300 is far beyond the 64-bit range, so neither field is
    // set.
    EXPECT_EQ(ExternalIds::fromJson(Json::parse(R"({"imdb":5,"tmdb":1e300})")), none);
    EXPECT_EQ(ExternalIds::fromJson(Json::parse("[1]")), none);
}

TEST(ExternalIdsTest, HistoryRowIdentityPrefersImdbThenTmdbThenTvdb)
{
    EXPECT_EQ(trackerExternalRowIdentity(ids(QStringLiteral("tt1"), QStringLiteral("2"), QStringLiteral("3"))),
              QStringLiteral("imdb=tt1"));
    EXPECT_EQ(trackerExternalRowIdentity(ids({}, QStringLiteral("2"), QStringLiteral("3"))), QStringLiteral("tmdb=2"));
    EXPECT_EQ(trackerExternalRowIdentity(ids({}, {}, QStringLiteral("3"))), QStringLiteral("tvdb=3"));

    // AniDB alone is an id, but names no history row.
    const ExternalIds anidbOnly = ids({}, {}, {}, QStringLiteral("9"));
    EXPECT_TRUE(anidbOnly.hasAny());
    // A true hasAny() therefore does not promise an identity; callers have to handle nullopt
    // separately.
    EXPECT_EQ(trackerExternalRowIdentity(anidbOnly), std::nullopt);
    EXPECT_FALSE(none.hasAny());
}

TEST(ExternalIdsTest, FillFromTakesOnlyTheMissingIds)
{
    const ExternalIds fromList = ids({}, QStringLiteral("603"));
    const ExternalIds legacy = ids(QStringLiteral("tt1"), QStringLiteral("999"), {}, QStringLiteral("4"));
    // The receiver wins where both sides have an id, so 603 stays and 999 is ignored. TVDB is
    // missing on both sides and remains unset.
    EXPECT_EQ(fromList.fillFrom(legacy), ids(QStringLiteral("tt1"), QStringLiteral("603"), {}, QStringLiteral("4")));
}

} // namespace
} // namespace zorvan::external_ids_test
