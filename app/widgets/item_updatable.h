#pragma once

#include "app/media/media_item.h"

#include <QCoroTask>

#include <memory>

namespace zorvan {

class ProviderExtensions;

// Refreshes one item of a list in place from its server: the host gives the
// client lookup and replaces the item in its lists. Fails silently: an item
// without a server, a server without a client or a failed request leaves the
// lists as they were. UI thread only.
class ItemUpdatable
{
public:
    virtual ~ItemUpdatable() { *m_alive = false; }

    // Completes once the refresh has been handled; never throws.
    QCoro::Task<> updateItem(MediaItem item);

protected:
    virtual const ProviderExtensions *itemClientLookup() const = 0;
    virtual bool isItemHostMounted() const { return true; }
    virtual void updateItemInLists(const QString &globalKey, const MediaItem &fresh) = 0;

private:
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace zorvan
