#pragma once

#include "app/focus/focus_node.h"
#include "app/mixins/screen_state.h"

#include <QQuickItem>

#include <memory>

namespace zorvan {

// The focus node of a library tab's first item, made at init with the tab's
// label ("browse_first_item", "collections_first_item", "playlists_first_item")
// and released at dispose before the dispose below. Like the grid's nodes it
// is attached to a bare Item the state owns, which the first cell places
// inside itself (`anchor.parent = cell`). The host tells the label and
// whether the tab has items (a paged tab: its loader's total is above 0).
template <typename Base>
class LibraryTabFocusMixin : public Base
{
public:
    using Base::Base;

    FocusNode *firstItemFocusNode() const { return m_anchor ? FocusNode::of(m_anchor.get()) : nullptr; }
    QQuickItem *firstItemFocusAnchor() const { return m_anchor.get(); }
    // Focuses the first item when the tab has any; otherwise focus stays.
    void focusFirstItem()
    {
        if (FocusNode *node = firstItemFocusNode(); node && tabHasItems())
            node->requestFocus();
    }

protected:
    virtual QString firstItemDebugLabel() const = 0;
    virtual bool tabHasItems() const = 0;

    void initState() override
    {
        Base::initState();
        m_anchor = FocusNode::makeAnchor(firstItemDebugLabel());
    }
    void dispose() override
    {
        if (m_anchor)
            m_anchor->setParentItem(nullptr);
        m_anchor.reset();
        Base::dispose();
    }

private:
    std::unique_ptr<QQuickItem> m_anchor;
};

} // namespace zorvan
