/*
 * Keeps the primary focus node of one window and turns key, pointer and Qt focus events into
 * changes of it. A key enters at eventFilter, is translated, and runs through dispatchKey until
 * something takes it; a press left over may move the focus by direction, page or chain. Those
 * moves, like requestFocus and focusScope, end in setPrimary, which records the node with its
 * ancestors, tells the nodes, and then moves Qt's active focus. Changes that start in Qt come back
 * through activeFocusItemChanged into the same setPrimary, so both kinds of focus stay in step.
 */
#include "app/focus/focus_manager.h"

#include "app/focus/focus_log.h"
#include "app/focus/focus_node.h"
#include "app/focus/frame_scheduler.h"
#include "app/focus/x11_key_repeat.h"
#include "app/keys/key_classification.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/logging/app_logger.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <utility>

namespace zorvan {

namespace {

// The first focus target at or under `item`, in focus-chain order.
FocusNode *firstTargetUnder(QQuickItem *item)
{
    // A hidden or disabled item closes off its whole subtree, not just itself.
    if (!item || !item->isVisible() || !item->isEnabled())
        return nullptr;
    FocusNode *node = FocusNode::of(item);
    // Tests this node's own flag only: the recursion has already tested the nodes between here and
    // the starting item. Nodes above the starting item are not looked at, which is why
    // requestFocus still calls isActive() on the result.
    if (node && !node->isSelfActive())
        return nullptr;
    // A node that skips traversal is passed over, but its children are still searched.
    if (node && node->isFocusTarget() && !node->skipTraversal())
        return node;
    for (QQuickItem *child : item->childItems()) {
        if (FocusNode *found = firstTargetUnder(child))
            return found;
    }
    return nullptr;
}

std::optional<TraversalDirection> arrowDirection(int key)
{
    switch (key) {
    case Qt::Key_Up:
        return TraversalDirection::up;
    case Qt::Key_Down:
        return TraversalDirection::down;
    case Qt::Key_Left:
        return TraversalDirection::left;
    case Qt::Key_Right:
        return TraversalDirection::right;
    default:
        return std::nullopt;
    }
}

// The route around `route` (null: the window's own).
const FocusNode *outerRoute(const FocusNode *route)
{
    // Steps to the parent first, because enclosingRoute() counts the node it is called on and
    // would give `route` straight back.
    const FocusNode *parent = route->parentNode();
    return parent ? parent->enclosingRoute() : nullptr;
}

// Whether `node` lies outside `route` in an adjoining group of a route that
// holds it (or of the window), with no looping route between them: a page
// reaches the mini player beside its navigator, a dialog's page never does.
bool inAdjoiningBeside(const FocusNode *node, const FocusNode *route)
{
    const FocusNode *adjoining = node->enclosingAdjoining();
    if (!adjoining || isInside(node, route))
        return false;
    // Null when the group belongs to the window itself; the loop then matches once `outer` has run
    // out of routes.
    const FocusNode *home = adjoining->enclosingRoute();
    // The match comes before the looping test, so a page inside a looping dialog can reach a group
    // that dialog holds. For a group of the window, the same page meets the dialog first, which is
    // not `home` and loops, so the answer is false. A page with no route around it starts with a
    // null `outer`, equal to a null `home`, and gets true. The null test also keeps outerRoute()
    // from being called on null.
    for (const FocusNode *outer = outerRoute(route);; outer = outerRoute(outer)) {
        if (outer == home)
            return true;
        if (!outer || outer->loops())
            return false;
    }
}

// The box of `node`'s item in `root`'s coordinates.
QRectF boxIn(const FocusNode &node, QQuickItem &root)
{
    QQuickItem *item = node.item();
    return item->mapRectToItem(&root, QRectF(0, 0, item->width(), item->height()));
}

} // namespace

FocusManager &FocusManager::install(QQuickWindow &window, FocusManagerOptions options)
{
    // A second call for the same window returns the first manager and ignores the new `options`.
    if (FocusManager *existing = of(window))
        return *existing;
    auto *manager = new FocusManager(window, std::move(options));
    window.installEventFilter(manager);
    // Held keys on X11: presses and one release, no release-press pairs.
    requestX11DetectableAutoRepeat();
    return *manager;
}

FocusManager *FocusManager::of(const QQuickWindow &window)
{
    return window.findChild<FocusManager *>(QString(), Qt::FindDirectChildrenOnly);
}

// The initialisers rely on the order in which the header declares the members: m_guards is built
// from m_frames, and isTvMode() reads m_tvMode, which must be filled before m_inputMode asks for
// it. Reordering those fields would read them uninitialised.
FocusManager::FocusManager(QQuickWindow &window, FocusManagerOptions options)
    : KeyRoad(&window),
      m_window(&window),
      // The window's own scheduler is its child and goes with it.
      m_frames(options.frames ? options.frames : new WindowFrameScheduler(window)),
      m_tvMode(std::move(options.tvMode)),
      m_guards(*m_frames),
      m_inputMode(isTvMode())
{
    connect(&window, &QQuickWindow::activeFocusItemChanged, this, &FocusManager::activeFocusItemChanged);
    connect(&window, &QWindow::activeChanged, this, &KeyRoad::windowActiveChanged);
    connect(&m_inputMode, &InputModeTracker::modeChanged, this, [this] {
        // A full-window cursor hide in keyboard mode; the first pointer
        // movement brings it back.
        if (m_inputMode.isKeyboardMode())
            m_window->setCursor(Qt::BlankCursor);
        else
            m_window->unsetCursor();
    });
}

FocusManager::~FocusManager()
{
    m_window->removeEventFilter(this);
}

// Runs from QObject's destructor, when the QPointer to the dying node is already null. The loop
// therefore reaches only the surviving ancestors, which lose their focus flags. No successor is
// chosen here; the next arrow or Tab starts from the window's content item.
void FocusManager::primaryDestroyed()
{
    const QList<QPointer<FocusNode>> chain = std::exchange(m_chain, {});
    m_primary = nullptr;
    for (const QPointer<FocusNode> &n : chain) {
        if (n)
            n->setFocusState(false, false);
    }
    Q_EMIT primaryFocusChanged();
}

bool FocusManager::isTextEditingFocused() const
{
    const QQuickItem *active = m_window->activeFocusItem();
    // The input-method flag is the whole test, so an item of any type that sets it counts as a
    // text editor.
    return active && (active->flags() & QQuickItem::ItemAcceptsInputMethod);
}

// A node that is no focus target stands for the first target beneath it. All checks come before
// setPrimary, so a refused request leaves the current focus as it was.
bool FocusManager::requestFocus(FocusNode *node)
{
    if (!node || !node->item() || node->item()->window() != m_window)
        return false;
    if (!node->isFocusTarget()) {
        FocusNode *target = firstTargetUnder(node->item());
        if (!target || target == node)
            return false;
        node = target;
    }
    // Repeated for the final node, since isActive() also covers ancestors that the search from
    // `node` downwards never saw.
    if (!node->isActive() || !node->item()->isVisible() || !node->item()->isEnabled())
        return false;
    setPrimary(node, true);
    return true;
}

// The counterpart of requestFocus for nodes that are not targets; an ordinary target is refused
// here.
bool FocusManager::focusScope(FocusNode *node)
{
    if (!node || !node->item() || node->item()->window() != m_window || node->isFocusTarget())
        return false;
    if (!node->isActive() || !node->item()->isVisible() || !node->item()->isEnabled())
        return false;
    setPrimary(node, true);
    return true;
}

// Makes `node` primary and, with `moveActiveFocus`, pulls Qt's active focus after it. Going from
// card A to card B in row R, the chain changes from A, R to B, R: A is told it lost focus, B that
// it gained it, and R, present in both, emits nothing because its flags stay the same.
void FocusManager::setPrimary(FocusNode *node, bool moveActiveFocus)
{
    if (m_primary != node) {
        QList<QPointer<FocusNode>> newChain;
        for (FocusNode *n = node; n; n = n->parentNode())
            newChain.append(n);
        // The chain is stored because parentNode() follows the item tree as it is now. If items
        // were reparented since, walking up from the old node could miss ancestors that still have
        // their focus flag set.
        const QList<QPointer<FocusNode>> oldChain = std::exchange(m_chain, newChain);
        disconnect(m_primaryDestroyed);
        m_primary = node;
        if (node)
            m_primaryDestroyed = connect(node, &QObject::destroyed, this, &FocusManager::primaryDestroyed);
        // Nodes that lose focus first, then those that gain it.
        for (const QPointer<FocusNode> &n : oldChain) {
            if (n && !newChain.contains(n))
                n->setFocusState(false, false);
        }
        for (const QPointer<FocusNode> &n : newChain)
            n->setFocusState(true, n == node);
        Q_EMIT primaryFocusChanged();
    }
    // Comes after m_primary is set: forceActiveFocus() makes Qt report the change to
    // activeFocusItemChanged, which then finds the nearest node already primary and returns
    // instead of setting it again.
    if (moveActiveFocus && node && !node->item()->hasActiveFocus())
        node->item()->forceActiveFocus(Qt::OtherFocusReason);
}

void FocusManager::activeFocusItemChanged()
{
    // Qt moved its active focus (a click into a text field, a Qt control):
    // the primary focus follows to the nearest node, unless it already holds
    // the item (its own editor inside a focused wrapper).
    QQuickItem *active = m_window->activeFocusItem();
    // With no active item the primary node is kept.
    if (!active)
        return;
    FocusNode *nearest = FocusNode::nearest(active);
    if (!nearest || nearest == m_primary)
        return;
    if (m_primary && isInside(m_primary, nearest) && m_primary->item()->hasActiveFocus())
        return;
    // Active focus landing on a scope or route does not take the primary focus from a target;
    // focusScope is the way to do that on purpose.
    if (!nearest->isFocusTarget())
        return;
    // Qt's focus is already where the user put it, so it is not moved again; forcing it to the
    // node's item could take it out of an editor nested inside.
    setPrimary(nearest, false);
}

// Returns true as soon as one stage takes the event. The stages run in a fixed order, so a focus
// node's handler can keep a key from the text editor, and the editor can keep an arrow from moving
// the focus.
bool FocusManager::dispatchKey(const AppKeyEvent &event)
{
    // A new press is never the rest of an earlier one: swallowing armed for a
    // press whose key-up reached no handler (the focus was between routes
    // then) ends here, or it would eat this press.
    if (event.isDown()) {
        if (isBackKey(event.logicalKey))
            m_guards.backKeyUp.clearSuppression();
        if (isSelectKey(event.logicalKey))
            m_guards.selectKeyUp.clearSuppression();
    }
    if (!event.synthetic) {
        m_guards.backKeyTracker.handleKeyEvent(event);
        // Decided before any handler runs, so a key that is consumed later still switches to
        // keyboard mode.
        if (eventRequestsFocusNavigation(event, m_primary, isTvMode()))
            m_inputMode.setMode(InputMode::keyboard);
        for (const HardwareKeyHook &hook : m_hardwareHooks)
            hook(event);
        // A copy: a handler may remove itself or another one.
        const auto handlers = m_hardwareHandlers;
        for (const auto &[id, handler] : handlers) {
            if (handler(event))
                return true;
        }
    }
    for (FocusNode *node = m_primary; node; node = node->parentNode()) {
        if (node->handleKey(event) == KeyResult::handled)
            return true;
    }
    // Placed ahead of traversal so that arrows move the caret; an arrow the editor leaves
    // unaccepted goes on to move the focus.
    if (deliverToTextEditor(event, m_nativeEvent))
        return true;
    // The default traversal acts on the press alone, otherwise one keystroke would move the focus
    // twice.
    if (event.isUp())
        return false;
    // Shift+Tab may arrive as Key_Backtab or as Key_Tab with the Shift modifier, and both go
    // backwards. The key is consumed even when the focus could not move, which keeps Qt's own Tab
    // handling from acting on it.
    if (event.logicalKey == Qt::Key_Tab || event.logicalKey == Qt::Key_Backtab) {
        const bool forward = event.logicalKey == Qt::Key_Tab && !(event.modifiers & Qt::ShiftModifier);
        moveFocusInChain(forward);
        return true;
    }
    // An arrow the focused node claims as its own shortcut is not traversal.
    if (ownsDirectionalKeys(m_primary, event.logicalKey))
        return false;
    if (const auto direction = arrowDirection(event.logicalKey))
        return moveFocus(*direction);
    if (event.logicalKey == Qt::Key_PageDown || event.logicalKey == Qt::Key_PageUp)
        return movePage(event.logicalKey == Qt::Key_PageDown ? TraversalDirection::down : TraversalDirection::up);
    return false;
}

// Pages by repeating single moves. With a list 600 high and a focused row of 50, 600 / 50 - 1
// gives 11 steps; with a row of 400 the sum gives 0 and is raised to 1. It returns true even if no
// step moved, so the key stays taken at the end of the list.
bool FocusManager::movePage(TraversalDirection direction)
{
    if (!m_primary || !m_primary->isFocusTarget())
        return false;
    QQuickItem *area = verticalScrollerAround(m_primary->item());
    const qreal row = m_primary->item()->height();
    // A row without height would also divide by zero below.
    if (!area || row <= 0)
        return false;
    const auto inArea = [area](const FocusNode *node) {
        for (const QQuickItem *item = node ? node->item() : nullptr; item; item = item->parentItem())
            if (item == area)
                return true;
        return false;
    };
    const int steps = std::max(1, int(area->height() / row) - 1);
    FocusNode *last = m_primary;
    for (int i = 0; i < steps && moveFocus(direction); ++i) {
        // A step can leave the list, since moveFocus searches the whole route and its neighbours.
        // The focus then goes back to the last row inside and paging stops.
        if (!inArea(m_primary)) {
            setPrimary(last, true);
            break;
        }
        last = m_primary;
    }
    return true;
}

int FocusManager::addHardwareKeyHandler(HardwareKeyHandler handler)
{
    // Counts up from 1, so 0 is never handed out and an id is not reused after removal.
    const int id = ++m_nextHandlerId;
    m_hardwareHandlers.emplace_back(id, std::move(handler));
    return id;
}

void FocusManager::removeHardwareKeyHandler(int id)
{
    std::erase_if(m_hardwareHandlers, [id](const auto &entry) { return entry.first == id; });
}

// Sends the key straight to the active item, not to the window, so it does not pass through
// eventFilter a second time. Returns true if the item accepted the key or the focus moved
// meanwhile.
bool FocusManager::deliverToTextEditor(const AppKeyEvent &event, QKeyEvent *native)
{
    if (!isTextEditingFocused())
        return false;
    QQuickItem *active = m_window->activeFocusItem();
    // A key that moved the focus on its way (Enter in a field whose
    // completion focuses the next one; a text input leaves Enter unaccepted)
    // has done its work: it must not reach the newly focused field as well.
    const auto movedFocus = [this, active] { return m_window->activeFocusItem() != active; };
    if (native) {
        // A clone is sent so that the accepted flag of Qt's original event is not disturbed while
        // dispatch goes on. It starts unaccepted, so an accepted flag afterwards means that the
        // editor took the key.
        std::unique_ptr<QEvent> copy(native->clone());
        copy->setAccepted(false);
        QCoreApplication::sendEvent(active, copy.get());
        return copy->isAccepted() || movedFocus();
    }
    // Codes from gamepadA upwards are the app's own and are not turned into a Qt key event.
    if (event.logicalKey >= AppKeys::gamepadA)
        return false;
    QKeyEvent synthetic(event.isUp() ? QEvent::KeyRelease : QEvent::KeyPress, event.logicalKey, event.modifiers,
                        event.text, event.isRepeat());
    synthetic.setAccepted(false);
    QCoreApplication::sendEvent(active, &synthetic);
    return synthetic.isAccepted() || movedFocus();
}

QQuickItem *FocusManager::routeItemFor(FocusNode *node) const
{
    FocusNode *route = node ? node->enclosingRoute() : nullptr;
    return route ? route->item() : m_window->contentItem();
}

// Searches the current route first and the adjoining groups only if that finds nothing. Returns
// false when the focus stays put, which leaves the arrow unhandled.
bool FocusManager::moveFocus(TraversalDirection direction)
{
    // With nothing focused, or only a scope or route, there is no box to measure from, so the
    // first press enters at the first target.
    if (!m_primary || !m_primary->isFocusTarget()) {
        FocusNode *first = firstTargetUnder(m_primary ? m_primary->item() : m_window->contentItem());
        return first && requestFocus(first);
    }
    QQuickItem *root = routeItemFor(m_primary);
    const std::vector<FocusCandidate> candidates = collectFocusCandidates(*root);
    const FocusNode *origin = traversalOrigin();
    const QRectF from = boxIn(*origin, *root);
    const FocusNode *route = m_primary->enclosingRoute();
    // A looping route wraps round at the edges of its own item, and its focus never leaves for
    // adjoining groups.
    const std::optional<std::size_t> found = route && route->loops()
            ? pickInDirectionWrapping(from, QRectF(0, 0, root->width(), root->height()), candidates, direction, origin)
            : pickInDirection(from, candidates, direction, origin);
    if (!found)
        return moveIntoAdjoining(direction);
    setPrimary(candidates[*found].node, true);
    return true;
}

const FocusNode *FocusManager::traversalOrigin() const
{
    const QQuickItem *item = m_primary->item();
    if (item->width() > 0 && item->height() > 0)
        return m_primary;
    // The climb stops at the route, so an empty anchor with no focus target around it inside the
    // route is measured from itself.
    for (const FocusNode *node = m_primary->parentNode(); node && !node->isRoute(); node = node->parentNode()) {
        if (node->isFocusTarget())
            return node;
    }
    return m_primary;
}

bool FocusManager::leavesForAdjoining(const FocusNode *route) const
{
    // Focus already inside an adjoining group gets no second hop from here to another one.
    return route && !route->loops() && !m_primary->enclosingAdjoining();
}

// Measures in the window's coordinates, because the groups lie outside the route's item. Requires
// a primary node; moveFocus has checked that before calling.
bool FocusManager::moveIntoAdjoining(TraversalDirection direction)
{
    const FocusNode *route = m_primary->enclosingRoute();
    if (!leavesForAdjoining(route))
        return false;
    QQuickItem *root = m_window->contentItem();
    std::vector<FocusCandidate> candidates = collectFocusCandidates(*root);
    // Drops candidates inside the current route too, as moveFocus has just searched those without
    // success.
    std::erase_if(candidates,
                  [&](const FocusCandidate &candidate) { return !inAdjoiningBeside(candidate.node, route); });
    const FocusNode *origin = traversalOrigin();
    const std::optional<std::size_t> found = pickInDirection(boxIn(*origin, *root), candidates, direction, origin);
    if (!found)
        return false;
    setPrimary(candidates[*found].node, true);
    return true;
}

// Starts from the primary node's item, or from the first target when no target has focus. Returns
// false once the walk is back at its start.
bool FocusManager::moveFocusInChain(bool forward)
{
    if (!m_primary || !m_primary->isFocusTarget()) {
        FocusNode *first = firstTargetUnder(m_primary ? m_primary->item() : m_window->contentItem());
        return first && requestFocus(first);
    }
    const FocusNode *route = m_primary->enclosingRoute();
    const bool adjoiningToo = leavesForAdjoining(route);
    QQuickItem *start = m_primary->item();
    QQuickItem *item = start;
    // Qt's focus chain, kept to the focus targets of the current route and
    // the groups adjoining it; it loops, so the walk ends when it comes back
    // round.
    for (int guard = 0; guard < 100000; ++guard) {
        item = item->nextItemInFocusChain(forward);
        if (!item || item == start)
            return false;
        FocusNode *node = FocusNode::of(item);
        if (!node || !node->isFocusTarget() || node->skipTraversal() || !node->isActive() || !item->isVisible()
            || !item->isEnabled())
            continue;
        // With no enclosing route there is no limit, and a target anywhere in the window will do.
        if (route && !isInside(node, route) && !(adjoiningToo && inAdjoiningBeside(node, route)))
            continue;
        setPrimary(node, true);
        return true;
    }
    return false;
}

bool FocusManager::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        const std::optional<AppKeyEvent> translated = m_translator.translate(*keyEvent);
        if (!translated)
            return true; // an X11 auto-repeat release
        // Set only while this dispatch runs, so that deliverToTextEditor can pass on the real
        // event. It must be cleared again because Qt's event does not outlive the filter call.
        m_nativeEvent = keyEvent;
        const bool handled = dispatchKey(*translated);
        m_nativeEvent = nullptr;
        return handled;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::HoverMove:
    case QEvent::TouchBegin:
        // Pointer events only switch the mode; returning false lets Qt deliver them as usual.
        m_inputMode.setMode(InputMode::pointer);
        return false;
    case QEvent::FocusOut:
        // Key releases go elsewhere once the window loses focus, so key state held by the
        // translator would go stale.
        m_translator.clear();
        return false;
    default:
        return false;
    }
}

