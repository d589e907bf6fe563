#pragma once

#include <QString>

#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

// How a known rating service's badge looks: its value in the service's own
// format, its logo and the logo's width over height.
struct RatingSourceInfo
{
    QString formattedValue;
    QString logo;
    double aspectRatio = 1;
    friend bool operator==(const RatingSourceInfo &, const RatingSourceInfo &) = default;
};

// For "imdb", "tmdb" and the Rotten Tomatoes keys (value 0..10); nullopt for
// any other key.
std::optional<RatingSourceInfo> ratingInfoForSource(const QString &source, double value);
// The display name of a rating service; nullopt for an unknown (or empty) key.
std::optional<QString> ratingSourceLabel(const i18n::Translations &texts, const QString &source);

} // namespace zorvan
