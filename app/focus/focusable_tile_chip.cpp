/*
 * Ties tiles and chips to a focus node and reacts when that node gains or loses focus. A binding
 * holds the node and its listener; the mixins choose between the caller's node and the element's
 * own, and centre the node's item when focus arrives in keyboard mode. The chip adds a focused
 * flag and turns key events into callbacks, sharing the window's key guards through the node's
 * manager.
 */
#include "app/focus/focusable_tile_chip.h"

#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/keys/key_classification.h"
#include "app/utils/scroll_utils.h"

#include <QQuickItem>

namespace zorvan {

namespace {

bool inKeyboardMode(const FocusNode *node)
{
    FocusManager *manager = node ? node->manager() : nullptr;
    return manager && manager->inputMode().isKeyboardMode();
}

void centre(const std::function<void(QQuickItem *)> &scroll, const FocusNode *node)
{
    // Works on the node's item, which for a caller's node may sit inside the tile or chip rather
    // than be it. `node` must not be null; callers test it first.
    if (scroll)
        scroll(node->item());
    else
        scrollItemToCenter(node->item());
}

} // namespace

void FocusNodeBinding::bind(FocusNode *node, Listener listener, FocusNode::Handler handler)
{
    // The old node is released first, so at most one listener is connected. A null node leaves the
    // binding empty.
    unbind();
    m_node = node;
    if (!node)
        return;
    m_listener = QObject::connect(node, &FocusNode::hasFocusChanged, node, std::move(listener));
    if (handler) {
        node->setKeyHandler(std::move(handler));
        m_ownsHandler = true;
    }
}

void FocusNodeBinding::unbind()
{
    QObject::disconnect(m_listener);
    // A node deleted meanwhile reads as null here. The handler is cleared only if `bind` set one;
    // the mixins pass none, so a handler their node got elsewhere stays.
    if (m_node && m_ownsHandler)
        m_node->setKeyHandler({});
    m_ownsHandler = false;
    m_node = nullptr;
}

void FocusableTileStateMixin::bindFocusNode(QQuickItem &tile, FocusNode *given)
{
    // Keeps what the caller passed, not the node chosen, so that a repeated null in
    // `updateFocusNode` does not rebind an element using its own node.
    m_given = given;
    FocusNode *node = given ? given : FocusNode::of(&tile, true);
    m_binding.bind(node, [this](bool hasFocus) { onFocusChange(hasFocus); });
}

void FocusableTileStateMixin::updateFocusNode(QQuickItem &tile, FocusNode *given)
{
    if (given != m_given)
        bindFocusNode(tile, given);
}

void FocusableTileStateMixin::onFocusChange(bool hasFocus)
{
    FocusNode *node = m_binding.node();
    if (hasFocus && node && inKeyboardMode(node))
        centre(scrollToCenter, node);
}

FocusableChipStateMixin::FocusableChipStateMixin(QString debugLabel, Clock &clock)
    : m_debugLabel(std::move(debugLabel)), m_longPress(clock)
{}

FocusableChipStateMixin::~FocusableChipStateMixin()
{
    // Ended before the reset, so that a long press still pending finds its life token dead.
    m_life.end();
    m_longPress.reset();
}

void FocusableChipStateMixin::bindFocusNode(QQuickItem &chip, FocusNode *given)
{
    m_given = given;
    FocusNode *node = given;
    if (!node) {
        node = FocusNode::of(&chip, true);
        // Only the chip's own node is labelled; a caller's node keeps its label.
        node->setDebugLabel(m_debugLabel);
    }
    m_binding.bind(node, [this](bool hasFocus) { onFocusChange(hasFocus); });
}

void FocusableChipStateMixin::updateFocusNode(QQuickItem &chip, FocusNode *given)
{
    if (given != m_given)
        bindFocusNode(chip, given);
}

void FocusableChipStateMixin::unmount()
{
    m_mounted = false;
    m_longPress.reset();
}

void FocusableChipStateMixin::onFocusChange(bool hasFocus)
{
    if (!m_mounted)
        return;
    if (m_focused != hasFocus) {
        // Set before the callback, so `isFocused()` already gives the new answer inside it.
        m_focused = hasFocus;
        if (focusedChanged)
            focusedChanged(hasFocus);
    }
    if (!hasFocus) {
        m_longPress.reset();
        return;
    }
    if (inKeyboardMode(m_binding.node()))
        centre(scrollToCenter, m_binding.node());
}

KeyPressGuards *FocusableChipStateMixin::guards() const
{
    FocusNode *node = m_binding.node();
    FocusManager *manager = node ? node->manager() : nullptr;
    return manager ? &manager->guards() : nullptr;
}

// The order of the checks decides who gets a key. Without a manager, reached through the node,
// nothing is handled.
KeyResult FocusableChipStateMixin::handleChipKeyEvent(const AppKeyEvent &event, const ChipKeyCallbacks &callbacks)
{
    KeyPressGuards *keyGuards = guards();
    if (!keyGuards)
        return KeyResult::ignored;
    if (handleBackKeyAction(*keyGuards, event, callbacks.onBack) == KeyResult::handled)
        return KeyResult::handled;
    if (keyGuards->selectKeyUp.consumeIfSuppressed(event)) {
        // The release is swallowed, but it still ends the press the long-press controller may be
        // following.
        if (event.isUp() && isSelectKey(event.logicalKey))
            m_longPress.reset();
        return KeyResult::handled;
    }
    if (isSelectKey(event.logicalKey)) {
        if (!callbacks.onLongPress)
            return handleOneShotSelect(event, callbacks.onSelect);
        const LifeGuard::Token life = m_life.token();
        // The token is tested first because `m_mounted` is read through `this`, which may be gone
        // by the time the long press fires.
        auto canFire = [this, life] { return life.alive() && m_mounted; };
        return m_longPress.handleKeyEvent(*keyGuards, event, canFire, callbacks.onLongPress, callbacks.onSelect);
    }
    // From here on a release does nothing, so the keys below act on presses and repeats.
    if (event.isUp())
        return KeyResult::ignored;
    const int key = event.logicalKey;
    if (isContextMenuKey(key) && callbacks.onLongPress) {
        m_longPress.reset();
        callbacks.onLongPress();
        return KeyResult::handled;
    }
    auto run = [](const std::function<void()> &action) {
        if (!action)
            return KeyResult::ignored;
        action();
        return KeyResult::handled;
    };
    if (isLeftKey(key))
        return run(callbacks.onNavigateLeft);
    if (isRightKey(key)) {
        run(callbacks.onNavigateRight);
        return KeyResult::handled;
    }
    // Like Right, Down counts as handled even without a callback, while Left and Up without one
    // are reported as ignored.
    if (isDownKey(key)) {
        run(callbacks.onNavigateDown);
        return KeyResult::handled;
    }
    if (isUpKey(key))
        return run(callbacks.onNavigateUp);
    return KeyResult::ignored;
}

} // namespace zorvan
