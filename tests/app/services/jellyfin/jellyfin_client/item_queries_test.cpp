/*
 * Checks the pure helpers that prepare item queries and read their answers: requested row fields,
 * rows and page totals, library filters and sort options. Each test feeds literal JSON or a small
 * case table straight into the helper, with no client or server involved. Malformed entries are
 * mixed in with good ones on purpose, because the helpers are expected to drop a bad value and
 * keep the rest. Titles are compared as English text taken from a default-constructed locale.
 */
#include "app/services/jellyfin/jellyfin_client/parts/item_queries.h"

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"

#include <gtest/gtest.h>

using namespace zorvan;
using namespace zorvan::jellyfin_queries;

namespace {

JsonValue body(const char *json)
{
    return DecodedJson::parse(QByteArray(json));
}

// Also checks that key and title agree for each value, so callers need to compare the keys only. A
// filter name that is absent from the map gives an empty list.
QStringList valuesOf(const LibraryFilterResult &result, const char *name)
{
    QStringList values;
    for (const MediaFilterValue &value : result.values.value(QString::fromLatin1(name))) {
        EXPECT_EQ(value.key, value.title);
        values.append(value.key);
    }
    return values;
}

// Joins filter, type, key and title with slashes, so one string comparison covers all four along
// with the order of the filters.
QStringList filterNames(const LibraryFilterResult &result)
{
    QStringList names;
    for (const MediaFilter &filter : result.filters)
        names.append(filter.filter + QLatin1Char('/') + filter.filterType + QLatin1Char('/') + filter.key
                     + QLatin1Char('/') + filter.title);
    return names;
}

} // namespace

