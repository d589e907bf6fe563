#pragma once

#include "app/catalog/core/external_season_ref.h"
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

struct ExternalIds;
class MediaItem;

// The catalogue services an entry can come from.
ZORVAN_ENUM(CatalogSourceId, plex, trakt, mal, anilist, simkl, seerr, mdblist)

ZORVAN_ENUM(CatalogAirStatus, airing, ended, canceled, upcoming)
ZORVAN_ENUM(CatalogFormat, tv, tvShort, movie, special, ova, ona, music, other)
ZORVAN_ENUM(CatalogSourceMaterial, original, manga, lightNovel, novel, visualNovel, game, webComic, musicRelease,
            otherMedia)
ZORVAN_ENUM(CatalogAvailability, unavailable, partiallyAvailable, available)
ZORVAN_ENUM(CatalogRequestState, pending, approved, processing, declined, failed)
ZORVAN_ENUM(CatalogCreditRole, director, writer, producer, creator, composer)
ZORVAN_ENUM(CatalogSeasonName, winter, spring, summer, fall)
ZORVAN_ENUM(CatalogAudiencePeriod, day, week, month, year, allTime)
ZORVAN_ENUM(CatalogRankScope, popular, airing, rated, trending)
ZORVAN_ENUM(CatalogRecommendationReason, favorited, recommended)

// The stored JSON form of every value below is an object whose keys are the
// member names. Writers leave absent members out; readers take containers,
// dates and enumeration names tolerantly (a bad one reads as absent) and
// scalars strictly (a value of another type throws TypeError). The value types
// whose fromJson answers an optional are absent when a required key is missing
// or invalid.

// A chart position: all-time charts by scope, seasonal ones by season and year.
struct CatalogRank
{
    qint64 rank = 0;
    CatalogRankScope scope = CatalogRankScope::popular;
    // Written only when false.
    bool allTime = true;
    std::optional<qint64> year;
    std::optional<CatalogSeasonName> season;

    // nullopt unless "rank" is an integer and "scope" names a scope.
    static std::optional<CatalogRank> fromJson(const Json &object);
    Json toJson() const;
    friend bool operator==(const CatalogRank &, const CatalogRank &) = default;
};

// Audience counters of an entry.
struct CatalogAudience
{
    std::optional<qint64> watchingNow;
    std::optional<qint64> listed;
    std::optional<qint64> viewers;
    // The period `viewers` counts over; moves with `viewers`.
    std::optional<CatalogAudiencePeriod> viewersPeriod;
    std::optional<qint64> planning;
    std::optional<qint64> watching;
    std::optional<qint64> completed;
    std::optional<qint64> onHold;
    std::optional<qint64> dropped;
    std::optional<qint64> trendingActivity;
    std::optional<qint64> favorited;
    // Share of watchers who dropped it, 0..1.
    std::optional<double> dropRate;
    std::optional<qint64> comments;

    // Each counter from `other` when it has one, else this one's; viewers and
    // their period come as a pair from `other` when `other.viewers` is set.
    CatalogAudience mergedWith(const CatalogAudience &other) const;

    static CatalogAudience fromJson(const Json &object);
    Json toJson() const;
    friend bool operator==(const CatalogAudience &, const CatalogAudience &) = default;
};

// A weekly broadcast slot.
struct CatalogBroadcast
{
    // 1 = Monday to 7 = Sunday.
    std::optional<qint64> weekday;
    // "HH:mm" in the broadcast zone.
    std::optional<QString> time;
    // A time-zone name such as "Asia/Tokyo".
    std::optional<QString> timezone;

    static CatalogBroadcast fromJson(const Json &object);
    Json toJson() const;
    friend bool operator==(const CatalogBroadcast &, const CatalogBroadcast &) = default;
};

// The next episode to air.
struct CatalogNextEpisode
{
    std::optional<qint64> episode;
    // Written in UTC.
    QDateTime airsAt;

    // Time left until it airs; zero once it has aired.
    std::chrono::milliseconds timeUntil(const QDateTime &now) const;

    // nullopt unless "airsAt" is a text that parses as a date-time.
    static std::optional<CatalogNextEpisode> fromJson(const Json &object);
    Json toJson() const;
    friend bool operator==(const CatalogNextEpisode &, const CatalogNextEpisode &) = default;
};

// Availability and request state of an entry on a request server.
struct CatalogServerState
{
    std::optional<CatalogAvailability> availability;
    std::optional<CatalogAvailability> availability4k;
    std::optional<CatalogRequestState> request;
    std::optional<CatalogRequestState> request4k;
    std::optional<qint64> availableSeasons;
    std::optional<qint64> totalSeasons;

