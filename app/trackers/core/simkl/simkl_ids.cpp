/*
 * Converts one title's ids between Simkl's answers, the JSON sent out and the catalog's own id
 * record. Reading is strict for the texts and lenient for the numbers, while the two catalog
 * conversions copy field by field and check nothing.
 */
#include "app/trackers/core/simkl/simkl_ids.h"

#include "app/trackers/core/simkl/simkl_json_rules.h"
#include "app/utils/errors.h"

namespace zorvan {

SimklIds SimklIds::fromJson(const JsonValue &object)
{
    if (!object.isObject())
        throw TypeError(QStringLiteral("SimklIds: the ids are not an object"));
    SimklIds ids;
    // The second key is tried only when "simkl" is missing or null: null beside a "simkl_id" of 7
    // gives 7, but an unreadable "simkl" gives none even then.
    ids.simkl = simkl_json::integer(object, object.member("simkl").isNull() ? "simkl_id" : "simkl");
    ids.slug = simkl_json::text(object, "slug", "SimklIds");
    ids.imdb = simkl_json::text(object, "imdb", "SimklIds");
    ids.tmdb = simkl_json::integer(object, "tmdb");
    ids.tvdb = simkl_json::integer(object, "tvdb");
    ids.mal = simkl_json::integer(object, "mal");
    ids.anilist = simkl_json::integer(object, "anilist");
    return ids;
}

Json SimklIds::toJson() const
{
    Json json = Json::object();
    // Presence is tested, not the value, so an id of 0 is still written.
    if (simkl)
        json["simkl"] = *simkl;
    if (imdb)
        json["imdb"] = imdb->toStdString();
    if (tmdb)
        json["tmdb"] = *tmdb;
    if (tvdb)
        json["tvdb"] = *tvdb;
    if (mal)
        json["mal"] = *mal;
    if (anilist)
        json["anilist"] = *anilist;
    return json;
}

CatalogItemIds SimklIds::toCatalogItemIds() const
{
    CatalogItemIds ids;
    ids.simkl = simkl;
    ids.slug = slug;
    ids.imdb = imdb;
    ids.tmdb = tmdb;
    ids.tvdb = tvdb;
    ids.mal = mal;
    ids.anilist = anilist;
    return ids;
}

SimklIds SimklIds::fromCatalogItemIds(const CatalogItemIds &ids)
{
    SimklIds out;
    out.simkl = ids.simkl;
    out.slug = ids.slug;
    out.imdb = ids.imdb;
    out.tmdb = ids.tmdb;
    out.tvdb = ids.tvdb;
    out.mal = ids.mal;
    out.anilist = ids.anilist;
    return out;
}

} // namespace zorvan
