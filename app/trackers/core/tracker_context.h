#pragma once

#include "app/media/items/external_ids.h"
#include "app/trackers/core/tracker_ids.h"
#include "app/utils/json.h"

#include <QString>

#include <optional>

namespace zorvan {

// One movie or episode as every tracker write names it: its outside ids (for
// an episode, the show's), the anime entry it maps to, its place in the show,
// and where it lives on its media server. A value; the write queue keeps it as
// JSON.
struct TrackerContext
{
    ExternalIds external;
    std::optional<AnimeIds> anime;
    bool isMovie = false;
    std::optional<int> season;
    std::optional<int> episodeNumber;
    // The episode count an anime list entry should show after this episode.
    std::optional<int> animeProgress;
    // The item's id on its media server (log lines, replay messages).
    QString ratingKey;
    // "<server id>:<library id>" of the library holding the item; the
    // trackers' library filters are applied to it.
    std::optional<QString> libraryGlobalKey;

    static TrackerContext movie(std::optional<AnimeIds> anime, ExternalIds external,
                                std::optional<QString> libraryGlobalKey, QString ratingKey);
    static TrackerContext episode(std::optional<AnimeIds> anime, int episodeNumber, ExternalIds external,
                                  std::optional<QString> libraryGlobalKey, QString ratingKey, int season,
                                  std::optional<int> animeProgress = std::nullopt);

    // An object with the members "external", "anime" (when set), "isMovie",
    // "ratingKey", "libraryGlobalKey", "season", "episodeNumber",
    // "animeProgress" (each when set), in this order.
    Json toJson() const;
    // Reads what toJson writes: "external" must be an object, "isMovie" a
    // boolean and "ratingKey" a text; "anime" is read when it is an object;
    // "libraryGlobalKey" is a text or missing; the three numbers are any JSON
    // number (truncated toward zero, within the range of an int) or missing or
    // null. Anything else throws TypeError naming the member.
    static TrackerContext fromJson(const Json &json);

    friend bool operator==(const TrackerContext &, const TrackerContext &) = default;
};

} // namespace zorvan
