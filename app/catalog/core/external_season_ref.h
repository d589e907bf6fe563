#pragma once

#include "app/utils/json.h"

#include <QtGlobal>

#include <optional>

namespace zorvan {

// The season an entry stands for, by TheTVDB's and TMDB's numbering (anime
// entries, through the anime id mapping): what a catalogue entry carries and
// what the servers' lookups by outside ids take to tell a later season of a
// series from its first.
struct ExternalSeasonRef
{
    std::optional<qint64> tvdb;
    std::optional<qint64> tmdb;

    // A later season of a series: either number is at least 2.
    bool isSequel() const;
    // The season number both numberings agree on; none when either is absent
    // or they differ.
    std::optional<int> agreedSeasonNumber() const;

    // Every key optional; an empty object gives both numbers absent.
    static ExternalSeasonRef fromJson(const Json &object);
    Json toJson() const;
    friend bool operator==(const ExternalSeasonRef &, const ExternalSeasonRef &) = default;
};

} // namespace zorvan
