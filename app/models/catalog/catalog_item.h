#pragma once

#include "app/media/items/media_kind.h"
#include "app/media/items/media_version.h"
#include "app/utils/enum_traits.h"
#include "app/utils/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <map>
#include <optional>

namespace zorvan {

// The catalogue services an entry can come from.
ZORVAN_ENUM(CatalogSourceId, plex, trakt, mal, anilist, simkl, seerr, mdblist)

ZORVAN_ENUM(CatalogRankScope, popular, airing, rated, trending)
ZORVAN_ENUM(CatalogSeasonName, winter, spring, summer, fall)
ZORVAN_ENUM(CatalogAudiencePeriod, day, week, month, year, allTime)
ZORVAN_ENUM(CatalogAvailability, unavailable, partiallyAvailable, available)
ZORVAN_ENUM(CatalogRequestState, pending, approved, processing, declined, failed)

// A chart position: all-time charts by scope, seasonal ones by season and year.
struct CatalogRank
{
    int rank = 0;
    CatalogRankScope scope = CatalogRankScope::popular;
    bool allTime = true;
    std::optional<int> year;
    std::optional<CatalogSeasonName> season;

    // nullopt unless "rank" is an integer and "scope" names a scope.
    static std::optional<CatalogRank> fromJson(const Json &object);
};

// Audience counters of an entry (the ones cards show).
struct CatalogAudience
{
    std::optional<qint64> watchingNow;
    std::optional<qint64> viewers;
    std::optional<CatalogAudiencePeriod> viewersPeriod;

    static CatalogAudience fromJson(const Json &object);
};

// The next episode to air.
struct CatalogNextEpisode
{
    std::optional<int> episode;
    QDateTime airsAt;

    // Time left until it airs; zero once it has aired.
    std::chrono::milliseconds timeUntil(const QDateTime &now) const;

    // nullopt unless "airsAt" is a text that parses as a date-time.
    static std::optional<CatalogNextEpisode> fromJson(const Json &object);
};

// Availability and request state of an entry on a request server.
struct CatalogServerState
{
    std::optional<CatalogAvailability> availability;
    std::optional<CatalogAvailability> availability4k;
    std::optional<CatalogRequestState> request;
    std::optional<CatalogRequestState> request4k;
    std::optional<int> availableSeasons;
    std::optional<int> totalSeasons;

    static CatalogServerState fromJson(const Json &object);
};

// The identifiers of an entry at the services; every id optional.
struct CatalogItemIds
{
    std::optional<QString> plex;
    std::optional<qint64> trakt;
    std::optional<QString> slug;
    std::optional<qint64> mal;
    std::optional<qint64> anilist;
    std::optional<qint64> simkl;
    std::optional<QString> imdb;
    std::optional<qint64> tmdb;
    std::optional<qint64> tvdb;

    static CatalogItemIds fromJson(const Json &object);
};

// One entry of a catalogue source, as media items carry it under their raw key
// "quilbyCatalog". Holds the identity, descriptive and artwork fields.
class CatalogItem
{
public:
    CatalogSourceId source = CatalogSourceId::plex;
    MediaKind kind = MediaKind::unknown;
    QString title;
    QStringList altTitles;
    std::optional<int> year;
    std::optional<QString> overview;
    std::optional<int> runtimeMinutes;
    std::optional<double> rating;
    std::optional<qint64> votes;
    std::optional<QStringList> genres;
    std::optional<int> episodeCount;
    std::optional<QString> network;
    CatalogItemIds ids;
    std::optional<QString> posterUrl;
    std::optional<QString> backdropUrl;
    // URLs by pixel width.
    std::optional<std::map<int, QString>> posterVariants;
    std::optional<std::map<int, QString>> backdropVariants;
    // "#rrggbb" as the source gave it; readers ignore any other form.
    std::optional<QString> accentColor;
    std::optional<QList<MediaRatingSource>> ratings;
    std::optional<QList<CatalogRank>> ranks;
    std::optional<CatalogAudience> audience;
    std::optional<CatalogNextEpisode> nextEpisode;
    std::optional<CatalogServerState> serverState;
    std::optional<bool> isAdult;
    std::optional<qint64> recommendationCount;
    // Share of users recommending it, 0..1.
    std::optional<double> recommendationPercent;

    // The URL of the narrowest variant at least `width` physical pixels wide;
    // when every variant is narrower, the default URL, else the widest variant.
    std::optional<QString> posterFor(int width) const;
    std::optional<QString> backdropFor(int width) const;

    // Refuses an unknown "source" with ArgumentError "Unknown catalog source:
    // <value>" and a scalar of the wrong type with TypeError.
    static CatalogItem fromJson(const Json &object);
};

} // namespace zorvan
