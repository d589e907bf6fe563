#pragma once

#include "app/utils/answer_bounds.h"
#include "app/utils/enum_traits.h"
#include "app/utils/json.h"
#include "app/utils/json/decoded_json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>
#include <optional>

// The records a Seerr server answers its catalogue, service and request calls
// with, and the body of a new request.
//
// Every fromJson reads one decoded JSON object. A missing member and JSON null
// give the field's default (none unless named); a present member of another
// JSON type fails the whole read with TypeError naming the member: texts take
// only strings, flags only booleans, numbers any JSON number (integers
// truncated toward zero). A required id is a present number or the same
// TypeError. Lists take an array or null, and each element must be of the
// list's kind; only the "results" of "releases" and "contentRatings" and the
// "release_dates" skip elements that are not objects (and read as none when
// they are not arrays).
namespace zorvan {

// Availability of a title on the server, with the code the server sends.
ZORVAN_ENUM(SeerrMediaStatus, unknown, pending, processing, partiallyAvailable, available, deleted)
// State of one request.
ZORVAN_ENUM(SeerrRequestStatus, pending, approved, declined)

// The value of a code (1 unknown ... 6 deleted); any other code and none give unknown.
SeerrMediaStatus seerrMediaStatusFromCode(std::optional<qint64> code);
int seerrMediaStatusCode(SeerrMediaStatus status);
// 1 pending, 2 approved, 3 declined; any other code and none give pending.
SeerrRequestStatus seerrRequestStatusFromCode(std::optional<qint64> code);
int seerrRequestStatusCode(SeerrRequestStatus status);

struct SeerrMediaInfo;

struct SeerrRequestSeason
{
    qint64 seasonNumber = 0; // required

    static SeerrRequestSeason fromJson(const JsonValue &json);
    friend bool operator==(const SeerrRequestSeason &, const SeerrRequestSeason &) = default;
};

// One request made for a title.
struct SeerrRequest
{
    qint64 id = 0; // required
    SeerrRequestStatus status = SeerrRequestStatus::pending;
    std::optional<bool> is4k;
    // The media record the request is for, shared: a media record lists its
    // requests, and a request may carry its media record again.
    std::shared_ptr<const SeerrMediaInfo> media;
    std::optional<QList<SeerrRequestSeason>> seasons;

    static SeerrRequest fromJson(const JsonValue &json);
    friend bool operator==(const SeerrRequest &, const SeerrRequest &);
};

// Availability of one season.
struct SeerrSeasonInfo
{
    qint64 seasonNumber = 0; // required
    SeerrMediaStatus status = SeerrMediaStatus::unknown;
    SeerrMediaStatus status4k = SeerrMediaStatus::unknown;

    static SeerrSeasonInfo fromJson(const JsonValue &json);
    friend bool operator==(const SeerrSeasonInfo &, const SeerrSeasonInfo &) = default;
};

// The server's media record of a title: availability and requests.
struct SeerrMediaInfo
{
    std::optional<qint64> id;
    std::optional<qint64> tmdbId;
    std::optional<qint64> tvdbId;
    SeerrMediaStatus status = SeerrMediaStatus::unknown;
    SeerrMediaStatus status4k = SeerrMediaStatus::unknown;
    std::optional<QList<SeerrSeasonInfo>> seasons;
    std::optional<QList<SeerrRequest>> requests;

    static SeerrMediaInfo fromJson(const JsonValue &json);
    friend bool operator==(const SeerrMediaInfo &, const SeerrMediaInfo &) = default;
};

// One entry of a media list (search, trending, discover, recommendations).
struct SeerrMedia
{
    qint64 id = 0; // required: the TMDB id
    std::optional<QString> mediaType; // "movie" or "tv"
    std::optional<QString> title;
    std::optional<QString> name;
    std::optional<QString> overview;
    std::optional<QString> posterPath;
    std::optional<QString> backdropPath;
    std::optional<QString> releaseDate;
    std::optional<QString> firstAirDate;
    std::optional<double> voteAverage;
    std::optional<qint64> voteCount;
    std::optional<SeerrMediaInfo> mediaInfo;
    std::optional<double> popularity;
    std::optional<QString> originalLanguage;
    std::optional<QString> originalTitle;
    std::optional<QString> originalName;
    std::optional<bool> adult;
    std::optional<QStringList> originCountry;

