#pragma once

#include "app/media/items/media_hub.h"

#include <QList>

namespace zorvan {

// Orders hubs from several libraries as the user orders the libraries: a hub
// sits at the position of the first of its items' libraries in `libraries`;
// hubs without a known library go last; ties keep their order. Sorts in place
// and answers whether any hub moved (never with fewer than two hubs or no
// libraries).
bool sortMediaHubsByLibraryOrder(QList<MediaHub> &hubs, const QList<MediaLibrary> &libraries);

} // namespace zorvan
