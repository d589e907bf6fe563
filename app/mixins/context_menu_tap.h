#pragma once

#include <QPointF>

#include <optional>

namespace zorvan {

// The element that opens an item's context menu: at a point (a right click or
// a long press) or, without one, at the item's centre as a keyboard request.
class ContextMenuTarget
{
public:
    virtual ~ContextMenuTarget() = default;
    virtual void showContextMenu(std::optional<QPointF> globalPosition) = 0;
};

// Opens an item card's context menu where the pointer last went down: tap-downs
// store the position, a long press or right click opens the menu there, the
// Context Menu key at the centre. Without a live menu nothing happens.
class ContextMenuTapMixin
{
public:
    virtual ~ContextMenuTapMixin() = default;

    void storeTapPosition(QPointF globalPosition) { m_tapPosition = globalPosition; }
    std::optional<QPointF> tapPosition() const { return m_tapPosition; }
    void showContextMenuFromTap()
    {
        if (ContextMenuTarget *menu = contextMenu())
            menu->showContextMenu(m_tapPosition);
    }
    void showContextMenu()
    {
        if (ContextMenuTarget *menu = contextMenu())
            menu->showContextMenu(std::nullopt);
    }

protected:
    // The item's live context menu element, or none.
    virtual ContextMenuTarget *contextMenu() const = 0;

private:
    std::optional<QPointF> m_tapPosition;
};

} // namespace zorvan
