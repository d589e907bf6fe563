/*
 * Makes a QML item focusable: it owns a focus node, turns the keys that node receives into
 * signals, and scrolls itself into view when focused in keyboard mode. The node is made on demand
 * and calls back into the element for keys and focus changes. Joining a window supplies the
 * manager, and with it the key guards, input mode and frame callbacks; until then keys are ignored
 * and autofocus waits. Scrolling and autofocus run after a frame and check the element's state
 * again by then.
 */
#include "app/focus/focusable_wrapper.h"

#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/focus_traversal.h"
#include "app/focus/frame_scheduler.h"
#include "app/keys/key_classification.h"

#include <QEasingCurve>
#include <QMetaMethod>
#include <QPropertyAnimation>
#include <QQuickWindow>

#include <cmath>

namespace zorvan {

// Gives the amount to add to the scroll position, or nothing when the element may stay put. `top`
// is measured from the viewport's top edge, so it already reflects the current scroll position.
std::optional<qreal> focusScrollChange(qreal top, qreal height, qreal viewport, bool onlyNearEdges)
{
    constexpr qreal margin = 8;
    // The distance from the viewport's centre to the element's. With a viewport of 600, a height
    // of 100 and a top of 500, it is 500 + 50 - 300 = 250, and scrolling by 250 puts the top at
    // 250 and the centre at 300.
    const qreal delta = top + height / 2 - viewport / 2;
    if (onlyNearEdges) {
        // With a viewport of 600 the quiet zone runs from 120 to 480: an element at 130 with
        // height 100 spans 122 to 238 with its margins and stays.
        if (top - margin >= 0.2 * viewport && top + height + margin <= 0.8 * viewport)
            return std::nullopt;
    } else if (std::abs(delta) < height / 2) {
        return std::nullopt;
    }
    // Centring a tall element would push its top out of view, so its top is placed 16 below the
    // edge instead. Viewport 400, height 500, top 300: the delta is 350, 292 - 350 is below 8, and
    // the change becomes 284.
    if ((top - margin) - delta < margin)
        return top - 16;
    return delta;
}

FocusableWrapperState::FocusableWrapperState(QQuickItem *parent) : QQuickItem(parent)
{
    // The element's node is made, and labelled, as soon as any option is set.
    for (void (FocusableWrapperState::*option)() :
         {&FocusableWrapperState::autofocusChanged, &FocusableWrapperState::selectLongPressChanged,
          &FocusableWrapperState::autoScrollChanged, &FocusableWrapperState::scrollOnlyNearEdgesChanged,
          &FocusableWrapperState::borderRadiusChanged, &FocusableWrapperState::focusColorChanged,
          &FocusableWrapperState::useBackgroundFocusChanged, &FocusableWrapperState::delegateFocusBorderChanged,
          &FocusableWrapperState::useFocusGlowChanged, &FocusableWrapperState::disableScaleChanged,
          &FocusableWrapperState::focusScaleChanged, &FocusableWrapperState::semanticLabelChanged,
          &FocusableWrapperState::semanticValueChanged})
        connect(this, option, this, &FocusableWrapperState::labelNode);
}

void FocusableWrapperState::labelNode()
{
    // A label the element's own node was given ("FocusNode.debugLabel") stays.
    FocusNode *node = ensureNode();
    // A semantic label replaces whatever label the node has; the default only fills an empty one.
    if (!m_semanticLabel.isEmpty())
        node->setDebugLabel(m_semanticLabel);
    else if (node->debugLabel().isEmpty())
        node->setDebugLabel(QStringLiteral("FocusableWrapper"));
}

void FocusableWrapperState::bindNode(FocusNode *node)
{
    m_node = node;
    if (m_node->debugLabel().isEmpty())
        m_node->setDebugLabel(QStringLiteral("FocusableWrapper"));
    // The handler holds a bare `this`, which is why the destructor takes it off the node. The
    // focus connection needs no such care, since Qt drops it with the element.
    m_node->setKeyHandler([this](const AppKeyEvent &event) { return handleKey(event); });
    connect(m_node, &FocusNode::hasFocusChanged, this, &FocusableWrapperState::handleFocusChange);
}

FocusNode *FocusableWrapperState::ensureNode() const
{
    // Made on first use, not in the constructor: the QML engine gives an
    // object it creates its own QML data after the constructor ran, and a node
    // attached before that would be lost.
    if (!m_node)
        const_cast<FocusableWrapperState *>(this)->bindNode(
                FocusNode::of(const_cast<FocusableWrapperState *>(this), true));
    return m_node;
}

FocusableWrapperState::~FocusableWrapperState()
{
    m_longPress.reset();
    if (m_node)
        m_node->setKeyHandler({});
}

bool FocusableWrapperState::canRequestFocus() const
{
    return ensureNode()->canRequestFocus();
}

void FocusableWrapperState::setCanRequestFocus(bool value)
{
    // The flag lives on the node, so reading or setting it creates the node if there is none yet.
    if (ensureNode()->canRequestFocus() == value)
        return;
    ensureNode()->setCanRequestFocus(value);
    Q_EMIT canRequestFocusChanged();
}

bool FocusableWrapperState::isClickable() const
{
    return isGiven(&FocusableWrapperState::select) || isGiven(&FocusableWrapperState::longPress);
}

bool FocusableWrapperState::requestFocus()
{
    return ensureNode()->requestFocus();
}

bool requestFocusOnItem(QQuickItem *item)
{
    if (auto *wrapper = qobject_cast<FocusableWrapperState *>(item))
        return wrapper->requestFocus();
    // An item without a node is not given one; it yields false, as null does.
    if (FocusNode *node = item ? FocusNode::of(item) : nullptr) {
        node->requestFocus();
        return true;
    }
    return false;
}

template <typename Signal>
bool FocusableWrapperState::isGiven(Signal signal) const
{
    // An option counts as given when something is connected to its signal. That lets a key nobody
    // listens for be reported as ignored instead of being swallowed.
    return isSignalConnected(QMetaMethod::fromSignal(signal));
}

// Steps run from strongest claim to weakest: the Select suppressor, the element's own handler,
// Back, Select, then the context menu and arrows. A step that answers anything but ignored ends
// the event.
KeyResult FocusableWrapperState::handleKey(const AppKeyEvent &event)
{
    if (!m_manager)
        return KeyResult::ignored;
    KeyPressGuards &guards = m_manager->guards();
    if (guards.selectKeyUp.consumeIfSuppressed(event)) {
        if (event.isUp() && isSelectKey(event.logicalKey))
            m_longPress.reset();
        return KeyResult::handled;
    }
    if (m_keyEventHandler) {
        const KeyResult own = m_keyEventHandler(event);
        if (own != KeyResult::ignored)
            return own;
    }
    if (isGiven(&FocusableWrapperState::back)) {
        const KeyResult result = handleBackKeyAction(guards, event, [this] { Q_EMIT back(); });
        if (result != KeyResult::ignored)
            return result;
    }
    if (isSelectKey(event.logicalKey)) {
        const bool hasSelect = isGiven(&FocusableWrapperState::select);
        if (m_selectLongPress) {
            QPointer<FocusableWrapperState> self(this);
            const auto onSelect = [this, hasSelect] {
                if (hasSelect)
                    Q_EMIT select();
            };
            const bool hasLongPress = isGiven(&FocusableWrapperState::longPress);
            // The callbacks may run after this call returns, so they hold a guarded pointer: a
            // long press does not fire once the element is deleted or out of its window.
            return m_longPress.handleKeyEvent(
                    guards, event, [self] { return self && self->window(); },
                    [self, hasLongPress] {
                        if (self && hasLongPress)
                            Q_EMIT self->longPress();
                    },
                    onSelect);
        }
        // With neither long press enabled nor a `select` listener, the key falls through and ends
        // up ignored.
        if (hasSelect)
            return handleOneShotSelect(event, [this] { Q_EMIT select(); });
    }
    if (!event.isDown() && !event.isRepeat())
        return KeyResult::ignored;
    // Handled even when nobody listens for `longPress`, unlike on a chip. The reset drops a Select
    // press still being followed.
    if (isContextMenuKey(event.logicalKey)) {
        m_longPress.reset();
        if (isGiven(&FocusableWrapperState::longPress))
            Q_EMIT longPress();
        return KeyResult::handled;
    }
    const auto arrow = [this](auto signal) {
        if (!isGiven(signal))
            return KeyResult::ignored;
        Q_EMIT(this->*signal)();
        return KeyResult::handled;
    };
    switch (event.logicalKey) {
    case Qt::Key_Up:
        return arrow(&FocusableWrapperState::navigateUp);
    case Qt::Key_Down:
        return arrow(&FocusableWrapperState::navigateDown);
    case Qt::Key_Left:
        return arrow(&FocusableWrapperState::navigateLeft);
    case Qt::Key_Right:
        return arrow(&FocusableWrapperState::navigateRight);
    default:
        return KeyResult::ignored;
    }
}

void FocusableWrapperState::handleFocusChange(bool focused)
{
    if (focused == m_focused)
        return;
    // Read before and after the change, so that its signal goes out only when the answer really
    // differs.
    const bool showed = showFocus();
    m_focused = focused;
    Q_EMIT focusedChanged();
    if (showed != showFocus())
        Q_EMIT showFocusChanged();
    if (!focused)
        m_longPress.reset();
    if (focused && m_autoScroll && m_keyboardMode && m_manager) {
        QPointer<FocusableWrapperState> self(this);
        // The scroll waits for the next frame and asks for one. The element may be deleted, lose
        // focus or leave its window by then: the guarded pointer covers the first,
        // `scrollIntoView` checks the other two.
        m_manager->frames().addPostFrameCallback([self] {
            if (self)
                self->scrollIntoView();
        });
        m_manager->frames().scheduleFrame();
    }
    Q_EMIT focusChange(focused);
}

void FocusableWrapperState::scrollIntoView()
{
    if (!m_focused || !window())
        return;
    QQuickItem *area = verticalScrollerAround(this);
    if (!area)
        return;
    const qreal top = mapToItem(area, QPointF(0, 0)).y();
    const std::optional<qreal> change = focusScrollChange(top, height(), area->height(), m_scrollOnlyNearEdges);
    // A NaN would pass through the clamp below and reach the scroller as its target.
    if (!change || !std::isfinite(*change))
        return;
    const qreal originY = area->property("originY").toReal();
    const qreal maxY = originY + area->property("contentHeight").toReal() - area->height();
    // `verticalScrollerAround` returns only areas with content taller than themselves, so `maxY`
    // is above `originY`, as `std::clamp` needs. With origin 0, content 1000 and height 600,
    // `maxY` is 400: position 300 plus a change of 250 stops at 400. A ListView's origin can
    // differ from 0, hence `originY`.
    const qreal target = std::clamp(area->property("contentY").toReal() + *change, originY, maxY);
    if (m_scrollAnimation)
        m_scrollAnimation->stop();
    // No start value is set, so the run begins at the current position, even when it replaces one
    // cut short. The scroller is the parent, so the animation cannot outlive it.
    m_scrollAnimation = new QPropertyAnimation(area, "contentY", area);
    m_scrollAnimation->setDuration(200);
    m_scrollAnimation->setEasingCurve(QEasingCurve::InOutCubic);
    m_scrollAnimation->setEndValue(target);
    m_scrollAnimation->start(QAbstractAnimation::DeleteWhenStopped);
}

void FocusableWrapperState::componentComplete()
{
    QQuickItem::componentComplete();
    // QML's handlers are connected by now: `clickable` reads them.
    Q_EMIT clickableChanged();
    labelNode();
    // Must come before `autofocusOnce`, which does nothing without a manager. The element may have
    // entered its window before completion, when autofocus was still refused, so it is tried again
    // here.
    windowChanged();
    autofocusOnce();
}

void FocusableWrapperState::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange) {
        windowChanged();
        autofocusOnce();
    }
}