QObject *FocusManager::keyTarget() const
{
    return m_primary;
}

bool FocusManager::isKeyTargetAttached(const QObject *target) const
{
    const auto *node = qobject_cast<const FocusNode *>(target);
    return node && node->item() && node->item()->window();
}

void FocusManager::deliverKey(QObject *target, const AppKeyEvent &event)
{
    auto *node = qobject_cast<FocusNode *>(target);
    // The full road, with editor and traversal, applies only while the target is still primary. A
    // null target with no primary node also takes this branch, so hardware handlers still get
    // their turn.
    if (node == m_primary) {
        dispatchKey(event);
        return;
    }
    // Focus has moved on since the key-down: only the node that saw it and
    // its ancestors hear the key-up.
    for (FocusNode *n = node; n; n = n->parentNode()) {
        if (n->handleKey(event) == KeyResult::handled)
            return;
    }
}

void FocusManager::afterNextFrame(std::function<void()> work)
{
    m_frames->scheduleFrame();
    m_frames->addPostFrameCallback(std::move(work));
}

void FocusManager::requestFrame()
{
    m_frames->scheduleFrame();
}

bool FocusManager::isWindowActive() const
{
    return m_window->isActive();
}

void runAfterNextFrame(FocusManager *manager, std::function<void()> work)
{
    if (!manager) {
        runInNextTurn(std::move(work));
        return;
    }
    manager->frames().addPostFrameCallback(std::move(work));
    manager->frames().scheduleFrame();
}

} // namespace zorvan
