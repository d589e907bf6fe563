#pragma once

#include "app/utils/json.h"
#include "app/utils/json/decoded_json.h"

#include <QString>

#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

// How a known rating service's badge looks: its logo (a path under the
// module's resources), its value in the service's own format and the logo's
// width over height.
struct RatingInfo
{
    QString assetPath;
    QString text;
    double aspectRatio = 1;
    friend bool operator==(const RatingInfo &, const RatingInfo &) = default;
};

// For "imdb", "tmdb" and the Rotten Tomatoes keys (value 0..10, compared
// case-sensitively); nullopt for any other key. IMDb shows one decimal, the
// others a percent (8.4 gives "84%"); Rotten Tomatoes is fresh (upright) from
// 6.0 and rotten (spilled) below it or for a value that is not a number,
// whose text is then empty.
std::optional<RatingInfo> ratingInfoForSource(const QString &source, double value);
// The display name of a rating service; nullopt for an unknown (or empty) key.
std::optional<QString> ratingSourceLabel(const i18n::Translations &texts, const QString &source);

// Whether an entry of a tracker's reply (a rating list row) is about the item
// whose ids are `wantedIds`: true when some wanted key with a value (a text or
// a number; null counts as missing) is also in `entryIds` and the two are the
// same text, or both read as the same integer (a number truncated, a text
// parsed as a decimal integer). So "603" matches 603 either way round and 603
// matches 603.0. False without entry ids or when `wantedIds` is no object;
// the wanted keys are tried in their order.
bool trackerIdsMatch(const std::optional<JsonValue> &entryIds, const Json &wantedIds);
// The "ids" object of an entry of a tracker's reply; none when the entry is
// no object or its "ids" member is missing or no object.
std::optional<JsonValue> trackerNestedIds(const JsonValue &entry);

} // namespace zorvan
