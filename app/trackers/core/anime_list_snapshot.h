#pragma once

#include "app/utils/json/json_view.h"

#include <QString>

#include <optional>

namespace zorvan {

// The state of one anime on the user's MyAnimeList or AniList list, read
// before its progress is written.
struct AnimeListSnapshot
{
    std::optional<int> totalEpisodes; // none when unknown or below 1
    bool isRewatching = false;
    bool isCompleted = false;
    int rewatchCount = 0;
    // The entry's status word as the service writes it ("plan_to_watch",
    // "PLANNING", "COMPLETED", ...); none when the anime is not on the list.
    std::optional<QString> listStatus;

    // From MyAnimeList anime details with "num_episodes" and "my_list_status".
    template <JsonTree V>
    static AnimeListSnapshot fromMyAnimeList(const V &details);
    // From an AniList Media with "episodes" and "mediaListEntry".
    template <JsonTree V>
    static AnimeListSnapshot fromAniList(const V &media);

    friend bool operator==(const AnimeListSnapshot &, const AnimeListSnapshot &) = default;
};

} // namespace zorvan
