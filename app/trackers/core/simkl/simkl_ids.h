#pragma once

#include "app/catalog/core/catalog_item.h"
#include "app/utils/json.h"
#include "app/utils/json/decoded_json.h"

#include <QString>

#include <optional>

namespace zorvan {

// The ids Simkl gives a title: its own id and slug, and the IMDb, TMDB, TVDB,
// MyAnimeList and AniList ids it knows.
struct SimklIds
{
    std::optional<qint64> simkl;
    std::optional<QString> slug;
    std::optional<QString> imdb;
    std::optional<qint64> tmdb;
    std::optional<qint64> tvdb;
    std::optional<qint64> mal;
    std::optional<qint64> anilist;

    // Any id but the slug is present (an empty IMDb id counts).
    bool hasId() const { return simkl || imdb || tmdb || tvdb || mal || anilist; }

    // Reads one ids object: "simkl" (else "simkl_id" when "simkl" is missing
    // or null) and the numeric ids as numbers or decimal texts (none
    // otherwise); "slug" and "imdb" are texts or missing. TypeError for a
    // value that is no object or a slug or IMDb id that is no text.
    static SimklIds fromJson(const JsonValue &object);
    // "simkl", "imdb", "tmdb", "tvdb", "mal", "anilist", each only when set; never the slug.
    Json toJson() const;

    // The same seven ids; plex and trakt stay absent.
    CatalogItemIds toCatalogItemIds() const;
    // The seven ids Simkl knows; plex and trakt are ignored.
    static SimklIds fromCatalogItemIds(const CatalogItemIds &ids);

    friend bool operator==(const SimklIds &, const SimklIds &) = default;
};

} // namespace zorvan
