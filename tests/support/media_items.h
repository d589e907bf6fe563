#pragma once

#include "app/media/items/media_item.h"

#include <QList>
#include <QStringList>

namespace zorvan::test {

// A Plex item "1" of this kind with these fields.
inline MediaItem plexItem(MediaKind kind, const MediaItem::Changes &fields = {})
{
    return MediaItem::create(MediaBackend::plex, QStringLiteral("1"), kind, fields);
}

// The ids of the items, in order.
inline QStringList idsOf(const QList<MediaItem> &items)
{
    QStringList ids;
    for (const MediaItem &item : items)
        ids << item.id();
    return ids;
}

// The global keys of the items, in order.
inline QStringList keysOf(const QList<MediaItem> &items)
{
    QStringList keys;
    for (const MediaItem &item : items)
        keys << item.globalKey();
    return keys;
}

} // namespace zorvan::test
