/*
 * Checks how catalogue entries are read from JSON, written back, merged and turned into media
 * items, and how their rank labels read. Most tests feed a small object through decode(), which
 * supplies a valid source, or start from fullEntry(), where every field is set. Together they fix
 * the line between strict and tolerant reading: wrongly typed scalars and text lists throw, while
 * unknown names, unreadable dates and defective elements of object lists are dropped.
 */
#include "app/catalog/core/catalog_item.h"

#include "app/catalog/core/catalog_labels.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/media/items/external_ids.h"
#include "app/media/items/media_item.h"
#include "app/utils/errors.h"

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

// Overwrites any source in `json`, so a test about the source itself has to call fromJson()
// directly. The object is taken by value and the caller's copy stays as it was.
CatalogItem decode(Json json)
{
    json["source"] = "trakt";
    return CatalogItem::fromJson(json);
}

// There is no parameter for seconds; callers add them with addSecs(). 15:30 with msec 500 gives
// 15:30:00.500.
QDateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int msec = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute).addMSecs(msec), Qt::UTC);
}

// An entry with every one of its 56 fields set, nested values complete.
CatalogItem fullEntry()
{
    // Designated initialisers must follow the order of declaration, which is also the order of the
    // keys expected in the stored form. A new field therefore goes into the same place here and in
    // that list. Several values serve the writing checks: of the two ranks, tags and links one
    // keeps its default flag and the other does not, and physicalReleaseDate alone is a local
    // time.
    return CatalogItem{
            .source = CatalogSourceId::anilist,
            .kind = MediaKind::show,
            .title = QStringLiteral("Frieren"),
            .altTitles = {QStringLiteral("Sousou no Frieren"), QStringLiteral("葬送のフリーレン")},
            .season = ExternalSeasonRef{.tvdb = 1, .tmdb = 2},
            .year = 2023,
            .overview = QStringLiteral("After the party's journey."),
            .runtimeMinutes = 24,
            .rating = 9.1,
            .votes = 120000,
            .genres = QStringList{QStringLiteral("Adventure"), QStringLiteral("Fantasy")},
            .certification = QStringLiteral("TV-14"),
            .trailerUrl = QStringLiteral("https://www.youtube.com/watch?v=abc"),
            .airStatus = CatalogAirStatus::ended,
            .episodeCount = 28,
            .network = QStringLiteral("NTV"),
            .ids = {.plex = QStringLiteral("5d77"),
                    .trakt = 1,
                    .slug = QStringLiteral("frieren"),
                    .mal = 52991,
                    .anilist = 154587,
                    .simkl = 7,
                    .imdb = QStringLiteral("tt22248376"),
                    .tmdb = 209867,
                    .tvdb = 424536},
            .posterUrl = QStringLiteral("https://img/p.jpg"),
            .backdropUrl = QStringLiteral("https://img/b.jpg"),
            .posterVariants = std::map<int, QString>{{92, QStringLiteral("p92")}, {342, QStringLiteral("p342")}},
            .backdropVariants = std::map<int, QString>{{1280, QStringLiteral("b1280")}},
            .logoUrl = QStringLiteral("https://img/l.png"),
            .bannerUrl = QStringLiteral("https://img/banner.jpg"),
            .accentColor = QStringLiteral("#e4a15d"),
            .ratings = QList<MediaRatingSource>{{.source = QStringLiteral("imdb"), .value = 8.9, .votes = 40000},
                                                {.source = QStringLiteral("mal"), .value = 9.3}},
            .ranks = QList<CatalogRank>{{.rank = 1, .scope = CatalogRankScope::rated},
                                        {.rank = 2,
                                         .scope = CatalogRankScope::popular,
                                         .allTime = false,
                                         .year = 2023,
                                         .season = CatalogSeasonName::fall}},
            .audience = CatalogAudience{.watchingNow = 1,
                                        .listed = 2,
                                        .viewers = 3,
                                        .viewersPeriod = CatalogAudiencePeriod::allTime,
                                        .planning = 4,
                                        .watching = 5,
                                        .completed = 6,
                                        .onHold = 7,
                                        .dropped = 8,
                                        .trendingActivity = 9,
                                        .favorited = 10,
                                        .dropRate = 0.25,
                                        .comments = 11},
            .broadcast = CatalogBroadcast{.weekday = 5,
                                          .time = QStringLiteral("23:00"),
                                          .timezone = QStringLiteral("Asia/Tokyo")},
            .nextEpisode = CatalogNextEpisode{.episode = 29, .airsAt = utc(2026, 1, 2, 14, 0)},
            .serverState = CatalogServerState{.availability = CatalogAvailability::partiallyAvailable,
                                              .availability4k = CatalogAvailability::unavailable,
                                              .request = CatalogRequestState::approved,
                                              .request4k = CatalogRequestState::failed,
                                              .availableSeasons = 1,
                                              .totalSeasons = 2},
            .releaseDate = utc(2023, 9, 29),
            .physicalReleaseDate = QDateTime(QDate(2024, 3, 1), QTime(9, 30, 15, 250), Qt::LocalTime),
            .endDate = utc(2024, 3, 22, 15, 30, 500),
            .addedAt = utc(2025, 6, 1, 8, 0),
            .userRating = 9.5,
            .originalTitle = QStringLiteral("葬送のフリーレン"),
            .tagline = QStringLiteral("The journey after the end."),
            .broadcastSeason = CatalogSeasonInfo{.name = CatalogSeasonName::fall, .year = 2023},
            .format = CatalogFormat::tv,
            .sourceMaterial = CatalogSourceMaterial::manga,
            .studios = QStringList{QStringLiteral("Madhouse")},
            .countries = QStringList{QStringLiteral("JP")},
            .languages = QStringList{QStringLiteral("ja")},
            .credits = QList<CatalogCredit>{{.name = QStringLiteral("Keiichiro Saito"),
                                             .role = CatalogCreditRole::director}},
            .tags = QList<CatalogTag>{{.name = QStringLiteral("Elf"), .rank = 90},
                                      {.name = QStringLiteral("Himmel's death"), .isSpoiler = true}},
            .links = QList<CatalogLink>{{.label = QStringLiteral("Site"), .url = QStringLiteral("https://frieren")},
                                        {.label = QStringLiteral("Stream"),
                                         .url = QStringLiteral("https://stream/frieren"),
                                         .isStreaming = true}},
            .unairedEpisodeCount = 0,
            .recommenders = QList<CatalogRecommender>{{.username = QStringLiteral("fern"),
                                                       .name = QStringLiteral("Fern"),
                                                       .note = QStringLiteral("Watch it"),
                                                       .reason = CatalogRecommendationReason::recommended}},
            .contentAdvisory = QStringLiteral("Violence"),
            .budget = 1000000,
            .revenue = 5000000000LL,
            .isAdult = false,
            .recommendationCount = 12,
            .recommendationPercent = 0.75,
            .background = QStringLiteral("Adapted from the manga."),
            .cast = QList<CatalogCastMember>{{.name = QStringLiteral("Atsumi Tanezaki"),
                                              .secondary = QStringLiteral("Frieren"),
                                              .imageUrl = QStringLiteral("https://img/a.jpg")},
                                             {.name = QStringLiteral("Kana Ichinose")}},
    };
}

