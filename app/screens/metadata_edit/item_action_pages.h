#pragma once

#include "app/media/items/media_item.h"

#include <QCoroTask>
#include <QVariant>

#include <functional>

class QQuickItem;

namespace zorvan {

class AppContext;

// The item action pages, each pushed on the navigator nearest to `from` over
// the context; each completes when the page closes, with its result (true
// after the page changed the item on its server, null otherwise).
QCoro::Task<QVariant> pushPlexMatchScreen(AppContext &context, QQuickItem *from, MediaItem item);
QCoro::Task<QVariant> pushMetadataEditScreen(AppContext &context, QQuickItem *from, MediaItem item);

// The same as hooks for code below the screens (the item context menu).
using ItemActionPageOpener = std::function<QCoro::Task<QVariant>(QQuickItem *from, MediaItem item)>;
struct ItemActionPageOpeners
{
    ItemActionPageOpener openMetadataEdit;
    ItemActionPageOpener openPlexMatch;
};
ItemActionPageOpeners itemActionPageOpeners(AppContext &context);

} // namespace zorvan
