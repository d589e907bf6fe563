#pragma once

#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/key_actions.h"
#include "app/keys/key_classification.h"

#include <QList>

#include <algorithm>
#include <optional>

namespace zorvan {

// The scroll position of a reorderable list, as far as keeping the focused row
// in view needs it.
class ReorderScrollController
{
public:
    virtual ~ReorderScrollController() = default;
    // False while no scroll position is attached.
    virtual bool hasPosition() const = 0;
    virtual double offset() const = 0;
    virtual double viewportHeight() const = 0;
    virtual double maxScrollExtent() const = 0;
    virtual void animateTo(double offset, int durationMs) = 0;
};

// Reordering a vertical list in a sheet with the D-pad: one focus element for
// the whole list, a virtual cursor (row and column) and a move mode. In browse
// mode the arrows move the cursor and Select activates the cell; Select on
// column 0 picks the row up, Up and Down carry it, Select drops it and
// confirms, Back puts it back. Back outside move mode closes the sheet. The
// host derives from it, owns the list and gives the hooks below. UI thread only.
template <typename T>
class DpadReorderListMixin
{
public:
    static constexpr double rowHeight = 72;
    static constexpr double firstRowTop = 8;
    static constexpr int scrollDurationMs = 150;

    virtual ~DpadReorderListMixin() = default;

    int focusedIndex() const { return m_focusedIndex; }
    int focusedColumn() const { return m_focusedColumn; }
    std::optional<int> movingIndex() const { return m_movingIndex; }
    bool isMoving() const { return m_movingIndex.has_value(); }

    // The key handler of the list's focus element.
    KeyResult handleReorderKeyEvent(FocusNode &node, const AppKeyEvent &event)
    {
        const int key = event.logicalKey;
        if (isBackKey(key)) {
            if (event.isDown()) {
                m_backDown = true;
            } else if (event.isUp()) {
                // The end of a press that began before this list had the focus.
                if (!m_backDown)
                    return KeyResult::handled;
                m_backDown = false;
            }
            FocusManager *manager = node.manager();
            if (!manager)
                return KeyResult::handled;
            return handleBackKeyAction(manager->guards(), event, [this] { back(); });
        }
        if (event.isUp())
            return KeyResult::ignored;
        const QList<T> &items = reorderItems();
        const int last = int(items.size()) - 1;
        if (!m_movingIndex) {
            if (isUpKey(key) && m_focusedIndex > 0) {
                moveCursor(m_focusedIndex - 1);
                return KeyResult::handled;
            }
            if (isDownKey(key) && m_focusedIndex < last) {
                moveCursor(m_focusedIndex + 1);
                return KeyResult::handled;
            }
            if (isLeftKey(key) && m_focusedColumn > 0) {
                --m_focusedColumn;
                reorderRebuild();
                return KeyResult::handled;
            }
            if (isRightKey(key) && m_focusedColumn < reorderColumnCount() - 1) {
                ++m_focusedColumn;
                reorderRebuild();
                return KeyResult::handled;
            }
            if (isSelectKey(key)) {
                if (m_focusedColumn != 0) {
                    onReorderColumnActivated(m_focusedColumn, m_focusedIndex);
                } else if (!items.isEmpty()) {
                    m_movingIndex = m_focusedIndex;
                    m_moveOrigin = m_focusedIndex;
                    m_itemsBeforeMove = items;
                    reorderRebuild();
                }
                return KeyResult::handled;
            }
        } else {
            if (isUpKey(key) && *m_movingIndex > 0) {
                swapMovingItem(*m_movingIndex, *m_movingIndex - 1);
                return KeyResult::handled;
            }
            if (isDownKey(key) && *m_movingIndex < last) {
                swapMovingItem(*m_movingIndex, *m_movingIndex + 1);
                return KeyResult::handled;
            }
            if (isSelectKey(key)) {
                onReorderMoveConfirmed();
                clearMove();
                reorderRebuild();
                return KeyResult::handled;
            }
        }
        // Focus never leaves the list by an arrow.
        if (isDpadDirection(key))
            return KeyResult::handled;
        return KeyResult::ignored;
    }

    // Scrolls so that the focused row is in view: a row outside it is put a
    // quarter of the viewport below the top edge, clamped at the ends.
    void ensureFocusedVisible()
    {
        ReorderScrollController *scroll = reorderScrollController();
        if (!scroll || !scroll->hasPosition())
            return;
        const double top = m_focusedIndex * rowHeight + firstRowTop;
        const double viewport = scroll->viewportHeight();
        const double offset = scroll->offset();
        if (top < offset || top + rowHeight > offset + viewport) {
            const double target = std::clamp(top - viewport / 4, 0.0, std::max(0.0, scroll->maxScrollExtent()));
            scroll->animateTo(target, scrollDurationMs);
        }
    }

protected:
    // The working copy the mixin reorders in place.
    virtual QList<T> &reorderItems() = 0;
    virtual int reorderColumnCount() const = 0;
    virtual ReorderScrollController *reorderScrollController() { return nullptr; }
    virtual void onReorderColumnActivated(int column, int index) = 0;
    virtual void onReorderMoveConfirmed() = 0;
    // Back outside move mode.
    virtual void closeReorderSheet() = 0;
    virtual void reorderRebuild() {}
    // Puts the cursor on `index` in column 0 (a host whose rows can go away).
    void setReorderCursor(int index)
    {
        m_focusedIndex = std::max(0, index);
        m_focusedColumn = 0;
    }

private:
    void back()
    {
        if (!m_movingIndex) {
            closeReorderSheet();
            return;
        }
        if (m_itemsBeforeMove)
            reorderItems() = *m_itemsBeforeMove;
        m_focusedIndex = m_moveOrigin.value_or(0);
        clearMove();
        reorderRebuild();
    }

    void moveCursor(int index)
    {
        m_focusedIndex = index;
        m_focusedColumn = 0;
        reorderRebuild();
        ensureFocusedVisible();
    }

    void swapMovingItem(int from, int to)
    {
        QList<T> &items = reorderItems();
        items.move(from, to);
        m_movingIndex = to;
        m_focusedIndex = to;
        reorderRebuild();
        ensureFocusedVisible();
    }

    void clearMove()
    {
        m_movingIndex.reset();
        m_moveOrigin.reset();
        m_itemsBeforeMove.reset();
    }

    int m_focusedIndex = 0;
    int m_focusedColumn = 0;
    std::optional<int> m_movingIndex;
    std::optional<int> m_moveOrigin;
    std::optional<QList<T>> m_itemsBeforeMove;
    bool m_backDown = false;
};

} // namespace zorvan
