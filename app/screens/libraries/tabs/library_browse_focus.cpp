/*
 * Moves the focus around the browse tab: between the chips by their key handlers, and from a grid
 * cell by telling the caller which index or special target a key leads to. The cell functions only
 * compute an answer and move nothing themselves. Focus changes of the watched nodes are counted in
 * one revision number. After dropAnchors the node lookups give null, which requestFocusNow
 * accepts, so a late request does nothing.
 */
#include "app/screens/libraries/tabs/library_browse_focus.h"

#include "app/focus/focus_node.h"
#include "app/keys/key_classification.h"
#include "app/screens/libraries/tabs/library_browse_options.h"

namespace zorvan {

// The hooks are called without a test for being set, so each of them must hold a function.
LibraryBrowseFocus::LibraryBrowseFocus(LibraryBrowseOptions &options, Hooks hooks, QObject *parent)
    : QObject(parent), m_options(options), m_hooks(std::move(hooks))
{
    m_groupingChip = FocusNode::makeAnchor(QStringLiteral("grouping_chip"));
    m_filtersChip = FocusNode::makeAnchor(QStringLiteral("filters_chip"));
    m_sortChip = FocusNode::makeAnchor(QStringLiteral("sort_chip"));
    m_alphaBar = FocusNode::makeAnchor(QStringLiteral("alpha_jump_bar"));
    // Just the chips get a key handler from here; the alpha bar's node is only watched.
    for (const QString &label :
         {QStringLiteral("grouping_chip"), QStringLiteral("filters_chip"), QStringLiteral("sort_chip")}) {
        FocusNode *node = chipFocusNode(label);
        node->setKeyHandler([this, label](const AppKeyEvent &event) { return handleChipKey(label, event); });
        watchFocus(node);
    }
    watchFocus(alphaBarFocusNode());
}

LibraryBrowseFocus::~LibraryBrowseFocus() = default;

void LibraryBrowseFocus::watchFocus(FocusNode *node)
{
    if (!node || m_watchedNodes.contains(node))
        return;
    m_watchedNodes.insert(node);
    connect(node, &FocusNode::hasFocusChanged, this, [this] {
        ++m_focusRevision;
        Q_EMIT focusRevisionChanged();
    });
    // A destroyed node leaves the set, or a later node at the same address would be taken for one
    // already watched.
    connect(node, &QObject::destroyed, this, [this, node] { m_watchedNodes.remove(node); });
}

// QML cannot see what this call depends on, so a binding that uses it must also read focusRevision
// to be evaluated again.
bool LibraryBrowseFocus::isNodeFocused(QQuickItem *anchor) const
{
    FocusNode *node = anchor ? FocusNode::of(anchor) : nullptr;
    return node && node->hasFocus();
}

KeyResult LibraryBrowseFocus::handleChipKey(const QString &label, const AppKeyEvent &event)
{
    // Back acts when the key is released, yet its press and repeats are consumed too, so nothing
    // else reacts to them. Select acts on the press alone, so holding it activates the chip once.
    // Both come before the test below, which lets releases through as ignored.
    if (isBackKey(event.logicalKey)) {
        if (event.kind == KeyEventKind::up)
            m_hooks.back();
        return KeyResult::handled;
    }
    if (isSelectKey(event.logicalKey)) {
        if (event.kind == KeyEventKind::down)
            m_options.activateChip(label);
        return KeyResult::handled;
    }
    if (event.kind != KeyEventKind::down && event.kind != KeyEventKind::repeat)
        return KeyResult::ignored;
    const bool filters = m_options.isFiltersChipVisible();
    const bool sort = m_options.isSortChipVisible();
    switch (event.logicalKey) {
    case Qt::Key_Down:
        m_hooks.toGrid();
        return KeyResult::handled;
    case Qt::Key_Up:
        m_hooks.back();
        return KeyResult::handled;
    // Hidden chips are skipped: from the sort chip Left reaches the filters chip if it is visible
    // and the grouping chip otherwise.
    case Qt::Key_Left:
        if (label == QLatin1String("grouping_chip"))
            m_hooks.toSidebar();
        else if (label == QLatin1String("sort_chip") && filters)
            requestFocusNow(chipFocusNode(QStringLiteral("filters_chip")));
        else
            requestFocusNow(chipFocusNode(QStringLiteral("grouping_chip")));
        return KeyResult::handled;
    // From the grouping chip with the filters hidden, Right goes straight to the sort chip. With
    // no visible chip further on, the key is still handled and the focus stays.
    case Qt::Key_Right:
        if (label == QLatin1String("grouping_chip") && filters)
            requestFocusNow(chipFocusNode(QStringLiteral("filters_chip")));
        else if (label != QLatin1String("sort_chip") && sort)
            requestFocusNow(chipFocusNode(QStringLiteral("sort_chip")));
        return KeyResult::handled;
    default:
        return KeyResult::ignored;
    }
}

FocusNode *LibraryBrowseFocus::chipFocusNode(const QString &label) const
{
    QQuickItem *anchor = chipFocusAnchor(label);
    return anchor ? FocusNode::of(anchor) : nullptr;
}

QQuickItem *LibraryBrowseFocus::chipFocusAnchor(const QString &label) const
{
    QQuickItem *anchor = nullptr;
    if (label == QLatin1String("grouping_chip"))
        anchor = m_groupingChip.get();
    else if (label == QLatin1String("filters_chip"))
        anchor = m_filtersChip.get();
    else if (label == QLatin1String("sort_chip"))
        anchor = m_sortChip.get();
    return anchor;
}

FocusNode *LibraryBrowseFocus::alphaBarFocusNode() const
{
    return m_alphaBar ? FocusNode::of(m_alphaBar.get()) : nullptr;
}

QQuickItem *LibraryBrowseFocus::alphaBarFocusAnchor() const
{
    return m_alphaBar.get();
}

void LibraryBrowseFocus::requestFocusNow(FocusNode *node)
{
    if (node)
        node->requestFocus();
}

// In 5 columns cell 3 goes to the chips and cell 7 to cell 2. Zero columns give the default for
// cell 0 and later.
int LibraryBrowseFocus::cellUpTarget(int index, int columns) const
{
    if (index < columns)
        return targetChips;
    return columns >= 1 ? index - columns : int(targetDefault);
}

int LibraryBrowseFocus::cellDownTarget(int index, int columns) const
{
    // With 12 cells in 5 columns, cell 6 goes to 11, while cell 8 gets the default since 13 is
    // past the end.
    return index + columns < m_hooks.count() ? index + columns : int(targetDefault);
}

int LibraryBrowseFocus::cellLeftTarget(int index, int columns) const
{
    // The test for columns comes first because the remainder by zero is undefined. In 5 columns
    // cell 5 goes to the side rail and cell 6 to cell 5.
    if (columns <= 0 || index % columns == 0)
        return targetSidebar;
    return index >= 1 ? index - 1 : int(targetDefault);
}

int LibraryBrowseFocus::cellRightTarget(int index, int columns) const
{
    // Only the last column leads to the alpha bar: in 5 columns that is cell 4 or 9. A final cell
    // in a row that is not full gets the default instead.
    if (columns > 0 && index % columns == columns - 1)
        return m_hooks.alphaBarBeside() ? int(targetAlphaBar) : int(targetDefault);
    return index + 1 < m_hooks.count() ? index + 1 : int(targetDefault);
}

void LibraryBrowseFocus::dropAnchors()
{
    // Each anchor leaves its parent item before it is deleted. Empty pointers are passed over, so
    // a second call does no harm.
    for (auto *anchor : {&m_groupingChip, &m_filtersChip, &m_sortChip, &m_alphaBar}) {
        if (*anchor)
            (*anchor)->setParentItem(nullptr);
        anchor->reset();
    }
}

} // namespace zorvan
