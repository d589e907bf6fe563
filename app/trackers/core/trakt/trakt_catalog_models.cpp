#include "app/trackers/core/trakt/trakt_catalog_models.h"

#include "app/trackers/core/trakt/trakt_json.h"
#include "app/utils/errors.h"

namespace zorvan {

namespace {

template <typename T, typename Read>
std::optional<T> traktNested(const JsonValue &object, std::string_view name, Read &&read)
{
    const std::optional<JsonValue> nested = trakt_json::object(object, name);
    if (!nested)
        return std::nullopt;
    return read(*nested);
}

std::optional<QList<TraktRecommendationUser>> traktUsers(const JsonValue &object, std::string_view name)
{
    const std::optional<JsonValue> list = trakt_json::list(object, name);
    if (!list)
        return std::nullopt;
    QList<TraktRecommendationUser> users;
    list->forEachElement([&](const JsonValue &element) {
        if (!element.isObject())
            throw TypeError(QStringLiteral("Trakt answer member \"%1\" holds a user that is not an object")
                                    .arg(QString::fromUtf8(name.data(), qsizetype(name.size()))));
        users.append(TraktRecommendationUser::fromJson(element));
    });
    return users;
}

QList<TraktCastEntry> traktCastList(const JsonValue &value)
{
    if (!value.isList())
        return {};
    return trakt_json::objectsOf<TraktCastEntry>(value, TraktCastEntry::fromJson);
}

} // namespace

TraktImages TraktImages::fromJson(const JsonValue &object)
{
    TraktImages images;
    images.poster = trakt_json::texts(object, "poster");
    images.fanart = trakt_json::texts(object, "fanart");
    images.logo = trakt_json::texts(object, "logo");
    images.thumb = trakt_json::texts(object, "thumb");
    return images;
}

std::optional<QString> TraktImages::firstUrl(const std::optional<QStringList> &paths)
{
    if (!paths || paths->isEmpty() || paths->first().isEmpty())
        return std::nullopt;
    const QString &first = paths->first();
    if (first.startsWith(QLatin1String("http")))
        return first;
    return QStringLiteral("https://") + first;
}

std::optional<QString> TraktImages::primaryBackdrop() const
{
    if (std::optional<QString> fan = firstUrl(fanart))
        return fan;
    return firstUrl(thumb);
}

TraktAirs TraktAirs::fromJson(const JsonValue &object)
{
    TraktAirs airs;
    airs.day = trakt_json::text(object, "day");
    airs.time = trakt_json::text(object, "time");
    airs.timezone = trakt_json::text(object, "timezone");
    return airs;
}

TraktRecommendationUser TraktRecommendationUser::fromJson(const JsonValue &object)
{
    TraktRecommendationUser user;
    user.username = trakt_json::text(object, "username");
    user.name = trakt_json::text(object, "name");
    user.notes = trakt_json::text(object, "notes");
    return user;
}

TraktCatalogMedia TraktCatalogMedia::fromJson(const JsonValue &object)
{
    TraktCatalogMedia media;
    media.title = trakt_json::text(object, "title");
    media.year = trakt_json::integer(object, "year");
    const std::optional<JsonValue> ids = trakt_json::object(object, "ids");
    if (!ids)
        throw TypeError(QStringLiteral("Trakt movie or show without an \"ids\" object"));
    media.ids = TraktIds::fromJson(*ids);
    media.overview = trakt_json::text(object, "overview");
    media.tagline = trakt_json::text(object, "tagline");
    media.originalTitle = trakt_json::text(object, "original_title");
    media.released = trakt_json::text(object, "released");
    media.firstAired = trakt_json::text(object, "first_aired");
    media.runtime = trakt_json::integer(object, "runtime");
    media.rating = trakt_json::real(object, "rating");
    media.votes = trakt_json::integer(object, "votes");
    media.genres = trakt_json::texts(object, "genres");
    media.certification = trakt_json::text(object, "certification");
    media.trailer = trakt_json::text(object, "trailer");
    media.commentCount = trakt_json::integer(object, "comment_count");
    media.language = trakt_json::text(object, "language");
    media.languages = trakt_json::texts(object, "languages");
    media.availableTranslations = trakt_json::texts(object, "available_translations");
    media.country = trakt_json::text(object, "country");
    media.favoritedBy = traktUsers(object, "favorited_by");
    media.recommendedBy = traktUsers(object, "recommended_by");
    media.status = trakt_json::text(object, "status");
    media.network = trakt_json::text(object, "network");
    media.airedEpisodes = trakt_json::integer(object, "aired_episodes");
    media.airs = traktNested<TraktAirs>(object, "airs", TraktAirs::fromJson);
    media.images = traktNested<TraktImages>(object, "images", TraktImages::fromJson);
    return media;
}

TraktCatalogEntry TraktCatalogEntry::fromJson(const JsonValue &object)
{
    TraktCatalogEntry entry;
    entry.listedAt = trakt_json::text(object, "listed_at");
    entry.type = trakt_json::text(object, "type");
    entry.watchers = trakt_json::integer(object, "watchers");
    entry.movie = traktNested<TraktCatalogMedia>(object, "movie", TraktCatalogMedia::fromJson);
    entry.show = traktNested<TraktCatalogMedia>(object, "show", TraktCatalogMedia::fromJson);
    return entry;
}

TraktPersonImages TraktPersonImages::fromJson(const JsonValue &object)
{
    TraktPersonImages images;
    images.headshot = trakt_json::texts(object, "headshot");
    return images;
}

TraktPerson TraktPerson::fromJson(const JsonValue &object)
{
    TraktPerson person;
    person.name = trakt_json::text(object, "name");
    person.images = traktNested<TraktPersonImages>(object, "images", TraktPersonImages::fromJson);
    return person;
}

TraktCastEntry TraktCastEntry::fromJson(const JsonValue &object)
{
    TraktCastEntry entry;
    entry.characters = trakt_json::texts(object, "characters");
    entry.episodeCount = trakt_json::integer(object, "episode_count");
    entry.jobs = trakt_json::texts(object, "jobs");
    entry.job = trakt_json::text(object, "job");
    entry.person = traktNested<TraktPerson>(object, "person", TraktPerson::fromJson);
    return entry;
}

TraktPeople TraktPeople::fromJson(const JsonValue &answer)
{
    TraktPeople people;
    if (!answer.isObject())
        return people;
    people.cast = traktCastList(answer.member("cast"));
    people.guestStars = traktCastList(answer.member("guest_stars"));
    const JsonValue crew = answer.member("crew");
    if (crew.isObject()) {
        crew.forEachMember(
                [&](std::string_view, const JsonValue &department) { people.crew.append(traktCastList(department)); });
    }
    return people;
}

} // namespace zorvan