    // The first of title, name, original title and original name that is not
    // blank, trimmed; "" when there is none.
    QString displayTitle() const;
    bool isMovie() const { return mediaType == QLatin1String("movie"); }
    // The first four characters of the release date (the first air date when
    // there is no release date) as a year; none when they are no number.
    std::optional<int> year() const;

    static SeerrMedia fromJson(const JsonValue &json);
    friend bool operator==(const SeerrMedia &, const SeerrMedia &) = default;
};

// One page of a list.
template <typename T>
struct SeerrPage
{
    QList<T> items;
    bool hasMore = false;
    std::optional<qint64> totalResults;
    qsizetype dropped = 0;

    // The page of `json` (an object), each object element of its "results"
    // read by `itemParser` (const JsonValue & -> std::optional<T>); none
    // results are left out. At most answer_bounds::kMaxPageEntries results
    // are read (Seerr's pages hold 20); `dropped` counts those past them.
    template <typename ItemParser>
    static SeerrPage fromJson(const JsonValue &json, ItemParser &&itemParser);
};

// The paging members of a page answer (those of "pageInfo" when it is an
// object, else the answer's own; "totalResults" of the answer first).
struct SeerrPageInfo
{
    qint64 page = 1;
    qint64 pages = 1;
    std::optional<qint64> totalResults;

    static SeerrPageInfo fromJson(const JsonValue &json);
};

template <typename T>
template <typename ItemParser>
SeerrPage<T> SeerrPage<T>::fromJson(const JsonValue &json, ItemParser &&itemParser)
{
    const SeerrPageInfo info = SeerrPageInfo::fromJson(json);
    SeerrPage page;
    page.hasMore = info.page < info.pages;
    page.totalResults = info.totalResults;
    qsizetype read = 0;
    json.member("results").forEachElement([&](const JsonValue &element) {
        if (read++ >= answer_bounds::kMaxPageEntries) {
            ++page.dropped;
            return;
        }
        if (!element.isObject())
            return;
        if (std::optional<T> item = itemParser(element))
            page.items.append(std::move(*item));
    });
    return page;
}

// A media entry of a list answer with its type: "mediaType", else
// `fallbackType`; none when that is neither "movie" nor "tv" (people, or an
// untyped entry of a call without a fallback).
std::optional<SeerrMedia> parseSeerrMediaEntry(const JsonValue &entry, const std::optional<QString> &fallbackType);

struct SeerrCastMember
{
    std::optional<QString> name;
    std::optional<QString> character;
    std::optional<QString> profilePath;

    static SeerrCastMember fromJson(const JsonValue &json);
    friend bool operator==(const SeerrCastMember &, const SeerrCastMember &) = default;
};

struct SeerrCrewMember
{
    std::optional<QString> name;
    std::optional<QString> job;
    std::optional<QString> department;

    static SeerrCrewMember fromJson(const JsonValue &json);
    friend bool operator==(const SeerrCrewMember &, const SeerrCrewMember &) = default;
};

struct SeerrCredits
{
    std::optional<QList<SeerrCastMember>> cast;
    std::optional<QList<SeerrCrewMember>> crew;

    static SeerrCredits fromJson(const JsonValue &json);
    friend bool operator==(const SeerrCredits &, const SeerrCredits &) = default;
};

struct SeerrExternalIds
{
    std::optional<QString> imdbId;
    std::optional<qint64> tvdbId;

    static SeerrExternalIds fromJson(const JsonValue &json);
    friend bool operator==(const SeerrExternalIds &, const SeerrExternalIds &) = default;
};

struct SeerrReleaseDate
{
    std::optional<QString> certification;

    static SeerrReleaseDate fromJson(const JsonValue &json);
    friend bool operator==(const SeerrReleaseDate &, const SeerrReleaseDate &) = default;
};

// A movie's certifications in one country.
struct SeerrReleaseCountry
{
    std::optional<QString> iso3166_1;
    std::optional<QString> rating;
    std::optional<QList<SeerrReleaseDate>> releaseDates; // "release_dates"

