/*
 * Builds image addresses by joining the host's base address, a folder, the path from an answer and
 * a suffix that selects the size. The map functions and the single-address functions share one
 * address builder, so both give the same address for the same width. A missing or empty path gives
 * none before any address is built.
 */
#include "app/trackers/core/simkl/simkl_images.h"

#include <array>
#include <utility>

namespace zorvan {

namespace {

// The widest entry's suffix is repeated in simklPosterUrl, so the two must change together.
constexpr std::array<std::pair<int, const char *>, 5> kSimklPosterSizes{{
        {40, "_s.webp"},
        {84, "_cm.webp"},
        {170, "_c.webp"},
        {190, "_ca.webp"},
        {340, "_m.webp"},
}};

// simklFanartUrl repeats the 1920 entry's suffix in the same way.
constexpr std::array<std::pair<int, const char *>, 4> kSimklFanartSizes{{
        {48, "_s48.webp"},
        {600, "_w.webp"},
        {960, "_mobile.webp"},
        {1920, "_medium.webp"},
}};

// "<image host>/<folder>/<path><suffix>", the host's own path kept.
QString simklImageAddress(const QUrl &imageBase, const char *folder, const QString &path, const char *suffix)
{
    // A query or fragment left in the base would end up in front of the appended folder and path.
    QString base = imageBase.toString(QUrl::RemoveQuery | QUrl::RemoveFragment);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QLatin1Char('/') + QLatin1String(folder) + QLatin1Char('/') + path + QLatin1String(suffix);
}

template <std::size_t N>
std::optional<std::map<int, QString>> simklImageVariants(const QUrl &imageBase, const char *folder,
                                                         const std::optional<QString> &path,
                                                         const std::array<std::pair<int, const char *>, N> &sizes)
{
    if (!path || path->isEmpty())
        return std::nullopt;
    std::map<int, QString> variants;
    // The map orders itself by width, whatever the order of the table, and emplace would keep only
    // the first of two equal widths.
    for (const auto &[width, suffix] : sizes)
        variants.emplace(width, simklImageAddress(imageBase, folder, *path, suffix));
    return variants;
}

} // namespace

std::optional<std::map<int, QString>> simklPosterVariants(const QUrl &imageBase, const std::optional<QString> &path)
{
    return simklImageVariants(imageBase, "posters", path, kSimklPosterSizes);
}

std::optional<QString> simklPosterUrl(const QUrl &imageBase, const std::optional<QString> &path)
{
    if (!path || path->isEmpty())
        return std::nullopt;
    return simklImageAddress(imageBase, "posters", *path, "_m.webp");
}

std::optional<std::map<int, QString>> simklFanartVariants(const QUrl &imageBase, const std::optional<QString> &path)
{
    return simklImageVariants(imageBase, "fanart", path, kSimklFanartSizes);
}

std::optional<QString> simklFanartUrl(const QUrl &imageBase, const std::optional<QString> &path)
{
    if (!path || path->isEmpty())
        return std::nullopt;
    return simklImageAddress(imageBase, "fanart", *path, "_medium.webp");
}

} // namespace zorvan
