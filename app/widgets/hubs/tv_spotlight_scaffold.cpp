#include "app/widgets/hubs/tv_spotlight_scaffold.h"

#include "app/i18n/formatters.h"
#include "app/i18n/translations.h"
#include "app/providers/provider_extensions.h"

#include <algorithm>

namespace zorvan {

TvSpotlightController::TvSpotlightController(QObject *parent) : QObject(parent) {}

TvSpotlightController::~TvSpotlightController()
{
    m_debouncer.cancel();
}

void TvSpotlightController::select(const MediaItem &item)
{
    if (m_disposed)
        return;
    m_debouncer.run([this, item] {
        if (m_value && m_value->globalKey() == item.globalKey())
            return;
        m_value = item;
        Q_EMIT valueChanged();
    });
}

std::optional<MediaItem> TvSpotlightController::resolve(const QList<MediaHub> &hubs) const
{
    std::optional<MediaItem> fallback;
    const std::optional<QString> selected = m_value ? std::optional<QString>(m_value->globalKey()) : std::nullopt;
    for (const MediaHub &hub : hubs) {
        if (hub.items.isEmpty())
            continue;
        if (!fallback)
            fallback = hub.items.first();
        if (!selected)
            break;
        for (const MediaItem &item : hub.items) {
            if (item.globalKey() == *selected)
                return item;
        }
    }
    return fallback;
}

void TvSpotlightController::dispose()
{
    m_debouncer.cancel();
    m_disposed = true;
    disconnect(this, &TvSpotlightController::valueChanged, nullptr, nullptr);
}

TvSpotlightGeometry tvSpotlightGeometry(QSizeF screen, double scale, double railEstimate)
{
    const double h = screen.height();
    TvSpotlightGeometry geometry;
    geometry.topBand = std::clamp(0.075 * h, 64 * scale, 120 * scale);
    const double railArea = std::max(std::clamp(0.48 * h, 160.0, 820.0), railEstimate + 8 * scale);
    geometry.railArea = std::min(railArea, std::max(h - geometry.topBand - 96 * scale, 0.0));
    geometry.inset = std::clamp(24 * scale, 18.0, 40.0);
    return geometry;
}

TvSpotlightInfo tvSpotlightInfo(const i18n::Translations &texts, const MediaItem &item, bool hideSpoilers,
                                bool hasRatings)
{
    TvSpotlightInfo info;
    const bool hideSummary = hideSpoilers && item.shouldHideSpoiler();
    info.title = item.grandparentTitle() && !item.grandparentTitle()->isEmpty() ? *item.grandparentTitle()
                                                                                  : item.displayTitle();
    using Part = SpotlightMetadataPart;
    if (item.isEpisode()) {
        if (const std::optional<QString> label = formatSeasonEpisodeLabel(item.parentIndex(), item.index()))
            info.metadata << Part{.text = *label, .priority = 0};
    }
    if (item.isMovie())
        info.metadata << Part{.text = texts.discover()->movie(), .priority = 3};
    else if (item.isShow())
        info.metadata << Part{.text = texts.discover()->tvShow(), .priority = 3};
    if (hasRatings)
        info.metadata << Part{.kind = Part::Kind::ratings, .priority = 4};
    if (item.contentRating() && !item.contentRating()->isEmpty())
        info.metadata << Part{.text = formatContentRating(*item.contentRating()), .priority = 2};
    if (item.durationMs())
        info.metadata << Part{.text = formatDurationTextual(texts, *item.durationMs()), .priority = 1};
    if (item.isEpisode() && item.originallyAvailableAt() && !item.originallyAvailableAt()->isEmpty())
        info.metadata << Part{.text = formatFullDate(texts, *item.originallyAvailableAt()), .priority = 0};
    else if (item.year())
        info.metadata << Part{.text = QString::number(*item.year()), .priority = 0};
    if (!hideSummary)
        info.summary = item.summary().value_or(QString());
    else if (item.isEpisode())
        info.episodeTitle = item.title().value_or(QString());
    return info;
}

} // namespace zorvan
