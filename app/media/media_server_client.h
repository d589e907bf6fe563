#pragma once

#include "app/media/library_query.h"
#include "app/media/media_item.h"
#include "app/utils/abort_controller.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace zorvan {

// The contract every media-server client fulfils (one server connection).
// Server and transport errors surface as MediaServerException.
class MediaServerClient {
public:
    virtual ~MediaServerClient() = default;

    // Every playable leaf under an item (an album's tracks, all episodes of a
    // show), in the server's order.
    virtual QCoro::Task<QList<MediaItem>> fetchPlayableDescendants(QString itemId, AbortController *abort = nullptr) = 0;
    // One page of the direct children of an item, with the server's total.
    virtual QCoro::Task<LibraryPage<MediaItem>> fetchChildrenPage(QString parentId, int count, int offset) = 0;
    // One page of a season's episodes, with the server's total.
    virtual QCoro::Task<LibraryPage<MediaItem>> fetchSeasonEpisodesPage(QString showId, QString seasonId, int count,
                                                                        int offset) = 0;
};

} // namespace zorvan
