#pragma once

#include "app/media/items/media_item.h"
#include "app/media/loading/paginated_item_loader.h"
#include "app/utils/async/life_guard.h"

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
    virtual ~ItemUpdatable() { m_life.end(); }

    // Completes once the refresh has been handled; never throws.
    QCoro::Task<> updateItem(MediaItem item);

protected:
    virtual const ProviderExtensions *itemClientLookup() const = 0;
    virtual bool isItemHostMounted() const { return true; }
    virtual void updateItemInLists(const QString &globalKey, const MediaItem &fresh) = 0;

private:
    LifeGuard m_life;
};

// updateItemInLists over a paged loader's items: the first loaded entry (in
// the map's order) with the key gets the fresh item under its own index; the
// order and the other entries stay, and no match changes nothing. `Base`
// derives from ItemUpdatable and PaginatedItemLoader<MediaItem>; the host
// rebuilds in onLoadedItemUpdated().
template <typename Base>
class PaginatedItemUpdatable : public Base
{
public:
    using Base::Base;

protected:
    void updateItemInLists(const QString &globalKey, const MediaItem &fresh) override
    {
        const auto sameKey = [&globalKey](const MediaItem &item) { return item.globalKey() == globalKey; };
        if (this->replaceFirstLoadedItem(sameKey, fresh))
            onLoadedItemUpdated();
    }
    virtual void onLoadedItemUpdated() {}
};

} // namespace zorvan
