#include "app/seerr/core/seerr_models.h"

#include "app/utils/answer_bounds.h"
#include "app/utils/errors.h"
#include "app/utils/json/json_utils.h"

#include <cmath>
#include <limits>
#include <string_view>

namespace zorvan {

namespace {

QString seerrMemberName(std::string_view name)
{
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

[[noreturn]] void seerrWrongType(std::string_view name, const char *wanted)
{
    throw TypeError(
            QStringLiteral("Seerr answer member \"%1\" is not %2").arg(seerrMemberName(name), QLatin1String(wanted)));
}

void seerrRequireObject(const JsonValue &json, const char *record)
{
    if (!json.isObject())
        throw TypeError(QStringLiteral("Seerr %1 is not a JSON object").arg(QLatin1String(record)));
}

// The member, or none when it is missing or null.
std::optional<JsonValue> seerrPresent(const JsonValue &object, std::string_view name)
{
    JsonValue value = object.member(name);
    if (value.isNull())
        return std::nullopt;
    return value;
}

// A text, cut to what a screen shows of one.
std::optional<QString> seerrTextOf(const JsonValue &value, std::string_view name)
{
    std::optional<QString> read = value.text();
    if (!read)
        seerrWrongType(name, "a text");
    return answer_bounds::cut(std::move(read), answer_bounds::kMaxTextLength);
}

// Any JSON number, truncated toward zero.
qint64 seerrIntegerOf(const JsonValue &value, std::string_view name)
{
    if (const std::optional<qint64> whole = value.integer())
        return *whole;
    const std::optional<double> number = value.number();
    if (!number)
        seerrWrongType(name, "a number");
    const double truncated = std::trunc(*number);
    if (!std::isfinite(truncated) || truncated < double(std::numeric_limits<qint64>::min())
        || truncated >= double(std::numeric_limits<qint64>::max()))
        seerrWrongType(name, "an integer within range");
    return qint64(truncated);
}

std::optional<QString> seerrText(const JsonValue &object, std::string_view name)
{
    const std::optional<JsonValue> value = seerrPresent(object, name);
    if (!value)
        return std::nullopt;
    return seerrTextOf(*value, name);
}

std::optional<qint64> seerrInteger(const JsonValue &object, std::string_view name)
{
    const std::optional<JsonValue> value = seerrPresent(object, name);
    if (!value)
        return std::nullopt;
    return seerrIntegerOf(*value, name);
}

qint64 seerrRequiredInteger(const JsonValue &object, std::string_view name)
{
    const std::optional<qint64> value = seerrInteger(object, name);
    if (!value)
        seerrWrongType(name, "a number (it is required)");
    return *value;
}

std::optional<double> seerrReal(const JsonValue &object, std::string_view name)
{
    const std::optional<JsonValue> value = seerrPresent(object, name);
    if (!value)
        return std::nullopt;
    const std::optional<double> number = value->number();
    if (!number)
        seerrWrongType(name, "a number");
    return number;
}

std::optional<bool> seerrFlag(const JsonValue &object, std::string_view name)
{
    const std::optional<JsonValue> value = seerrPresent(object, name);
    if (!value)
        return std::nullopt;
    const std::optional<bool> read = value->boolean();
    if (!read)
        seerrWrongType(name, "a boolean");
    return read;
}

SeerrMediaStatus seerrMediaStatus(const JsonValue &object, std::string_view name)
{
    return seerrMediaStatusFromCode(seerrInteger(object, name));
}

// A nested record: none when missing or null, TypeError when not an object.
template <typename T>
std::optional<T> seerrNested(const JsonValue &object, std::string_view name)
{
    const std::optional<JsonValue> value = seerrPresent(object, name);
    if (!value)
        return std::nullopt;
    if (!value->isObject())
        seerrWrongType(name, "an object");
    return T::fromJson(*value);
}

// A list member; TypeError when it is not an array.
std::optional<JsonValue> seerrListMember(const JsonValue &object, std::string_view name)
{
    std::optional<JsonValue> value = seerrPresent(object, name);
    if (value && !value->isList())
        seerrWrongType(name, "a list");
    return value;
}

// A list of records: every element must be an object.
template <typename T>
std::optional<QList<T>> seerrRecords(const JsonValue &object, std::string_view name)
{
    const std::optional<JsonValue> value = seerrListMember(object, name);
    if (!value)
        return std::nullopt;
    QList<T> out;
    out.reserve(std::min(value->size(), answer_bounds::kMaxNestedEntries));
    value->forEachElement([&](const JsonValue &element) {
        if (out.size() >= answer_bounds::kMaxNestedEntries)
            return;
        if (!element.isObject())
            seerrWrongType(name, "a list of objects");
        out.append(T::fromJson(element));
    });
    return out;
}

// The tolerant list of "results" and "release_dates": none when not an array,
// elements that are not objects skipped.
template <typename T>
std::optional<QList<T>> seerrDecodeObjectList(const JsonValue &object, std::string_view name)
{
    const JsonValue value = object.member(name);
    if (!value.isList())
        return std::nullopt;
    QList<T> out;
    out.reserve(std::min(value.size(), answer_bounds::kMaxNestedEntries));
    value.forEachElement([&](const JsonValue &element) {
        if (element.isObject() && out.size() < answer_bounds::kMaxNestedEntries)
            out.append(T::fromJson(element));
    });
    return out;
}

std::optional<QStringList> seerrTexts(const JsonValue &object, std::string_view name)
{
    const std::optional<JsonValue> value = seerrListMember(object, name);
    if (!value)
        return std::nullopt;
    QStringList out;
    out.reserve(std::min(value->size(), answer_bounds::kMaxNestedEntries));
    value->forEachElement([&](const JsonValue &element) {
        if (out.size() >= answer_bounds::kMaxNestedEntries)
            return;
        std::optional<QString> read = element.text();
        if (!read)
            seerrWrongType(name, "a list of texts");
        out.append(answer_bounds::cut(std::move(*read), answer_bounds::kMaxNameLength));
    });
    return out;
}

std::optional<QList<qint64>> seerrIntegers(const JsonValue &object, std::string_view name)
{
    const std::optional<JsonValue> value = seerrListMember(object, name);
    if (!value)
        return std::nullopt;
    QList<qint64> out;
    out.reserve(std::min(value->size(), answer_bounds::kMaxNestedEntries));
    value->forEachElement([&](const JsonValue &element) {
        if (out.size() >= answer_bounds::kMaxNestedEntries)
            return;
        if (!element.number())
            seerrWrongType(name, "a list of numbers");
        out.append(seerrIntegerOf(element, name));
    });
    return out;
}

QString seerrDisplayTitleOf(const std::optional<QString> &title, const std::optional<QString> &name,
                            const std::optional<QString> &originalTitle, const std::optional<QString> &originalName)
{
    return json_utils::firstNonBlank({title, name, originalTitle, originalName}).value_or(QString());
}

} // namespace

SeerrMediaStatus seerrMediaStatusFromCode(std::optional<qint64> code)
{
    if (!code || *code < 1 || *code > 6)
        return SeerrMediaStatus::unknown;
    return SeerrMediaStatus(*code - 1);
}

int seerrMediaStatusCode(SeerrMediaStatus status)
{
    return int(status) + 1;
}

SeerrRequestStatus seerrRequestStatusFromCode(std::optional<qint64> code)
{
    if (!code || *code < 1 || *code > 3)
        return SeerrRequestStatus::pending;
    return SeerrRequestStatus(*code - 1);
}

int seerrRequestStatusCode(SeerrRequestStatus status)
{
    return int(status) + 1;
}

SeerrRequestSeason SeerrRequestSeason::fromJson(const JsonValue &json)
{
    seerrRequireObject(json, "request season");
    return {seerrRequiredInteger(json, "seasonNumber")};
}

SeerrRequest SeerrRequest::fromJson(const JsonValue &json)
{
    seerrRequireObject(json, "request");
    SeerrRequest out;
    out.id = seerrRequiredInteger(json, "id");
    out.status = seerrRequestStatusFromCode(seerrInteger(json, "status"));
    out.is4k = seerrFlag(json, "is4k");
    if (std::optional<SeerrMediaInfo> media = seerrNested<SeerrMediaInfo>(json, "media"))
        out.media = std::make_shared<const SeerrMediaInfo>(std::move(*media));
    out.seasons = seerrRecords<SeerrRequestSeason>(json, "seasons");
    return out;
}

bool operator==(const SeerrRequest &a, const SeerrRequest &b)
{
    const bool sameMedia = a.media == b.media || (a.media && b.media && *a.media == *b.media);
    return a.id == b.id && a.status == b.status && a.is4k == b.is4k && sameMedia && a.seasons == b.seasons;
}

SeerrSeasonInfo SeerrSeasonInfo::fromJson(const JsonValue &json)
{
    seerrRequireObject(json, "season");
    SeerrSeasonInfo out;
    out.seasonNumber = seerrRequiredInteger(json, "seasonNumber");
    out.status = seerrMediaStatus(json, "status");
    out.status4k = seerrMediaStatus(json, "status4k");
    return out;
}

SeerrMediaInfo SeerrMediaInfo::fromJson(const JsonValue &json)
{
    seerrRequireObject(json, "media record");
    SeerrMediaInfo out;
    out.id = seerrInteger(json, "id");
    out.tmdbId = seerrInteger(json, "tmdbId");
    out.tvdbId = seerrInteger(json, "tvdbId");
    out.status = seerrMediaStatus(json, "status");
    out.status4k = seerrMediaStatus(json, "status4k");
    out.seasons = seerrRecords<SeerrSeasonInfo>(json, "seasons");
    out.requests = seerrRecords<SeerrRequest>(json, "requests");
    return out;
}

SeerrMedia SeerrMedia::fromJson(const JsonValue &json)
{
    seerrRequireObject(json, "media entry");
    SeerrMedia out;
    out.id = seerrRequiredInteger(json, "id");
    out.mediaType = seerrText(json, "mediaType");
    out.title = seerrText(json, "title");
    out.name = seerrText(json, "name");
    out.overview = seerrText(json, "overview");
    out.posterPath = seerrText(json, "posterPath");
    out.backdropPath = seerrText(json, "backdropPath");
    out.releaseDate = seerrText(json, "releaseDate");
    out.firstAirDate = seerrText(json, "firstAirDate");
    out.voteAverage = seerrReal(json, "voteAverage");
    out.voteCount = seerrInteger(json, "voteCount");
    out.mediaInfo = seerrNested<SeerrMediaInfo>(json, "mediaInfo");
    out.popularity = seerrReal(json, "popularity");
    out.originalLanguage = seerrText(json, "originalLanguage");
    out.originalTitle = seerrText(json, "originalTitle");
    out.originalName = seerrText(json, "originalName");
    out.adult = seerrFlag(json, "adult");
    out.originCountry = seerrTexts(json, "originCountry");
    return out;
}

QString SeerrMedia::displayTitle() const
{
    return seerrDisplayTitleOf(title, name, originalTitle, originalName);
}

std::optional<int> SeerrMedia::year() const
{
    const std::optional<QString> &date = releaseDate ? releaseDate : firstAirDate;
    if (!date || date->size() < 4)
        return std::nullopt;
    bool ok = false;
    const int value = date->left(4).toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

SeerrPageInfo SeerrPageInfo::fromJson(const JsonValue &json)
{
    seerrRequireObject(json, "page");
    const JsonValue pageInfo = json.member("pageInfo");
    const JsonValue &info = pageInfo.isObject() ? pageInfo : json;
    SeerrPageInfo out;
    out.page = seerrInteger(info, "page").value_or(1);
    std::optional<qint64> pages = seerrInteger(info, "pages");
    if (!pages)
        pages = seerrInteger(info, "totalPages");
    out.pages = pages.value_or(out.page);
    out.totalResults = seerrInteger(json, "totalResults");
    if (!out.totalResults && pageInfo.isObject())
        out.totalResults = seerrInteger(info, "totalResults");
    return out;
}

std::optional<SeerrMedia> parseSeerrMediaEntry(const JsonValue &entry, const std::optional<QString> &fallbackType)
{
    std::optional<QString> type = seerrText(entry, "mediaType");
    if (!type)
        type = fallbackType;
    if (type != QLatin1String("movie") && type != QLatin1String("tv"))
        return std::nullopt;
    SeerrMedia media = SeerrMedia::fromJson(entry);
    media.mediaType = std::move(type);
    return media;
}

SeerrCastMember SeerrCastMember::fromJson(const JsonValue &json)
{
    seerrRequireObject(json, "cast member");
    return {seerrText(json, "name"), seerrText(json, "character"), seerrText(json, "profilePath")};
}

SeerrCrewMember SeerrCrewMember::fromJson(const JsonValue &json)
{
    seerrRequireObject(json, "crew member");
    return {seerrText(json, "name"), seerrText(json, "job"), seerrText(json, "department")};
}

SeerrCredits SeerrCredits::fromJson(const JsonValue &json)
{
    seerrRequireObject(json, "credits");
    return {seerrRecords<SeerrCastMember>(json, "cast"), seerrRecords<SeerrCrewMember>(json, "crew")};
}

SeerrExternalIds SeerrExternalIds::fromJson(const JsonValue &json)
{
    seerrRequireObject(json, "external ids");
    return {seerrText(json, "imdbId"), seerrInteger(json, "tvdbId")};
}

SeerrReleaseDate SeerrReleaseDate::fromJson(const JsonValue &json)
{
    seerrRequireObject(json, "release date");
    return {seerrText(json, "certification")};
}

SeerrReleaseCountry SeerrReleaseCountry::fromJson(const JsonValue &json)
{
    seerrRequireObject(json, "release country");
    return {seerrText(json, "iso_3166_1"), seerrText(json, "rating"),
            seerrDecodeObjectList<SeerrReleaseDate>(json, "release_dates")};
}

SeerrReleaseInfo SeerrReleaseInfo::fromJson(const JsonValue &json)
{
    seerrRequireObject(json, "releases");
    return {seerrDecodeObjectList<SeerrReleaseCountry>(json, "results")};
}

SeerrContentRating SeerrContentRating::fromJson(const JsonValue &json)
{
    seerrRequireObject(json, "content rating");
    return {seerrText(json, "iso_3166_1"), seerrText(json, "rating")};
}

SeerrContentRatingInfo SeerrContentRatingInfo::fromJson(const JsonValue &json)
{
    seerrRequireObject(json, "content ratings");
    return {seerrDecodeObjectList<SeerrContentRating>(json, "results")};
}

SeerrSeason SeerrSeason::fromJson(const JsonValue &json)
{
    seerrRequireObject(json, "season");
    SeerrSeason out;
    out.seasonNumber = seerrRequiredInteger(json, "seasonNumber");
    out.name = seerrText(json, "name");
    out.episodeCount = seerrInteger(json, "episodeCount");
    out.airDate = seerrText(json, "airDate");
    return out;
}

SeerrRelatedVideo SeerrRelatedVideo::fromJson(const JsonValue &json)
{
    seerrRequireObject(json, "related video");
    return {seerrText(json, "url"), seerrText(json, "key"), seerrText(json, "type"), seerrText(json, "site")};
}

SeerrNamedValue SeerrNamedValue::fromJson(const JsonValue &json)
{
    seerrRequireObject(json, "named value");
    return {seerrInteger(json, "id"), seerrText(json, "name")};
}

SeerrProductionCountry SeerrProductionCountry::fromJson(const JsonValue &json)
{
    seerrRequireObject(json, "production country");
    return {seerrText(json, "iso_3166_1"), seerrText(json, "name")};
}

SeerrSpokenLanguage SeerrSpokenLanguage::fromJson(const JsonValue &json)
{
    seerrRequireObject(json, "spoken language");
    return {seerrText(json, "iso_639_1"), seerrText(json, "name")};
}

SeerrDetails SeerrDetails::fromJson(const JsonValue &json)
{
    seerrRequireObject(json, "details");
    SeerrDetails out;
    out.id = seerrInteger(json, "id");
    out.imdbId = seerrText(json, "imdbId");
    out.adult = seerrFlag(json, "adult");
    out.title = seerrText(json, "title");
    out.name = seerrText(json, "name");
    out.originalTitle = seerrText(json, "originalTitle");
    out.originalName = seerrText(json, "originalName");
    out.originalLanguage = seerrText(json, "originalLanguage");
    out.overview = seerrText(json, "overview");
    out.posterPath = seerrText(json, "posterPath");
    out.backdropPath = seerrText(json, "backdropPath");
    out.releaseDate = seerrText(json, "releaseDate");
    out.firstAirDate = seerrText(json, "firstAirDate");
    out.runtime = seerrInteger(json, "runtime");
    out.episodeRunTime = seerrIntegers(json, "episodeRunTime");
    out.budget = seerrInteger(json, "budget");
    out.revenue = seerrInteger(json, "revenue");
    out.voteAverage = seerrReal(json, "voteAverage");
    out.voteCount = seerrInteger(json, "voteCount");
    out.popularity = seerrReal(json, "popularity");
    out.lastAirDate = seerrText(json, "lastAirDate");
    out.languages = seerrTexts(json, "languages");
    out.spokenLanguages = seerrRecords<SeerrSpokenLanguage>(json, "spokenLanguages");
    out.genres = seerrRecords<SeerrNamedValue>(json, "genres");
    out.networks = seerrRecords<SeerrNamedValue>(json, "networks");
    out.productionCompanies = seerrRecords<SeerrNamedValue>(json, "productionCompanies");
    out.productionCountries = seerrRecords<SeerrProductionCountry>(json, "productionCountries");
    out.originCountry = seerrTexts(json, "originCountry");
    out.createdBy = seerrRecords<SeerrNamedValue>(json, "createdBy");
    out.keywords = seerrRecords<SeerrNamedValue>(json, "keywords");
    out.numberOfEpisodes = seerrInteger(json, "numberOfEpisodes");
    out.status = seerrText(json, "status");
    out.tagline = seerrText(json, "tagline");
    out.releases = seerrNested<SeerrReleaseInfo>(json, "releases");
    out.contentRatings = seerrNested<SeerrContentRatingInfo>(json, "contentRatings");
    out.externalIds = seerrNested<SeerrExternalIds>(json, "externalIds");
    out.relatedVideos = seerrRecords<SeerrRelatedVideo>(json, "relatedVideos");
    out.seasons = seerrRecords<SeerrSeason>(json, "seasons");
    out.credits = seerrNested<SeerrCredits>(json, "credits");
    out.mediaInfo = seerrNested<SeerrMediaInfo>(json, "mediaInfo");
    return out;
}

QString SeerrDetails::displayTitle() const
{
    return seerrDisplayTitleOf(title, name, originalTitle, originalName);
}

SeerrServiceInstance SeerrServiceInstance::fromJson(const JsonValue &json)
{
    seerrRequireObject(json, "service instance");
    SeerrServiceInstance out;
    out.id = seerrRequiredInteger(json, "id");
    out.name = seerrText(json, "name");
    out.is4k = seerrFlag(json, "is4k").value_or(false);
    out.isDefault = seerrFlag(json, "isDefault").value_or(false);
    out.activeDirectory = seerrText(json, "activeDirectory");
    out.activeProfileId = seerrInteger(json, "activeProfileId");
    out.activeLanguageProfileId = seerrInteger(json, "activeLanguageProfileId");
    return out;
}

SeerrServiceProfile SeerrServiceProfile::fromJson(const JsonValue &json)
{
    seerrRequireObject(json, "service profile");
    return {seerrRequiredInteger(json, "id"), seerrText(json, "name")};
}

SeerrRootFolder SeerrRootFolder::fromJson(const JsonValue &json)
{
    seerrRequireObject(json, "root folder");
    return {seerrRequiredInteger(json, "id"), seerrText(json, "path")};
}

SeerrServiceDetail SeerrServiceDetail::fromJson(const JsonValue &json)
{
    seerrRequireObject(json, "service detail");
    SeerrServiceDetail out;
    out.server = seerrNested<SeerrServiceInstance>(json, "server");
    out.profiles = seerrRecords<SeerrServiceProfile>(json, "profiles");
    out.rootFolders = seerrRecords<SeerrRootFolder>(json, "rootFolders");
    out.languageProfiles = seerrRecords<SeerrServiceProfile>(json, "languageProfiles");
    return out;
}

Json SeerrRequestPayload::toJson() const
{
    Json out = Json::object();
    out["mediaType"] = toStd(mediaType);
    out["mediaId"] = mediaId;
    if (mediaType == QLatin1String("tv")) {
        if (seasons) {
            Json numbers = Json::array();
            for (const qint64 season : *seasons)
                numbers.push_back(season);
            out["seasons"] = std::move(numbers);
        } else {
            out["seasons"] = "all";
        }
    }
    out["is4k"] = is4k;
    if (serverId)
        out["serverId"] = *serverId;
    if (profileId)
        out["profileId"] = *profileId;
    if (rootFolder)
        out["rootFolder"] = toStd(*rootFolder);
    if (languageProfileId)
        out["languageProfileId"] = *languageProfileId;
    return out;
}

bool seerrHasPermission(qint64 permissions, std::initializer_list<qint64> bits)
{
    if ((permissions & SeerrPermission::ADMIN) != 0)
        return true;
    for (const qint64 bit : bits) {
        if ((permissions & bit) != 0)
            return true;
    }
    return false;
}

bool seerrMayRequest(qint64 permissions, bool movie)
{
    return seerrHasPermission(
            permissions,
            {SeerrPermission::REQUEST, movie ? SeerrPermission::REQUEST_MOVIE : SeerrPermission::REQUEST_TV});
}

bool seerrMayRequest4k(qint64 permissions, bool movie)
{
    return seerrHasPermission(
            permissions,
            {SeerrPermission::REQUEST_4K, movie ? SeerrPermission::REQUEST_4K_MOVIE : SeerrPermission::REQUEST_4K_TV});
}

bool seerrMayChooseAdvanced(qint64 permissions)
{
    return seerrHasPermission(permissions, {SeerrPermission::REQUEST_ADVANCED});
}

} // namespace zorvan
