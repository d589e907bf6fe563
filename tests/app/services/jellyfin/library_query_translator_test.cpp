/*
 * Takes Plex-style filter maps through LibraryQuery and on to the parameters of both backends,
 * comparing the final encoded bytes. A row of the parameterised table gives one map and what is
 * expected at each stage, while the test body adds the paging values. The plain tests after it
 * cover sort texts, lists of kinds, further sort names and the Plex type numbers. No server takes
 * part: the translators are built in place with fixed texts.
 */
#include "app/services/jellyfin/library_query_translator.h"

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

using Params = QList<std::pair<QString, QString>>;

// The bytes a listing's query is sent as.
QByteArray encoded(const QueryParameters &parameters)
{
    // Comparing encoded bytes makes the order of the parameters and their escaping part of each
    // check.
    return encodeQueryParameters(parameters);
}
// Expected values go through the same encoder as the real ones, so a table row can hold readable
// text such as "1,4" without escaping it by hand.
QByteArray encoded(const Params &texts)
{
    QueryParameters parameters;
    for (const auto &[name, value] : texts)
        parameters.append({name, value});
    return encodeQueryParameters(parameters);
}

// One filter map read by the screen, and the parameters each backend gets for it.
struct TranslationCase
{
    // Also used as the suffix of the generated test name, so GoogleTest needs it to be unique
    // within the table and made of letters and digits.
    const char *name;
    Params filterMap;
    // The kind passed beside the map. When set, it takes precedence over the map's "type".
    std::optional<MediaKind> kindArgument;
    LibraryQuery query; // offset 40 and limit 20 are added by the test
    // The complete Plex list. Offset and limit are absent from it although the query carries them,
    // because this translator does not emit paging.
    Params plex;
    Params jellyfinTail; // the entries after "ImageTypeLimit"
    // Kept apart from the tail because the item types sit in the middle of the fixed head, before
    // "Fields".
    QString jellyfinItemTypes;
};

// Lets a table row build its query inside a braced list, naming just the fields that differ from a
// default query.
LibraryQuery filledQuery(std::function<void(LibraryQuery &)> fill)
{
    LibraryQuery query;
    fill(query);
    return query;
}

class LibraryQueryTranslationTest : public ::testing::TestWithParam<TranslationCase>
{};

TEST_P(LibraryQueryTranslationTest, FilterMapToQueryToBackendParameters)
{
    const TranslationCase &c = GetParam();
    // The table row is const and leaves paging out, so the values are added to a copy.
    LibraryQuery expected = c.query;
    expected.offset = 40;
    expected.limit = 20;
    // Both translators below are fed from this one query, so when this step fails, failures
    // further down may be no more than its consequence.
    const LibraryQuery query = libraryQueryFromPlexMap(c.filterMap, c.kindArgument, 40, 20);
    EXPECT_EQ(query, expected) << query.toString().toStdString() << "\n" << expected.toString().toStdString();

    EXPECT_EQ(encoded(PlexLibraryQueryTranslator().toQueryParameters(query)), encoded(c.plex));

    const QueryParameters jellyfin =
            JellyfinLibraryQueryTranslator(QStringLiteral("u1"), QStringLiteral("lib7"), QStringLiteral("Overview"))
                    .toQueryParameters(query);
    // The order counts, since bytes are compared: these entries have to stand in the same order as
    // the translator appends them.
    Params head{
            {QStringLiteral("userId"), QStringLiteral("u1")},
            {QStringLiteral("ParentId"), QStringLiteral("lib7")},
            {QStringLiteral("Recursive"), QStringLiteral("true")},
            {QStringLiteral("StartIndex"), QStringLiteral("40")},
            {QStringLiteral("Limit"), QStringLiteral("20")},
            {QStringLiteral("EnableTotalRecordCount"), QStringLiteral("true")},
            {QStringLiteral("IncludeItemTypes"), c.jellyfinItemTypes},
            {QStringLiteral("Fields"), QStringLiteral("Overview")},
            {QStringLiteral("EnableImageTypes"), QStringLiteral("Primary,Backdrop,Logo")},
            {QStringLiteral("ImageTypeLimit"), QStringLiteral("3")},
    };
    for (const auto &[name, value] : c.jellyfinTail)
        head.append({name, value});
    EXPECT_EQ(encoded(jellyfin), encoded(head));
}

