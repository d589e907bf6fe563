#pragma once

#include "app/iptv/core/models/iptv_models.h"

#include <QString>

#include <optional>
#include <variant>

namespace zorvan {

namespace i18n {
class Translations;
}

// The three result sections of the live search, in their order on screen.
enum class SearchSection { onNow, later, channels };
// "SearchSection.onNow", ...
QString toString(SearchSection section);

// "Starts 9:00 PM · in 25 min" or "Started 9:00 PM": a programme yet to come.
struct SearchCardStarts
{
    QString text;

    bool operator==(const SearchCardStarts &) const = default;
    QString toString() const;
};

// "8:00 – 9:30 PM": a programme that is not on the air now.
struct SearchCardRange
{
    QString range;

    bool operator==(const SearchCardRange &) const = default;
    QString toString() const;
};

// A programme on the air: its range, how far it is and how long is left.
struct SearchCardAiring
{
    QString range;
    double progress = 0; // 0.0..1.0
    QString remaining;

    bool operator==(const SearchCardAiring &) const = default;
    QString toString() const;
    // range + " · " + remaining
    QString line() const;
};
size_t qHash(const SearchCardAiring &value, size_t seed = 0);

using SearchCardTiming = std::variant<SearchCardStarts, SearchCardRange, SearchCardAiring>;
QString toString(const SearchCardTiming &timing);
// The timing line as shown under the title.
QString timingLine(const SearchCardTiming &timing);

// The texts of one result card of the live search.
struct SearchCardText
{
    QString eyebrow; // the channel's heading line
    bool live = false;
    QString title; // the programme's title, or "No guide information"
    bool dim = false; // no programme: the title in the secondary colour
    std::optional<SearchCardTiming> timing;

    bool operator==(const SearchCardText &) const = default;
    QString toString() const;

    // The card of `hit` in `section` at `nowMs`; times in the 24-hour form
    // when `use24Hour`.
    static SearchCardText of(const i18n::Translations &texts, SearchSection section, const SearchHit &hit, qint64 nowMs,
                             bool use24Hour);
};

} // namespace zorvan
