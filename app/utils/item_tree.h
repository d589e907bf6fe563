#pragma once

#include <QQuickItem>

namespace zorvan {

// Whether `item` is `ancestor` or lies inside it (false when either is null).
inline bool holdsItem(const QQuickItem *ancestor, const QQuickItem *item)
{
    for (const QQuickItem *at = item; at; at = at->parentItem()) {
        if (at == ancestor)
            return true;
    }
    return false;
}

} // namespace zorvan
