#pragma once

#include "app/utils/json/decoded_json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// MyAnimeList's anime records as its API (version 2) sends them. Text and list
// members are read strictly: a value of another JSON type fails the decoding
// of the whole answer (TypeError naming the member); null counts as absent.
// Whole numbers are read leniently and never fail.
namespace zorvan {

// The ranking lists asked for; the name is sent as "ranking_type".
enum class MalRankingType { airing, bypopularity };
QString malRankingTypeName(MalRankingType type);

struct MalPicture
{
    std::optional<QString> medium;
    std::optional<QString> large;

    // The large picture, else the medium one (trimmed, not empty).
    std::optional<QString> primary() const;
    static MalPicture fromJson(const JsonValue &json);
    friend bool operator==(const MalPicture &, const MalPicture &) = default;
};

struct MalAlternativeTitles
{
    std::optional<QString> en;
    std::optional<QString> ja;
    std::optional<QStringList> synonyms;

    static MalAlternativeTitles fromJson(const JsonValue &json);
    friend bool operator==(const MalAlternativeTitles &, const MalAlternativeTitles &) = default;
};

struct MalGenre
{
    std::optional<QString> name;
    friend bool operator==(const MalGenre &, const MalGenre &) = default;
};

struct MalStudio
{
    std::optional<QString> name;
    friend bool operator==(const MalStudio &, const MalStudio &) = default;
};

struct MalStartSeason
{
    std::optional<int> year;
    std::optional<QString> season; // "winter", "spring", "summer", "fall"

    static MalStartSeason fromJson(const JsonValue &json);
    friend bool operator==(const MalStartSeason &, const MalStartSeason &) = default;
};

struct MalBroadcast
{
    std::optional<QString> dayOfTheWeek;
    std::optional<QString> startTime; // "HH:MM", Japan time

    static MalBroadcast fromJson(const JsonValue &json);
    friend bool operator==(const MalBroadcast &, const MalBroadcast &) = default;
};

struct MalAnime
{
    std::optional<qint64> id;
    std::optional<QString> title;
    std::optional<MalPicture> mainPicture;
    std::optional<MalAlternativeTitles> alternativeTitles;
    std::optional<QString> startDate;
    std::optional<QString> synopsis;
    std::optional<double> mean;
    std::optional<QList<MalGenre>> genres;
    std::optional<QString> mediaType;
    std::optional<QString> rating;
    std::optional<int> numEpisodes;
    std::optional<int> averageEpisodeDuration; // seconds
    std::optional<MalStartSeason> startSeason;
    std::optional<QString> status;
    std::optional<QList<MalStudio>> studios;
    std::optional<int> numScoringUsers;
    std::optional<MalBroadcast> broadcast;
    std::optional<int> popularity;
    std::optional<int> numListUsers;
    std::optional<int> rank;
    std::optional<QString> nsfw; // "white", "gray", "black"
    std::optional<QString> source;
    std::optional<QString> endDate;

    static MalAnime fromJson(const JsonValue &json);

    // The English title when not empty, else the title, else the empty text.
    QString displayTitle() const;
    bool isMovie() const { return mediaType == QStringLiteral("movie"); }
    // The start season's year, else the first four characters of the start date.
    std::optional<int> year() const;
    // The average episode length in whole minutes (halves up); none unless positive.
    std::optional<int> runtimeMinutes() const;
    std::optional<QStringList> genreNames() const;
    // The first studio's name; later studios are not consulted.
    std::optional<QString> primaryStudio() const;
    // "G", "PG", "PG-13", "R", "R+" or "Rx" from the rating code.
    std::optional<QString> certification() const;

    friend bool operator==(const MalAnime &, const MalAnime &) = default;
};

struct MalStatistics
{
    std::optional<qint64> listUsers;
    std::optional<qint64> watching;
    std::optional<qint64> completed;
    std::optional<qint64> onHold;
    std::optional<qint64> dropped;
    std::optional<qint64> planToWatch;

    static MalStatistics fromJson(const JsonValue &json);
    friend bool operator==(const MalStatistics &, const MalStatistics &) = default;
};

struct MalAnimeRecommendation
{
    MalAnime node;
    std::optional<int> numRecommendations;
    friend bool operator==(const MalAnimeRecommendation &, const MalAnimeRecommendation &) = default;
};

struct MalAnimeRelation
{
    MalAnime node;
    std::optional<QString> relationType; // "prequel", "sequel", ...
    friend bool operator==(const MalAnimeRelation &, const MalAnimeRelation &) = default;
};

struct MalAnimeDetail
{
    // The most related and recommended entries looked at.
    static constexpr int kMaxExtras = 20;

    MalAnime anime;
    QList<MalAnimeRecommendation> recommendations;
    QList<MalAnimeRelation> relations;
    std::optional<MalStatistics> statistics;
    std::optional<QString> background;

    static MalAnimeDetail fromJson(const JsonValue &json);
    friend bool operator==(const MalAnimeDetail &, const MalAnimeDetail &) = default;
};

struct MalCharacter
{
    QString name;
    std::optional<QString> role;
    std::optional<QString> imageUrl;

    static MalCharacter fromJson(const JsonValue &entry);
    friend bool operator==(const MalCharacter &, const MalCharacter &) = default;
};

// One page of a list answer.
template <typename T>
struct MalPage
{
    QList<T> items;
    bool hasNext = false;
    // For anime pages, one per item: its ranking position, none when missing
    // or below 1. Empty for character pages.
    QList<std::optional<int>> ranks;

    // An anime page: the "node" of each object entry of "data" whose node is
    // an object, with its "ranking"."rank". Not an object: an empty page.
    static MalPage fromJson(const std::optional<JsonValue> &json);
    // A character page: every object entry of "data".
    static MalPage fromJsonEntries(const std::optional<JsonValue> &json);

    friend bool operator==(const MalPage &, const MalPage &) = default;
};

template <>
MalPage<MalAnime> MalPage<MalAnime>::fromJson(const std::optional<JsonValue> &json);
template <>
MalPage<MalCharacter> MalPage<MalCharacter>::fromJsonEntries(const std::optional<JsonValue> &json);

} // namespace zorvan