    static CatalogServerState fromJson(const Json &object);
    Json toJson() const;
    friend bool operator==(const CatalogServerState &, const CatalogServerState &) = default;
};

// The broadcast season of an anime.
struct CatalogSeasonInfo
{
    CatalogSeasonName name = CatalogSeasonName::winter;
    std::optional<qint64> year;

    // The season named `text` in any letter case; nullopt for any other text.
    static std::optional<CatalogSeasonName> parseName(const std::optional<QString> &text);

    // nullopt unless "name" names a season.
    static std::optional<CatalogSeasonInfo> fromJson(const Json &object);
    Json toJson() const;
    friend bool operator==(const CatalogSeasonInfo &, const CatalogSeasonInfo &) = default;
};

// One crew member.
struct CatalogCredit
{
    QString name;
    CatalogCreditRole role = CatalogCreditRole::director;

    static std::optional<CatalogCredit> fromJson(const Json &object);
    Json toJson() const;
    friend bool operator==(const CatalogCredit &, const CatalogCredit &) = default;
};

// One cast member or character.
struct CatalogCastMember
{
    QString name;
    // The character or role.
    std::optional<QString> secondary;
    std::optional<QString> imageUrl;

    static std::optional<CatalogCastMember> fromJson(const Json &object);
    Json toJson() const;
    friend bool operator==(const CatalogCastMember &, const CatalogCastMember &) = default;
};

// A tag or keyword.
struct CatalogTag
{
    QString name;
    // Relevance as the service gives it.
    std::optional<qint64> rank;
    // Written only when true.
    bool isSpoiler = false;

    static std::optional<CatalogTag> fromJson(const Json &object);
    Json toJson() const;
    friend bool operator==(const CatalogTag &, const CatalogTag &) = default;
};

// An external link.
struct CatalogLink
{
    QString label;
    QString url;
    // The link leads to a streaming service; written only when true.
    bool isStreaming = false;

    static std::optional<CatalogLink> fromJson(const Json &object);
    Json toJson() const;
    friend bool operator==(const CatalogLink &, const CatalogLink &) = default;
};

// A user who favourited or recommended an entry.
struct CatalogRecommender
{
    QString username;
    std::optional<QString> name;
    std::optional<QString> note;
    CatalogRecommendationReason reason = CatalogRecommendationReason::favorited;

    static std::optional<CatalogRecommender> fromJson(const Json &object);
    // Keys in the order username, reason, name, note.
    Json toJson() const;
    friend bool operator==(const CatalogRecommender &, const CatalogRecommender &) = default;
};

// The identifiers of an entry at the services; every id optional, none at all
// is a valid value.
struct CatalogItemIds
{
    // The rating key of the Plex discover item.
    std::optional<QString> plex;
    std::optional<qint64> trakt;
    // The service's URL slug.
    std::optional<QString> slug;
    std::optional<qint64> mal;
    std::optional<qint64> anilist;
    std::optional<qint64> simkl;
    std::optional<QString> imdb;
    std::optional<qint64> tmdb;
    std::optional<qint64> tvdb;

    // Keys are "<id name>:<value>", as tmdb:603.
    // The first set id of imdb, tmdb, tvdb, mal, anilist, simkl, plex, trakt, slug.
    std::optional<QString> canonicalKey() const;
    // The first set id of mal, anilist, simkl, trakt, plex, slug; else the canonical key.
    std::optional<QString> entryKey() const;
    // Every set id, in the canonical order.
    QStringList allKeys() const;

    // Each id from this value when set, else from `other`.
    CatalogItemIds mergedWith(const CatalogItemIds &other) const;
    // imdb, tmdb and tvdb only.
    ExternalIds toExternalIds() const;
    // imdb, tmdb and tvdb only (a tmdb or tvdb that is no integer is left out).
    static CatalogItemIds fromExternal(const ExternalIds &ids);

    static CatalogItemIds fromJson(const Json &object);
    // An empty object when no id is set.
    Json toJson() const;
    friend bool operator==(const CatalogItemIds &, const CatalogItemIds &) = default;
};

