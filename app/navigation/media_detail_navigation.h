#pragma once

#include "app/media/items/media_item.h"

#include <QCoroTask>
#include <QQuickItem>
#include <QString>

#include <functional>
#include <optional>

namespace zorvan {

class Navigator;
namespace i18n {
class Translations;
}

// What the detail route of an item is opened with: the item to show and
// where inside it to start (a season by number or id, an episode by id).
struct MediaDetailRouteArgs
{
    MediaItem metadata;
    bool isOffline = false;
    std::optional<int> initialSeasonIndex;
    std::optional<QString> initialSeasonId;
    std::optional<QString> initialEpisodeId;
};

// The page an item opens: an episode whose show is known opens the show on
// the episode's season and the episode; one that knows only its season opens
// the season on the episode; a season whose show is known opens the show on
// that season; anything else opens itself. `parent` is the show or season
// when it is loaded already (else a minimal one is made from the item's
// fields); `texts` names a season without a title ("Season 2").
MediaDetailRouteArgs mediaDetailNavigationTargetFor(const MediaItem &item, bool isOffline,
                                                    const std::optional<MediaItem> &parent = std::nullopt,
                                                    const i18n::Translations *texts = nullptr);

// Makes the page of a detail route on `navigator`; `close` pops the route
// with the screen's changed flag (none: popped without a result). The
// detail screen's layer gives the one of the running application.
using MediaDetailPageFactory = std::function<QQuickItem *(MediaDetailRouteArgs args, Navigator &navigator)>;

// Pushes the detail route for `item` on the navigator nearest to `context`
// and, when it is popped with true, calls `onRefresh` with the item. Does
// nothing without a navigator or a factory.
QCoro::Task<void> navigateToMediaItemDetails(QQuickItem *context, MediaDetailPageFactory factory, MediaItem item,
                                             bool isOffline, std::function<void(const MediaItem &)> onRefresh = {});

} // namespace zorvan
