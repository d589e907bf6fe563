#pragma once

#include <QString>

#include <optional>

namespace zorvan {

// Outside ids of an item (IMDb, TMDB, TVDB, AniDB); empty when none.
struct ExternalIds {
    std::optional<QString> imdb;
    std::optional<QString> tmdb;
    std::optional<QString> tvdb;
    std::optional<QString> anidb;

    bool isEmpty() const { return !imdb && !tmdb && !tvdb && !anidb; }
    friend bool operator==(const ExternalIds &, const ExternalIds &) = default;
};

} // namespace zorvan
