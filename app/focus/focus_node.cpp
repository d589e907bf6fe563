/*
 * Attaches focus data to a QQuickItem and finds related nodes by climbing the item tree. No parent
 * links are stored: parentNode, the enclosing lookups and isActive walk parentItem() on each call,
 * so they follow reparenting at once. Setters change flags that FocusManager reads while it moves
 * focus, and requestFocus hands over to the manager of the item's window. The manager in turn
 * calls handleKey and setFocusState on the nodes. The last function decides which key presses
 * count as focus navigation.
 */
#include "app/focus/focus_node.h"

#include "app/focus/focus_manager.h"
#include "app/keys/key_classification.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqml.h>

namespace zorvan {

// The item is the QObject parent, so the node lives no longer than its item.
FocusNode::FocusNode(QQuickItem *item) : QObject(item), m_item(item)
{
    // This flag puts the item into Qt's tab focus chain, which FocusManager::moveFocusInChain
    // walks. The setters for canRequestFocus, scope and route refresh it; without that, Tab would
    // work from an outdated answer of isFocusTarget().
    if (m_item)
        m_item->setActiveFocusOnTab(isFocusTarget());
}

// The manager follows its primary node's destruction itself: while a node is
// destroyed its Item is already half gone and must not be asked for its window.
FocusNode::~FocusNode() = default;

FocusNode *FocusNode::qmlAttachedProperties(QObject *object)
{
    auto *item = qobject_cast<QQuickItem *>(object);
    // Objects that are not Items get no node, so attaching to them yields null.
    return item ? new FocusNode(item) : nullptr;
}

// Without `create`, an item that has no node yet gives null, so plain lookups do not add nodes to
// the items they pass.
FocusNode *FocusNode::of(QQuickItem *item, bool create)
{
    if (!item)
        return nullptr;
    // By the attaching function itself: no lookup of the QML type is needed,
    // so C++ code and tests reach the same node as QML does.
    QObject *attached = qmlAttachedPropertiesObject(
            item, reinterpret_cast<QQmlAttachedPropertiesFunc>(&FocusNode::qmlAttachedProperties), create);
    return qobject_cast<FocusNode *>(attached);
}

std::unique_ptr<QQuickItem> FocusNode::makeAnchor(const QString &label)
{
    auto anchor = std::make_unique<QQuickItem>();
    // The unique_ptr is the owner. Without this, a QML engine that gets hold of the parentless
    // item could garbage-collect it and leave the pointer dangling.
    QQmlEngine::setObjectOwnership(anchor.get(), QQmlEngine::CppOwnership);
    FocusNode *node = of(anchor.get(), true);
    if (!label.isEmpty())
        node->setDebugLabel(label);
    return anchor;
}

// Starts with `item` itself, so an item with its own node gives that node.
FocusNode *FocusNode::nearest(QQuickItem *item)
{
    for (; item; item = item->parentItem()) {
        if (FocusNode *node = of(item))
            return node;
    }
    return nullptr;
}

FocusNode *FocusNode::parentNode() const
{
    // Begins at the parent item; beginning at m_item would return this same node, and every walk
    // up the tree would run for ever.
    return m_item ? nearest(m_item->parentItem()) : nullptr;
}

// Counts this node too: a route is its own enclosing route.
FocusNode *FocusNode::enclosingRoute() const
{
    for (FocusNode *node = const_cast<FocusNode *>(this); node; node = node->parentNode()) {
        if (node->m_route)
            return node;
    }
    return nullptr;
}

FocusNode *FocusNode::enclosingAdjoining() const
{
    for (FocusNode *node = const_cast<FocusNode *>(this); node; node = node->parentNode()) {
        if (node->m_adjoining)
            return node;
    }
    return nullptr;
}

FocusManager *FocusNode::manager() const
{
    // Null while the item is in no window, which makes requestFocus() return false then.
    return m_item && m_item->window() ? FocusManager::of(*m_item->window()) : nullptr;
}

void FocusNode::setCanRequestFocus(bool value)
{
    if (m_canRequestFocus == value)
        return;
    m_canRequestFocus = value;
    if (m_item)
        m_item->setActiveFocusOnTab(isFocusTarget());
    Q_EMIT canRequestFocusChanged();
}

void FocusNode::setScope(bool value)
{
    if (m_scope == value)
        return;
    m_scope = value;
    if (m_item)
        m_item->setActiveFocusOnTab(isFocusTarget());
    Q_EMIT scopeChanged();
}

void FocusNode::setRoute(bool value)
{
    if (m_route == value)
        return;
    m_route = value;
    if (m_item)
        m_item->setActiveFocusOnTab(isFocusTarget());
    Q_EMIT routeChanged();
}

void FocusNode::setLoops(bool value)
{
    if (m_loops == value)
        return;
    m_loops = value;
    Q_EMIT loopsChanged();
}

void FocusNode::setActive(bool value)
{
    if (m_active == value)
        return;
    m_active = value;
    Q_EMIT activeChanged();
}

// One inactive ancestor is enough to make the whole subtree inactive, whatever the flags below it
// say.
bool FocusNode::isActive() const
{
    for (const FocusNode *node = this; node; node = node->parentNode()) {
        if (!node->m_active)
            return false;
    }
    return true;
}

void FocusNode::setDebugLabel(const QString &label)
{
    if (m_debugLabel == label)
        return;
    m_debugLabel = label;
    Q_EMIT debugLabelChanged();
}

void FocusNode::setSkipTraversal(bool value)
{
    if (m_skipTraversal == value)
        return;
    m_skipTraversal = value;
    Q_EMIT skipTraversalChanged();
}

void FocusNode::setAdjoining(bool value)
{
    if (m_adjoining == value)
        return;
    m_adjoining = value;
    Q_EMIT adjoiningChanged();
}

bool FocusNode::requestFocus()
{
    FocusManager *focus = manager();
    return focus && focus->requestFocus(this);
}

KeyResult FocusNode::handleKey(const AppKeyEvent &event) const
{
    // A node without a handler lets the key climb on to its parent.
    return m_handler ? m_handler(event) : KeyResult::ignored;
}

// An ancestor of the primary node gets hasFocus true and primary false. Both flags are stored
// before either signal goes out, so a listener never sees a half-updated pair, and a call that
// changes nothing emits nothing.
void FocusNode::setFocusState(bool hasFocus, bool primary)
{
    const bool focusChanged = m_hasFocus != hasFocus;
    const bool primaryChanged = m_hasPrimaryFocus != primary;
    m_hasFocus = hasFocus;
    m_hasPrimaryFocus = primary;
    if (primaryChanged)
        Q_EMIT hasPrimaryFocusChanged();
    if (focusChanged)
        Q_EMIT hasFocusChanged(hasFocus);
}

// Answers whether a press should switch the window to keyboard mode. Releases never do, and
// ordinary typing falls through to false.
bool eventRequestsFocusNavigation(const AppKeyEvent &event, const FocusNode *focused, bool tvMode)
{
    if (!event.isDown())
        return false;
    const int key = event.logicalKey;
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
        return true;
    if (isContextMenuKey(key))
        return true;
    if (isSelectKey(key)) {
        if (isTvSelectEvent(event))
            return true;
        // Enter on a physical keyboard counts only in TV mode, so confirming a text field
        // elsewhere does not change the mode.
        return tvMode && isPhysicalKeyboardEnter(event);
    }
    if (isBackKey(key)) {
        if (key == AppKeys::goBack || key == AppKeys::gamepadB)
            return true;
        // The remaining back keys count only when they come from something other than a keyboard.
        return event.device != KeyDevice::keyboard;
    }
    if (isDpadDirection(key))
        return !ownsDirectionalKeys(focused, key);
    return false;
}

} // namespace zorvan
