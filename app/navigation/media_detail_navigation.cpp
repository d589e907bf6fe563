/*
 * Works out which page shows an item best, then pushes that page and waits for it to be popped.
 * The choice climbs from an episode or season to the nearest ancestor whose id is known, building
 * a minimal ancestor from the item's own fields when none was passed in. The ids and index of the
 * original item travel along as the starting position, and the refresh callback also gets the
 * original item rather than the ancestor shown.
 */
#include "app/navigation/media_detail_navigation.h"

#include "app/i18n/translations.h"
#include "app/media/items/media_kind.h"
#include "app/navigation/navigator.h"

#include <QPointer>

namespace zorvan {

namespace {

// An empty id counts as missing, so an episode with an empty show id falls through to its season.
bool hasText(const std::optional<QString> &value)
{
    return value && !value->isEmpty();
}

// Tests presence only: an empty string that is present still wins over the second value.
template <typename T>
std::optional<T> firstOf(std::optional<T> first, std::optional<T> second)
{
    return first ? first : second;
}

} // namespace

MediaDetailRouteArgs mediaDetailNavigationTargetFor(const MediaItem &item, bool isOffline,
                                                    const std::optional<MediaItem> &parent,
                                                    const i18n::Translations *texts)
{
    // The show is tried before the season, so the order of these tests matters. An episode "12"
    // with show "10", season "11" and season number 2 opens show "10" with season index 2, season
    // id "11" and episode id "12".
    if (item.isEpisode() && hasText(item.grandparentId())) {
        // A given parent is used as it is, without comparing ids, so it must be the show here and
        // the season in the next branch.
        const MediaItem show = parent
                ? *parent
                : MediaItem::create(
                        item.backend(), *item.grandparentId(), MediaKind::show,
                        {.title = firstOf(item.grandparentTitle(), std::optional<QString>(item.displayTitle())),
                         .thumbPath = item.grandparentThumbPath(),
                         .artPath = item.grandparentArtPath(),
                         .libraryId = item.libraryId(),
                         .libraryTitle = item.libraryTitle(),
                         .serverId = item.serverId(),
                         .serverName = item.serverName()});
        return {.metadata = show,
                .isOffline = isOffline,
                .initialSeasonIndex = item.parentIndex(),
                .initialSeasonId = item.parentId(),
                .initialEpisodeId = item.id()};
    }
    if (item.isEpisode() && hasText(item.parentId())) {
        // Without a title and without texts the season stays untitled; with texts but no season
        // number, the number is passed as empty text.
        std::optional<QString> title = item.parentTitle();
        if (!title && texts)
            title = texts->common()->seasonNumber(
                    {.number = item.parentIndex() ? QString::number(*item.parentIndex()) : QString()});
        const MediaItem season = parent ? *parent
                                        : MediaItem::create(item.backend(), *item.parentId(), MediaKind::season,
                                                            {.title = title,
                                                             .parentId = item.grandparentId(),
                                                             .index = item.parentIndex(),
                                                             .thumbPath = item.parentThumbPath(),
                                                             .libraryId = item.libraryId(),
                                                             .libraryTitle = item.libraryTitle(),
                                                             .serverId = item.serverId(),
                                                             .serverName = item.serverName()});
        return {.metadata = season, .isOffline = isOffline, .initialEpisodeId = item.id()};
    }
    if (item.isSeason() && hasText(item.parentId())) {
        const MediaItem show = parent
                ? *parent
                : MediaItem::create(item.backend(), *item.parentId(), MediaKind::show,
                                    {.title = firstOf(firstOf(item.grandparentTitle(), item.parentTitle()),
                                                      std::optional<QString>(item.displayTitle())),
                                     .thumbPath = firstOf(item.grandparentThumbPath(), item.parentThumbPath()),
                                     .artPath = item.grandparentArtPath(),
                                     .libraryId = item.libraryId(),
                                     .libraryTitle = item.libraryTitle(),
                                     .serverId = item.serverId(),
                                     .serverName = item.serverName()});
        return {.metadata = show,
                .isOffline = isOffline,
                .initialSeasonIndex = item.index(),
                .initialSeasonId = item.id()};
    }
    // A given parent replaces the item here too, with no starting position set.
    return {.metadata = parent ? *parent : item, .isOffline = isOffline};
}

QCoro::Task<void> navigateToMediaItemDetails(QQuickItem *context, MediaDetailPageFactory factory, MediaItem item,
                                             bool isOffline, std::function<void(const MediaItem &)> onRefresh)
{
    QPointer<Navigator> navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator || !factory)
        co_return;
    // Neither a parent nor texts are passed, so ancestors here are the minimal ones and a season
    // without a title gets none.
    QQuickItem *page = factory(mediaDetailNavigationTargetFor(item, isOffline), *navigator);
    if (!page)
        co_return;
    const QVariant result = co_await navigator->push(page);
    // The type is checked first because a QVariant converts other values to bool as well: the text
    // "yes" or the number 1 would give true. A route popped without a result holds no bool and
    // refreshes nothing.
    if (result.typeId() == QMetaType::Bool && result.toBool() && onRefresh)
        onRefresh(item);
}

} // namespace zorvan
