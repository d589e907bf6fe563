/*
 * Follows the focus flag of the nearest enclosing wrapper that delegates its border. Completion, a
 * new parent or scene, and a change of the wrapper's delegation all lead to findScope, which swaps
 * the connections and signals what changed.
 */
#include "app/focus/card_focus_border.h"

#include "app/focus/focusable_wrapper.h"

namespace zorvan {

FocusableWrapperState *CardFocusScope::maybeOf(const QQuickItem *item)
{
    // The walk starts at the parent, so an item is never its own scope; a wrapper that does not
    // delegate is passed over and the search goes on upwards.
    for (QQuickItem *p = item ? item->parentItem() : nullptr; p; p = p->parentItem()) {
        auto *wrapper = qobject_cast<FocusableWrapperState *>(p);
        if (wrapper && wrapper->property("delegateFocusBorder").toBool())
            return wrapper;
    }
    return nullptr;
}

CardFocusBorderState::CardFocusBorderState(QQuickItem *parent) : QQuickItem(parent) {}

bool CardFocusBorderState::isFocused() const
{
    return m_scope && m_scope->showFocus();
}

void CardFocusBorderState::componentComplete()
{
    QQuickItem::componentComplete();
    findScope();
}

void CardFocusBorderState::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemParentHasChanged || change == ItemSceneChange)
        findScope();
}

void CardFocusBorderState::findScope()
{
    // Changes during construction are skipped; componentComplete does the first search.
    if (!isComponentComplete())
        return;
    FocusableWrapperState *scope = CardFocusScope::maybeOf(this);
    if (scope == m_scope)
        return;
    // Read before m_scope is replaced, so focusedChanged goes out only if the flag differs between
    // the old and new scope.
    const bool wasFocused = isFocused();
    disconnect(m_focusConnection);
    disconnect(m_optionsConnection);
    m_scope = scope;
    if (scope) {
        m_focusConnection =
                connect(scope, &FocusableWrapperState::showFocusChanged, this, &CardFocusBorderState::focusedChanged);
        // A wrapper that stops delegating its border is no scope any more.
        m_optionsConnection =
                connect(scope, &FocusableWrapperState::delegateFocusBorderChanged, this, [this] { findScope(); });
    }
    Q_EMIT scopeChanged();
    if (wasFocused != isFocused())
        Q_EMIT focusedChanged();
}

} // namespace zorvan
