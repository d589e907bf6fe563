#pragma once

#include "app/utils/async/life_guard.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

class QQuickItem;

namespace zorvan {

class FocusNode;

// One focus node per cell of a focusable grid, made on first use and keyed by
// the cell's index; cell 0 shares the host's first-item node. A node is
// attached to a bare Item the grid owns (its focus anchor), which the cell
// places inside itself (`anchor.parent = cell`); detaching the anchor takes
// the node out of the focus tree, deleting it disposes the node. Long grids
// keep at most 200 nodes beyond those near the visible cells. UI thread only.
class GridFocusNodes
{
public:
    static constexpr int evictionThreshold = 200;
    static constexpr int keepRadius = 100;

    GridFocusNodes();
    ~GridFocusNodes();
    GridFocusNodes(const GridFocusNodes &) = delete;
    GridFocusNodes &operator=(const GridFocusNodes &) = delete;

    // The node of `index`, made with the label "<prefix>_<index>" on first request.
    FocusNode *getGridItemFocusNode(int index, const QString &prefix);
    // Index 0 gives `firstItemNode`, which the grid never owns.
    FocusNode *focusNodeForIndex(int index, FocusNode *firstItemNode, const QString &prefix);
    // Cells report every focus change; gaining focus stamps the current content.
    void trackGridItemFocus(int index, bool hasFocus);
    // The index to return to: the last focused one while it belongs to the
    // current content, else none.
    std::optional<int> rememberedGridIndex() const;
    std::optional<int> lastFocusedGridIndex() const { return m_lastFocusedIndex; }
    std::uint64_t gridFocusGeneration() const { return m_content.generation(); }
    // The host replaced the grid's content.
    void advanceGridFocusGeneration() { m_content.supersede(); }

    // Above 200 nodes, drops those more than 100 cells from `centerIndex`,
    // never the node with primary focus nor one of its ancestors.
    void evictDistantFocusNodes(int centerIndex);
    // Drops every node of index 0 and up; negative indices stay.
    void cleanupGridFocusNodes();
    void disposeGridFocusNodes();
    int nodeCount() const { return int(m_nodes.size()); }
    bool hasNode(int index) const { return m_nodes.contains(index); }

private:
    std::map<int, std::unique_ptr<QQuickItem>> m_nodes;
    std::optional<int> m_lastFocusedIndex;
    LifeGuard m_content; // superseded whenever the content is replaced
    LifeGuard::Token m_lastFocusedContent; // the content the last focused index belongs to
};

} // namespace zorvan
