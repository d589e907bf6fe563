#pragma once

#include "app/media/items/external_ids.h"
#include "app/utils/json.h"
#include "app/utils/json/decoded_json.h"

#include <QString>

#include <optional>

namespace zorvan {

// The ids Trakt names a movie or show by; each may be absent.
struct TraktIds
{
    std::optional<qint64> trakt;
    std::optional<QString> slug;
    std::optional<QString> imdb;
    std::optional<qint64> tmdb;
    std::optional<qint64> tvdb;

    bool isEmpty() const { return !trakt && !slug && !imdb && !tmdb && !tvdb; }

    // "trakt", "slug", "imdb", "tmdb", "tvdb" in this order, the absent ones left out.
    Json toJson() const;
    // The strict reading of Trakt's "ids" object (TypeError for a member of another type).
    static TraktIds fromJson(const JsonValue &object);
    // Only imdb, tmdb and tvdb, from an item's outside ids; a TMDB or TVDB id
    // that is not a decimal integer stays absent.
    static TraktIds fromExternal(const ExternalIds &external);
    // "TraktIds(trakt: …, slug: …, imdb: …, tmdb: …, tvdb: …)", "null" for an absent id.
    QString toString() const;

    friend bool operator==(const TraktIds &, const TraktIds &) = default;
};

size_t qHash(const TraktIds &ids, size_t seed = 0);

} // namespace zorvan
