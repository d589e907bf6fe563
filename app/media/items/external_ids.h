#pragma once

#include "app/utils/json.h"
#include "app/utils/json/json_view.h"

#include <QList>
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

    // {"imdb": text, "tmdb", "tvdb", "anidb": numbers}: the ids that are set,
    // in that order.
    Json toJson() const;
    // "imdb" as text, the others as any number truncated to an integer; a
    // member that is missing, null or of another kind leaves its id absent.
    static ExternalIds fromJson(const Json &json);
    // The Jellyfin or Emby items (in their order) whose "ProviderIds" name the
    // same IMDb id (exactly), TMDB id or TVDB id as `ids`; AniDB ids are not
    // compared, and an item without a "ProviderIds" object never matches.
    template <JsonTree V>
    static QList<V> jellyfinCandidatesMatching(const QList<V> &items, const ExternalIds &ids);
};

// The key of the one history row of Trakt or Simkl these ids stand for:
// "imdb=<id>", else "tmdb=<id>", else "tvdb=<id>"; none for AniDB alone.
std::optional<QString> trackerExternalRowIdentity(const ExternalIds &ids);

} // namespace zorvan
