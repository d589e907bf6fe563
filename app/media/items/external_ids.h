#pragma once

#include "app/utils/json.h"
#include "app/utils/json/json_view.h"

#include <QString>

#include <optional>

namespace zorvan {

// Outside ids of an item (IMDb, TMDB, TVDB, AniDB); empty when none. The
// numeric ids are kept as the decimal text of their number.
struct ExternalIds
{
    std::optional<QString> imdb;
    std::optional<QString> tmdb;
    std::optional<QString> tvdb;
    std::optional<QString> anidb;

    bool isEmpty() const { return !imdb && !tmdb && !tvdb && !anidb; }
    bool hasAny() const { return !isEmpty(); }
    friend bool operator==(const ExternalIds &, const ExternalIds &) = default;

    // From the map entries of a list whose `id` is text: "imdb://<id>",
    // "tmdb://<n>", "tvdb://<n>" (none when not an integer); other entries are
    // ignored and a later entry overrides an earlier one.
    static ExternalIds fromGuids(const Json &guids);
    // From a legacy agent URI such as "com.plexapp.agents.themoviedb://603?lang=en";
    // anything else gives an empty record.
    static ExternalIds fromLegacyPlexGuid(const std::optional<QString> &guid);
    // From a Jellyfin or Emby "ProviderIds" object: entries whose value is a
    // non-empty text, matched on the key in any case: "imdb", "tmdb" and
    // "tvdb" (the last two none when not an integer).
    template <JsonTree V>
    static ExternalIds fromJellyfinProviderIds(const V &providerIds);
    // The "tmdb" id fromJellyfinProviderIds reads, as the number it spells,
    // read without making texts.
    template <JsonTree V>
    static std::optional<qint64> jellyfinTmdbNumber(const V &providerIds);
    // A copy whose absent ids are taken from `other`.
    ExternalIds fillFrom(const ExternalIds &other) const;
};

} // namespace zorvan