TEST(JellyfinItemQueries, EmbyWidensRowFieldsWithWhatTheyLackInOrder)
{
    const struct
    {
        QString base;
        QString emby;
    } cases[] = {
            {folderBrowseFields,
             "UserData,PremiereDate,OriginalTitle,SortName,ProductionYear,OfficialRating,"
             "DateCreated,UserDataLastPlayedDate"},
            {hubRowFields, "Overview,ProductionYear,OfficialRating,PremiereDate,DateCreated,UserDataLastPlayedDate"},
            {"A, ProductionYear ,OfficialRating,PremiereDate,DateCreated,UserDataLastPlayedDate",
             "A, ProductionYear ,OfficialRating,PremiereDate,DateCreated,UserDataLastPlayedDate"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(withDialectRowFields(c.base, MediaBrowserDialect::emby), c.emby) << c.base.toStdString();
        EXPECT_EQ(withDialectRowFields(c.base, MediaBrowserDialect::jellyfin), c.base);
    }
}

TEST(JellyfinItemQueries, RowsAndPageTotalsOfEveryAnswerShape)
{
    // Rows are the objects found either under Items or in a bare top-level array; numbers, strings
    // and nulls between them are skipped. An Items value that is itself an object does not count
    // as a row.
    EXPECT_EQ(itemRows(body(R"({"Items":[{"Id":"a"},3,"x",{"Id":"b"}]})")).size(), 2);
    EXPECT_EQ(itemRows(body(R"([{"Id":"a"},null])")).size(), 1);
    for (const char *other : {R"({"Items":{"Id":"a"}})", R"({"Id":"a"})", "7", "null"})
        EXPECT_TRUE(itemRows(body(other)).isEmpty()) << other;

    const JsonValue withTotal = body(R"({"Items":[],"TotalRecordCount":7})");
    const JsonValue without = body(R"({"Items":[]})");
    const JsonValue realTotal = body(R"({"TotalRecordCount":7.5})");
    const struct
    {
        const JsonValue *body;
        qsizetype rows;
        int offset, limit;
        bool singlePage;
        int total;
    } cases[] = {
            {&without, 50, 100, 50, false, 151}, {&without, 49, 100, 50, false, 149},
            {&without, 50, 100, 0, false, 150},  {&without, 20, 0, 20, true, 20},
            {&withTotal, 50, 100, 50, false, 7}, {&realTotal, 5, 0, 5, false, 6},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pageTotalCount(*c.body, c.rows, c.offset, c.limit, c.singlePage), c.total)
                << c.rows << " rows at " << c.offset << " limit " << c.limit;
}

TEST(JellyfinItemQueries, LibraryFiltersFromAPayload)
{
    const i18n::LocaleSettings locale;
    const auto &texts = locale.currentTranslations();

    const JsonValue payload = body(
            R"({"Genres":["b","A","",7,"a"],"Years":[2019,2021.7,"2020","x",null],"OfficialRatings":"PG","Tags":[]})");
    const LibraryFilterResult result = libraryFilters(texts, MediaKind::movie, &payload);
    // The ratings value is a plain string instead of a list and the tag list is empty, so neither
    // produces a filter. The two boolean filters do not depend on the payload.
    EXPECT_EQ(filterNames(result),
              QStringList({"unwatched/boolean/jellyfin:unwatched/Unwatched",
                           "favorite/boolean/jellyfin:favorite/Favorites", "genre/string/jellyfin:genre/Genre",
                           "year/string/jellyfin:year/Year"}));
    // Genres sort without regard to case, which puts "b" after both forms of "a"; the empty string
    // and the number 7 are dropped.
    EXPECT_EQ(valuesOf(result, "genre"), QStringList({"A", "a", "b"}));
    // Years run newest first, with 2021.7 cut to 2021 and the text "2020" ranked as a number. The
    // non-numeric "x" goes last and null is dropped.
    EXPECT_EQ(valuesOf(result, "year"), QStringList({"2021", "2020", "2019", "x"}));
    EXPECT_FALSE(result.values.contains(QStringLiteral("tag")));

    // The facets Emby answers with, kept as the system's own tree.
    const Json facets = {
            {"Genres", Json::array()}, {"OfficialRatings", {"R", "PG"}}, {"Tags", {"t"}}, {"Years", Json::array()}};
    const LibraryFilterResult music = libraryFilters(texts, MediaKind::artist, &facets);
    EXPECT_EQ(music.filters.first().title, QStringLiteral("Unplayed"));
    EXPECT_EQ(valuesOf(music, "contentRating"), QStringList({"PG", "R"}));
    EXPECT_EQ(valuesOf(music, "tag"), QStringList({"t"}));

    // The type is spelled out because a bare nullptr gives the template nothing to deduce it from.
    // With no payload, just the boolean filters remain.
    const LibraryFilterResult none = libraryFilters<Json>(texts, MediaKind::show, nullptr);
    EXPECT_EQ(none.filters.size(), 2);
    EXPECT_TRUE(none.values.isEmpty());
}

TEST(JellyfinItemQueries, SortTableWithTheShowOnlyOptionFifth)
{
    const i18n::LocaleSettings locale;
    const auto &texts = locale.currentTranslations();
    const QList<MediaSort> show = sortOptions(texts, QStringLiteral("Show"));
    ASSERT_EQ(show.size(), 15);
    // This entry exists for shows only, so every later option sits one place further down than in
    // the list for other types.
    EXPECT_EQ(show[4].key, QStringLiteral("episode.addedAt"));
    EXPECT_EQ(show[4].descKey, QStringLiteral("episode.addedAt:desc"));
    EXPECT_EQ(show[4].title, QStringLiteral("Last Episode Date Added"));
    EXPECT_EQ(show[1].title, QStringLiteral("Community Rating"));
    EXPECT_EQ(show.last().key, QStringLiteral("random"));
    // Random order has no descending form, so descKey is unset instead of repeating the ascending
    // key.
    EXPECT_EQ(show.last().descKey, std::nullopt);
    EXPECT_EQ(show.last().defaultDirection, QStringLiteral("asc"));

    // A missing type and a non-show type must give the same 14 options, with lastViewedAt taking
    // the fifth place.
    for (const std::optional<QString> &type : {std::optional<QString>(), std::optional<QString>("movie")}) {
        QStringList keys;
        for (const MediaSort &sort : sortOptions(texts, type))
            keys.append(sort.key + QLatin1Char('/') + sort.defaultDirection.value_or(QString()));
        EXPECT_EQ(keys,
                  QStringList({"title/asc", "rating/desc", "criticRating/desc", "addedAt/desc", "lastViewedAt/desc",
                               "viewCount/desc", "productionYear/desc", "runtime/desc", "officialRating/asc",
                               "originallyAvailableAt/desc", "startDate/asc", "airTime/asc", "studio/asc",
                               "random/asc"}));
    }
}
