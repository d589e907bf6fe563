/*
 * Decodes Simkl catalog answers (search, trending, best, library items and title details) into
 * records, and works out a year and a runtime from trending texts. Each fromJson reads its members
 * through the simkl_json helpers, passing the record's name along to many of them, and hands
 * nested objects to the fromJson of their own type. Failures travel outwards as exceptions. List
 * records let them through, while SimklDetail catches them around its ids, airs, ratings and
 * recommendations, so a broken side part does not cost the whole title.
 */
#include "app/trackers/core/simkl/simkl_catalog.h"

#include "app/trackers/core/simkl/simkl_json_rules.h"
#include "app/utils/errors.h"
#include "app/utils/json/json_view.h"

#include <QRegularExpression>

namespace zorvan {

namespace {

// Shared by the search, trending and best records, which is why the owner's name is a parameter.
// An absent "ratings" gives none, but an error inside the object is passed on and fails the owner;
// SimklDetail avoids this helper and reads its ratings with a catch instead.
std::optional<SimklRatings> simklRatingsMember(const JsonValue &object, const char *record)
{
    const std::optional<JsonValue> ratings = simkl_json::optionalObject(object, "ratings", record);
    if (!ratings)
        return std::nullopt;
    return SimklRatings::fromJson(*ratings);
}

// Serves both "show" and "movie" of a library entry. The error context is fixed to
// SimklAllItemsEntry, so use from another record would name the wrong owner.
std::optional<SimklAllItemsMedia> simklMediaMember(const JsonValue &object, std::string_view key)
{
    const std::optional<JsonValue> media = simkl_json::optionalObject(object, key, "SimklAllItemsEntry");
    if (!media)
        return std::nullopt;
    return SimklAllItemsMedia::fromJson(*media);
}

std::optional<SimklRating> simklRatingOf(const JsonValue &object, std::string_view key)
{
    const std::optional<JsonValue> rating = simkl_json::optionalObject(object, key, "SimklRatings");
    if (!rating)
        return std::nullopt;
    return SimklRating::fromJson(*rating);
}

// Elements that are not objects are skipped silently, but an object that fails to decode throws
// out of the walk and loses the whole list. simklRecommendations below makes the opposite choice
// and drops just the bad element.
QList<SimklAllItemsEntry> simklEntryList(const JsonValue &value)
{
    QList<SimklAllItemsEntry> entries;
    value.forEachElement([&entries](const JsonValue &element) {
        if (element.isObject())
            entries.append(SimklAllItemsEntry::fromJson(element));
    });
    return entries;
}

// The first trailer object whose "youtube" is a text with something in it.
std::optional<QString> simklFirstYouTubeTrailer(const JsonValue &trailers)
{
    std::optional<QString> found;
    json_view::forEachFlexible(trailers, [&found](const JsonValue &element) {
        // The walk cannot be stopped from the callback, so this test keeps the first hit from
        // being overwritten by later trailers.
        if (found || !element.isObject())
            return;
        const std::optional<QString> id = element.member("youtube").text();
        // The trimmed text is both what is tested and what is stored, so an id of blanks is passed
        // over and the search goes on with the next trailer.
        if (id && !id->trimmed().isEmpty())
            found = id->trimmed();
    });
    return found;
}

QList<SimklRecommendation> simklRecommendations(const JsonValue &value)
{
    QList<SimklRecommendation> out;
    json_view::forEachFlexible(value, [&out](const JsonValue &element) {
        if (!element.isObject())
            return;
        try {
            // The record is built completely before append runs, so a throwing element leaves the
            // list as it was and the walk moves on to the next one.
            out.append(SimklRecommendation::fromJson(element));
        } catch (const Error &) {
            // A recommendation that cannot be read is left out.
        }
    });
    return out;
}

// Called first in the record decoders, before any member is read. Without it, a text or list in
// place of the record could be taken for an object whose optional members are all missing.
void requireSimklObject(const JsonValue &object, const char *record)
{
    if (!object.isObject())
        throw TypeError(QStringLiteral("%1: not a JSON object").arg(QString::fromLatin1(record)));
}

} // namespace

// The search path uses the singular "movie" for the movies type, so it is spelled out here and
// must not be swapped for detailPath, which takes whatever enumName gives.
QString searchPath(SimklCatalogType type)
{
    switch (type) {
    case SimklCatalogType::movies:
        return QStringLiteral("movie");
    case SimklCatalogType::tv:
        return QStringLiteral("tv");
    case SimklCatalogType::anime:
        return QStringLiteral("anime");
    }
    return enumName(type);
}

QString detailPath(SimklCatalogType type)
{
    return enumName(type);
}

// Gives other code the same name reader that "alt_titles" and "studios" go through here, so titles
// read elsewhere follow the same rules.
std::optional<QStringList> simklTitleNames(const JsonValue &value)
{
    return simkl_json::names(value);
}

// Has no object check of its own, unlike the other records here; simklRatingOf calls it only with
// a value that optionalObject has let through.
SimklRating SimklRating::fromJson(const JsonValue &object)
{
    SimklRating rating;
    rating.rating = simkl_json::real(object, "rating");
    rating.votes = simkl_json::integer(object, "votes");
    return rating;
}

// The three sources are independent: each may be absent without affecting the others. An error in
// one of them, though, abandons the whole set.
SimklRatings SimklRatings::fromJson(const JsonValue &object)
{
    requireSimklObject(object, "SimklRatings");
    SimklRatings ratings;
    ratings.simkl = simklRatingOf(object, "simkl");
    ratings.imdb = simklRatingOf(object, "imdb");
    ratings.mal = simklRatingOf(object, "mal");
    return ratings;
}

SimklSearchResult SimklSearchResult::fromJson(const JsonValue &object)
{
    constexpr const char *record = "SimklSearchResult";
    requireSimklObject(object, record);
    SimklSearchResult r;
    r.title = simkl_json::text(object, "title", record);
    r.titleEn = simkl_json::text(object, "title_en", record);
    r.titleRomaji = simkl_json::text(object, "title_romaji", record);
    // Alternative titles are read by a different helper here than in the trending and detail
    // records: strings for "all_titles", names for their "alt_titles". Keep each reader with its
    // own key.
    r.allTitles = simkl_json::strings(object.member("all_titles"));
    r.url = simkl_json::text(object, "url", record);
    r.year = simkl_json::integer(object, "year");
    r.type = simkl_json::text(object, "type", record);
    r.poster = simkl_json::text(object, "poster", record);
    // The ids come through requiredObject, not optionalObject, and no catch surrounds them, so an
    // error while reading them ends the whole record. The trending, best, library and
    // recommendation records do the same.
    r.ids = SimklIds::fromJson(simkl_json::requiredObject(object, "ids", record));
    r.epCount = simkl_json::integer(object, "ep_count");
    r.status = simkl_json::text(object, "status", record);
    r.ratings = simklRatingsMember(object, record);
    return r;
}

SimklTrendingItem SimklTrendingItem::fromJson(const JsonValue &object)
{
    constexpr const char *record = "SimklTrendingItem";
    requireSimklObject(object, record);
    SimklTrendingItem t;
    t.title = simkl_json::text(object, "title", record);
    t.titleRomaji = simkl_json::text(object, "title_romaji", record);
    t.altTitles = simkl_json::names(object.member("alt_titles"));
    t.url = simkl_json::text(object, "url", record);
    t.poster = simkl_json::text(object, "poster", record);
    t.fanart = simkl_json::text(object, "fanart", record);
    t.releaseDate = simkl_json::text(object, "release_date", record);
    t.rank = simkl_json::integer(object, "rank");
    t.dropRate = simkl_json::text(object, "drop_rate", record);
    t.watched = simkl_json::integer(object, "watched");
    t.planToWatch = simkl_json::integer(object, "plan_to_watch");
    // Runtime is a text such as "1h 45m" in this record, while the library and detail records read
    // it as an integer. Use runtimeMinutes to get a number from it.
    t.runtime = simkl_json::text(object, "runtime", record);
    t.status = simkl_json::text(object, "status", record);
    t.genres = simkl_json::genres(object, "genres", record);
    t.trailer = simkl_json::text(object, "trailer", record);
    t.overview = simkl_json::text(object, "overview", record);
    t.ratings = simklRatingsMember(object, record);
    t.country = simkl_json::text(object, "country", record);
    t.originalLanguage = simkl_json::text(object, "original_language", record);
    t.totalEpisodes = simkl_json::integer(object, "total_episodes");
    t.network = simkl_json::text(object, "network", record);
    t.animeType = simkl_json::text(object, "anime_type", record);
    t.dvdDate = simkl_json::text(object, "dvd_date", record);
    t.theater = simkl_json::text(object, "theater", record);
    t.ids = SimklIds::fromJson(simkl_json::requiredObject(object, "ids", record));
    return t;
}

// Expects three parts split by slashes with the year last: "04/15/2024" gives 2024. A date such as
// "2024-04-15" has no slash, stays one part and gives none.
std::optional<int> SimklTrendingItem::year() const
{
    if (!releaseDate)
        return std::nullopt;
    const QStringList parts = releaseDate->split(QLatin1Char('/'));
    if (parts.size() != 3)
        return std::nullopt;
    bool ok = false;
    const int value = parts[2].toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

// Accepts hours, minutes or both, in either letter case: "1h 45m" gives 1 * 60 + 45 = 105, "2h"
// gives 120 and "24m" gives 24. A bare "90" has no unit and gives none, as does any text around
// the pattern, because it is anchored at both ends.
std::optional<int> SimklTrendingItem::runtimeMinutes() const
{
    if (!runtime)
        return std::nullopt;
    const QString trimmed = runtime->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QRegularExpression pattern(QStringLiteral("^(?:(\\d+)\\s*h)?(?:\\s*(\\d+)\\s*m)?$"),
                                     QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(trimmed);
    if (!match.hasMatch())
        return std::nullopt;
    const bool hasHours = match.capturedLength(1) > 0;
    const bool hasMinutes = match.capturedLength(2) > 0;
    // Both groups of the pattern are optional, so a match alone does not prove that a number was
    // found.
    if (!hasHours && !hasMinutes)
        return std::nullopt;
    // Digits beyond what fits give no runtime rather than a wrapped one.
    bool hoursOk = true;
    bool minutesOk = true;
    // A group that took no part counts as 0 and is not parsed; parsing it would report a failure
    // and reject a plain "24m".
    const qint64 hours = hasHours ? match.captured(1).toLongLong(&hoursOk) : 0;
    const qint64 minutes = hasMinutes ? match.captured(2).toLongLong(&minutesOk) : 0;
    // The limits are tested before the arithmetic. At most the sum is 100000 * 60 + 6000000 =
    // 12000000, which fits an int, so the narrowing at the end cannot lose anything.
    if (!hoursOk || !minutesOk || hours > 100'000 || minutes > 6'000'000)
        return std::nullopt;
    const qint64 total = hours * 60 + minutes;
    // A runtime of "0m" or "0h 0m" is treated as unknown, so a returned value is at least 1.
    if (total <= 0)
        return std::nullopt;
    return int(total);
}

SimklBestItem SimklBestItem::fromJson(const JsonValue &object)
{
    constexpr const char *record = "SimklBestItem";
    requireSimklObject(object, record);
    SimklBestItem b;
    b.title = simkl_json::text(object, "title", record);
    b.url = simkl_json::text(object, "url", record);
    b.watched = simkl_json::integer(object, "watched");
    b.year = simkl_json::integer(object, "year");
    b.poster = simkl_json::text(object, "poster", record);
    b.ids = SimklIds::fromJson(simkl_json::requiredObject(object, "ids", record));
    b.ratings = simklRatingsMember(object, record);
    return b;
}

SimklAllItemsMedia SimklAllItemsMedia::fromJson(const JsonValue &object)
{
    constexpr const char *record = "SimklAllItemsMedia";
    requireSimklObject(object, record);
    SimklAllItemsMedia m;
    m.title = simkl_json::text(object, "title", record);
    m.year = simkl_json::integer(object, "year");
    m.poster = simkl_json::text(object, "poster", record);
    m.fanart = simkl_json::text(object, "fanart", record);
    m.runtime = simkl_json::integer(object, "runtime");
    m.overview = simkl_json::text(object, "overview", record);
    m.genres = simkl_json::genres(object, "genres", record);
    m.network = simkl_json::text(object, "network", record);
    m.status = simkl_json::text(object, "status", record);
    m.ids = SimklIds::fromJson(simkl_json::requiredObject(object, "ids", record));
    return m;
}

// Neither "show" nor "movie" has to be present, and both may be unset in the result, so readers
// must test before use. A medium that is present but cannot be decoded fails the entry, and
// through simklEntryList the whole answer.
SimklAllItemsEntry SimklAllItemsEntry::fromJson(const JsonValue &object)
{
    constexpr const char *record = "SimklAllItemsEntry";
    requireSimklObject(object, record);
    SimklAllItemsEntry e;
    e.addedToWatchlistAt = simkl_json::text(object, "added_to_watchlist_at", record);
    e.userRating = simkl_json::real(object, "user_rating");
    e.show = simklMediaMember(object, "show");
    e.movie = simklMediaMember(object, "movie");
    e.animeType = simkl_json::text(object, "anime_type", record);
    e.totalEpisodesCount = simkl_json::integer(object, "total_episodes_count");
    e.notAiredEpisodesCount = simkl_json::integer(object, "not_aired_episodes_count");
    return e;
}

// The three lists are filled separately and keep the order of the answer. They are not merged, so
// the list an entry sits in is what tells its kind.
SimklAllItems SimklAllItems::fromJson(const JsonValue &object)
{
    requireSimklObject(object, "SimklAllItems");
    SimklAllItems items;
    items.shows = simklEntryList(object.member("shows"));
    items.movies = simklEntryList(object.member("movies"));
    items.anime = simklEntryList(object.member("anime"));
    return items;
}

SimklAirs SimklAirs::fromJson(const JsonValue &object)
{
    constexpr const char *record = "SimklAirs";
    requireSimklObject(object, record);
    SimklAirs a;
    a.day = simkl_json::text(object, "day", record);
    a.time = simkl_json::text(object, "time", record);
    a.timezone = simkl_json::text(object, "timezone", record);
    return a;
}

// Errors may be thrown freely here: simklRecommendations catches them and leaves out just the one
// element, so a recommendation with unreadable ids does not harm the detail.
SimklRecommendation SimklRecommendation::fromJson(const JsonValue &object)
{
    constexpr const char *record = "SimklRecommendation";
    requireSimklObject(object, record);
    SimklRecommendation r;
    r.title = simkl_json::text(object, "title", record);
    r.enTitle = simkl_json::text(object, "en_title", record);
    r.year = simkl_json::integer(object, "year");
    r.poster = simkl_json::text(object, "poster", record);
    r.type = simkl_json::text(object, "type", record);
    r.animeType = simkl_json::text(object, "anime_type", record);
    r.usersCount = simkl_json::integer(object, "users_count");
    r.usersPercent = simkl_json::text(object, "users_percent", record);
    r.ids = SimklIds::fromJson(simkl_json::requiredObject(object, "ids", record));
    return r;
}

// The title's own texts are read as in the list records and their errors still fail the detail.
// The nested extras are guarded one by one, so each can be lost alone.
SimklDetail SimklDetail::fromJson(const JsonValue &object)
{
    constexpr const char *record = "SimklDetail";
    requireSimklObject(object, record);
    SimklDetail d;
    d.title = simkl_json::text(object, "title", record);
    d.year = simkl_json::integer(object, "year");
    d.animeType = simkl_json::text(object, "anime_type", record);
    d.titleRomaji = simkl_json::text(object, "title_romaji", record);
    d.enTitle = simkl_json::text(object, "en_title", record);
    d.altTitles = simkl_json::names(object.member("alt_titles"));
    d.url = simkl_json::text(object, "url", record);
    d.poster = simkl_json::text(object, "poster", record);
    d.fanart = simkl_json::text(object, "fanart", record);
    if (const std::optional<JsonValue> ids = simkl_json::lenientObject(object.member("ids"))) {
        try {
            d.ids = SimklIds::fromJson(*ids);
        } catch (const Error &) {
            // Unreadable ids leave blank ids, and the rest of the title is still returned. Code
            // that uses the ids of a detail must therefore expect them to be empty, which differs
            // from the list records.
            d.ids = SimklIds{};
        }
    }
    d.rank = simkl_json::integer(object, "rank");
    d.droprate = json_view::textOf(object.member("droprate"));
    d.released = simkl_json::text(object, "released", record);
    // Two spellings are accepted and "released_dvd" wins when it is not null; "dvd_date" is read
    // only when it is missing or null. If both are sent, the second is ignored.
    d.dvdDate = simkl_json::text(object, object.member("released_dvd").isNull() ? "dvd_date" : "released_dvd", record);
    d.firstAired = simkl_json::text(object, "first_aired", record);
    d.lastAired = simkl_json::text(object, "last_aired", record);
    if (const std::optional<JsonValue> airs = simkl_json::lenientObject(object.member("airs"))) {
        try {
            d.airs = SimklAirs::fromJson(*airs);
        } catch (const Error &) {
            // The airing day, time and time zone stand or fall together: an error in one of them
            // drops all three.
            d.airs.reset();
        }
    }
    d.runtime = simkl_json::integer(object, "runtime");
    d.certification = simkl_json::text(object, "certification", record);
    d.budget = simkl_json::integer(object, "budget");
    d.revenue = simkl_json::integer(object, "revenue");
    d.overview = simkl_json::text(object, "overview", record);
    // Read with strings here, while the trending and library records use the genres helper for the
    // same key.
    d.genres = simkl_json::strings(object.member("genres"));
    d.country = simkl_json::text(object, "country", record);
    d.language = simkl_json::text(object, "language", record);
    d.totalEpisodes = simkl_json::integer(object, "total_episodes");
    d.status = simkl_json::text(object, "status", record);
    d.network = simkl_json::text(object, "network", record);
    d.director = simkl_json::text(object, "director", record);
    d.studios = simkl_json::names(object.member("studios"));
    d.seasonNameYear = simkl_json::text(object, "season_name_year", record);
    if (const std::optional<JsonValue> ratings = simkl_json::lenientObject(object.member("ratings"))) {
        try {
            d.ratings = SimklRatings::fromJson(*ratings);
        } catch (const Error &) {
            // SimklRatings decodes as a unit, so one bad source drops the ratings of all three,
            // but not the title.
            d.ratings.reset();
        }
    }
    d.trailer = simklFirstYouTubeTrailer(object.member("trailers"));
    d.recommendations = simklRecommendations(object.member("users_recommendations"));
    return d;
}

} // namespace zorvan
