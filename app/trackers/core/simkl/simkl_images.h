#pragma once

#include <QString>
#include <QUrl>

#include <map>
#include <optional>

// The addresses of Simkl's poster and fan art files on its image host. The
// path an answer names is used as it is; none for a missing or empty path.
namespace zorvan {

// Width in pixels to address, widest last: 40, 84, 170, 190 and 340.
std::optional<std::map<int, QString>> simklPosterVariants(const QUrl &imageBase, const std::optional<QString> &path);
// The 340-pixel poster.
std::optional<QString> simklPosterUrl(const QUrl &imageBase, const std::optional<QString> &path);
// Width in pixels to address, widest last: 48, 600, 960 and 1920.
std::optional<std::map<int, QString>> simklFanartVariants(const QUrl &imageBase, const std::optional<QString> &path);
// The 1920-pixel fan art.
std::optional<QString> simklFanartUrl(const QUrl &imageBase, const std::optional<QString> &path);

} // namespace zorvan
