#include "app/models/catalog/catalog_item.h"

#include "app/utils/errors.h"
#include "app/media/field_table.h"
#include "app/utils/json_utils.h"

namespace zorvan {

namespace {

// Strict readers: null or missing gives nullopt, another type a TypeError.
const Json *member(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

[[noreturn]] void wrongType(const char *key, const char *expected)
{
    throw TypeError(QStringLiteral("CatalogItem: \"%1\" is not %2").arg(QLatin1String(key), QLatin1String(expected)));
}

std::optional<QString> text(const Json &object, const char *key)
{
    const Json *v = member(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        wrongType(key, "a text");
    return QString::fromStdString(v->get<std::string>());
}

std::optional<qint64> integer(const Json &object, const char *key)
{
    const Json *v = member(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_number_integer())
        wrongType(key, "an integer");
    return v->get<qint64>();
}

std::optional<double> real(const Json &object, const char *key)
{
    const Json *v = member(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_number())
        wrongType(key, "a number");
    return v->get<double>();
}

std::optional<QStringList> textList(const Json &object, const char *key)
{
    const Json *v = member(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_array())
        wrongType(key, "a list");
    QStringList out;
    for (const Json &e : *v) {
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

} // namespace

CatalogItemIds CatalogItemIds::fromJson(const Json &o)
{
    return {text(o, "plex"),    integer(o, "trakt"), text(o, "slug"),    integer(o, "mal"), integer(o, "anilist"),
            integer(o, "simkl"), text(o, "imdb"),     integer(o, "tmdb"), integer(o, "tvdb")};
}

CatalogItem CatalogItem::fromJson(const Json &o)
{
    if (!o.is_object())
        throw TypeError(QStringLiteral("CatalogItem: expected an object"));
    const Json *sourceValue = member(o, "source");
    std::optional<CatalogSourceId> source;
    if (sourceValue && sourceValue->is_string())
        source = enumFromName<CatalogSourceId>(QString::fromStdString(sourceValue->get<std::string>()));
    if (!source) {
        const QString shown = sourceValue ? json_utils::textForm(*sourceValue) : QStringLiteral("null");
        throw ArgumentError(QStringLiteral("Unknown catalog source: ") + shown, QStringLiteral("source"), shown);
    }

    CatalogItem item;
    item.source = *source;
    item.kind = mediaKindFromString(text(o, "kind"));
    item.title = text(o, "title").value_or(QString());
    item.altTitles = textList(o, "altTitles").value_or(QStringList());
    item.year = smallInteger(o, "year");
    item.overview = text(o, "overview");
    item.runtimeMinutes = smallInteger(o, "runtimeMinutes");
    item.rating = real(o, "rating");
    item.votes = integer(o, "votes");
    item.genres = textList(o, "genres");
    if (const Json *ids = member(o, "ids")) {
        if (!ids->is_object())
            wrongType("ids", "an object");
        item.ids = CatalogItemIds::fromJson(*ids);
    }
    item.posterUrl = text(o, "posterUrl");
    item.backdropUrl = text(o, "backdropUrl");
    if (const Json *ratings = member(o, "ratings"); ratings && ratings->is_array()) {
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
    return item;
}

} // namespace zorvan