// One entry of a catalogue source, the one shape in which every source hands
// out what it lists. Media items carry its JSON under the raw key
// "quilbyCatalog" (toMediaItem), so that form is stored: what toJson writes,
// fromJson reads back to an equal value, and partial or older objects read.
// Built with designated initialisers: source, kind, title and ids are
// required, altTitles defaults to empty, every other field to absent.
class CatalogItem
{
public:
    CatalogSourceId source = CatalogSourceId::plex;
    MediaKind kind = MediaKind::unknown;
    // May be empty.
    QString title;
    // Synonyms and titles in other languages.
    QStringList altTitles;
    std::optional<ExternalSeasonRef> season;
    std::optional<qint64> year;
    std::optional<QString> overview;
    // Per episode for shows.
    std::optional<qint64> runtimeMinutes;
    // Community score, 0..10.
    std::optional<double> rating;
    std::optional<qint64> votes;
    std::optional<QStringList> genres;
    std::optional<QString> certification;
    std::optional<QString> trailerUrl;
    std::optional<CatalogAirStatus> airStatus;
    std::optional<qint64> episodeCount;
    std::optional<QString> network;
    CatalogItemIds ids;
    std::optional<QString> posterUrl;
    std::optional<QString> backdropUrl;
    // URLs by pixel width.
    std::optional<std::map<int, QString>> posterVariants;
    std::optional<std::map<int, QString>> backdropVariants;
    std::optional<QString> logoUrl;
    std::optional<QString> bannerUrl;
    // "#rrggbb" as the source gave it; readers ignore any other form.
    std::optional<QString> accentColor;
    std::optional<QList<MediaRatingSource>> ratings;
    std::optional<QList<CatalogRank>> ranks;
    std::optional<CatalogAudience> audience;
    std::optional<CatalogBroadcast> broadcast;
    std::optional<CatalogNextEpisode> nextEpisode;
    // Set by the request server's source only.
    std::optional<CatalogServerState> serverState;
    std::optional<QDateTime> releaseDate;
    std::optional<QDateTime> physicalReleaseDate;
    std::optional<QDateTime> endDate;
    // When the user put it on the service's list.
    std::optional<QDateTime> addedAt;
    std::optional<double> userRating;
    // Set only when it differs from title.
    std::optional<QString> originalTitle;
    std::optional<QString> tagline;
    std::optional<CatalogSeasonInfo> broadcastSeason;
    std::optional<CatalogFormat> format;
    std::optional<CatalogSourceMaterial> sourceMaterial;
    std::optional<QStringList> studios;
    // Upper-case country codes.
    std::optional<QStringList> countries;
    // Lower-case language codes.
    std::optional<QStringList> languages;
    std::optional<QList<CatalogCredit>> credits;
    std::optional<QList<CatalogTag>> tags;
    std::optional<QList<CatalogLink>> links;
    std::optional<qint64> unairedEpisodeCount;
    std::optional<QList<CatalogRecommender>> recommenders;
    std::optional<QString> contentAdvisory;
    std::optional<qint64> budget;
    std::optional<qint64> revenue;
    std::optional<bool> isAdult;
    std::optional<qint64> recommendationCount;
    // Share of users recommending it, 0..1.
    std::optional<double> recommendationPercent;
    std::optional<QString> background;
    std::optional<QList<CatalogCastMember>> cast;

    // "<kind>/<canonical key>", movie/null without one.
    QString identityKey() const;
    // "<kind>/<entry key>", movie/null without one.
    QString entryIdentityKey() const;

    // This entry (as a row or search listed it) completed by `detail`, the
    // same source's entry from a detail fetch: the detail's values win but for
    // the list standing (ranks, addedAt, userRating, the recommendation
    // figures and recommenders), ids are merged with this entry's winning,
    // an empty detail title keeps this one and audiences are merged.
    CatalogItem enrichedWith(const CatalogItem &detail) const;

    // The URL of the narrowest variant at least `width` physical pixels wide;
    // when every variant is narrower, the default URL, else the widest variant.
    std::optional<QString> posterFor(int width) const;
    std::optional<QString> backdropFor(int width) const;

    // A Plex-variant item "catalog:<source>:<identityKey>" carrying the card
    // fields and this entry's JSON under the raw key "quilbyCatalog".
    MediaItem toMediaItem() const;
    // The entry an item made by toMediaItem holds under "quilbyCatalog" when it
    // is a map; passes on the decoding errors of fromJson.
    static std::optional<CatalogItem> fromMediaItem(const MediaItem &item);

    // Refuses an unknown "source" with ArgumentError "Unknown catalog source:
    // <value>" and a scalar or text list of the wrong type with TypeError.
    static CatalogItem fromJson(const Json &object);
    // Keys in field order: title and ids always, altTitles when not empty,
    // every other field when present.
    Json toJson() const;

    friend bool operator==(const CatalogItem &, const CatalogItem &) = default;
};

} // namespace zorvan
