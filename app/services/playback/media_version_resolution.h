#pragma once

#include "app/media/items/media_item.h"
#include "app/media/items/media_version.h"
#include "app/media/media_server_client.h"

#include <QCoroTask>
#include <QList>

// The versions of an item for a choice of version.
namespace zorvan {

// The item's own versions when it has any, else `fallbackVersions` when not
// empty, else those of the item fetched again through `client`, else none. A
// failing fetch is logged and answers none.
QCoro::Task<QList<MediaVersion>> resolveMediaVersions(MediaItem item, MediaServerClient &client,
                                                      QList<MediaVersion> fallbackVersions = {});

} // namespace zorvan
