/*
 * Keeps a map from cell index to an anchor item carrying that cell's focus node, filled on lookup
 * and trimmed around a centre index. The paths that drop entries unparent the anchor before its
 * map entry goes, which deletes it. Focus memory is stored apart from the map, so dropping nodes
 * leaves the remembered index intact.
 */
#include "app/focus/grid_focus_nodes.h"

#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"

#include <QQuickItem>

namespace zorvan {

namespace {

// Whether the node of `anchor` holds the primary focus itself or above it.
bool holdsPrimaryFocus(QQuickItem *anchor)
{
    FocusNode *node = FocusNode::of(anchor);
    return node && node->hasFocus();
}

} // namespace

GridFocusNodes::GridFocusNodes() = default;

GridFocusNodes::~GridFocusNodes()
{
    disposeGridFocusNodes();
}

FocusNode *GridFocusNodes::getGridItemFocusNode(int index, const QString &prefix)
{
    auto found = m_nodes.find(index);
    if (found == m_nodes.end()) {
        found = m_nodes.emplace(index, FocusNode::makeAnchor(prefix + QLatin1Char('_') + QString::number(index))).first;
    }
    return FocusNode::of(found->second.get());
}

FocusNode *GridFocusNodes::focusNodeForIndex(int index, FocusNode *firstItemNode, const QString &prefix)
{
    return index == 0 ? firstItemNode : getGridItemFocusNode(index, prefix);
}

void GridFocusNodes::trackGridItemFocus(int index, bool hasFocus)
{
    // Losing focus is ignored, so the index survives when focus leaves the grid.
    if (!hasFocus)
        return;
    m_lastFocusedIndex = index;
    m_lastFocusedContent = m_content.current();
}

std::optional<int> GridFocusNodes::rememberedGridIndex() const
{
    if (!m_content.isCurrent(m_lastFocusedContent))
        return std::nullopt;
    return m_lastFocusedIndex;
}

// With nodes 0 to 200 and a centre of 150, cells 0 to 49 go and 50 stays, unless one of those
// holds focus. At exactly 200 nodes nothing is dropped.
void GridFocusNodes::evictDistantFocusNodes(int centerIndex)
{
    if (int(m_nodes.size()) <= evictionThreshold)
        return;
    for (auto it = m_nodes.begin(); it != m_nodes.end();) {
        const bool distant = it->first < centerIndex - keepRadius || it->first > centerIndex + keepRadius;
        // A node on the focus path (the primary one or its ancestor) has focus.
        if (distant && !holdsPrimaryFocus(it->second.get())) {
            it->second->setParentItem(nullptr);
            it = m_nodes.erase(it);
        } else {
            ++it;
        }
    }
}

void GridFocusNodes::cleanupGridFocusNodes()
{
    // The map is ordered by index, so starting here skips the negative ones.
    for (auto it = m_nodes.lower_bound(0); it != m_nodes.end();) {
        it->second->setParentItem(nullptr);
        it = m_nodes.erase(it);
    }
}

void GridFocusNodes::disposeGridFocusNodes()
{
    for (auto &[index, anchor] : m_nodes)
        anchor->setParentItem(nullptr);
    m_nodes.clear();
}

} // namespace zorvan
