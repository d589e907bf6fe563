#pragma once

#include "app/media/items/media_item.h"
#include "app/media/items/server_id.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace zorvan {

// The item's server id; without one (missing or blank) logs the warning
// "<source>: missing serverId for <itemId>, skipping <eventName> event" and
// gives nullopt, and the publisher fires nothing.
std::optional<ServerId> serverIdForEvent(const MediaItem &item, const QString &eventName, const QString &source);

// Every item's id, parent id and grandparent id (those set).
QSet<QString> hierarchicalEventIds(const QList<MediaItem> &items);

// "<serverId>:<id>" of every item, its parent and its grandparent, the server id
// being the item's own or else the fallback. nullopt as soon as one item has
// neither; a blank server id raises the ServerId error.
std::optional<QSet<QString>> hierarchicalEventGlobalKeys(const QList<MediaItem> &items,
                                                         const std::optional<QString> &fallbackServerId = std::nullopt);

} // namespace zorvan
