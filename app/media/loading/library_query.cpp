/*
 * Implements the text forms, hashes and JSON conversions of the library browsing values. Each
 * toString() passes its object and a constexpr field table to objectText(). The hashes chain a
 * running seed through the fields that operator== compares and must stay in step with it, since
 * equal values need equal hashes. The fromJson() readers reject a non-object first, then fetch
 * members by name; the toJson() writers use the same names.
 */
#include "app/media/loading/library_query.h"

#include "app/utils/errors.h"

namespace zorvan {

namespace {

// Puts the type name and brackets around what fieldsText() makes of the table, so the types below
// share one shape.
template <typename C>
QString objectText(const C &obj, QStringView typeName, const auto &fields)
{
    return typeName.toString() + QLatin1Char('(') + fieldsText(obj, fields) + QLatin1Char(')');
}

constexpr auto kSortFields =
        std::make_tuple(field("field", &LibrarySort::field), field("direction", &LibrarySort::direction));
constexpr auto kFilterFields = std::make_tuple(field("field", &LibraryFilter::field), field("op", &LibraryFilter::op),
                                               field("values", &LibraryFilter::values));
// A field added to LibraryQuery shows in toString() only if it is listed here as well.
constexpr auto kQueryFields = std::make_tuple(
        field("kind", &LibraryQuery::kind), field("includeKinds", &LibraryQuery::includeKinds),
        field("offset", &LibraryQuery::offset), field("limit", &LibraryQuery::limit),
        field("sort", &LibraryQuery::sort), field("filters", &LibraryQuery::filters),
        field("search", &LibraryQuery::search), field("includeWatched", &LibraryQuery::includeWatched),
        field("favoritesOnly", &LibraryQuery::favoritesOnly), field("nameStartsWith", &LibraryQuery::nameStartsWith),
        field("genres", &LibraryQuery::genres), field("officialRatings", &LibraryQuery::officialRatings),
        field("years", &LibraryQuery::years), field("tags", &LibraryQuery::tags));
constexpr auto kMediaSortFields =
        std::make_tuple(field("key", &MediaSort::key), field("descKey", &MediaSort::descKey),
                        field("title", &MediaSort::title), field("defaultDirection", &MediaSort::defaultDirection));

// An absent value hands the seed on unchanged, so a query with just search "a" and one with just
// nameStartsWith "a" hash alike; operator== still tells them apart.
template <typename T>
size_t hashOptional(const std::optional<T> &v, size_t seed)
{
    return v ? qHash(*v, seed) : seed;
}

// Folds the kinds in one after another; an empty list leaves the seed as it is.
size_t hashKinds(const QList<MediaKind> &kinds, size_t seed)
{
    for (MediaKind k : kinds)
        seed = qHashMulti(seed, int(k));
    return seed;
}

// Runs before any member is looked up, so an array or null fails with a message such as
// "MediaSort: expected an object".
void requireObject(const Json &json, const char *owner)
{
    if (!json.is_object())
        throw FormatException(QStringLiteral("%1: expected an object").arg(QLatin1String(owner)));
}

Json nullable(const std::optional<QString> &v)
{
    return v ? Json(v->toStdString()) : Json(nullptr);
}

} // namespace

QString LibrarySort::toString() const
{
    return objectText(*this, u"LibrarySort", kSortFields);
}
QString LibraryFilter::toString() const
{
    return objectText(*this, u"LibraryFilter", kFilterFields);
}
QString LibraryQuery::toString() const
{
    return objectText(*this, u"LibraryQuery", kQueryFields);
}
QString MediaSort::toString() const
{
    return objectText(*this, u"MediaSort", kMediaSortFields);
}

size_t qHash(const LibrarySort &sort, size_t seed)
{
    return qHashMulti(seed, sort.field, int(sort.direction));
}

// op is left out because operator== ignores it: filters that differ just in op are equal and so
// must hash the same.
size_t qHash(const LibraryFilter &filter, size_t seed)
{
    return qHashMulti(seed, filter.field, filter.values);
}

size_t qHash(const LibraryQuery &q, size_t seed)
{
    // -1 stands for no kind, which keeps it apart from a kind whose number is 0.
    seed = qHashMulti(seed, q.kind ? int(*q.kind) : -1, q.offset, q.limit, q.includeWatched, q.favoritesOnly);
    seed = hashKinds(q.includeKinds, seed);
    seed = hashOptional(q.sort, seed);
    // Order counts, as it does in the list comparison: the same filters in another order make an
    // unequal query.
    seed = qHashRange(q.filters.cbegin(), q.filters.cend(), seed);
    seed = hashOptional(q.search, seed);
    seed = hashOptional(q.nameStartsWith, seed);
    seed = hashOptional(q.genres, seed);
    seed = hashOptional(q.officialRatings, seed);
    seed = hashOptional(q.years, seed);
    return hashOptional(q.tags, seed);
}

QString MediaSort::getSortKey(bool descending) const
{
    if (!descending)
        return key;
    // Without a descKey the suffix goes onto the ascending key: "year" becomes "year:desc".
    return descKey ? *descKey : key + QStringLiteral(":desc");
}

// An absent direction counts as not descending, and case is ignored, so "DESC" matches too.
bool MediaSort::isDefaultDescending() const
{
    return defaultDirection && defaultDirection->toLower() == u"desc";
}

MediaSort MediaSort::fromJson(const Json &json)
{
    requireObject(json, "MediaSort");
    const auto key = optionalTextMember(json, "key", "MediaSort");
    const auto title = optionalTextMember(json, "title", "MediaSort");
    // Tests presence, not content: an empty text passes, while a missing key or title throws
    // before either is dereferenced below.
    if (!key || !title)
        throw FormatException(QStringLiteral("MediaSort: \"key\" and \"title\" must be texts"));
    return {*key, optionalTextMember(json, "descKey", "MediaSort"), *title,
            optionalTextMember(json, "defaultDirection", "MediaSort")};
}

Json MediaSort::toJson() const
{
    return Json{{"key", key.toStdString()},
                {"descKey", nullable(descKey)},
                {"title", title.toStdString()},
                {"defaultDirection", nullable(defaultDirection)}};
}

MediaFilter MediaFilter::fromJson(const Json &json)
{
    requireObject(json, "MediaFilter");
    MediaFilter f;
    // Overwrites a field just when the member has a value, so an absent filterType stays "string"
    // and an absent type stays "filter".
    const auto read = [&](const char *key, QString &into) {
        if (auto v = optionalTextMember(json, key, "MediaFilter"))
            into = *v;
    };
    read("filter", f.filter);
    read("filterType", f.filterType);
    read("key", f.key);
    read("title", f.title);
    read("type", f.type);
    return f;
}

Json MediaFilter::toJson() const
{
    return Json{{"filter", filter.toStdString()},
                {"filterType", filterType.toStdString()},
                {"key", key.toStdString()},
                {"title", title.toStdString()},
                {"type", type.toStdString()}};
}

// An absent key or title becomes an empty text here, while MediaSort treats it as an error; type
// stays optional.
MediaFilterValue MediaFilterValue::fromJson(const Json &json)
{
    requireObject(json, "MediaFilterValue");
    return {optionalTextMember(json, "key", "MediaFilterValue").value_or(QString()),
            optionalTextMember(json, "title", "MediaFilterValue").value_or(QString()),
            optionalTextMember(json, "type", "MediaFilterValue")};
}

Json MediaFilterValue::toJson() const
{
    Json out{{"key", key.toStdString()}, {"title", title.toStdString()}};
    // An absent type leaves its key out, where MediaSort writes null.
    if (type)
        out["type"] = type->toStdString();
    return out;
}

} // namespace zorvan
