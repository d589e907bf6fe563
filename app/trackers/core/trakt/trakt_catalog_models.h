#pragma once

#include "app/trackers/core/trakt/trakt_ids.h"
#include "app/utils/enum_traits.h"
#include "app/utils/json/decoded_json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The movies, shows, list rows and people of Trakt's catalog answers. Every
// member is optional (missing or null: none) and read strictly: a member of
// another JSON type than its field's throws TypeError, and a movie or show
// without an "ids" object fails too, so one malformed row fails the answer.
namespace zorvan {

// The word a catalog type stands for in Trakt's paths.
ZORVAN_ENUM(TraktCatalogType, movies, shows)

// Image paths as Trakt gives them, mostly host paths without a scheme.
struct TraktImages
{
    std::optional<QStringList> poster;
    std::optional<QStringList> fanart;
    std::optional<QStringList> logo;
    std::optional<QStringList> thumb;

    static TraktImages fromJson(const JsonValue &object);
    // None for a missing or empty list or an empty first path; the first path
    // as it is when it starts with "http", else with "https://" put in front.
    static std::optional<QString> firstUrl(const std::optional<QStringList> &paths);
    std::optional<QString> primaryPoster() const { return firstUrl(poster); }
    // The first fan art, else the first thumb.
    std::optional<QString> primaryBackdrop() const;
    std::optional<QString> primaryLogo() const { return firstUrl(logo); }
};

// When a show airs: an English weekday, "21:00"-like hours, an IANA zone.
struct TraktAirs
{
    std::optional<QString> day;
    std::optional<QString> time;
    std::optional<QString> timezone;

    static TraktAirs fromJson(const JsonValue &object);
};

struct TraktRecommendationUser
{
    std::optional<QString> username;
    std::optional<QString> name;
    std::optional<QString> notes;

    static TraktRecommendationUser fromJson(const JsonValue &object);
};

// One movie or show.
struct TraktCatalogMedia
{
    std::optional<QString> title;
    std::optional<qint64> year;
    TraktIds ids;
    std::optional<QString> overview;
    std::optional<QString> tagline;
    std::optional<QString> originalTitle;
    std::optional<QString> released; // a movie's release date
    std::optional<QString> firstAired; // a show's first air time
    std::optional<qint64> runtime; // minutes
    std::optional<double> rating;
    std::optional<qint64> votes;
    std::optional<QStringList> genres;
    std::optional<QString> certification;
    std::optional<QString> trailer;
    std::optional<qint64> commentCount;
    std::optional<QString> language;
    std::optional<QStringList> languages;
    std::optional<QStringList> availableTranslations;
    std::optional<QString> country;
    std::optional<QList<TraktRecommendationUser>> favoritedBy;
    std::optional<QList<TraktRecommendationUser>> recommendedBy;
    std::optional<QString> status; // a show's status
    std::optional<QString> network;
    std::optional<qint64> airedEpisodes;
    std::optional<TraktAirs> airs;
    std::optional<TraktImages> images;

    // TypeError also when "ids" is missing or not an object.
    static TraktCatalogMedia fromJson(const JsonValue &object);
};

// A list row wrapping a movie or a show (search results, trending, the watchlist).
struct TraktCatalogEntry
{
    std::optional<QString> listedAt;
    std::optional<QString> type; // "movie", "show" or another row type
    std::optional<qint64> watchers; // trending rows
    std::optional<TraktCatalogMedia> movie;
    std::optional<TraktCatalogMedia> show;

    static TraktCatalogEntry fromJson(const JsonValue &object);
};

struct TraktPersonImages
{
    std::optional<QStringList> headshot;

    static TraktPersonImages fromJson(const JsonValue &object);
    std::optional<QString> primaryHeadshot() const { return TraktImages::firstUrl(headshot); }
};

struct TraktPerson
{
    std::optional<QString> name;
    std::optional<TraktPersonImages> images;

    static TraktPerson fromJson(const JsonValue &object);
};

// One cast, guest-star or crew entry.
struct TraktCastEntry
{
    std::optional<QStringList> characters;
    std::optional<qint64> episodeCount;
    std::optional<QStringList> jobs;
    std::optional<QString> job;
    std::optional<TraktPerson> person;

    static TraktCastEntry fromJson(const JsonValue &object);
};

// The people of a title; empty lists when the answer names none.
struct TraktPeople
{
    QList<TraktCastEntry> cast;
    QList<TraktCastEntry> guestStars;
    QList<TraktCastEntry> crew;

    // From a people answer: "cast" and "guest_stars" when they are lists (their
    // object elements), "crew" when it is an object of departments (the object
    // elements of each department that is a list, department after department).
    // Anything else, the answer itself included, gives empty lists.
    static TraktPeople fromJson(const JsonValue &answer);
};

} // namespace zorvan
