#pragma once

#include "app/media/items/media_item.h"
#include "app/media/items/server_id.h"

#include <QList>
#include <QString>

#include <optional>

namespace zorvan {

// A freshly fetched item joined with what was known before: the server identity
// follows the earlier item, the library the server's fresh answer.
MediaItem mergeFetchedMediaItem(const std::optional<MediaItem> &previous, const ServerId &serverId,
                                const MediaItem &fetched);

// Copies of one title from several libraries or servers joined by global key
// and ordered best copy first.
QList<MediaItem> mergeLibraryCopies(const QList<MediaItem> &existing, const QList<MediaItem> &incoming);

// Best resolution first, then library title, server name and global key
// (code-unit order). Negative when `a` comes first.
int compareLibraryCopies(const MediaItem &a, const MediaItem &b);

// The name of an item in menus and confirmations: 'Show · S1 E2 · Pilot'.
QString formatMediaTargetLabel(const MediaItem &item);

// The second line of a play-queue entry: 'Show · S1E2', '2010 · Extended', 'movie'.
QString formatQueueItemSubtitle(const MediaItem &item);

// Puts `item` in place of every entry of `items` with that global key; whether any was replaced.
bool replaceByGlobalKey(QList<MediaItem> &items, const QString &globalKey, const MediaItem &item);

} // namespace zorvan
