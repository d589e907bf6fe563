// How MyAnimeList's anime records and pages are read: strict texts and lists,
// lenient numbers, the page rules and the derived values.

#include "app/trackers/core/mal/mal_anime.h"
#include "app/utils/errors.h"
#include "app/utils/json.h"

#include <gtest/gtest.h>

// A namespace of its own: the test sources are compiled in unity batches.
namespace zorvan::test::mal_anime_tests {

// Dumps the literal and parses the bytes again, so the code under test gets a value that came
// through DecodedJson::parse, not one assembled by hand.
JsonValue decoded(const Json &json)
{
    return DecodedJson::parse(QByteArray::fromStdString(json.dump()));
}

MalAnime anime(const Json &json)
{
    return MalAnime::fromJson(decoded(json));
}

TEST(MalAnimeTest, PagesTakeObjectNodesWithTheirRanks)
{
    // Six entries, four items: the one without a node and the bare text are dropped. Rank 5
    // belongs to the dropped entry and goes with it, which keeps ranks and items parallel by
    // index.
    const Json answer{
            {"data",
             Json::array({Json{{"node", {{"id", 1}}}, {"ranking", {{"rank", 4}}}}, Json{{"ranking", {{"rank", 5}}}},
                          Json{{"node", {{"id", 2}}}}, Json{{"node", {{"id", 3}}}, {"ranking", {{"rank", 0}}}},
                          Json{{"node", {{"id", 4}}}, {"ranking", {{"rank", "7"}}}}, "junk"})},
            {"paging", {{"next", ""}}}};
    const MalPage<MalAnime> page = MalPage<MalAnime>::fromJson(decoded(answer));
    ASSERT_EQ(page.items.size(), 4);
    EXPECT_EQ(page.items[1].id, 2);
    // Rank 4 is kept and the text "7" reads as 7. A missing ranking and a rank of 0 both become
    // nullopt, but still take their slot.
    EXPECT_EQ(page.ranks, (QList<std::optional<int>>{4, std::nullopt, std::nullopt, 7}));
    // An empty next link counts as no further page.
    EXPECT_FALSE(page.hasNext);
    EXPECT_TRUE(MalPage<MalAnime>::fromJson(decoded(Json{{"data", Json::array()}, {"paging", {{"next", "https://x"}}}}))
                        .hasNext);
    // A root that is a list, or no value at all, gives the default page instead of an error.
    EXPECT_EQ(MalPage<MalAnime>::fromJson(decoded(Json::array())), MalPage<MalAnime>{});
    EXPECT_EQ(MalPage<MalAnime>::fromJson(std::nullopt), MalPage<MalAnime>{});
    EXPECT_TRUE(MalPage<MalAnime>::fromJson(decoded(Json{{"data", {{"node", {{"id", 1}}}}}})).items.isEmpty());
}

TEST(MalAnimeTest, WrongTypesFailTheWholeRecord)
{
    // One badly typed member per record, some of them nested. Texts, objects and lists are strict,
    // and so is mean when it arrives as a text; one bad member costs the whole record.
    const Json wrong[] = {
            Json{{"title", 5}},
            Json{{"main_picture", "x"}},
            Json{{"genres", Json::object()}},
            Json{{"genres", Json::array({"Action"})}},
            Json{{"alternative_titles", {{"synonyms", Json::array({1})}}}},
            Json{{"mean", "8.5"}},
            Json{{"broadcast", {{"start_time", 2300}}}},
    };
    for (const Json &json : wrong)
        EXPECT_THROW(anime(json), TypeError) << json.dump();
    // The lenient side: a numeric text is read (id 7), a fraction is cut off (12.9 gives 12), an
    // unreadable rank becomes nullopt, and a null title counts as absent, not as a wrong type.
    const MalAnime lenient =
            anime(Json{{"id", "7"}, {"num_episodes", 12.9}, {"rank", "x"}, {"title", nullptr}, {"mean", 8}});
    EXPECT_EQ(lenient.id, 7);
    EXPECT_EQ(lenient.numEpisodes, 12);
    EXPECT_EQ(lenient.rank, std::nullopt);
    EXPECT_EQ(lenient.title, std::nullopt);
    EXPECT_EQ(lenient.mean, 8.0);
}

TEST(MalAnimeTest, DerivedValues)
{
    // 1410 / 60 is 23.5 and gives 24, where a truncating division would give 23. A duration of 0
    // means unknown.
    EXPECT_EQ(anime(Json{{"average_episode_duration", 1410}}).runtimeMinutes(), 24);
    EXPECT_EQ(anime(Json{{"average_episode_duration", 0}}).runtimeMinutes(), std::nullopt);
    // The year comes from the leading four digits of the date, so a date without a day still
    // works, while "201" is too short. The season's year wins over the date's when both are there.
    EXPECT_EQ(anime(Json{{"start_date", "2019-04"}}).year(), 2019);
    EXPECT_EQ(anime(Json{{"start_date", "201"}}).year(), std::nullopt);
    EXPECT_EQ(anime(Json{{"start_date", "2019-04"}, {"start_season", {{"year", 2018}}}}).year(), 2018);
    // An empty English title must not hide the main title.
    EXPECT_EQ(anime(Json{{"alternative_titles", {{"en", ""}}}, {"title", "Kaubōi"}}).displayTitle(),
              QStringLiteral("Kaubōi"));
    EXPECT_EQ(anime(Json::object()).displayTitle(), QString());
    // The lookup goes by MyAnimeList's raw code, so a text already in display form finds nothing.
    EXPECT_EQ(anime(Json{{"rating", "pg_13"}}).certification(), QStringLiteral("PG-13"));
    EXPECT_EQ(anime(Json{{"rating", "PG-13"}}).certification(), std::nullopt);
    EXPECT_EQ(anime(Json{{"rating", "r+"}}).certification(), QStringLiteral("R+"));
    // The first studio decides: its empty name gives nullopt and the search does not move on to
    // the second.
    EXPECT_EQ(anime(Json{{"studios", Json::array({Json{{"name", ""}}, Json{{"name", "Sunrise"}}})}}).primaryStudio(),
              std::nullopt);
    EXPECT_EQ(anime(Json{{"genres", Json::array({Json::object(), Json{{"name", "Action"}}})}}).genreNames(),
              QStringList{QStringLiteral("Action")});
    // Nameless genres are left out, and when none remains the result is nullopt, not an empty
    // list.
    EXPECT_EQ(anime(Json{{"genres", Json::array({Json::object()})}}).genreNames(), std::nullopt);
    // The large picture is blank after trimming, so the medium one is used, itself trimmed.
    EXPECT_EQ(anime(Json{{"main_picture", {{"medium", " m "}, {"large", " "}}}}).mainPicture->primary(),
              QStringLiteral("m"));
    EXPECT_TRUE(anime(Json{{"media_type", "movie"}}).isMovie());
}

TEST(MalAnimeTest, DetailExtrasAndCharacters)
{
    Json related = Json::array();
    for (int i = 0; i < 25; ++i)
        related.push_back(Json{{"node", {{"id", i}}}, {"relation_type", i == 0 ? "" : "sequel"}});
    related[1] = Json{{"relation_type", "prequel"}}; // no node: skipped, but it takes a place
    const Json answer{{"id", 1},
                      {"related_anime", related},
                      {"recommendations", Json::array({Json{{"node", {{"id", 9}}}, {"num_recommendations", "3"}}})},
                      {"statistics", {{"num_list_users", 10}, {"status", {{"watching", "4"}, {"plan_to_watch", 2}}}}},
                      {"background", " Made in 1998. "}};
    const MalAnimeDetail detail = MalAnimeDetail::fromJson(decoded(answer));
    // The limit of 20 is applied before entries without a node are dropped: places 0 to 19 are
    // looked at, place 1 yields nothing, and 19 relations remain, the last with id 19.
    EXPECT_EQ(detail.relations.size(), 19);
    EXPECT_EQ(detail.relations.front().relationType, std::nullopt);
    EXPECT_EQ(detail.relations.back().node.id, 19);
    ASSERT_EQ(detail.recommendations.size(), 1);
    EXPECT_EQ(detail.recommendations.front().numRecommendations, 3);
    ASSERT_TRUE(detail.statistics.has_value());
    EXPECT_EQ(detail.statistics->listUsers, 10);
    EXPECT_EQ(detail.statistics->watching, 4);
    EXPECT_EQ(detail.statistics->planToWatch, 2);
    EXPECT_EQ(detail.statistics->completed, std::nullopt);
    EXPECT_EQ(detail.background, QStringLiteral("Made in 1998."));

    // The role is read beside the node, so the "x" inside it is ignored. A lone last name gets no
    // stray space.
    const Json characters{{"data",
                           Json::array({Json{{"role", "Main"}, {"node", {{"last_name", "Spiegel"}, {"role", "x"}}}},
                                        Json{{"node",
                                              {{"first_name", "Faye"},
                                               {"last_name", "Valentine"},
                                               {"main_picture", {{"medium", "f.jpg"}}}}}},
                                        Json{{"role", ""}}})}};
    // Unlike fromJson, this reading hands over whole entries: the one without a node still becomes
    // an item, an empty character, and no ranks are collected.
    const MalPage<MalCharacter> page = MalPage<MalCharacter>::fromJsonEntries(decoded(characters));
    ASSERT_EQ(page.items.size(), 3);
    EXPECT_EQ(page.items[0], (MalCharacter{QStringLiteral("Spiegel"), QStringLiteral("Main"), std::nullopt}));
    EXPECT_EQ(page.items[1], (MalCharacter{QStringLiteral("Faye Valentine"), std::nullopt, QStringLiteral("f.jpg")}));
    EXPECT_EQ(page.items[2], MalCharacter{});
    EXPECT_TRUE(page.ranks.isEmpty());
}

} // namespace zorvan::test::mal_anime_tests
