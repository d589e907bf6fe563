// How Simkl's records become catalogue entries: the value rules they share
// (broadcast times, weekdays, percentages, dates, seasons, formats, air
// status, ratings, titles and links) and the field mappings of a trending
// entry, a detail, a best-list entry and a recommendation.

#include "app/catalog/services/simkl_catalog_mapping.h"
#include "app/trackers/core/simkl/simkl_catalog.h"

#include <gtest/gtest.h>

// A namespace of its own: the test sources are compiled in unity batches.
namespace zorvan::test::simkl_catalog_mapping_tests {

const QUrl kImageHost(QStringLiteral("https://images.simkl.test"));

// Runs fixture text through the JSON parser, so each record is built by its own fromJson rather
// than filled in field by field.
JsonValue decoded(const char *text)
{
    return DecodedJson::parse(QByteArray(text));
}

// A null pointer stands for an absent field and "" for one that was sent empty, so a table can
// hold both cases. The bytes are read as UTF-8 because one time row uses full-width digits.
std::optional<QString> text(const char *value)
{
    if (!value)
        return std::nullopt;
    return QString::fromUtf8(value);
}

// startOfDay() works in the machine's own time zone, so dates without a time are expected as local
// days, not UTC ones. It also copes with zones where a clock change skips midnight.
QDateTime localMidnight(int year, int month, int day)
{
    return QDate(year, month, day).startOfDay();
}

TEST(SimklCatalogMappingTest, BroadcastTimesAndWeekdaysReadOnlyTheirForms)
{
    // With AM or PM the hour must lie in 1 to 12: "12:00 AM" becomes 00:00 and "1:05 PM" becomes
    // 13:05, but "13:00 PM" and "0:30 AM" give nothing. Without a marker 23:59 passes and 24:00
    // does not. Minutes need two digits and stay below 60.
    const std::pair<const char *, const char *> times[] = {
            {"12:00 AM", "00:00"}, {"12:30 pm", "12:30"}, {"9:05", "09:05"},      {"1:05 PM", "13:05"},
            {" 23:59 ", "23:59"},  {"11:15am", "11:15"},  {"24:00", nullptr},     {"13:00 PM", nullptr},
            {"0:30 AM", nullptr},  {"7:60", nullptr},     {"7:5", nullptr},       {"noon", nullptr},
            {"", nullptr},         {"9:05 XM", nullptr},  {"１２:００", nullptr}, // digits of another script
    };
    // EXPECT lets the loop go on after a failure, and the streamed input names the row that
    // failed.
    for (const auto &[in, out] : times)
        EXPECT_EQ(SimklCatalogMapping::broadcastTime(text(in)), text(out)) << in;
    EXPECT_EQ(SimklCatalogMapping::broadcastTime(std::nullopt), std::nullopt);

    // Days count from Monday as 1 to Sunday as 7, the same numbering as Qt::DayOfWeek. Case and
    // outer spaces are ignored, but a short form such as "mon" is not accepted.
    const std::pair<const char *, std::optional<qint64>> days[] = {
            {" Monday ", 1}, {"tuesday", 2}, {"WEDNESDAY", 3},      {"Thursday", 4},    {"friday", 5},
            {"Saturday", 6}, {"sunday", 7},  {"mon", std::nullopt}, {"", std::nullopt},
    };
    for (const auto &[in, out] : days)
        EXPECT_EQ(SimklCatalogMapping::weekdayFor(text(in)), out) << in;

    // A slot with neither a readable day nor time is none; the zone is kept as sent.
    SimklAirs airs = SimklAirs::fromJson(decoded(R"({"day":"Friday","time":"11:30 PM","timezone":" Asia/Tokyo "})"));
    // The time is rewritten to 24 hours but not shifted to another zone, and the zone name loses
    // its outer spaces.
    EXPECT_EQ(SimklCatalogMapping::broadcastFor(airs),
              (CatalogBroadcast{5, QStringLiteral("23:30"), QStringLiteral("Asia/Tokyo")}));
    // A zone alone does not make a slot: with day and time both unreadable the whole result is
    // empty, although "UTC" was sent.
    airs = SimklAirs::fromJson(decoded(R"({"day":"someday","time":"late","timezone":"UTC"})"));
    EXPECT_EQ(SimklCatalogMapping::broadcastFor(airs), std::nullopt);
    // One readable half is enough. The missing day stays unset and the time is padded to 09:00.
    airs = SimklAirs::fromJson(decoded(R"({"time":"9:00","timezone":""})"));
    EXPECT_EQ(SimklCatalogMapping::broadcastFor(airs), (CatalogBroadcast{std::nullopt, QStringLiteral("09:00"), {}}));
}

TEST(SimklCatalogMappingTest, PercentagesDatesAndSeasonsReadOnlyTheirForms)
{
    // The sign is optional and the number is divided by 100, so " 12.5 % " gives 0.125. Values
    // outside 0 to 100 are dropped, not clamped. "nan" needs its own row because Qt can parse it
    // as a double, and NaN compares false against both bounds.
    const std::pair<const char *, std::optional<double>> percents[] = {
            {"85%", 0.85},         {"100", 1.0},         {" 12.5 % ", 0.125},   {"0", 0.0},
            {"101", std::nullopt}, {"-1", std::nullopt}, {"abc", std::nullopt}, {"nan", std::nullopt},
            {"", std::nullopt},
    };
    for (const auto &[in, out] : percents)
        EXPECT_EQ(SimklCatalogMapping::percentFraction(text(in)), out) << in;

    // Slashed dates put the month first, so "3/7/2021" is 7 March, and they need a four-digit
    // year. A time ending in Z is UTC, and one without an offset is local. QDateTime equality
    // compares instants, so these rows check the moment and not how it is stored.
    const std::pair<const char *, std::optional<QDateTime>> dates[] = {
            {"3/7/2021", localMidnight(2021, 3, 7)},
            {"2021-03-07", localMidnight(2021, 3, 7)},
            {" 12/31/1999 ", localMidnight(1999, 12, 31)},
            {"2021-03-07T10:00:00Z", QDateTime(QDate(2021, 3, 7), QTime(10, 0), Qt::UTC)},
            {"2021-03-07T10:00:00", QDateTime(QDate(2021, 3, 7), QTime(10, 0))},
            {"7.3.2021", std::nullopt},
            {"13/40/2021", std::nullopt},
            {"3/7/21", std::nullopt},
            {"  ", std::nullopt},
    };
    for (const auto &[in, out] : dates)
        EXPECT_EQ(SimklCatalogMapping::date(text(in)), out) << in;

    // The season name must come first and be a known one, or nothing is returned. An unreadable
    // year costs just the year: "Winter twenty" is still winter.
    const std::pair<const char *, std::optional<CatalogSeasonInfo>> seasons[] = {
            {"Spring 2024", CatalogSeasonInfo{CatalogSeasonName::spring, 2024}},
            {"Spring", CatalogSeasonInfo{CatalogSeasonName::spring, std::nullopt}},
            {" fall \t 2023 ", CatalogSeasonInfo{CatalogSeasonName::fall, 2023}},
            {"Winter twenty", CatalogSeasonInfo{CatalogSeasonName::winter, std::nullopt}},
            {"Autumn 2024", std::nullopt},
            {"2024 Spring", std::nullopt},
            {"", std::nullopt},
    };
    for (const auto &[in, out] : seasons)
        EXPECT_EQ(SimklCatalogMapping::seasonFor(text(in)), out) << in;
}

TEST(SimklCatalogMappingTest, KindsFormatsAirStatusAndEpisodeCountsFollowTheCatalogue)
{
    using Type = SimklCatalogType;
    // The catalogue type decides for movies and tv, even against a contradicting anime type. For
    // anime the word decides, and an absent one means a show.
    const std::tuple<Type, const char *, MediaKind> kinds[] = {
            {Type::movies, "tv", MediaKind::movie},   {Type::tv, "movie", MediaKind::show},
            {Type::anime, "Movie", MediaKind::movie}, {Type::anime, "tv", MediaKind::show},
            {Type::anime, nullptr, MediaKind::show},
    };
    // GoogleTest prints a null char pointer as "(null)", so the row without an anime type can be
    // streamed too.
    for (const auto &[type, animeType, kind] : kinds)
        EXPECT_EQ(SimklCatalogMapping::kindFor(type, text(animeType)), kind) << animeType;

    // Space, underscore and hyphen are equivalent in "TV Short". An unknown word such as "CM"
    // becomes other, whereas a blank or absent one gives no format. Outside anime the word is
    // ignored.
    const std::tuple<Type, const char *, std::optional<CatalogFormat>> formats[] = {
            {Type::anime, "TV", CatalogFormat::tv},
            {Type::anime, "TV Short", CatalogFormat::tvShort},
            {Type::anime, "tv_short", CatalogFormat::tvShort},
            {Type::anime, "tv-short", CatalogFormat::tvShort},
            {Type::anime, " movie ", CatalogFormat::movie},
            {Type::anime, "Special", CatalogFormat::special},
            {Type::anime, "OVA", CatalogFormat::ova},
            {Type::anime, "ona", CatalogFormat::ona},
            {Type::anime, "Music Video", CatalogFormat::music},
            {Type::anime, "music", CatalogFormat::music},
            {Type::anime, "CM", CatalogFormat::other},
            {Type::anime, " ", std::nullopt},
            {Type::anime, nullptr, std::nullopt},
            {Type::tv, "tv", std::nullopt},
            {Type::movies, "movie", std::nullopt},
    };
    for (const auto &[type, word, format] : formats)
        EXPECT_EQ(SimklCatalogMapping::formatFor(type, text(word)), format) << word;

    // Case is ignored but outer spaces are not trimmed here, so " airing" matches nothing. "Ended"
    // applies to shows and yields nothing for a film. An unlisted word such as "canceled" is left
    // unset rather than mapped to the nearest status.
    const std::tuple<const char *, MediaKind, std::optional<CatalogAirStatus>> statuses[] = {
            {"Ended", MediaKind::show, CatalogAirStatus::ended},
            {"Ended", MediaKind::movie, std::nullopt},
            {"airing", MediaKind::show, CatalogAirStatus::airing},
            {"Ongoing", MediaKind::show, CatalogAirStatus::airing},
            {"TBA", MediaKind::movie, CatalogAirStatus::upcoming},
            {"premiere", MediaKind::show, CatalogAirStatus::upcoming},
            {" airing", MediaKind::show, std::nullopt},
            {"canceled", MediaKind::show, std::nullopt},
    };
    for (const auto &[status, kind, out] : statuses)
        EXPECT_EQ(SimklCatalogMapping::airStatusFor(text(status), kind), out) << status;

    // A count of zero is treated as unknown, and a film has no episode count even when a number
    // was sent.
    EXPECT_EQ(SimklCatalogMapping::episodeCount(12, MediaKind::show), 12);
    EXPECT_EQ(SimklCatalogMapping::episodeCount(0, MediaKind::show), std::nullopt);
    EXPECT_EQ(SimklCatalogMapping::episodeCount(12, MediaKind::movie), std::nullopt);
}

TEST(SimklCatalogMappingTest, TitlesRatingsAndLinksKeepOnlyWhatIsUsable)
{
    // The comparison with the display title ignores case and outer spaces, so a mere respelling is
    // not reported as an original title.
    EXPECT_EQ(SimklCatalogMapping::originalTitle(text(" shingeki no KYOJIN "), QStringLiteral("Shingeki no Kyojin")),
              std::nullopt);
    // A title that does differ is trimmed but keeps its letter case.
    EXPECT_EQ(SimklCatalogMapping::originalTitle(text(" Shingeki no Kyojin "), QStringLiteral("Attack on Titan")),
              QStringLiteral("Shingeki no Kyojin"));
    // Entries matching the title or the original title are dropped, as are blanks. "AOT" repeats
    // "AoT", so the first spelling stays, and the separate English title "Titans" is added last.
    EXPECT_EQ(SimklCatalogMapping::alternateTitles(
                      QStringList{"attack on titan ", " AoT ", "", "shingeki no kyojin", "AOT"}, text("Titans"),
                      QStringLiteral("Attack on Titan"), QStringLiteral("Shingeki no Kyojin")),
              (QStringList{QStringLiteral("AoT"), QStringLiteral("Titans")}));

    // A score of 11 is out of range and removes the whole imdb entry, while a negative vote count
    // removes just the votes and leaves mal's score of 7.
    const SimklRatings ratings = SimklRatings::fromJson(decoded(
            R"({"simkl":{"rating":8.1,"votes":100},"imdb":{"rating":11,"votes":5},"mal":{"rating":7,"votes":-3}})"));
    EXPECT_EQ(SimklCatalogMapping::ratingsFor(ratings),
              (QList<MediaRatingSource>{{QStringLiteral("simkl"), 8.1, 100}, {QStringLiteral("mal"), 7.0, {}}}));
    // Votes without a score do not make a rating source, and having no source gives an unset value
    // rather than an empty list.
    EXPECT_EQ(SimklCatalogMapping::ratingsFor(SimklRatings::fromJson(decoded(R"({"imdb":{"votes":3}})"))),
              std::nullopt);
    EXPECT_EQ(SimklCatalogMapping::ratingsFor(std::nullopt), std::nullopt);

    const std::pair<const char *, const char *> links[] = {
            {"/movies/603/the-matrix", "https://simkl.com/movies/603/the-matrix"},
            {" https://simkl.com/tv/1 ", "https://simkl.com/tv/1"},
            {"http://simkl.com/tv/1", "http://simkl.com/tv/1"},
            {"javascript:alert(1)", nullptr},
            {"zorvan://x", nullptr},
            {"file:///etc/passwd", nullptr},
            {"  ", nullptr},
    };
    for (const auto &[in, out] : links) {
        // Left unset for rows with a null output, so those compare equal to an absent list and not
        // to an empty one.
        std::optional<QList<CatalogLink>> expected;
        if (out)
            expected = QList<CatalogLink>{CatalogLink{QStringLiteral("Simkl"), QString::fromLatin1(out), false}};
        EXPECT_EQ(SimklCatalogMapping::linksFor(text(in)), expected) << in;
    }
}

TEST(SimklCatalogMappingTest, ATrendingEntryCarriesItsChartAudienceDatesAndOnlyAWebTrailer)
{
    // fromTrending is called on an object because it needs the image host and records anime ids.
    // Each test builds its own, so ids noted in one cannot affect another.
    SimklCatalogMapping mapping(kImageHost);
    // Alternate titles arrive both as objects with a name and as plain strings. Here "frieren"
    // repeats the title and "Sousou no Frieren" the original title, which leaves one alternate.
    const SimklTrendingItem entry = SimklTrendingItem::fromJson(decoded(R"({
        "title": "Frieren", "title_romaji": "Sousou no Frieren",
        "alt_titles": [{"name": "Frieren: Beyond Journey's End"}, "frieren", "Sousou no Frieren"],
        "url": "/anime/2101489/sousou-no-frieren", "poster": "ab/cd", "fanart": "ef/gh",
        "release_date": "09/29/2023", "theater": "2023-09-29", "dvd_date": "3/7/2024",
        "rank": 3, "drop_rate": "1.5%", "watched": 5000, "plan_to_watch": -2,
        "runtime": "24m", "status": "ended", "genres": ["Adventure"], "trailer": "zorvan://x",
        "overview": "After the journey.", "ratings": {"mal": {"rating": 9.3, "votes": 300}},
        "country": "jp", "original_language": "JA", "total_episodes": 28, "network": "NTV",
        "anime_type": "tv", "ids": {"simkl": 2101489, "mal": 52991}
    })"));
    const CatalogItem item = mapping.fromTrending(entry, SimklCatalogType::anime);
    EXPECT_EQ(item.source, CatalogSourceId::simkl);
    EXPECT_EQ(item.kind, MediaKind::show);
    EXPECT_EQ(item.ids.mal, 52991);
    EXPECT_EQ(item.originalTitle, QStringLiteral("Sousou no Frieren"));
    EXPECT_EQ(item.altTitles, QStringList{QStringLiteral("Frieren: Beyond Journey's End")});
    // The record has no year field, so the year has to come from its dates; 2023 matches the
    // release and theatre dates, not the 2024 disc date.
    EXPECT_EQ(item.year, 2023);
    EXPECT_EQ(item.runtimeMinutes, 24);
    // The mal rating is the one source in this record, so it supplies both the score and the
    // votes.
    EXPECT_EQ(item.rating, 9.3);
    EXPECT_EQ(item.votes, 300);
    // The trailer value is neither a web address nor a bare video id, so it is dropped.
    EXPECT_EQ(item.trailerUrl, std::nullopt);
    EXPECT_EQ(item.airStatus, CatalogAirStatus::ended);
    EXPECT_EQ(item.episodeCount, 28);
    // An image path such as "ab/cd" is completed with the host, a folder, a size suffix and .webp.
    // Posters and backdrops use different folders and suffixes.
    EXPECT_EQ(item.posterUrl, QStringLiteral("https://images.simkl.test/posters/ab/cd_m.webp"));
    EXPECT_EQ(item.backdropUrl, QStringLiteral("https://images.simkl.test/fanart/ef/gh_medium.webp"));
    // ASSERT stops the test here, because the next line dereferences the optional.
    ASSERT_TRUE(item.posterVariants);
    EXPECT_EQ(item.posterVariants->size(), 5u);
    EXPECT_EQ(item.ranks, (QList<CatalogRank>{CatalogRank{3, CatalogRankScope::trending, false, {}, {}}}));
    // A trending watch count is taken as weekly, and "1.5%" becomes 0.015. The negative
    // plan_to_watch is discarded, so nothing is set for it here.
    CatalogAudience audience;
    audience.viewers = 5000;
    audience.viewersPeriod = CatalogAudiencePeriod::week;
    audience.dropRate = 0.015;
    EXPECT_EQ(item.audience, audience);
    EXPECT_EQ(item.releaseDate, localMidnight(2023, 9, 29)); // the theatre date first
    EXPECT_EQ(item.physicalReleaseDate, localMidnight(2024, 3, 7));
    EXPECT_EQ(item.format, CatalogFormat::tv);
    // Country codes are upper-cased and language codes lower-cased, each wrapped in a list of one.
    EXPECT_EQ(item.countries, QStringList{QStringLiteral("JP")});
    EXPECT_EQ(item.languages, QStringList{QStringLiteral("ja")});
    ASSERT_TRUE(item.links);
    EXPECT_EQ(item.links->first().url, QStringLiteral("https://simkl.com/anime/2101489/sousou-no-frieren"));
    // Mapping the entry as anime recorded its Simkl id, which is what isAnime looks up.
    EXPECT_TRUE(mapping.isAnime(2101489));

    // A video id becomes its YouTube page; a web address stays as it is.
    SimklTrendingItem withTrailer = entry;
    withTrailer.trailer = QStringLiteral("dQw4w9WgXcQ");
    EXPECT_EQ(mapping.fromTrending(withTrailer, SimklCatalogType::anime).trailerUrl,
              QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ"));
    withTrailer.trailer = QStringLiteral("https://example.com/t.mp4");
    EXPECT_EQ(mapping.fromTrending(withTrailer, SimklCatalogType::anime).trailerUrl,
              QStringLiteral("https://example.com/t.mp4"));
}

TEST(SimklCatalogMappingTest, ADetailCarriesItsBroadcastSeasonCreditsAndReleaseDates)
{
    SimklCatalogMapping mapping(kImageHost);
    // The raw string needs the json delimiter: the url value ends in a parenthesis followed by a
    // quote, which would close a plain R"( literal early.
    const SimklDetail detail = SimklDetail::fromJson(decoded(R"json({
        "title": "Frieren", "year": 2023, "anime_type": "TV", "en_title": "Frieren: Beyond Journey's End",
        "ids": {"simkl": 2101489, "anilist": 154587}, "rank": 12, "droprate": "2%",
        "first_aired": "2023-09-29T14:00:00Z", "last_aired": "2024-03-22", "released_dvd": null,
        "dvd_date": "6/26/2024", "airs": {"day": "friday", "time": "11:00 pm", "timezone": "Asia/Tokyo"},
        "runtime": 24, "certification": "TV-14", "budget": 100, "revenue": 200, "overview": "Elves live long.",
        "genres": "Adventure", "country": "jp", "language": "ja", "total_episodes": 28, "status": "Ended",
        "network": "NTV", "director": " Keiichiro Saito ", "studios": [{"name": "Madhouse"}],
        "season_name_year": "Fall 2023", "ratings": {"simkl": {"votes": 10}, "mal": {"rating": 9.3}},
        "trailers": [{"youtube": "qgQe5kDDTpI"}], "url": "javascript:alert(1)"
})json"));
    const CatalogItem item = mapping.fromDetail(detail, SimklCatalogType::anime);
    EXPECT_EQ(item.kind, MediaKind::show);
    EXPECT_EQ(item.altTitles, QStringList{QStringLiteral("Frieren: Beyond Journey's End")});
    EXPECT_EQ(item.runtimeMinutes, 24);
    // The first present rating decides, though it has no score.
    EXPECT_EQ(item.rating, std::nullopt);
    // Both numbers come from the simkl entry, so its 10 votes stand beside an empty score and
    // mal's 9.3 is not borrowed.
    EXPECT_EQ(item.votes, 10);
    // The list applies the stricter rule that a source needs a score, so simkl is missing here
    // although it supplied the votes above.
    EXPECT_EQ(item.ratings, (QList<MediaRatingSource>{{QStringLiteral("mal"), 9.3, {}}}));
    EXPECT_EQ(item.certification, QStringLiteral("TV-14"));
    EXPECT_EQ(item.trailerUrl, QStringLiteral("https://www.youtube.com/watch?v=qgQe5kDDTpI"));
    // A detail's rank is filed under popular, where a trending entry's is filed under trending.
    EXPECT_EQ(item.ranks, (QList<CatalogRank>{CatalogRank{12, CatalogRankScope::popular, true, {}, {}}}));
    // The detail sends a drop rate but no watch count, so viewers and their period must both stay
    // unset.
    CatalogAudience audience;
    audience.dropRate = 0.02;
    EXPECT_EQ(item.audience, audience);
    EXPECT_EQ(item.broadcast, (CatalogBroadcast{5, QStringLiteral("23:00"), QStringLiteral("Asia/Tokyo")}));
    // first_aired ends in Z, so the release keeps its exact UTC time instead of becoming a local
    // midnight.
    EXPECT_EQ(item.releaseDate, QDateTime(QDate(2023, 9, 29), QTime(14, 0), Qt::UTC));
    // released_dvd is null, so the date is taken from dvd_date.
    EXPECT_EQ(item.physicalReleaseDate, localMidnight(2024, 6, 26));
    EXPECT_EQ(item.endDate, localMidnight(2024, 3, 22));
    EXPECT_EQ(item.broadcastSeason, (CatalogSeasonInfo{CatalogSeasonName::fall, 2023}));
    EXPECT_EQ(item.format, CatalogFormat::tv);
    EXPECT_EQ(item.studios, QStringList{QStringLiteral("Madhouse")});
    EXPECT_EQ(item.credits,
              (QList<CatalogCredit>{CatalogCredit{QStringLiteral("Keiichiro Saito"), CatalogCreditRole::director}}));
    // The url is not a web address, which leaves the links unset.
    EXPECT_EQ(item.links, std::nullopt);
    EXPECT_EQ(item.budget, 100);
    EXPECT_EQ(item.revenue, 200);
    // A detail remembers nothing.
    EXPECT_FALSE(mapping.isAnime(2101489));
}

TEST(SimklCatalogMappingTest, BestEntriesAndRecommendationsMapTheirFewFields)
{
    SimklCatalogMapping mapping(kImageHost);
    // The watch count arrives as a string here and must still be read as the number 5000.
    const SimklBestItem best = SimklBestItem::fromJson(
            decoded(R"({"title":"Lost","watched":"5000","year":2004,"url":"/tv/1","ids":{"simkl":1}})"));
    // The entry names no anime type, so even under the anime catalogue it falls back to a show
    // with no format.
    const CatalogItem show = mapping.fromBest(best, SimklCatalogType::anime);
    EXPECT_EQ(show.kind, MediaKind::show);
    EXPECT_EQ(show.format, std::nullopt);
    EXPECT_EQ(show.year, 2004);
    ASSERT_TRUE(show.audience);
    EXPECT_EQ(show.audience->viewers, 5000);
    // The count from a best-list entry covers a month, unlike the weekly one of a trending entry.
    EXPECT_EQ(show.audience->viewersPeriod, CatalogAudiencePeriod::month);
    EXPECT_TRUE(mapping.isAnime(1));

    // " heat " equals the title once trimmed and compared without case, so no alternate title
    // remains. A negative user count is dropped, while "40%" becomes 0.4.
    const SimklRecommendation recommendation = SimklRecommendation::fromJson(decoded(
            R"({"title":"Heat","en_title":" heat ","type":"Movie","users_count":-1,"users_percent":"40%","ids":{"simkl":2}})"));
    // No catalogue type is passed, so the kind has to come from the record's own type field.
    const CatalogItem movie = mapping.fromRecommendation(recommendation);
    EXPECT_EQ(movie.kind, MediaKind::movie);
    EXPECT_TRUE(movie.altTitles.isEmpty());
    EXPECT_EQ(movie.recommendationCount, std::nullopt);
    EXPECT_EQ(movie.recommendationPercent, 0.4);
    EXPECT_FALSE(mapping.isAnime(2));

    // Id 1 was known as anime above, so the check below shows that this call cleared it.
    mapping.forgetAnime();
    EXPECT_FALSE(mapping.isAnime(1));
}

} // namespace zorvan::test::simkl_catalog_mapping_tests
