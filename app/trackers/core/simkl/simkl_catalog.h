#pragma once

#include "app/trackers/core/simkl/simkl_ids.h"
#include "app/utils/enum_traits.h"
#include "app/utils/json/decoded_json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The records Simkl's catalog answers are read into. Each `fromJson` reads
// one JSON object. A member of the wrong JSON type where the record wants a
// text, a genre list, ids, ratings or a media object fails the whole record
// (TypeError); numbers are read leniently and are absent when unreadable.
namespace zorvan {

// Which of Simkl's catalogs a call reads. The trending files and the best
// lists are named by the value's own name ("movies", "tv", "anime").
ZORVAN_ENUM(SimklCatalogType, movies, tv, anime)

// The word of the search path: "movie", "tv", "anime".
QString searchPath(SimklCatalogType type);
// The word of the detail path: "movies", "tv", "anime".
QString detailPath(SimklCatalogType type);

// A list of names: each text element, or each object element's "name" text;
// none when the value is no list or no name is left.
std::optional<QStringList> simklTitleNames(const JsonValue &value);

struct SimklRating
{
    std::optional<double> rating;
    std::optional<qint64> votes;

    static SimklRating fromJson(const JsonValue &object);
};

struct SimklRatings
{
    std::optional<SimklRating> simkl;
    std::optional<SimklRating> imdb;
    std::optional<SimklRating> mal;

    static SimklRatings fromJson(const JsonValue &object);
};

// One hit of a catalog search.
struct SimklSearchResult
{
    std::optional<QString> title;
    std::optional<QString> titleEn;
    std::optional<QString> titleRomaji;
    std::optional<QStringList> allTitles;
    std::optional<QString> url;
    std::optional<qint64> year;
    std::optional<QString> type;
    std::optional<QString> poster;
    SimklIds ids;
    std::optional<qint64> epCount;
    std::optional<QString> status;
    std::optional<SimklRatings> ratings;

    static SimklSearchResult fromJson(const JsonValue &object);
};

// One entry of a weekly trending file.
struct SimklTrendingItem
{
    std::optional<QString> title;
    std::optional<QString> titleRomaji;
    std::optional<QStringList> altTitles;
    std::optional<QString> url;
    std::optional<QString> poster;
    std::optional<QString> fanart;
    std::optional<QString> releaseDate;
    std::optional<qint64> rank;
    std::optional<QString> dropRate;
    std::optional<qint64> watched;
    std::optional<qint64> planToWatch;
    std::optional<QString> runtime;
    std::optional<QString> status;
    std::optional<QStringList> genres;
    std::optional<QString> trailer;
    std::optional<QString> overview;
    std::optional<SimklRatings> ratings;
    std::optional<QString> country;
    std::optional<QString> originalLanguage;
    std::optional<qint64> totalEpisodes;
    std::optional<QString> network;
    std::optional<QString> animeType;
    std::optional<QString> dvdDate;
    std::optional<QString> theater;
    SimklIds ids;

    // The year of a "month/day/year" release date; none for any other form.
    std::optional<int> year() const;
    // "1h 30m", "2h", "45 m" (any letter case) in minutes; none for another
    // form or for no time at all.
    std::optional<int> runtimeMinutes() const;

    static SimklTrendingItem fromJson(const JsonValue &object);
};

// One entry of a "best" list.
struct SimklBestItem
{
    std::optional<QString> title;
    std::optional<QString> url;
    std::optional<qint64> watched;
    std::optional<qint64> year;
    std::optional<QString> poster;
    SimklIds ids;
    std::optional<SimklRatings> ratings;

    static SimklBestItem fromJson(const JsonValue &object);
};

// The title of a plan-to-watch entry.
struct SimklAllItemsMedia
{
    std::optional<QString> title;
    std::optional<qint64> year;
    std::optional<QString> poster;
    std::optional<QString> fanart;
    std::optional<qint64> runtime; // minutes
    std::optional<QString> overview;
    std::optional<QStringList> genres;
    std::optional<QString> network;
    std::optional<QString> status;
    SimklIds ids;

    static SimklAllItemsMedia fromJson(const JsonValue &object);
};

struct SimklAllItemsEntry
{
    std::optional<QString> addedToWatchlistAt;
    std::optional<double> userRating;
    std::optional<SimklAllItemsMedia> show;
    std::optional<SimklAllItemsMedia> movie;
    std::optional<QString> animeType;
    std::optional<qint64> totalEpisodesCount;
    std::optional<qint64> notAiredEpisodesCount;

    static SimklAllItemsEntry fromJson(const JsonValue &object);
};

// The user's plan-to-watch list, by kind.
struct SimklAllItems
{
    QList<SimklAllItemsEntry> shows;
    QList<SimklAllItemsEntry> movies;
    QList<SimklAllItemsEntry> anime;

    // Each list from its member: object elements are read, others skipped; a
    // member that is no list gives an empty list.
    static SimklAllItems fromJson(const JsonValue &object);
};

struct SimklAirs
{
    std::optional<QString> day;
    std::optional<QString> time;
    std::optional<QString> timezone;

    static SimklAirs fromJson(const JsonValue &object);
};

struct SimklRecommendation
{
    std::optional<QString> title;
    std::optional<QString> enTitle;
    std::optional<qint64> year;
    std::optional<QString> poster;
    std::optional<QString> type;
    std::optional<QString> animeType;
    std::optional<qint64> usersCount;
    std::optional<QString> usersPercent;
    SimklIds ids;

    static SimklRecommendation fromJson(const JsonValue &object);
};

// The detail of one title. Its ids, airing times, ratings and each
// recommendation are read leniently: a bad one loses only that part.
struct SimklDetail
{
    std::optional<QString> title;
    std::optional<qint64> year;
    std::optional<QString> animeType;
    std::optional<QString> titleRomaji;
    std::optional<QString> enTitle;
    std::optional<QStringList> altTitles;
    std::optional<QString> url;
    std::optional<QString> poster;
    std::optional<QString> fanart;
    SimklIds ids;
    std::optional<qint64> rank;
    // Any value's text form ("12.5" for the number 12.5).
    std::optional<QString> droprate;
    std::optional<QString> released;
    std::optional<QString> dvdDate;
    std::optional<QString> firstAired;
    std::optional<QString> lastAired;
    std::optional<SimklAirs> airs;
    std::optional<qint64> runtime; // minutes
    std::optional<QString> certification;
    std::optional<qint64> budget;
    std::optional<qint64> revenue;
    std::optional<QString> overview;
    std::optional<QStringList> genres;
    std::optional<QString> country;
    std::optional<QString> language;
    std::optional<qint64> totalEpisodes;
    std::optional<QString> status;
    std::optional<QString> network;
    std::optional<QString> director;
    std::optional<QStringList> studios;
    std::optional<QString> seasonNameYear;
    std::optional<SimklRatings> ratings;
    // The YouTube id of the first trailer that names one, trimmed.
    std::optional<QString> trailer;
    QList<SimklRecommendation> recommendations;

    static SimklDetail fromJson(const JsonValue &object);
};

} // namespace zorvan
