/*
 * Reads the JSON one anime has on MyAnimeList or AniList into one common snapshot, so that later
 * code need not know the service. Both readers take the episode total first and then the user's
 * list entry; when that entry is not an object they return early, which leaves the flags false,
 * the rewatch count 0 and the list status none. Values that are missing or out of range fall back
 * to those same defaults.
 */
#include "app/trackers/core/anime_list_snapshot.h"

#include <limits>

namespace zorvan {

namespace {

// A count of 1 or more; none otherwise.
template <JsonTree V>
std::optional<int> episodeCount(const V &value)
{
    // A total of 0 reads as unknown, and the upper bound keeps the cast to int from changing the
    // number.
    const std::optional<qint64> n = json_view::flexibleInt(value);
    if (!n || *n < 1 || *n > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*n);
}

// Unlike an episode total, 0 is a real answer here, so absent, negative and too large values all
// end as 0.
template <JsonTree V>
int countOrZero(const V &value)
{
    const std::optional<qint64> n = json_view::flexibleInt(value);
    if (!n || *n < 0 || *n > std::numeric_limits<int>::max())
        return 0;
    return int(*n);
}

} // namespace

template <JsonTree V>
AnimeListSnapshot AnimeListSnapshot::fromMyAnimeList(const V &details)
{
    AnimeListSnapshot snapshot;
    snapshot.totalEpisodes = episodeCount(json_view::member(details, "num_episodes"));
    const auto &status = json_view::member(details, "my_list_status");
    if (!json_view::isObject(status))
        return snapshot;
    snapshot.isRewatching = json_view::boolean(json_view::member(status, "is_rewatching")).value_or(false);
    // An absent status compares unequal to the word, so it gives false. The rewatching flag is a
    // separate member, so both flags can be true at once.
    snapshot.isCompleted = json_view::utf8(json_view::member(status, "status")) == std::string_view("completed");
    snapshot.rewatchCount = countOrZero(json_view::member(status, "num_times_rewatched"));
    snapshot.listStatus = json_view::text(json_view::member(status, "status"));
    return snapshot;
}

template <JsonTree V>
AnimeListSnapshot AnimeListSnapshot::fromAniList(const V &media)
{
    AnimeListSnapshot snapshot;
    snapshot.totalEpisodes = episodeCount(json_view::member(media, "episodes"));
    const auto &entry = json_view::member(media, "mediaListEntry");
    if (!json_view::isObject(entry))
        return snapshot;
    const std::optional<std::string_view> status = json_view::utf8(json_view::member(entry, "status"));
    // One status word decides both flags here, so at most one of them is true.
    snapshot.isRewatching = status == std::string_view("REPEATING");
    snapshot.isCompleted = status == std::string_view("COMPLETED");
    snapshot.rewatchCount = countOrZero(json_view::member(entry, "repeat"));
    snapshot.listStatus = json_view::text(json_view::member(entry, "status"));
    return snapshot;
}

// The template bodies are visible in this file alone, so each tree type a caller uses needs its
// instantiation here or the program does not link.
template AnimeListSnapshot AnimeListSnapshot::fromMyAnimeList(const Json &);
template AnimeListSnapshot AnimeListSnapshot::fromMyAnimeList(const JsonValue &);
template AnimeListSnapshot AnimeListSnapshot::fromAniList(const Json &);
template AnimeListSnapshot AnimeListSnapshot::fromAniList(const JsonValue &);

} // namespace zorvan