// Keys come in the object's own iteration order, so comparing them with a list checks their order
// as well as their presence.
QStringList memberKeys(const Json &object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

} // namespace

// Sets one object with good and bad nested values against wrongly typed scalars: the first loses
// only what cannot be read, the second throws.
TEST(CatalogItem, ReadsTheCardFieldsTolerantlyAndScalarsStrictly)
{
    const CatalogItem entry = decode(Json{
            {"episodeCount", 12},
            {"network", "HBO"},
            {"accentColor", "#aabbcc"},
            {"isAdult", false},
            {"recommendationCount", 3},
            {"recommendationPercent", 1},
            {"ranks",
             {{{"rank", 1}, {"scope", "rated"}},
              {{"rank", 2}, {"scope", "charts"}}, // unknown scope: dropped
              "text", // no object: skipped
              {{"rank", 5}, {"scope", "airing"}, {"allTime", false}, {"season", "fall"}, {"year", 2023}}}},
            {"audience", {{"watchingNow", 7}, {"viewers", 10}, {"viewersPeriod", "fortnight"}}},
            {"nextEpisode", {{"episode", 4}, {"airsAt", "2026-01-02T03:04:05Z"}}},
            {"serverState", {{"availability", "available"}, {"request4k", "pending"}, {"totalSeasons", 4}}},
    });
    EXPECT_EQ(entry.episodeCount, 12);
    EXPECT_EQ(entry.network, QStringLiteral("HBO"));
    EXPECT_EQ(entry.accentColor, QStringLiteral("#aabbcc"));
    EXPECT_EQ(entry.isAdult, false);
    // The JSON holds the integer 1; a real field takes it as 1.0.
    EXPECT_EQ(entry.recommendationPercent, 1.0);
    ASSERT_TRUE(entry.ranks);
    // Four elements go in and two remain, so index 1 below is the fourth of the input, the one
    // with rank 5.
    ASSERT_EQ(entry.ranks->size(), 2);
    // The first rank does not mention allTime, which then defaults to true.
    EXPECT_TRUE(entry.ranks->at(0).allTime);
    EXPECT_FALSE(entry.ranks->at(1).allTime);
    EXPECT_EQ(entry.ranks->at(1).season, CatalogSeasonName::fall);
    ASSERT_TRUE(entry.audience);
    EXPECT_EQ(entry.audience->watchingNow, 7);
    // The unknown period "fortnight" leaves only this member unset; the audience around it stays.
    EXPECT_FALSE(entry.audience->viewersPeriod);
    ASSERT_TRUE(entry.nextEpisode);
    EXPECT_EQ(entry.nextEpisode->airsAt, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
    ASSERT_TRUE(entry.serverState);
    EXPECT_EQ(entry.serverState->availability, CatalogAvailability::available);
    EXPECT_EQ(entry.serverState->request4k, CatalogRequestState::pending);
    // Only request4k was given, and it does not spill over into the plain request.
    EXPECT_FALSE(entry.serverState->request);

    // Degrading values: absent, never a failure.
    const CatalogItem degraded = decode(Json{{"ranks", {{{"scope", "rated"}}}},
                                             {"nextEpisode", {{"airsAt", "soon"}}},
                                             {"audience", "many"},
                                             {"posterVariants", {{"x", "u"}}}});
    // The only element has no rank number and is dropped. A list that loses all its elements this
    // way becomes absent rather than empty.
    EXPECT_FALSE(degraded.ranks);
    // An episode whose air time cannot be read is dropped as a whole.
    EXPECT_FALSE(degraded.nextEpisode);
    EXPECT_FALSE(degraded.audience);
    // The only key is not a width, so no variant is left and the map is absent.
    EXPECT_FALSE(degraded.posterVariants);

    // Here tolerance ends: text for a count is not converted, and neither is a number for a flag
    // in the next line.
    EXPECT_THROW(decode(Json{{"episodeCount", "12"}}), TypeError);
    EXPECT_THROW(decode(Json{{"isAdult", 1}}), TypeError);
}

TEST(CatalogItem, ImageChoiceTakesTheNarrowestCoveringVariant)
{
    // Built as an object from the start, with each width as a text key, as in the stored form.
    Json variants = Json::object();
    for (int width : {92, 154, 185, 342, 500, 600, 780})
        variants[std::to_string(width)] = "v" + std::to_string(width);
    // Not a width, so it must neither be counted nor be chosen below.
    variants["x"] = "dropped";
    const CatalogItem withDefault = decode(Json{{"posterUrl", "default"}, {"posterVariants", variants}});
    const CatalogItem withoutDefault = decode(Json{{"posterVariants", variants}, {"backdropUrl", "b"}});
    struct Case
    {
        // A reference, so the entries have to outlive the cases; both are locals of the test.
        const CatalogItem &entry;
        int width;
        const char *expected;
    };
    // For 300 the first width that covers it is 342, and 342 covers itself. 1000 is beyond the
    // widest variant, 780: the default URL is used when there is one, otherwise the widest
    // variant. Width 1 gets the narrowest, 92.
    for (const Case &c :
         {Case{withDefault, 300, "v342"}, Case{withDefault, 342, "v342"}, Case{withDefault, 1000, "default"},
          Case{withoutDefault, 1000, "v780"}, Case{withoutDefault, 1, "v92"}})
        EXPECT_EQ(c.entry.posterFor(c.width), QString::fromLatin1(c.expected)) << c.width;
    // Eight keys went in; "x" is gone.
    EXPECT_EQ(withDefault.posterVariants->size(), 7u);
    // With no variants the default URL serves any width, and with neither there is no image, as
    // the next line shows.
    EXPECT_EQ(withoutDefault.backdropFor(5000), QStringLiteral("b"));
    EXPECT_FALSE(withDefault.backdropFor(5000));
}

TEST(CatalogItem, TheStoredFormReadsBackToAnEqualEntry)
{
    // A full entry, a partial legacy object, unknown enumeration names and a
    // variant key that is no width.
    struct Case
    {
        const char *name;
        CatalogItem entry;
    };
    // The last two cases start from input that loses values while it is read. What is compared is
    // the entry after that loss, so the dropped values must not come back in the stored form or
    // upset the second reading.
    const QList<Case> cases = {
            {"every field", fullEntry()},
            {"partial legacy object", decode(Json{{"kind", "movie"}, {"year", 1999}, {"ids", {{"tmdb", 603}}}})},
            {"unknown names",
             decode(Json{{"kind", "film"},
                         {"airStatus", "hiatus"},
                         {"format", "cinema"},
                         {"sourceMaterial", "dream"},
                         {"broadcastSeason", {{"name", "monsoon"}}},
                         {"serverState", {{"availability", "everywhere"}}},
                         {"credits", {{{"name", "A"}, {"role", "gaffer"}}}}})},
            {"variant key x", decode(Json{{"posterVariants", {{"92", "a"}, {"x", "b"}, {"185", "c"}}}})},
    };
    for (const Case &c : cases) {
        // Names the case in the output of each failing check inside the loop.
        SCOPED_TRACE(c.name);
        const Json written = c.entry.toJson();
        // Compares whole entries, so a field that is written but not read back, or the other way
        // round, shows up here.
        EXPECT_EQ(CatalogItem::fromJson(written), c.entry);
        // And what reads back writes the same text again.
        EXPECT_EQ(CatalogItem::fromJson(written).toJson().dump(), written.dump());
    }

    // Every field of the full entry is written, in field order.
    const Json full = fullEntry().toJson();
    // The keys in the order of the fields, not of the alphabet. A field added to the entry has to
    // be added here in its place, or the comparison below fails.
    const QStringList expectedKeys =
            QStringLiteral(
                    "source kind title altTitles season year overview runtimeMinutes rating votes genres certification "
                    "trailerUrl airStatus episodeCount network ids posterUrl backdropUrl posterVariants "
                    "backdropVariants "
                    "logoUrl bannerUrl accentColor ratings ranks audience broadcast nextEpisode serverState "
                    "releaseDate "
                    "physicalReleaseDate endDate addedAt userRating originalTitle tagline broadcastSeason format "
                    "sourceMaterial studios countries languages credits tags links unairedEpisodeCount recommenders "
                    "contentAdvisory budget revenue isAdult recommendationCount recommendationPercent background cast")
                    .split(QLatin1Char(' '));
    // Since fullEntry() sets each field, a key missing here means that a field is not written at
    // all.
    EXPECT_EQ(memberKeys(full), expectedKeys);
    // All 13 members of the audience are set in the full entry.
    EXPECT_EQ(memberKeys(full["audience"]).size(), 13);
    // The order of writing differs from the order in which fullEntry() sets the members: the
    // reason comes before the name and note.
    EXPECT_EQ(memberKeys(full["recommenders"][0]),
              QStringList({QStringLiteral("username"), QStringLiteral("reason"), QStringLiteral("name"),
                           QStringLiteral("note")}));
    // Flags are written only where they differ from their default.
    EXPECT_EQ(full["ranks"][0].dump(), R"({"rank":1,"scope":"rated"})");
    // allTime defaults to true, so it is the false value that has to be written; for the spoiler
    // and streaming flags below it is the true one.
    EXPECT_EQ(full["ranks"][1]["allTime"], false);
    EXPECT_FALSE(full["tags"][0].contains("isSpoiler"));
    EXPECT_EQ(full["tags"][1]["isSpoiler"], true);
    EXPECT_FALSE(full["links"][0].contains("isStreaming"));
    EXPECT_EQ(full["links"][1]["isStreaming"], true);
    // The widths are sorted as numbers. Sorted as text, "342" would come before "92".
    EXPECT_EQ(full["posterVariants"].dump(), R"({"92":"p92","342":"p342"})");
    // This rating was given no votes, and an unset member leaves no key, not even a null.
    EXPECT_EQ(full["ratings"][1].dump(), R"({"source":"mal","value":9.3})");
    // A UTC time is written with milliseconds and a closing Z.
    EXPECT_EQ(full["endDate"], "2024-03-22T15:30:00.500Z");
    // A local time has no Z and no offset, which is what lets the reader tell it from a UTC one.
    EXPECT_EQ(full["physicalReleaseDate"], "2024-03-01T09:30:15.250");
    // Zero is a value that was set; only an unset count is left out.
    EXPECT_EQ(full["unairedEpisodeCount"], 0);

    // A local time keeps its flag through the stored form.
    EXPECT_EQ(CatalogItem::fromJson(full).physicalReleaseDate->timeSpec(), Qt::LocalTime);
    // QDateTime's == compares instants, so the comparison of entries above would not notice a UTC
    // time that came back as local. The kind of time needs its own check.
    EXPECT_EQ(CatalogItem::fromJson(full).endDate->timeSpec(), Qt::UTC);
}

// Fixes the smallest stored form: which keys appear although nothing was given for them, and which
// are left out.
TEST(CatalogItem, APartialObjectWritesAnEmptyTitleAndNoAlternativeTitles)
{
    const CatalogItem partial = decode(Json{{"kind", "movie"}});
    // A null QString equals an empty one, so this holds for either.
    EXPECT_EQ(partial.title, QString());
    EXPECT_TRUE(partial.altTitles.isEmpty());
    // The title and the ids are written even when they are empty, whereas an empty list of
    // alternative titles is left out.
    EXPECT_EQ(partial.toJson().dump(), R"({"source":"trakt","kind":"movie","title":"","ids":{}})");

    // Present lists are written even when empty; absent ones are not.
    const Json withEmptyGenres = decode(Json{{"genres", Json::array()}}).toJson();
    // Genres tell "known to be none" from "not known": the empty list stays a list, and the
    // studios, which were not given, get no key.
    EXPECT_EQ(withEmptyGenres["genres"], Json::array());
    EXPECT_FALSE(withEmptyGenres.contains("studios"));
}

// Collects the inputs that must fail instead of degrading, and checks the exact text of the error
// for an unknown source.
TEST(CatalogItem, ScalarsAreStrictAndTheSourceMustBeKnown)
{
    // A whole number is accepted for a real field; the reverse, 2001.5 for a year, is among the
    // errors below.
    EXPECT_EQ(decode(Json{{"rating", 8}}).rating, 8.0);
    // A JSON null counts as absent, for a scalar and for a list alike, and is no type error.
    EXPECT_EQ(decode(Json{{"year", nullptr}, {"genres", nullptr}}).year, std::nullopt);

    struct Case
    {
        const char *name;
        Json json;
    };
    // The strictness reaches into nested objects: the text for a tmdb id and for an audience count
    // throw as well. One number among the genres fails the whole read, unlike a bad element in the
    // ranks, which is merely dropped.
    const QList<Case> typeErrors = {
            {"real year", {{"year", 2001.5}}},
            {"text count", {{"episodeCount", "12"}}},
            {"number title", {{"title", 5}}},
            {"number kind", {{"kind", 1}}},
            {"text genres", {{"genres", "Drama"}}},
            {"number in genres", {{"genres", {"Drama", 3}}}},
            {"alt titles object", {{"altTitles", {{"a", "b"}}}}},
            {"ids list", {{"ids", Json::array()}}},
            {"text tmdb", {{"ids", {{"tmdb", "603"}}}}},
            {"number flag", {{"isAdult", 1}}},
            {"text rating", {{"userRating", "9"}}},
            {"nested text count", {{"audience", {{"listed", "many"}}}}},
    };
    // The case's name is printed on failure, since the loop would otherwise not show which input
    // was accepted.
    for (const Case &c : typeErrors)
        EXPECT_THROW(decode(c.json), TypeError) << c.name;

    struct SourceCase
    {
        Json json;
        const char *message;
    };
    // A missing source is reported as "null", and the names are matched with their case, so
    // "Trakt" is unknown although "trakt" is not.
    const QList<SourceCase> sources = {
            {Json{{"kind", "movie"}}, "Unknown catalog source: null"},
            {Json{{"source", "netflix"}}, "Unknown catalog source: netflix"},
            {Json{{"source", "Trakt"}}, "Unknown catalog source: Trakt"},
    };
    for (const SourceCase &c : sources) {
        // Caught by hand because the message is compared too, which EXPECT_THROW alone does not
        // do.
        try {
            // Called directly, since decode() would put a valid source into each of these objects.
            CatalogItem::fromJson(c.json);
            // Reached only when nothing was thrown; without it an accepted source would pass
            // unnoticed.
            ADD_FAILURE() << c.message;
        } catch (const ArgumentError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
}

TEST(CatalogItem, DefectsOfNestedValuesDropOnlyWhatIsDefective)
{
    // Most lists hold a defective element beside a good one, so the checks show both that the bad
    // one goes and that its neighbour stays. The ranks have two bad ones: an unknown scope and a
    // rank given as text.
    const CatalogItem entry = decode(Json{
            {"ranks", {{{"rank", 1}, {"scope", "charts"}}, {{"rank", "1"}, {"scope", "rated"}}}},
            {"tags", {{{"rank", 3}}, {{"name", "Kept"}, {"isSpoiler", "yes"}}}},
            {"links", {{{"label", "No url"}}, {{"label", "L"}, {"url", "u"}, {"isStreaming", 1}}}},
            {"credits", {{{"name", "A"}, {"role", "gaffer"}}, {{"name", "B"}, {"role", "writer"}}}},
            {"recommenders", {{{"username", "u"}}, {{"username", "v"}, {"reason", "favorited"}}}},
            {"cast", {{{"secondary", "nameless"}}, "text", {{"name", "C"}}}},
            {"ratings", {{{"source", "imdb"}}, {{"source", 5}, {"value", 1}}, {{"source", "mal"}, {"value", 8}}}},
            {"nextEpisode", {{"episode", 4}}},
            {"broadcastSeason", {{"name", "SPRING"}}},
            {"season", Json::array()},
            {"releaseDate", "not a date"},
            {"endDate", 20240101},
            {"addedAt", "2024-05-06"},
            {"backdropVariants", {{"x", "a"}, {"y", "b"}}},
            {"airStatus", 3},
    });
    EXPECT_FALSE(entry.ranks); // every element dropped: absent, not empty
    ASSERT_TRUE(entry.tags);
    // The tag without a name is dropped. "Kept" stays although its isSpoiler is text: a flag of
    // the wrong type inside an element falls back to its default, false, while the top-level
    // isAdult throws.
    EXPECT_EQ(*entry.tags, QList<CatalogTag>({{.name = QStringLiteral("Kept")}}));
    ASSERT_TRUE(entry.links);
    // A link needs a URL. The second one keeps its place in the list, and its isStreaming of 1
    // reads as the default.
    EXPECT_EQ(*entry.links, QList<CatalogLink>({{.label = QStringLiteral("L"), .url = QStringLiteral("u")}}));
    ASSERT_TRUE(entry.credits);
    // "gaffer" is not a known role and takes its credit along; the writer remains.
    EXPECT_EQ(entry.credits->size(), 1);
    EXPECT_EQ(entry.credits->at(0).role, CatalogCreditRole::writer);
    ASSERT_TRUE(entry.recommenders);
    // The recommender "u" gave no reason and is dropped, so "v" moves up to index 0.
    EXPECT_EQ(entry.recommenders->at(0).username, QStringLiteral("v"));
    ASSERT_TRUE(entry.cast);
    // Neither the member without a name nor the bare text is kept.
    EXPECT_EQ(*entry.cast, QList<CatalogCastMember>({{.name = QStringLiteral("C")}}));
    ASSERT_TRUE(entry.ratings);
    // The first rating has no value and the second a number as its source; both go. The 8 of the
    // third is read as 8.0.
    EXPECT_EQ(*entry.ratings, QList<MediaRatingSource>({{.source = QStringLiteral("mal"), .value = 8.0}}));
    // An episode number without an air time is not enough.
    EXPECT_FALSE(entry.nextEpisode);
    EXPECT_FALSE(entry.broadcastSeason); // names are matched exactly when read
    // A list where an object belongs makes the season absent, whereas the same mistake for the ids
    // throws.
    EXPECT_FALSE(entry.season);
    EXPECT_FALSE(entry.releaseDate);
    // A number is no date and gives an absent one, not a type error, just like the text that
    // cannot be parsed.
    EXPECT_FALSE(entry.endDate);
    ASSERT_TRUE(entry.addedAt);
    // A date without a time is accepted.
    EXPECT_EQ(entry.addedAt->date(), QDate(2024, 5, 6));
    // Neither key is a width, so nothing is left of the map.
    EXPECT_FALSE(entry.backdropVariants);
    // A number for the air status is dropped, while a number for the kind throws.
    EXPECT_FALSE(entry.airStatus);
}

TEST(CatalogItem, DatesReadInTheirIsoFormsAndANextEpisodeIsWrittenInUtc)
{
    struct Case
    {
        const char *text;
        QDateTime expected;
    };
    // The offset form, 09:08:09 at +02:00, is the same instant as 07:08:09 UTC. A text without
    // zone is a local time. A date alone means the local start of that day, asked of QDate because
    // a clock change can move it away from midnight.
    const QList<Case> cases = {
            {"2024-05-06T07:08:09Z", utc(2024, 5, 6, 7, 8).addSecs(9)},
            {"2024-05-06T07:08:09.123Z", utc(2024, 5, 6, 7, 8, 123).addSecs(9)},
            {"2024-05-06T09:08:09+02:00", utc(2024, 5, 6, 7, 8).addSecs(9)},
            {"2024-05-06T07:08:09", QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::LocalTime)},
            {"2024-05-06", QDate(2024, 5, 6).startOfDay()},
    };
    for (const Case &c : cases) {
        const CatalogItem entry = decode(Json{{"releaseDate", c.text}});
        // An assertion, because the next lines dereference the date.
        ASSERT_TRUE(entry.releaseDate) << c.text;
        EXPECT_EQ(*entry.releaseDate, c.expected) << c.text;
        // Needed beside the comparison of instants, which ignores the kind of time. For the offset
        // form it shows that the result is a plain UTC time and not one that carries its offset.
        EXPECT_EQ(entry.releaseDate->timeSpec(), c.expected.timeSpec()) << c.text;
    }
    // An offset is kept as its UTC instant.
    EXPECT_EQ(decode(Json{{"releaseDate", "2024-05-06T09:08:09+02:00"}}).toJson()["releaseDate"],
              "2024-05-06T07:08:09.000Z");

    // The text below names no zone, so the expected instant is built in the machine's own zone
    // too, and the test holds in any of them.
    const QDateTime localAir(QDate(2026, 1, 2), QTime(20, 0), Qt::LocalTime);
    const CatalogItem withNext = decode(Json{{"nextEpisode", {{"airsAt", "2026-01-02T20:00:00"}}}});
    // The air time alone is enough for a next episode; its number may be missing.
    ASSERT_TRUE(withNext.nextEpisode);
    EXPECT_EQ(withNext.nextEpisode->airsAt, localAir);
    const Json written = withNext.toJson()["nextEpisode"];
    // Unlike the release dates, which keep a local time local, the air time is converted when
    // written. In a zone two hours ahead of UTC, 20:00 becomes 18:00 with a Z.
    EXPECT_EQ(written["airsAt"], localAir.toUTC().toString(Qt::ISODateWithMs).toStdString());
    EXPECT_TRUE(QString::fromStdString(written["airsAt"].get<std::string>()).endsWith(QLatin1Char('Z')));
}

// Three keys come from the same ids. The canonical one and the entry key each take the first id
// present, but in different orders of preference; allKeys() lists every id.
TEST(CatalogItem, IdentityKeysFollowTheirIdOrders)
{
    struct Case
    {
        const char *name;
        CatalogItemIds ids;
        std::optional<QString> canonical;
        std::optional<QString> entry;
        QStringList all;
    };
    // With imdb and mal both set, the canonical key takes imdb and the entry key mal. With plex
    // and trakt, the canonical key takes plex and the entry key trakt. In each case with an id,
    // the canonical key is also the first of the full list.
    const QList<Case> cases = {
            {"no id", {}, std::nullopt, std::nullopt, {}},
            {"imdb and mal",
             {.mal = 5, .imdb = QStringLiteral("tt1")},
             QStringLiteral("imdb:tt1"),
             QStringLiteral("mal:5"),
             {QStringLiteral("imdb:tt1"), QStringLiteral("mal:5")}},
            {"tmdb alone",
             {.tmdb = 603},
             QStringLiteral("tmdb:603"),
             QStringLiteral("tmdb:603"),
             {QStringLiteral("tmdb:603")}},
            {"trakt before plex for the entry, plex before trakt canonically",
             {.plex = QStringLiteral("5d"), .trakt = 9, .slug = QStringLiteral("s")},
             QStringLiteral("plex:5d"),
             QStringLiteral("trakt:9"),
             {QStringLiteral("plex:5d"), QStringLiteral("trakt:9"), QStringLiteral("slug:s")}},
            {"every id",
             fullEntry().ids,
             QStringLiteral("imdb:tt22248376"),
             QStringLiteral("mal:52991"),
             {QStringLiteral("imdb:tt22248376"), QStringLiteral("tmdb:209867"), QStringLiteral("tvdb:424536"),
              QStringLiteral("mal:52991"), QStringLiteral("anilist:154587"), QStringLiteral("simkl:7"),
              QStringLiteral("plex:5d77"), QStringLiteral("trakt:1"), QStringLiteral("slug:frieren")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.ids.canonicalKey(), c.canonical);
        EXPECT_EQ(c.ids.entryKey(), c.entry);
        // The order matters as well as the content: the last case, with all nine ids, spells it
        // out from imdb to slug.
        EXPECT_EQ(c.ids.allKeys(), c.all);
        const CatalogItem movie{.source = CatalogSourceId::trakt, .kind = MediaKind::movie, .ids = c.ids};
        // An entry without ids still gets an identity, ending in the text "null", so two such
        // movies share "movie/null".
        EXPECT_EQ(movie.identityKey(), QStringLiteral("movie/") + c.canonical.value_or(QStringLiteral("null")));
        EXPECT_EQ(movie.entryIdentityKey(), QStringLiteral("movie/") + c.entry.value_or(QStringLiteral("null")));
    }
    const CatalogItem bare{.source = CatalogSourceId::trakt, .kind = MediaKind::movie};
    // Without any id the key is still written, holding an empty object.
    EXPECT_EQ(bare.toJson()["ids"], Json::object());

    // Merging and the outside ids.
    const CatalogItemIds merged = CatalogItemIds{.mal = 1, .imdb = QStringLiteral("tt1")}.mergedWith(
            {.mal = 2, .imdb = QStringLiteral("tt2"), .tmdb = 3});
    // The ids merged into keep their own values and only gaps are filled: mal stays 1 and imdb
    // tt1, and tmdb 3 is taken over.
    EXPECT_EQ(merged, (CatalogItemIds{.mal = 1, .imdb = QStringLiteral("tt1"), .tmdb = 3}));
    // Of the nine ids only imdb, tmdb and tvdb go outside, and the two numbers become text.
    const ExternalIds external = fullEntry().ids.toExternalIds();
    EXPECT_EQ(external,
              (ExternalIds{.imdb = QStringLiteral("tt22248376"),
                           .tmdb = QStringLiteral("209867"),
                           .tvdb = QStringLiteral("424536")}));
    // On the way back the text has to be a number: "x" leaves tvdb unset without failing the
    // others. The anidb id leaves no trace in the result.
    EXPECT_EQ(CatalogItemIds::fromExternal({.imdb = QStringLiteral("tt1"),
                                            .tmdb = QStringLiteral("603"),
                                            .tvdb = QStringLiteral("x"),
                                            .anidb = QStringLiteral("4")}),
              (CatalogItemIds{.imdb = QStringLiteral("tt1"), .tmdb = 603}));
}

TEST(CatalogItem, AsAMediaItemItCarriesItsCardFieldsAndItself)
{
    const CatalogItem bare{.source = CatalogSourceId::trakt, .kind = MediaKind::movie};
    // The item's id is "catalog:", the source and the identity key, here with the "null" of an
    // entry without ids.
    EXPECT_EQ(bare.toMediaItem().id(), QStringLiteral("catalog:trakt:movie/null"));

    const CatalogItem entry = fullEntry();
    const MediaItem item = entry.toMediaItem();
    // The backend does not follow the catalogue source: an anilist entry comes out as plex.
    EXPECT_EQ(item.backend(), MediaBackend::plex);
    // Built on the canonical key, imdb, and not on the entry key, which would be the mal id here.
    EXPECT_EQ(item.id(), QStringLiteral("catalog:anilist:show/imdb:tt22248376"));
    EXPECT_EQ(item.kind(), MediaKind::show);
    EXPECT_EQ(item.title(), entry.title);
    EXPECT_EQ(item.summary(), entry.overview);
    EXPECT_EQ(item.year(), 2023);
    EXPECT_EQ(item.contentRating(), QStringLiteral("TV-14"));
    // The entry counts minutes and the item milliseconds: 24 minutes are 1440000 ms.
    EXPECT_EQ(item.durationMs(), 24 * 60000);
    EXPECT_EQ(item.rating(), 9.1);
    EXPECT_EQ(item.ratings(), entry.ratings);
    EXPECT_EQ(item.genres(), entry.genres);
    EXPECT_EQ(item.thumbPath(), entry.posterUrl);
    EXPECT_EQ(item.artPath(), entry.backdropUrl);
    // The entry belongs to no server and no library, and the item says so by leaving both unset.
    EXPECT_FALSE(item.serverId());
    EXPECT_FALSE(item.libraryId());
    // The raw data has this single key.
    EXPECT_EQ(memberKeys(**item.raw()), QStringList({QStringLiteral("quilbyCatalog")}));
    // The entry comes back whole, including fields that no check above looks at, such as the
    // budget and the cast. The item therefore has to carry all of it and not just the card fields.
    EXPECT_EQ(CatalogItem::fromMediaItem(item), entry);
}

// The entry from a list is enriched with one from a details request. What says where and why it
// was listed stays; what describes the title is replaced by the details where they have it.
TEST(CatalogItem, EnrichmentKeepsTheListStandingAndTakesTheDetails)
{
    const CatalogItem listed{
            .source = CatalogSourceId::trakt,
            .kind = MediaKind::movie,
            .title = QStringLiteral("Listed"),
            .season = ExternalSeasonRef{.tvdb = 2},
            .year = 1999,
            .ids = {.trakt = 1, .imdb = QStringLiteral("tt1")},
            .ranks = QList<CatalogRank>{{.rank = 1, .scope = CatalogRankScope::popular}},
            .audience = CatalogAudience{.watchingNow = 5, .viewers = 10, .viewersPeriod = CatalogAudiencePeriod::week},
            .addedAt = utc(2025, 1, 1),
    };
    // Differs from the listed entry in source, kind, year, ids, ranks and addedAt, so each check
    // shows which side won.
    const CatalogItem detail{
            .source = CatalogSourceId::plex,
            .kind = MediaKind::show,
            .title = QString(),
            .altTitles = {QStringLiteral("Other")},
            .year = 2000,
            .overview = QStringLiteral("From the details"),
            .ids = {.trakt = 2, .imdb = QStringLiteral("tt2"), .tmdb = 603},
            .ratings = QList<MediaRatingSource>{{.source = QStringLiteral("imdb"), .value = 8}},
            .ranks = QList<CatalogRank>{{.rank = 9, .scope = CatalogRankScope::rated}},
            .audience = CatalogAudience{.viewers = 20, .comments = 3},
            .addedAt = utc(2020, 1, 1),
            .userRating = 7,
    };
    const CatalogItem enriched = listed.enrichedWith(detail);
    // Source and kind stay those of the listed entry.
    EXPECT_EQ(enriched.source, CatalogSourceId::trakt);
    EXPECT_EQ(enriched.kind, MediaKind::movie);
    // The details have an empty title, which does not replace a real one; a filled one does, as
    // the "Full" case below shows.
    EXPECT_EQ(enriched.title, QStringLiteral("Listed"));
    EXPECT_EQ(enriched.altTitles, QStringList({QStringLiteral("Other")}));
    // Merged as with mergedWith(): the listed trakt and imdb ids win, and only the missing tmdb id
    // is added.
    EXPECT_EQ(enriched.ids, (CatalogItemIds{.trakt = 1, .imdb = QStringLiteral("tt1"), .tmdb = 603}));
    // For the year the details win over the listed 1999.
    EXPECT_EQ(enriched.year, 2000);
    EXPECT_EQ(enriched.overview, QStringLiteral("From the details"));
    EXPECT_EQ(enriched.ratings, detail.ratings);
    // The details name no season, so the listed one stays.
    EXPECT_EQ(enriched.season, listed.season);
    // The details bring a rank of their own, 9 by rating, and it is ignored: the standing in the
    // list is kept. The same goes for addedAt in the next line, although the details hold an
    // earlier date.
    EXPECT_EQ(enriched.ranks, listed.ranks);
    EXPECT_EQ(enriched.addedAt, listed.addedAt);
    EXPECT_EQ(enriched.userRating, 7.0);
    // Merged member by member: watchingNow stays 5 and comments 3 are added. The viewers become
    // 20, and the listed period "week" goes with the old count, because it described that one
    // only.
    EXPECT_EQ(enriched.audience, (CatalogAudience{.watchingNow = 5, .viewers = 20, .comments = 3}));

    const CatalogItem titled = listed.enrichedWith({.source = CatalogSourceId::trakt, .title = QStringLiteral("Full")});
    EXPECT_EQ(titled.title, QStringLiteral("Full"));
    EXPECT_EQ(titled.audience, listed.audience); // merged with an empty audience
    // The same merge in the other direction: the argument sets only `listed`, so the 20 viewers
    // and 3 comments survive beside it.
    const CatalogItem noAudience = detail.enrichedWith(CatalogItem{.audience = CatalogAudience{.listed = 4}});
    EXPECT_EQ(noAudience.audience, (CatalogAudience{.listed = 4, .viewers = 20, .comments = 3}));
    // An empty list that is set counts as present.
    const CatalogItem emptyGenres = CatalogItem{.genres = QStringList{QStringLiteral("Drama")}}.enrichedWith(
            CatalogItem{.genres = QStringList()});
    // Had the argument left its genres unset, "Drama" would have stayed.
    EXPECT_EQ(emptyGenres.genres, QStringList());
}

// The viewer count and its period merge as a pair, a season reference knows whether it means a
// later season, and season names parse in any case.
TEST(CatalogItem, SmallValueOperations)
{
    const CatalogAudience weekly{.viewers = 10, .viewersPeriod = CatalogAudiencePeriod::week};
    // A new count without a period clears "week"; otherwise the 20 would pass for a weekly figure.
    EXPECT_EQ(weekly.mergedWith({.viewers = 20}), (CatalogAudience{.viewers = 20}));
    // With no new count the old one and its period stay together.
    EXPECT_EQ(weekly.mergedWith({.listed = 1}),
              (CatalogAudience{.listed = 1, .viewers = 10, .viewersPeriod = CatalogAudiencePeriod::week}));

    struct SequelCase
    {
        ExternalSeasonRef ref;
        bool sequel;
    };
    // Season 1 or no number at all is no sequel. A 2 from either database makes it one, even when
    // the other says 1.
    for (const SequelCase &c : {SequelCase{{.tvdb = 1}, false}, SequelCase{{.tvdb = 1, .tmdb = 2}, true},
                                SequelCase{{}, false}, SequelCase{{.tvdb = 2}, true}})
        EXPECT_EQ(c.ref.isSequel(), c.sequel);
    EXPECT_EQ((ExternalSeasonRef{.tvdb = 1}), (ExternalSeasonRef{.tvdb = 1}));
    // An unset tmdb season is not the same as season 1.
    EXPECT_NE((ExternalSeasonRef{.tvdb = 1}), (ExternalSeasonRef{.tvdb = 1, .tmdb = 1}));

    // This parser ignores case, unlike the reading of a stored broadcastSeason, where "SPRING" is
    // dropped. "autumn" is not taken as another name for fall, and no input gives no name.
    EXPECT_EQ(CatalogSeasonInfo::parseName(QStringLiteral("Fall")), CatalogSeasonName::fall);
    EXPECT_EQ(CatalogSeasonInfo::parseName(QStringLiteral("SPRING")), CatalogSeasonName::spring);
    EXPECT_EQ(CatalogSeasonInfo::parseName(QStringLiteral("autumn")), std::nullopt);
    EXPECT_EQ(CatalogSeasonInfo::parseName(std::nullopt), std::nullopt);
}

TEST(CatalogItem, NextEpisodeTimeUntilIsNeverNegative)
{
    const QDateTime airs(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
    const CatalogNextEpisode next{.episode = 3, .airsAt = airs};
    // One second after the air time the wait is 0 and not -1000.
    EXPECT_EQ(next.timeUntil(airs.addSecs(1)).count(), 0);
    // The count is in milliseconds: an hour before airing gives 3600000.
    EXPECT_EQ(next.timeUntil(airs.addSecs(-3600)).count(), 3600 * 1000);
}

TEST(CatalogLabels, RanksBySeasonAndYearOrByScope)
{
    // The expected labels are English, so the test relies on fresh settings providing the English
    // texts.
    i18n::LocaleSettings locale;
    const i18n::Translations &texts = locale.currentTranslations();
    struct Case
    {
        CatalogRank rank;
        std::optional<QString> expected;
    };
    // An all-time rank is labelled by its scope even when it has a year, as the 2020 case shows;
    // leaving allTime out means the same. Otherwise the label names season and year, or whichever
    // of the two is set. With neither there is no label at all, not one that falls back to the
    // scope.
    const std::vector<Case> cases = {
            {{.rank = 1, .scope = CatalogRankScope::rated, .allTime = true, .year = 2020}, QStringLiteral("#1 rated")},
            {{.rank = 3, .scope = CatalogRankScope::popular}, QStringLiteral("#3 popular")},
            {{.rank = 12,
              .scope = CatalogRankScope::airing,
              .allTime = false,
              .year = 2023,
              .season = CatalogSeasonName::fall},
             QStringLiteral("#12 in Fall 2023")},
            {{.rank = 12, .scope = CatalogRankScope::airing, .allTime = false, .season = CatalogSeasonName::fall},
             QStringLiteral("#12 in Fall")},
            {{.rank = 12, .scope = CatalogRankScope::airing, .allTime = false, .year = 2023},
             QStringLiteral("#12 in 2023")},
            {{.rank = 12, .scope = CatalogRankScope::airing, .allTime = false}, std::nullopt},
    };
    // Four of the cases share rank 12, so on failure the compared texts, more than the printed
    // rank, tell which one it was.
    for (const Case &c : cases)
        EXPECT_EQ(rankLabel(texts, c.rank), c.expected) << c.rank.rank;
}