void FocusableWrapperState::autofocusOnce()
{
    // Asked for once, after the frame that first shows the element.
    if (!m_autofocus || m_autofocusAsked || !m_manager || !isComponentComplete())
        return;
    // Set when asking, not when focus arrives: an ask that is dropped, or a later move to another
    // window, does not lead to a second one.
    m_autofocusAsked = true;
    QPointer<FocusableWrapperState> self(this);
    m_manager->frames().addPostFrameCallback([self] {
        // An ask its element withdrew before the frame (a list its host
        // holds back meanwhile) is dropped: it would take the focus from
        // where the host has put it.
        if (self && self->m_autofocus && !self->m_focused)
            self->requestFocus();
    });
    m_manager->frames().scheduleFrame();
}

void FocusableWrapperState::windowChanged()
{
    ensureNode();
    FocusManager *manager = window() ? FocusManager::of(*window()) : nullptr;
    // A scene change that leaves the manager the same keeps the connection and cached modes as
    // they are.
    if (manager == m_manager)
        return;
    // Otherwise the previous window's mode changes would still reach this element.
    disconnect(m_modeConnection);
    m_manager = manager;
    // Taken before the cached mode changes, for the comparison at the end.
    const bool showed = showFocus();
    const bool wasKeyboard = m_keyboardMode;
    m_keyboardMode = manager && manager->inputMode().isKeyboardMode();
    if (manager) {
        m_modeConnection = connect(&manager->inputMode(), &InputModeTracker::modeChanged, this, [this] {
            const bool showed = showFocus();
            m_keyboardMode = m_manager && m_manager->inputMode().isKeyboardMode();
            Q_EMIT keyboardModeChanged();
            if (showed != showFocus())
                Q_EMIT showFocusChanged();
        });
    }
    if (wasKeyboard != m_keyboardMode)
        Q_EMIT keyboardModeChanged();
    if (showed != showFocus())
        Q_EMIT showFocusChanged();
    // Without a window the element counts as not on TV.
    const bool tv = manager && manager->isTvMode();
    if (tv != m_tvMode) {
        m_tvMode = tv;
        Q_EMIT tvModeChanged();
    }
}

} // namespace zorvan
