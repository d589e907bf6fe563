#pragma once

#include "app/media/items/media_item.h"
#include "app/utils/json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

namespace zorvan {

class JellyfinRequests;

// The item edits of a Jellyfin or Emby client: the editable record of an
// item, its update, the remote and uploaded images, and whether the user may
// delete an item. An accepted edit drops the item's cached answers. It holds
// no state of its own and reaches the server through the client's request
// plumbing, which must outlive it. UI thread only.
class JellyfinMetadataEditor final
{
public:
    explicit JellyfinMetadataEditor(JellyfinRequests &requests);

    // The editable record of an item; none when the server does not know it.
    QCoro::Task<std::optional<Json>> fetchEditableMetadataItem(QString itemId);
    // The edits below raise on a status of 400 or more; otherwise they drop
    // the item's cached answers and tell whether the status was 2xx.
    QCoro::Task<bool> updateMetadataItem(QString itemId, Json record);
    // The server's answer (an empty object when it is not one).
    QCoro::Task<Json> getRemoteImages(QString itemId, QString imageType);
    QCoro::Task<bool> downloadRemoteImage(QString itemId, QString imageType, QString imageUrl);
    QCoro::Task<bool> uploadItemImage(QString itemId, QByteArray bytes, QString contentType, QString imageType);
    // Whether the user may delete the item: the server's "CanDelete" (none
    // when it does not say), false when it does not return the item. Bounded
    // to 3 s without endpoint failover; the expiry is a MediaServerHttpException.
    QCoro::Task<std::optional<bool>> fetchDeletePermission(MediaItem item);

private:
    // Drops the item's cached answers, then tells whether the status was 2xx.
    QCoro::Task<bool> _acceptedEdit(QString itemId, int statusCode);
    // Failures are logged, never raised.
    QCoro::Task<void> _deleteMetadataEditCache(QString itemId);

    JellyfinRequests &m_requests;
};

} // namespace zorvan
