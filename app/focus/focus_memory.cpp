/*
 * Remembers where focus was in lists and hub rows, so that returning to them lands in the same
 * place. FocusMemoryTracker creates an anchor item with a focus node per key, listens to each
 * node's focus changes to learn the last key, and replays that key in restoreFocus. HubFocusMemory
 * stores plain indices and fits them to the row's size when read. navigateVerticalHubRows keeps no
 * state; it picks a target row and calls back.
 */
#include "app/focus/focus_memory.h"

#include "app/focus/focus_node.h"

#include <QQuickItem>

#include <algorithm>

namespace zorvan {

FocusMemoryTracker::FocusMemoryTracker(QString prefix) : m_prefix(std::move(prefix)) {}

FocusMemoryTracker::~FocusMemoryTracker()
{
    for (Entry &entry : m_nodes) {
        // The listener captures `this`, so it is cut before the anchor leaves the scene; a focus
        // change caused by that must not reach a tracker being destroyed.
        QObject::disconnect(entry.listener);
        entry.anchor->setParentItem(nullptr);
    }
}

// The pointer refers into m_nodes and is valid only until an entry is added or pruned. The nodes
// themselves stay put, as each anchor is its own heap object.
FocusMemoryTracker::Entry *FocusMemoryTracker::find(const QString &key)
{
    for (Entry &entry : m_nodes) {
        if (entry.key == key)
            return &entry;
    }
    return nullptr;
}

bool FocusMemoryTracker::contains(const QString &key) const
{
    return const_cast<FocusMemoryTracker *>(this)->find(key) != nullptr;
}

// The tracker keeps ownership through the anchor, so the returned node dies when its key is pruned
// or the tracker goes.
FocusNode *FocusMemoryTracker::get(const QString &key)
{
    if (Entry *entry = find(key))
        return FocusNode::of(entry->anchor.get());
    auto anchor = FocusNode::makeAnchor(m_prefix + QLatin1Char('_') + key);
    FocusNode *node = FocusNode::of(anchor.get());
    const auto listener = QObject::connect(node, &FocusNode::hasFocusChanged, node,
                                           [this, key](bool hasFocus) { focusChanged(key, hasFocus); });
    m_nodes.push_back({key, std::move(anchor), listener});
    return node;
}

void FocusMemoryTracker::focusChanged(const QString &key, bool hasFocus)
{
    if (hasFocus && !m_focusedKeys.contains(key)) {
        m_focusedKeys.insert(key);
        // Kept when focus leaves again, which is what lets restoreFocus find it later.
        m_lastFocusedKey = key;
    } else if (!hasFocus) {
        m_focusedKeys.remove(key);
    }
}

void FocusMemoryTracker::pruneExcept(const QSet<QString> &keys)
{
    std::vector<Entry> kept;
    std::vector<Entry> dropped;
    for (Entry &entry : m_nodes)
        (keys.contains(entry.key) ? kept : dropped).push_back(std::move(entry));
    // Replaced before any anchor is detached, so a lookup triggered by detaching finds only kept
    // entries. The dropped anchors are deleted when `dropped` goes out of scope.
    m_nodes = std::move(kept);
    for (Entry &entry : dropped) {
        // Quietly: a dropped node's focus change is no longer this tracker's.
        QObject::disconnect(entry.listener);
        entry.anchor->setParentItem(nullptr);
        m_focusedKeys.remove(entry.key);
    }
    if (m_lastFocusedKey && !keys.contains(*m_lastFocusedKey))
        m_lastFocusedKey.reset();
}

// True means that a node was found and asked, not that it took the focus. Nodes are not created
// here: a key never passed to get() counts as missing.
bool FocusMemoryTracker::restoreFocus(const QString &fallbackKey)
{
    if (m_lastFocusedKey) {
        if (Entry *entry = find(*m_lastFocusedKey)) {
            FocusNode::of(entry->anchor.get())->requestFocus();
            return true;
        }
    }
    if (Entry *entry = find(fallbackKey)) {
        FocusNode::of(entry->anchor.get())->requestFocus();
        return true;
    }
    return false;
}

void HubFocusMemory::setForHub(const QString &hubKey, int index)
{
    m_indices.insert(hubKey, index);
    m_lastIndex = index;
}

int HubFocusMemory::getForHub(const QString &hubKey, int itemCount) const
{
    if (itemCount < 1)
        return 0;
    // If 7 was the last index set and this hub has none of its own, a row of 5 items gives 4. The
    // early return matters because std::clamp needs an upper bound no lower than 0.
    return std::clamp(m_indices.value(hubKey, m_lastIndex), 0, itemCount - 1);
}

int HubFocusMemory::getForHubOnly(const QString &hubKey, int itemCount) const
{
    if (itemCount < 1)
        return 0;
    return std::clamp(m_indices.value(hubKey, 0), 0, itemCount - 1);
}

// Leaves m_lastIndex alone, since a reordered row is not a visit by the user.
void HubFocusMemory::remapForHub(const QString &hubKey, int index)
{
    auto it = m_indices.find(hubKey);
    if (it != m_indices.end())
        *it = index;
}

// With 3 rows, Down from row 2 gives target 3, calls onBottomBoundary and is consumed even if that
// is unset. Up from row 0 gives -1; without onTopBoundary, propagateTopBoundary decides whether
// the key goes on.
bool navigateVerticalHubRows(const VerticalHubStep &step)
{
    if (step.rowCount < 1)
        return false;
    const int target = step.up ? step.currentIndex - 1 : step.currentIndex + 1;
    if (target < 0) {
        if (step.onTopBoundary) {
            step.onTopBoundary();
            return true;
        }
        return !step.propagateTopBoundary;
    }
    if (target < step.rowCount) {
        if (step.focusRow)
            step.focusRow(target);
        return true;
    }
    if (step.onBottomBoundary)
        step.onBottomBoundary();
    return true;
}

} // namespace zorvan
