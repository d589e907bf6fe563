#pragma once

// The IPTV screens' texts built from times, durations and channels: the guide,
// the programme details, the player and its overlay, the search results.
// In the words of the texts given. "now" is always the caller's; `use24Hour`
// is the platform's 24-hour setting as the calling screen reads it. Pure.

#include "app/iptv/core/guide/guide_time.h"
#include "app/iptv/core/models/iptv_models.h"

#include <QString>

#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

class GuideCopy
{
public:
    GuideCopy() = delete;

    // The live playback controller's reconnect attempt limit.
    static constexpr int reconnectAttempts = 3;
    // How far ahead the details still say when a programme starts.
    static constexpr qint64 soonMs = 21'600'000;

    // Local time of day without a meridiem: "09:05", "21:05"; "9:05", "12:30".
    static QString clock(qint64 instantMs, bool use24Hour);
    // "Next 9:30 · The News"; none without a programme.
    static std::optional<QString> next(const i18n::Translations &texts, const std::optional<Programme> &programme,
                                       bool use24Hour);
    // "20:00 – 21:30", "8:00 – 9:30 PM", "11:30 AM – 12:30 PM".
    static QString timeRange(const i18n::Translations &texts, qint64 startMs, qint64 endMs, bool use24Hour);
    // The range and, unless it ended, how much is left or how soon it starts.
    static QString heroTiming(const i18n::Translations &texts, const Programme &programme, qint64 nowMs,
                              bool use24Hour);
    // "Starts in 7 min", "Starts in 2h 15m", "Tomorrow 8:30 PM".
    static QString startsIn(const i18n::Translations &texts, qint64 startMs, qint64 nowMs, bool use24Hour);
    // "25m left"; at least "1m left".
    static QString remaining(const i18n::Translations &texts, qint64 endMs, qint64 nowMs);
    // "Today · 8:00 – 9:00 PM · 25m left".
    static QString detailsTiming(const i18n::Translations &texts, const Programme &programme, qint64 nowMs,
                                 bool use24Hour);
    // "Today", "Tomorrow" or the weekday of the instant's local day.
    static QString dayLabel(const i18n::Translations &texts, qint64 dayOffset, qint64 instantMs);
    // "Started 9:00 PM", "Starts 21:00 · in 2h 5m".
    static QString searchStarts(const i18n::Translations &texts, qint64 startMs, qint64 nowMs, bool use24Hour);
    // "NEWS 24 · 101".
    static QString eyebrow(const Channel &channel);
    // "LIVE", "-1:15", "-1:02:05".
    static QString behindLive(const i18n::Translations &texts, double secondsBehind);
    // "Reconnecting… (2/3)".
    static QString reconnecting(const i18n::Translations &texts, int attempt);

    // The building blocks the screens share.
    static QString twoDigits(qint64 value);
    // "45m", "2h", "1h 5m".
    static QString duration(const i18n::Translations &texts, qint64 minutes);
    // Whole minutes from `earlierMs` to `laterMs`, rounded up, at least 1.
    static qint64 minutesUntil(qint64 laterMs, qint64 earlierMs);
    static QString meridiem(const i18n::Translations &texts, qint64 instantMs);
    static QString timeOfDay(const i18n::Translations &texts, qint64 instantMs, bool use24Hour);
    static std::optional<QString> numberOf(const Channel &channel);
};

} // namespace zorvan