// The item types sent when a query has no kind. That includes the two-type case, where the types
// become a filter and the kind stays unset.
const QString kAllTypes = QStringLiteral("Movie,Series,Episode,Audio");

// A row reads: name, filter map, kind argument, expected query, Plex parameters, Jellyfin tail,
// item types. For example, "year" given as "1999,abc,2001" becomes the years 1999 and 2001, then
// "year=1999,2001" for Plex and "Years" with the same two numbers for Jellyfin.
INSTANTIATE_TEST_SUITE_P(
        Cases, LibraryQueryTranslationTest,
        ::testing::Values(
                TranslationCase{"Empty", {}, std::nullopt, {}, {}, {}, kAllTypes},
                TranslationCase{"TwoTypesBecomeATypeFilter",
                                {{"type", "1,4"}},
                                std::nullopt,
                                filledQuery([](auto &x) {
                                    // Two type numbers cannot be held as one kind, so they are
                                    // kept as a general filter. Plex gets "1,4" back, while
                                    // Jellyfin gets no parameter for it and falls back to the full
                                    // list of types.
                                    x.filters = {LibraryFilter{"type", "=", {"1", "4"}}};
                                }),
                                {{"type", "1,4"}},
                                {},
                                kAllTypes},
                TranslationCase{"KindArgumentWins",
                                {{"type", "1"}, {"sort", "titleSort:desc"}},
                                MediaKind::show,
                                filledQuery([](auto &x) {
                                    // The argument says show, so the map's "1" is ignored and Plex
                                    // is sent "2". The sort field "titleSort" reaches Jellyfin
                                    // unchanged.
                                    x.kind = MediaKind::show;
                                    x.sort = LibrarySort{"titleSort", LibrarySortDirection::descending};
                                }),
                                {{"type", "2"}, {"sort", "titleSort:desc"}},
                                {{"SortBy", "titleSort"}, {"SortOrder", "Descending"}},
                                "Series"},
                TranslationCase{"UnknownTypeNumberGivesNoKind", {{"type", "5"}}, std::nullopt, {}, {}, {}, kAllTypes},
                TranslationCase{"YearsKeepTheNumbersOnly",
                                {{"type", "1"}, {"year", "1999,abc,2001"}, {"sort", "addedAt"}},
                                std::nullopt,
                                filledQuery([](auto &x) {
                                    // "abc" is dropped without losing its neighbours. The sort
                                    // text has no direction, so it is read as ascending and
                                    // written out for Plex as "addedAt:asc".
                                    x.kind = MediaKind::movie;
                                    x.years = QList<int>{1999, 2001};
                                    x.sort = LibrarySort{"addedAt", LibrarySortDirection::ascending};
                                }),
                                {{"type", "1"}, {"sort", "addedAt:asc"}, {"year", "1999,2001"}},
                                {{"Years", "1999,2001"}, {"SortBy", "DateCreated"}, {"SortOrder", "Ascending"}},
                                "Movie"},
                TranslationCase{"YearWithoutANumberGivesNone", {{"year", "abc"}}, std::nullopt, {}, {}, {}, kAllTypes},
                TranslationCase{"GenreIsNotSplitAndOtherKeysBecomeFilters",
                                {{"genre", "12,34"},
                                 {"studio", "A24,Neon"},
                                 {"contentRating", "PG"},
                                 {"tag", "x"},
                                 {"includeCollections", "1"},
                                 {"resolution", ""}},
                                std::nullopt,
                                filledQuery([](auto &x) {
                                    // The comma in a genre belongs to its value, whereas "studio"
                                    // is split into two values. "includeCollections" and the empty
                                    // "resolution" leave no trace in the query. For Plex, the
                                    // general filter comes last although "studio" stood second in
                                    // the map, and Jellyfin gets nothing for it.
                                    x.genres = QStringList{"12,34"};
                                    x.officialRatings = QStringList{"PG"};
                                    x.tags = QStringList{"x"};
                                    x.filters = {LibraryFilter{"studio", "=", {"A24", "Neon"}}};
                                }),
                                {{"genre", "12,34"}, {"contentRating", "PG"}, {"tag", "x"}, {"studio", "A24,Neon"}},
                                {{"Genres", "12,34"}, {"OfficialRatings", "PG"}, {"Tags", "x"}},
                                kAllTypes},
                TranslationCase{"UnwatchedFavouritesSearchAndHash",
                                {{"unwatched", "1"},
                                 {"favorite", "1"},
                                 {"title", "alien"},
                                 {"alphaPrefix", "#"},
                                 {"sort", ":asc"}},
                                std::nullopt,
                                filledQuery([](auto &x) {
                                    // "unwatched" is stored the other way round, as includeWatched
                                    // being false. On Jellyfin both flags share one "Filters"
                                    // entry, and "#" turns into "NameLessThan" with "A" instead of
                                    // a prefix. The sort ":asc" names no field, so no sort is set.
                                    x.includeWatched = false;
                                    x.favoritesOnly = true;
                                    x.search = "alien";
                                    x.nameStartsWith = "#";
                                }),
                                {{"title", "alien"}, {"unwatched", "1"}, {"alphaPrefix", "#"}},
                                {{"Filters", "IsUnplayed,IsFavorite"}, {"SearchTerm", "alien"}, {"NameLessThan", "A"}},
                                kAllTypes},
                TranslationCase{"LetterAndLastViewedOfShows",
                                {{"type", "2"}, {"alphaPrefix", "B"}, {"sort", "lastViewedAt:desc"}},
                                std::nullopt,
                                filledQuery([](auto &x) {
                                    // For shows, "lastViewedAt" becomes "SeriesDatePlayed" on
                                    // Jellyfin. A plain letter is sent as "NameStartsWith", unlike
                                    // the "#" above.
                                    x.kind = MediaKind::show;
                                    x.nameStartsWith = "B";
                                    x.sort = LibrarySort{"lastViewedAt", LibrarySortDirection::descending};
                                }),
                                {{"type", "2"}, {"sort", "lastViewedAt:desc"}, {"alphaPrefix", "B"}},
                                {{"SortBy", "SeriesDatePlayed"}, {"SortOrder", "Descending"}, {"NameStartsWith", "B"}},
                                "Series"},
                TranslationCase{"AFilterReplacesAnEarlierParameterInPlace",
                                {{"type", "1"}, {"sort", "rating"}, {"custom", "v"}},
                                std::nullopt,
                                filledQuery([](auto &x) {
                                    // The key "custom" has no field of its own in the query, so it
                                    // becomes a filter that Plex receives after the sort and
                                    // Jellyfin does not receive. "rating" is renamed to
                                    // "CommunityRating".
                                    x.kind = MediaKind::movie;
                                    x.sort = LibrarySort{"rating", LibrarySortDirection::ascending};
                                    x.filters = {LibraryFilter{"custom", "=", {"v"}}};
                                }),
                                {{"type", "1"}, {"sort", "rating:asc"}, {"custom", "v"}},
                                {{"SortBy", "CommunityRating"}, {"SortOrder", "Ascending"}},
                                "Movie"}),
        [](const auto &info) { return std::string(info.param.name); });

