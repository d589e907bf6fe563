/*
 * Turns two libmpv property texts into one reading of the playhead against the cache. The texts
 * are parsed and checked first, then the seekable range that holds the playhead is picked, and the
 * bounds are built around it. Any doubt along the way ends in an empty result, so a caller gets a
 * complete reading or none. Nothing is kept between calls.
 */
#include "app/iptv/core/playback/mpv_player_reading.h"

#include "app/utils/json/decoded_json.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zorvan {

namespace {

// The playhead may stand this far outside the range that holds it.
constexpr double kRangeSlackSeconds = 1.0;
// libmpv's cache state is a small node; anything bigger is not one.
constexpr qsizetype kMaxCacheStateBytes = 1'048'576;

struct SeekableRange
{
    double start = 0;
    double end = 0;
};

std::optional<double> finiteNumber(const JsonValue &value)
{
    const std::optional<double> number = value.number();
    return number && std::isfinite(*number) ? number : std::nullopt;
}

} // namespace

std::optional<BufferReading> MpvPlayerReading::buffer(const std::optional<QString> &cacheState,
                                                      const std::optional<QString> &timePos)
{
    if (!timePos || !cacheState || cacheState->size() > kMaxCacheStateBytes)
        return std::nullopt;
    bool ok = false;
    const double position = timePos->trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(position))
        return std::nullopt;

    JsonValue state;
    try {
        state = DecodedJson::parse(cacheState->toUtf8());
    } catch (const JsonBodyError &) {
        return std::nullopt;
    }
    if (!state.isObject())
        return std::nullopt;
    const std::optional<double> cacheEnd = finiteNumber(state.member("cache-end"));
    if (!cacheEnd)
        return std::nullopt;
    const JsonValue rangeList = state.member("seekable-ranges");
    if (!rangeList.isList())
        return std::nullopt;
    std::vector<SeekableRange> ranges;
    rangeList.forEachElement([&](const JsonValue &element) {
        const std::optional<double> start = element.member("start").number();
        const std::optional<double> end = element.member("end").number();
        // A malformed entry is skipped alone; the other ranges still count.
        if (element.isObject() && start && end)
            ranges.push_back({*start, *end});
    });

    // The newest range that may hold the playhead (the first of equal starts).
    const SeekableRange *chosen = nullptr;
    for (const SeekableRange &range : ranges) {
        // With ranges starting at 0 and 100, a playhead at 99.5 picks the second, since 100 - 1 <=
        // 99.5.
        if (range.start - kRangeSlackSeconds <= position && (!chosen || range.start > chosen->start))
            chosen = &range;
    }
    if (!chosen)
        return std::nullopt;
    const bool newest = std::none_of(ranges.begin(), ranges.end(),
                                     [&](const SeekableRange &range) { return range.start > chosen->start; });
    // Only the newest range may stretch to the cache end. With ranges 0-50 and 80-120 and a cache
    // end of 125, a playhead at 125.5 passes, but one at 60 belongs to the first range and fails,
    // being past 51.
    const double limit = newest ? std::max(chosen->end, *cacheEnd) : chosen->end;
    if (position > limit + kRangeSlackSeconds)
        return std::nullopt;
    const bool idle = state.member("idle").boolean().value_or(false);
    const bool eof = state.member("eof").boolean().value_or(false);
    // The slack can leave the playhead just outside the bounds, so both are widened to keep start
    // <= position <= end. The end comes from the whole cache, even when an older range was chosen.
    return BufferReading{.position = position,
                         .start = std::min(chosen->start, position),
                         .end = std::max(*cacheEnd, position),
                         .reading = !idle && !eof};
}

} // namespace zorvan
