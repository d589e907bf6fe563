#include "app/trackers/core/trakt/trakt_ids.h"

#include "app/trackers/core/trakt/trakt_json.h"

#include <QHashFunctions>

namespace zorvan {

namespace {

std::optional<qint64> traktDecimalId(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text->trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

template <typename T>
QString traktIdText(const std::optional<T> &value)
{
    if (!value)
        return QStringLiteral("null");
    if constexpr (std::is_same_v<T, QString>)
        return *value;
    else
        return QString::number(*value);
}

} // namespace

Json TraktIds::toJson() const
{
    Json json = Json::object();
    if (trakt)
        json["trakt"] = *trakt;
    if (slug)
        json["slug"] = slug->toStdString();
    if (imdb)
        json["imdb"] = imdb->toStdString();
    if (tmdb)
        json["tmdb"] = *tmdb;
    if (tvdb)
        json["tvdb"] = *tvdb;
    return json;
}

TraktIds TraktIds::fromJson(const JsonValue &object)
{
    TraktIds ids;
    ids.trakt = trakt_json::integer(object, "trakt");
    ids.slug = trakt_json::text(object, "slug");
    ids.imdb = trakt_json::text(object, "imdb");
    ids.tmdb = trakt_json::integer(object, "tmdb");
    ids.tvdb = trakt_json::integer(object, "tvdb");
    return ids;
}

TraktIds TraktIds::fromExternal(const ExternalIds &external)
{
    TraktIds ids;
    if (external.imdb && !external.imdb->isEmpty())
        ids.imdb = external.imdb;
    ids.tmdb = traktDecimalId(external.tmdb);
    ids.tvdb = traktDecimalId(external.tvdb);
    return ids;
}

QString TraktIds::toString() const
{
    return QStringLiteral("TraktIds(trakt: %1, slug: %2, imdb: %3, tmdb: %4, tvdb: %5)")
            .arg(traktIdText(trakt), traktIdText(slug), traktIdText(imdb), traktIdText(tmdb), traktIdText(tvdb));
}

size_t qHash(const TraktIds &ids, size_t seed)
{
    return qHashMulti(seed, ids.trakt.value_or(-1), ids.trakt.has_value(), ids.slug.value_or(QString()),
                      ids.slug.has_value(), ids.imdb.value_or(QString()), ids.imdb.has_value(), ids.tmdb.value_or(-1),
                      ids.tmdb.has_value(), ids.tvdb.value_or(-1), ids.tvdb.has_value());
}

} // namespace zorvan