// The text is cut at its last colon: "a:desc:asc" gives the field "a:desc" in ascending order. No
// direction means ascending. Without a field there is no sort, whether the text is absent, empty
// or a direction alone.
TEST(LibraryQueryTranslator, ParsesSortTexts)
{
    using D = LibrarySortDirection;
    const QList<std::pair<std::optional<QString>, std::optional<LibrarySort>>> cases{
            {std::nullopt, std::nullopt},
            {QString(), std::nullopt},
            {QStringLiteral(":desc"), std::nullopt},
            {QStringLiteral(":asc"), std::nullopt},
            {QStringLiteral("title"), LibrarySort{"title", D::ascending}},
            {QStringLiteral("title:asc"), LibrarySort{"title", D::ascending}},
            {QStringLiteral("addedAt:desc"), LibrarySort{"addedAt", D::descending}},
            {QStringLiteral("a:desc:asc"), LibrarySort{"a:desc", D::ascending}},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(LibraryQueryTranslator::parseSortParam(text), expected) << text.value_or("<none>").toStdString();
}

TEST(LibraryQueryTranslator, KindListsAndTheRestOfTheSortTable)
{
    LibraryQuery query;
    // A collection yields no Plex type here, so of the two kinds only movie remains, as "type=1".
    // Jellyfin can express both, as "Movie,BoxSet".
    query.includeKinds = {MediaKind::movie, MediaKind::collection};
    // A filter without values is still sent to Plex, as a name with an empty value.
    query.filters = {LibraryFilter{"label", "!=", {}}};
    EXPECT_EQ(encoded(PlexLibraryQueryTranslator().toQueryParameters(query)), "type=1&label=");

    // Without a parent no "ParentId" is sent.
    const JellyfinLibraryQueryTranslator jellyfin(QStringLiteral("u"), std::nullopt, QStringLiteral("F"));
    // Paging was not set on this query, so zeros are sent instead of the entries being left out.
    // Commas inside a value are escaped as "%2C".
    EXPECT_EQ(encoded(jellyfin.toQueryParameters(query)),
              "userId=u&Recursive=true&StartIndex=0&Limit=0&EnableTotalRecordCount=true&IncludeItemTypes=Movie%2CBoxSet"
              "&Fields=F&EnableImageTypes=Primary%2CBackdrop%2CLogo&ImageTypeLimit=3");

    query.includeKinds = {MediaKind::collection};
    EXPECT_TRUE(PlexLibraryQueryTranslator().toQueryParameters(query).size() == 1); // no "type", only the filter

    // Each entry gives a field, the query's kind and the expected "SortBy". "episode.addedAt" maps
    // to two sort keys, which still travel as one value with an escaped comma.
    const QList<std::tuple<QString, std::optional<MediaKind>, QString>> sorts{
            {"dateCreated", std::nullopt, "DateCreated"},
            {"episode.addedAt", std::nullopt, "DateLastContentAdded,SortName"},
            {"premiereDate", std::nullopt, "PremiereDate"},
            {"datePlayed", MediaKind::movie, "DatePlayed"},
            {"name", std::nullopt, "SortName"},
            {"playCount", std::nullopt, "PlayCount"},
            {"random", std::nullopt, "Random"},
            {"Title", std::nullopt, "Title"}, // matched exactly, so passed on as it is
    };
    for (const auto &[field, kind, sortBy] : sorts) {
        LibraryQuery sorted;
        sorted.kind = kind;
        sorted.sort = LibrarySort{field, LibrarySortDirection::ascending};
        const QByteArray bytes = encoded(jellyfin.toQueryParameters(sorted));
        // The text on both sides pins the value down: with "&SortOrder" right behind it, "Title"
        // would not match a longer value that merely starts with "Title".
        EXPECT_TRUE(bytes.contains("&SortBy=" + encodeUriComponent(sortBy) + "&SortOrder=Ascending"))
                << field.toStdString() << ": " << bytes.toStdString();
    }
}

// Going from kind to number and back has to return the same kind, so no two of the listed kinds
// may share a number. Where there is no counterpart, as for photo or the number 5, both functions
// return nullopt and not some default.
TEST(LibraryQueryTranslator, PlexTypeNumbersBothWays)
{
    for (MediaKind kind : {MediaKind::movie, MediaKind::show, MediaKind::season, MediaKind::episode, MediaKind::artist,
                           MediaKind::album, MediaKind::track}) {
        const auto number = plexTypeNumber(kind);
        ASSERT_TRUE(number.has_value());
        EXPECT_EQ(mediaKindFromPlexType(*number), kind);
    }
    EXPECT_EQ(plexTypeNumber(MediaKind::photo), std::nullopt);
    EXPECT_EQ(mediaKindFromPlexType(5), std::nullopt);
}

} // namespace
