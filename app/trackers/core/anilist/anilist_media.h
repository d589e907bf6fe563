#pragma once

#include "app/utils/json/decoded_json.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zorvan {

// The next episode AniList announces for a running anime.
struct AnilistAiringEpisode
{
    qint64 airingAt = 0; // seconds since the Unix epoch
    std::optional<int> episode;
    std::optional<qint64> timeUntilAiring; // seconds

    friend bool operator==(const AnilistAiringEpisode &, const AnilistAiringEpisode &) = default;
};

// One of AniList's rank lists an anime is placed in ("#3 most popular of 2024").
struct AnilistRanking
{
    bool allTime = false;
    std::optional<QString> context;
    std::optional<QString> format;
    int rank = 0;
    std::optional<QString> season;
    std::optional<QString> type;
    std::optional<int> year;

    friend bool operator==(const AnilistRanking &, const AnilistRanking &) = default;
};

struct AnilistTag
{
    bool isMediaSpoiler = false;
    QString name;
    std::optional<int> rank;

    friend bool operator==(const AnilistTag &, const AnilistTag &) = default;
};

// An outside page of an anime (an external or a streaming link); the address
// is always http or https.
struct AnilistLink
{
    QString label;
    std::optional<QString> thumbnail; // streaming links only
    QString url;

    friend bool operator==(const AnilistLink &, const AnilistLink &) = default;
};

struct AnilistStaff
{
    QString name;
    QString role;

    friend bool operator==(const AnilistStaff &, const AnilistStaff &) = default;
};

struct AnilistCharacter
{
    std::optional<QString> imageUrl;
    QString name;
    std::optional<QString> role;

    friend bool operator==(const AnilistCharacter &, const AnilistCharacter &) = default;
};

// One AniList Media object as every query that returns media reads it.
// Integers are read leniently (a number truncated, a decimal text parsed);
// text fields take a text or null, and any other value fails the whole read
// (TypeError naming the member). Lists come out absent rather than empty,
// except `characters`, which is a list whenever the answer carried its edges.
struct AnilistMedia
{
    std::optional<qint64> id;
    std::optional<qint64> idMal;
    std::optional<QString> titleEnglish;
    std::optional<QString> titleRomaji;
    std::optional<QString> titleNative;
    std::optional<QString> titleUserPreferred;
    std::optional<QStringList> synonyms;
    std::optional<QString> format;
    std::optional<QString> status;
    std::optional<int> episodes;
    std::optional<int> duration; // minutes per episode
    std::optional<QString> description; // after stripHtml
    std::optional<int> averageScore;
    std::optional<int> meanScore;
    std::optional<int> popularity;
    std::optional<int> favourites;
    std::optional<int> trending;
    std::optional<QString> season;
    std::optional<int> seasonYear;
    std::optional<int> startYear;
    std::optional<int> startMonth;
    std::optional<int> startDay;
    std::optional<int> endYear;
    std::optional<int> endMonth;
    std::optional<int> endDay;
    std::optional<QStringList> genres;
    bool isAdult = false;
    std::optional<QString> source;
    std::optional<QString> countryOfOrigin;
    std::optional<QString> coverExtraLarge;
    std::optional<QString> coverLarge;
    std::optional<QString> coverColor;
    std::optional<QString> bannerImage;
    std::optional<QStringList> studios;
    std::optional<QString> trailerId;
    std::optional<QString> trailerSite;
    std::optional<AnilistAiringEpisode> nextAiringEpisode;
    std::optional<QList<AnilistRanking>> rankings;
    std::optional<QList<AnilistTag>> tags;
    std::optional<QList<AnilistLink>> externalLinks;
    std::optional<QList<AnilistLink>> streamingLinks;
    std::optional<QList<AnilistStaff>> staff;
    std::optional<QList<AnilistCharacter>> characters;

    // The most tags kept, the first usable ones in the answer's order.
    static constexpr int kMaxTags = 20;

    // TypeError when a text member holds another kind of value.
    static AnilistMedia fromJson(const JsonValue &media);

    // The first of the user's preferred, the English and the romaji title
    // that is not blank, trimmed; the empty text when none is.
    QString displayTitle() const;
    std::optional<QString> posterUrl() const;
    std::optional<QString> backdropUrl() const;
    // The first studio.
    std::optional<QString> network() const;
    bool isMovie() const { return format == QStringLiteral("MOVIE"); }
    // The YouTube watch page of a trailer hosted there; none for other sites.
    std::optional<QString> trailerUrl() const;
    // The first and the last air day (UTC); none unless year, month and day
    // make a real calendar day.
    std::optional<QDate> releaseDate() const;
    std::optional<QDate> finalEpisodeDate() const;

    // AniList's HTML description as plain text: line-break tags become line
    // breaks, other tags go, the common entities are decoded ("&amp;" first,
    // so "&amp;lt;" ends as "<"), the result trimmed; none when nothing is left.
    static std::optional<QString> stripHtml(const std::optional<QString> &html);

    friend bool operator==(const AnilistMedia &, const AnilistMedia &) = default;
};

} // namespace zorvan
