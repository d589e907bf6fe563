#pragma once

#include "app/utils/json/json_view.h"

#include <QString>

#include <optional>
#include <string_view>

namespace zorvan {

// Jellyfin and Emby count time in ticks of 100 ns: 10,000 per millisecond.
inline constexpr qint64 kJellyfinTicksPerMs = 10'000;

// Milliseconds of a tick count, the fraction dropped; none for anything but a number.
template <JsonTree V>
std::optional<qint64> jellyfinTicksToMs(const V &value);
// Whole seconds since the epoch of an ISO-8601 text (a zone honoured, none
// read as local time); none for an empty or unreadable text.
std::optional<qint64> jellyfinIsoToEpochSeconds(const std::optional<QString> &text);
// The same for a text given as UTF-8.
std::optional<qint64> jellyfinUtf8IsoToEpochSeconds(std::optional<std::string_view> utf8);
// The date part of an ISO-8601 text: what precedes a "T" at position 1 or
// later, else the whole text; none for an empty text.
std::optional<QString> jellyfinIsoToYmd(const std::optional<QString> &text);
// That date part of a text given as UTF-8, as the part of `utf8` it is.
std::optional<std::string_view> jellyfinUtf8IsoYmdPart(std::optional<std::string_view> utf8);

} // namespace zorvan