    static SeerrReleaseCountry fromJson(const JsonValue &json);
    friend bool operator==(const SeerrReleaseCountry &, const SeerrReleaseCountry &) = default;
};

struct SeerrReleaseInfo
{
    std::optional<QList<SeerrReleaseCountry>> results;

    static SeerrReleaseInfo fromJson(const JsonValue &json);
    friend bool operator==(const SeerrReleaseInfo &, const SeerrReleaseInfo &) = default;
};

// A series' rating in one country.
struct SeerrContentRating
{
    std::optional<QString> iso3166_1;
    std::optional<QString> rating;

    static SeerrContentRating fromJson(const JsonValue &json);
    friend bool operator==(const SeerrContentRating &, const SeerrContentRating &) = default;
};

struct SeerrContentRatingInfo
{
    std::optional<QList<SeerrContentRating>> results;

    static SeerrContentRatingInfo fromJson(const JsonValue &json);
    friend bool operator==(const SeerrContentRatingInfo &, const SeerrContentRatingInfo &) = default;
};

struct SeerrSeason
{
    qint64 seasonNumber = 0; // required
    std::optional<QString> name;
    std::optional<qint64> episodeCount;
    std::optional<QString> airDate;

    static SeerrSeason fromJson(const JsonValue &json);
    friend bool operator==(const SeerrSeason &, const SeerrSeason &) = default;
};

// A trailer or clip.
struct SeerrRelatedVideo
{
    std::optional<QString> url;
    std::optional<QString> key;
    std::optional<QString> type;
    std::optional<QString> site;

    static SeerrRelatedVideo fromJson(const JsonValue &json);
    friend bool operator==(const SeerrRelatedVideo &, const SeerrRelatedVideo &) = default;
};

// A genre, network, company, creator or keyword.
struct SeerrNamedValue
{
    std::optional<qint64> id;
    std::optional<QString> name;

    static SeerrNamedValue fromJson(const JsonValue &json);
    friend bool operator==(const SeerrNamedValue &, const SeerrNamedValue &) = default;
};

struct SeerrProductionCountry
{
    std::optional<QString> iso3166_1;
    std::optional<QString> name;

    static SeerrProductionCountry fromJson(const JsonValue &json);
    friend bool operator==(const SeerrProductionCountry &, const SeerrProductionCountry &) = default;
};

struct SeerrSpokenLanguage
{
    std::optional<QString> iso639_1;
    std::optional<QString> name;

    static SeerrSpokenLanguage fromJson(const JsonValue &json);
    friend bool operator==(const SeerrSpokenLanguage &, const SeerrSpokenLanguage &) = default;
};

// The full detail of one movie or series.
struct SeerrDetails
{
    std::optional<qint64> id;
    std::optional<QString> imdbId;
    std::optional<bool> adult;
    std::optional<QString> title;
    std::optional<QString> name;
    std::optional<QString> originalTitle;
    std::optional<QString> originalName;
    std::optional<QString> originalLanguage;
    std::optional<QString> overview;
    std::optional<QString> posterPath;
    std::optional<QString> backdropPath;
    std::optional<QString> releaseDate;
    std::optional<QString> firstAirDate;
    std::optional<qint64> runtime;
    std::optional<QList<qint64>> episodeRunTime;
    std::optional<qint64> budget;
    std::optional<qint64> revenue;
    std::optional<double> voteAverage;
    std::optional<qint64> voteCount;
    std::optional<double> popularity;
    std::optional<QString> lastAirDate;
    std::optional<QStringList> languages;
    std::optional<QList<SeerrSpokenLanguage>> spokenLanguages;
    std::optional<QList<SeerrNamedValue>> genres;
    std::optional<QList<SeerrNamedValue>> networks;
    std::optional<QList<SeerrNamedValue>> productionCompanies;
    std::optional<QList<SeerrProductionCountry>> productionCountries;
    std::optional<QStringList> originCountry;
    std::optional<QList<SeerrNamedValue>> createdBy;
    std::optional<QList<SeerrNamedValue>> keywords;
    std::optional<qint64> numberOfEpisodes;
    std::optional<QString> status;
    std::optional<QString> tagline;
    std::optional<SeerrReleaseInfo> releases;
    std::optional<SeerrContentRatingInfo> contentRatings;
    std::optional<SeerrExternalIds> externalIds;
    std::optional<QList<SeerrRelatedVideo>> relatedVideos;
    std::optional<QList<SeerrSeason>> seasons;
    std::optional<SeerrCredits> credits;
    std::optional<SeerrMediaInfo> mediaInfo;

