#pragma once

#include "app/media/events/global_key_utils.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace zorvan {

// Matching of an event against the items a listener shows, including events
// raised for a parent (season, show, album) of a shown item. The event type
// holds `itemId`, `globalKey`, `serverId` and `parents` (parent id, then
// grandparent id).
template <typename Event>
struct HierarchicalEventMixin
{
    // True when the item or any of its parents is among the bare ids.
    bool affectsAnyOf(const QSet<QString> &ids) const
    {
        const Event &e = self();
        if (ids.contains(e.itemId))
            return true;
        for (const QString &parent : e.parents) {
            if (ids.contains(parent))
                return true;
        }
        return false;
    }

    // True when the item's global key, or "<serverId>:<parent>" of any parent,
    // is among the keys.
    bool affectsAnyGlobalKey(const QSet<QString> &keys) const
    {
        const Event &e = self();
        if (keys.contains(e.globalKey))
            return true;
        for (const QString &parent : e.parents) {
            if (keys.contains(buildGlobalKey(e.serverId, parent)))
                return true;
        }
        return false;
    }

private:
    const Event &self() const { return static_cast<const Event &>(*this); }
};

} // namespace zorvan
