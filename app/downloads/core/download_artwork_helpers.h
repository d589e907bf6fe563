#pragma once

#include "app/media/items/media_item.h"
#include "app/media/playback/playback_types.h"

#include <QList>
#include <QString>

#include <functional>

// Which images of an item a download stores, and the stable key under which
// each image's local file is named.
namespace zorvan {

// The text with the query parameter "api_key" removed (the query dropped
// when nothing else remains); a text without query, or that is no URI, as it
// is. The key stays the same when the server's access key changes.
QString artworkStorageKey(const QString &pathOrUrl);

// The item's thumbnail, clear logo, art and square background, in this order:
// each present, non-empty path whose URL (by `urlFor`) is not empty.
QList<DownloadArtworkSpec> buildArtworkSpecs(const MediaItem &item,
                                             const std::function<QString(const QString &path)> &urlFor);

} // namespace zorvan
