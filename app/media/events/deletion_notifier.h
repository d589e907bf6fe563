#pragma once

#include "app/media/events/hierarchical_event_mixin.h"
#include "app/media/items/media_item.h"
#include "app/utils/base_notifier.h"

#include <QString>
#include <QStringList>

namespace zorvan {

struct DeletionEvent : HierarchicalEventMixin<DeletionEvent>
{
    QString itemId;
    QString globalKey; // "<serverId>:<itemId>"
    QString serverId;
    QStringList parents; // parent id, then grandparent id
    QString type; // the name of the item's kind
    int leafCount = 1; // listeners subtract it from a shown parent's leaf count
    bool isDownloadOnly = false; // only the local download was removed

    QString toString() const;
};

// The application context's broadcast of deleted items.
class DeletionNotifier : public BaseNotifier<DeletionEvent>
{
public:
    // Logs "DeletionNotifier: <event>" at debug level and broadcasts.
    void notify(DeletionEvent event);
    // Nothing when the item has no server id.
    void notifyDeletedItem(const MediaItem &item, bool isDownloadOnly = false);
};

} // namespace zorvan
