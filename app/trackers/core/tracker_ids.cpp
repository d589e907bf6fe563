#include "app/trackers/core/tracker_ids.h"

#include "app/utils/json/json_view.h"

#include <cmath>

namespace zorvan {

namespace {

// Any number truncated to an integer; none for anything else.
std::optional<qint64> truncatedNumber(const Json &value)
{
    if (const std::optional<qint64> n = json_view::integer(value))
        return n;
    const std::optional<double> real = json_view::number(value);
    if (!real || !std::isfinite(*real) || std::abs(*real) >= 9.2e18)
        return std::nullopt;
    return qint64(std::trunc(*real));
}

} // namespace

Json AnimeIds::toJson() const
{
    Json json = Json::object();
    if (mal)
        json["mal"] = *mal;
    if (anilist)
        json["anilist"] = *anilist;
    if (simkl)
        json["simkl"] = *simkl;
    return json;
}

AnimeIds AnimeIds::fromJson(const Json &json)
{
    if (!json.is_object())
        return {};
    return AnimeIds{.mal = truncatedNumber(json_view::member(json, "mal")),
                    .anilist = truncatedNumber(json_view::member(json, "anilist")),
                    .simkl = truncatedNumber(json_view::member(json, "simkl"))};
}

AnimeIds AnimeIds::fromPallix(const PallixMappingRow &row)
{
    return AnimeIds{.mal = row.malId, .anilist = row.anilistId, .simkl = row.simklId};
}

TrackerIds TrackerIds::withAnimeProgress(const std::optional<ResolvedAnimeProgress> &progress) const
{
    TrackerIds copy = *this;
    copy.animeProgress = progress ? std::optional<int>(progress->progress) : std::nullopt;
    return copy;
}

std::optional<QString> trackerRatingListName(MediaKind kind)
{
    switch (kind) {
    case MediaKind::movie:
        return QStringLiteral("movies");
    case MediaKind::show:
        return QStringLiteral("shows");
    case MediaKind::season:
        return QStringLiteral("seasons");
    case MediaKind::episode:
        return QStringLiteral("episodes");
    default:
        return std::nullopt;
    }
}

} // namespace zorvan