    // As SeerrMedia's.
    QString displayTitle() const;

    static SeerrDetails fromJson(const JsonValue &json);
    friend bool operator==(const SeerrDetails &, const SeerrDetails &) = default;
};

// A Radarr (movies) or Sonarr (series) instance behind the server.
struct SeerrServiceInstance
{
    qint64 id = 0; // required
    std::optional<QString> name;
    bool is4k = false;
    bool isDefault = false;
    std::optional<QString> activeDirectory;
    std::optional<qint64> activeProfileId;
    std::optional<qint64> activeLanguageProfileId;

    static SeerrServiceInstance fromJson(const JsonValue &json);
    friend bool operator==(const SeerrServiceInstance &, const SeerrServiceInstance &) = default;
};

// A quality or language profile of an instance.
struct SeerrServiceProfile
{
    qint64 id = 0; // required
    std::optional<QString> name;

    static SeerrServiceProfile fromJson(const JsonValue &json);
    friend bool operator==(const SeerrServiceProfile &, const SeerrServiceProfile &) = default;
};

struct SeerrRootFolder
{
    qint64 id = 0; // required
    std::optional<QString> path;

    static SeerrRootFolder fromJson(const JsonValue &json);
    friend bool operator==(const SeerrRootFolder &, const SeerrRootFolder &) = default;
};

// One instance with the profiles and root folders a request may choose.
struct SeerrServiceDetail
{
    std::optional<SeerrServiceInstance> server;
    std::optional<QList<SeerrServiceProfile>> profiles;
    std::optional<QList<SeerrRootFolder>> rootFolders;
    std::optional<QList<SeerrServiceProfile>> languageProfiles;

    static SeerrServiceDetail fromJson(const JsonValue &json);
    friend bool operator==(const SeerrServiceDetail &, const SeerrServiceDetail &) = default;
};

// The body of a new request.
struct SeerrRequestPayload
{
    QString mediaType; // "movie" or "tv"
    qint64 mediaId = 0; // TMDB id
    std::optional<QList<qint64>> seasons; // series only; none asks for every season
    bool is4k = false;
    std::optional<qint64> serverId;
    std::optional<qint64> profileId;
    std::optional<QString> rootFolder;
    std::optional<qint64> languageProfileId;

    // "mediaType", "mediaId", for a series "seasons" (the numbers, or "all"
    // without a list), "is4k", then "serverId", "profileId", "rootFolder" and
    // "languageProfileId" where set.
    Json toJson() const;
    friend bool operator==(const SeerrRequestPayload &, const SeerrRequestPayload &) = default;
};

// The permission bits of a Seerr user.
namespace SeerrPermission {
inline constexpr qint64 ADMIN = 2; // passes every test
inline constexpr qint64 REQUEST = 32;
inline constexpr qint64 REQUEST_MOVIE = 262144;
inline constexpr qint64 REQUEST_TV = 524288;
inline constexpr qint64 REQUEST_4K = 1024;
inline constexpr qint64 REQUEST_4K_MOVIE = 2048;
inline constexpr qint64 REQUEST_4K_TV = 4096;
inline constexpr qint64 REQUEST_ADVANCED = 8192;
} // namespace SeerrPermission

// True with the ADMIN bit whatever `bits` holds; otherwise true when one of
// `bits` shares a set bit with `permissions` (false for no bits).
bool seerrHasPermission(qint64 permissions, std::initializer_list<qint64> bits);
// The user may request a movie (`movie`) or a series.
bool seerrMayRequest(qint64 permissions, bool movie);
// The same in 4K.
bool seerrMayRequest4k(qint64 permissions, bool movie);
// The user may choose the instance, profiles and root folder of a request.
bool seerrMayChooseAdvanced(qint64 permissions);

} // namespace zorvan
