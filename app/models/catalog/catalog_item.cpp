/*
 * Decodes catalog items from JSON and picks their artwork by width. CatalogItem::fromJson() is the
 * entry: it insists on an object with a known source, reads the plain fields, and passes nested
 * objects to the fromJson() of their own types. Two families of readers decide what bad input
 * does: the strict ones throw a TypeError, which ends the decoding of the whole item, while the
 * tolerant ones treat the value as absent. posterFor() and backdropFor() later choose among the
 * decoded width variants.
 */
#include "app/models/catalog/catalog_item.h"

#include "app/media/items/field_table.h"
#include "app/utils/errors.h"
#include "app/utils/json/json_utils.h"

namespace zorvan {

namespace {

// Strict readers: null or missing gives nullopt, another type a TypeError.
const Json *catalogMember(const Json &object, const char *key)
{
    // The result points into `object`, so it is valid only as long as that object lives unchanged.
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// Does not return, so the readers reach their get<>() only with the type they have checked.
[[noreturn]] void wrongType(const char *key, const char *expected)
{
    throw TypeError(QStringLiteral("CatalogItem: \"%1\" is not %2").arg(QLatin1String(key), QLatin1String(expected)));
}

std::optional<QString> text(const Json &object, const char *key)
{
    const Json *v = catalogMember(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        wrongType(key, "a text");
    return QString::fromStdString(v->get<std::string>());
}

std::optional<qint64> integer(const Json &object, const char *key)
{
    const Json *v = catalogMember(object, key);
    if (!v)
        return std::nullopt;
    // A number written with a fraction is refused even when it is whole: 7 is read, 7.0 throws.
    if (!v->is_number_integer())
        wrongType(key, "an integer");
    return v->get<qint64>();
}

std::optional<double> real(const Json &object, const char *key)
{
    const Json *v = catalogMember(object, key);
    if (!v)
        return std::nullopt;
    // Integers pass too, so a rating sent as 8 is read as 8.0.
    if (!v->is_number())
        wrongType(key, "a number");
    return v->get<double>();
}

std::optional<QStringList> textList(const Json &object, const char *key)
{
    const Json *v = catalogMember(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_array())
        wrongType(key, "a list");
    QStringList out;
    for (const Json &e : *v) {
        // One element of another type, null included, fails the whole list. An empty array gives
        // an empty list, which differs from an absent one.
        if (!e.is_string())
            wrongType(key, "a list of texts");
        out << QString::fromStdString(e.get<std::string>());
    }
    return out;
}

std::optional<int> smallInteger(const Json &object, const char *key)
{
    const auto v = integer(object, key);
    return v ? std::optional<int>(int(*v)) : std::nullopt;
}

std::optional<bool> boolean(const Json &object, const char *key)
{
    const Json *v = catalogMember(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_boolean())
        wrongType(key, "a boolean");
    return v->get<bool>();
}

// Enumerations read tolerantly: anything but a known name is absent.
template <typename E>
std::optional<E> enumeration(const Json &object, const char *key)
{
    const Json *v = catalogMember(object, key);
    if (!v || !v->is_string())
        return std::nullopt;
    return enumFromName<E>(QString::fromStdString(v->get<std::string>()));
}

// A nested object: decoded when it is an object, absent otherwise.
const Json *nestedObject(const Json &object, const char *key)
{
    const Json *v = catalogMember(object, key);
    return v && v->is_object() ? v : nullptr;
}

// Reads an object whose keys are widths and whose values are URLs. Entries with a key that is no
// integer or a value that is no text are skipped: {"300": "a", "big": "b"} keeps only 300. The map
// orders the widths numerically, which chooseVariant() relies on.
std::optional<std::map<int, QString>> variants(const Json &object, const char *key)
{
    const Json *v = nestedObject(object, key);
    if (!v)
        return std::nullopt;
    std::map<int, QString> out;
    for (auto it = v->begin(); it != v->end(); ++it) {
        bool ok = false;
        const int width = QString::fromStdString(it.key()).toInt(&ok);
        if (ok && it->is_string())
            out[width] = QString::fromStdString(it->get<std::string>());
    }
    // An object without a usable entry counts as absent.
    if (out.empty())
        return std::nullopt;
    return out;
}

std::optional<QString> chooseVariant(const std::optional<std::map<int, QString>> &variants,
                                     const std::optional<QString> &defaultUrl, int width)
{
    if (!variants || variants->empty())
        return defaultUrl;
    // The smallest variant at least as wide as asked wins. With 200, 400 and 800, a width of 300
    // or 400 gives 400; a width of 1000 finds none and takes the default URL, or the 800 one when
    // there is no default.
    const auto it = variants->lower_bound(width);
    if (it != variants->end())
        return it->second;
    if (defaultUrl)
        return defaultUrl;
    return variants->rbegin()->second;
}

// Tolerant: a missing, mistyped or unreadable date gives an invalid QDateTime instead of an error,
// so callers must check isValid().
QDateTime parseDateTime(const Json &object, const char *key)
{
    const Json *v = catalogMember(object, key);
    if (!v || !v->is_string())
        return {};
    const QString textValue = QString::fromStdString(v->get<std::string>());
    QDateTime parsed = QDateTime::fromString(textValue, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(textValue, Qt::ISODate);
    return parsed;
}

} // namespace

std::optional<CatalogRank> CatalogRank::fromJson(const Json &o)
{
    const Json *rank = catalogMember(o, "rank");
    const auto scope = enumeration<CatalogRankScope>(o, "scope");
    // A rank needs both an integer and a known scope; without them the entry is dropped, not
    // reported.
    if (!rank || !rank->is_number_integer() || !scope)
        return std::nullopt;
    const Json *allTime = catalogMember(o, "allTime");
    // `allTime` is true unless the JSON holds an explicit false, so a missing, null or mistyped
    // value counts as true. `year` is read strictly, and a text there throws out of the whole
    // item.
    return CatalogRank{.rank = rank->get<int>(),
                       .scope = *scope,
                       .allTime = !(allTime && allTime->is_boolean() && !allTime->get<bool>()),
                       .year = smallInteger(o, "year"),
                       .season = enumeration<CatalogSeasonName>(o, "season")};
}

// The counts are strict, but an unknown period is merely absent.
CatalogAudience CatalogAudience::fromJson(const Json &o)
{
    return {.watchingNow = integer(o, "watchingNow"),
            .viewers = integer(o, "viewers"),
            .viewersPeriod = enumeration<CatalogAudiencePeriod>(o, "viewersPeriod")};
}

std::chrono::milliseconds CatalogNextEpisode::timeUntil(const QDateTime &now) const
{
    // An air time already past gives zero, never a negative wait.
    const qint64 left = now.msecsTo(airsAt);
    return std::chrono::milliseconds(left > 0 ? left : 0);
}

std::optional<CatalogNextEpisode> CatalogNextEpisode::fromJson(const Json &o)
{
    const QDateTime airsAt = parseDateTime(o, "airsAt");
    // The date is what makes a next episode usable, so it is checked before the episode number is
    // read; the number itself may be absent.
    if (!airsAt.isValid())
        return std::nullopt;
    return CatalogNextEpisode{.episode = smallInteger(o, "episode"), .airsAt = airsAt};
}

CatalogServerState CatalogServerState::fromJson(const Json &o)
{
    return {.availability = enumeration<CatalogAvailability>(o, "availability"),
            .availability4k = enumeration<CatalogAvailability>(o, "availability4k"),
            .request = enumeration<CatalogRequestState>(o, "request"),
            .request4k = enumeration<CatalogRequestState>(o, "request4k"),
            .availableSeasons = smallInteger(o, "availableSeasons"),
            .totalSeasons = smallInteger(o, "totalSeasons")};
}

CatalogItemIds CatalogItemIds::fromJson(const Json &o)
{
    // The values are given by position, so their order must follow the order of the fields.
    // Neighbours such as mal and anilist are read as the same type, and a swap between them would
    // compile unnoticed.
    return {text(o, "plex"),     integer(o, "trakt"), text(o, "slug"),    integer(o, "mal"), integer(o, "anilist"),
            integer(o, "simkl"), text(o, "imdb"),     integer(o, "tmdb"), integer(o, "tvdb")};
}

CatalogItem CatalogItem::fromJson(const Json &o)
{
    if (!o.is_object())
        throw TypeError(QStringLiteral("CatalogItem: expected an object"));
    const Json *sourceValue = catalogMember(o, "source");
    std::optional<CatalogSourceId> source;
    if (sourceValue && sourceValue->is_string())
        source = enumFromName<CatalogSourceId>(QString::fromStdString(sourceValue->get<std::string>()));
    // The source is the one enumeration that must be known. A missing or null one is reported as
    // "null", any other in its text form.
    if (!source) {
        const QString shown = sourceValue ? json_utils::textForm(*sourceValue) : QStringLiteral("null");
        throw ArgumentError(QStringLiteral("Unknown catalog source: ") + shown, QStringLiteral("source"), shown);
    }

    CatalogItem item;
    item.source = *source;
    item.kind = mediaKindFromString(text(o, "kind"));
    // Title and alternative titles fall back to empty values, whereas `genres` below keeps absent
    // apart from empty.
    item.title = text(o, "title").value_or(QString());
    item.altTitles = textList(o, "altTitles").value_or(QStringList());
    item.year = smallInteger(o, "year");
    item.overview = text(o, "overview");
    item.runtimeMinutes = smallInteger(o, "runtimeMinutes");
    item.rating = real(o, "rating");
    item.votes = integer(o, "votes");
    item.genres = textList(o, "genres");
    if (const Json *ids = catalogMember(o, "ids")) {
        // Unlike the nested objects further down, an `ids` value of another type is an error.
        if (!ids->is_object())
            wrongType("ids", "an object");
        item.ids = CatalogItemIds::fromJson(*ids);
    }
    item.episodeCount = smallInteger(o, "episodeCount");
    item.network = text(o, "network");
    item.posterUrl = text(o, "posterUrl");
    item.backdropUrl = text(o, "backdropUrl");
    item.posterVariants = variants(o, "posterVariants");
    item.backdropVariants = variants(o, "backdropVariants");
    item.accentColor = text(o, "accentColor");
    // A value that is no array is ignored, and entries that are no objects or do not decode are
    // skipped. If nothing is left, the field stays unset instead of holding an empty list.
    if (const Json *ratings = catalogMember(o, "ratings"); ratings && ratings->is_array()) {
        QList<MediaRatingSource> list;
        for (const Json &e : *ratings) {
            if (!e.is_object())
                continue;
            if (auto r = MediaRatingSource::fromJson(e))
                list << *r;
        }
        if (!list.isEmpty())
            item.ratings = list;
    }
    // Handled like the ratings, except that a strict field inside a rank can still throw.
    if (const Json *ranks = catalogMember(o, "ranks"); ranks && ranks->is_array()) {
        QList<CatalogRank> list;
        for (const Json &e : *ranks) {
            if (!e.is_object())
                continue;
            if (auto r = CatalogRank::fromJson(e))
                list << *r;
        }
        if (!list.isEmpty())
            item.ranks = list;
    }
    // These three are ignored when they are no objects, but once entered, their strict fields can
    // still throw: an `audience` of 5 is skipped, while a text in its `viewers` fails the item.
    if (const Json *audience = nestedObject(o, "audience"))
        item.audience = CatalogAudience::fromJson(*audience);
    // Stays empty when the object has no valid air date.
    if (const Json *next = nestedObject(o, "nextEpisode"))
        item.nextEpisode = CatalogNextEpisode::fromJson(*next);
    if (const Json *state = nestedObject(o, "serverState"))
        item.serverState = CatalogServerState::fromJson(*state);
    item.isAdult = boolean(o, "isAdult");
    item.recommendationCount = integer(o, "recommendationCount");
    item.recommendationPercent = real(o, "recommendationPercent");
    return item;
}

std::optional<QString> CatalogItem::posterFor(int width) const
{
    return chooseVariant(posterVariants, posterUrl, width);
}

std::optional<QString> CatalogItem::backdropFor(int width) const
{
    return chooseVariant(backdropVariants, backdropUrl, width);
}

} // namespace zorvan
