#pragma once

#include "app/mpv/player_types.h"

#include <QString>

#include <optional>
#include <variant>

namespace zorvan {

// What a chosen subtitle meant, so that a matching track can be found in
// another file.
struct SubtitleIntent
{
    std::optional<QString> language;
    bool forced = false; // effectiveForced of the track it came from
    std::optional<QString> title;
    std::optional<QString> codec;
    bool external = false;

    // None for the off track and for a track without title, language and codec
    // (it could not be recognised elsewhere).
    static std::optional<SubtitleIntent> fromTrack(const SubtitleTrack &track);
    QString toString() const;
    friend bool operator==(const SubtitleIntent &, const SubtitleIntent &) = default;
};

size_t qHash(const SubtitleIntent &intent, size_t seed = 0);

struct SubtitleOffPreference
{
    friend bool operator==(const SubtitleOffPreference &, const SubtitleOffPreference &) = default;
};
struct SubtitleTrackPreference
{
    SubtitleTrack track;
    friend bool operator==(const SubtitleTrackPreference &, const SubtitleTrackPreference &) = default;
};
struct SubtitleIntentPreference
{
    SubtitleIntent intent;
    friend bool operator==(const SubtitleIntentPreference &, const SubtitleIntentPreference &) = default;
};

// A subtitle choice carried across files: off, a concrete track (valid while
// the same file plays) or an intent.
class SubtitlePreference
{
public:
    using Variant = std::variant<SubtitleOffPreference, SubtitleTrackPreference, SubtitleIntentPreference>;

    SubtitlePreference(SubtitleOffPreference p) : m_value(p) {}
    SubtitlePreference(SubtitleTrackPreference p) : m_value(std::move(p)) {}
    SubtitlePreference(SubtitleIntentPreference p) : m_value(std::move(p)) {}

    static SubtitlePreference off() { return SubtitleOffPreference{}; }
    static SubtitlePreference track(SubtitleTrack track) { return SubtitleTrackPreference{std::move(track)}; }
    static SubtitlePreference intent(SubtitleIntent intent) { return SubtitleIntentPreference{std::move(intent)}; }

    // None for none, off for the "no" track, else a track preference.
    static std::optional<SubtitlePreference> trackOrNull(const std::optional<SubtitleTrack> &track);
    // A track preference becomes an intent (none when the track cannot give
    // one); off and intent preferences stay as they are.
    static std::optional<SubtitlePreference> demoteToIntent(const std::optional<SubtitlePreference> &preference);

    const Variant &variant() const { return m_value; }
    bool isOff() const { return std::holds_alternative<SubtitleOffPreference>(m_value); }
    const SubtitleTrack *trackValue() const
    {
        const auto *p = std::get_if<SubtitleTrackPreference>(&m_value);
        return p ? &p->track : nullptr;
    }
    const SubtitleIntent *intentValue() const
    {
        const auto *p = std::get_if<SubtitleIntentPreference>(&m_value);
        return p ? &p->intent : nullptr;
    }

    QString toString() const;
    friend bool operator==(const SubtitlePreference &, const SubtitlePreference &) = default;

private:
    Variant m_value;
};

size_t qHash(const SubtitlePreference &preference, size_t seed = 0);

} // namespace zorvan
