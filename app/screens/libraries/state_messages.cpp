/*
 * Holds the behaviour behind a state message's action button: when it shows, what it runs and
 * which keys it answers. QML sets the callbacks and hands over the button, on which
 * setActionButton installs a key handler that reads the callbacks at each key press, so later
 * changes to them need no new handler.
 */
#include "app/screens/libraries/state_messages.h"

#include "app/focus/focus_manager.h"
#include "app/focus/focusable_wrapper.h"
#include "app/focus/key_actions.h"
#include "app/keys/key_classification.h"

#include <QQuickWindow>

namespace zorvan {

StateMessageState::StateMessageState(QQuickItem *parent) : QQuickItem(parent)
{
    // showsAction is computed from the callback and the label together, so a change of either has
    // to announce it.
    connect(this, &StateMessageState::actionCallbackChanged, this, &StateMessageState::showsActionChanged);
    connect(this, &StateMessageState::actionLabelChanged, this, &StateMessageState::showsActionChanged);
    connect(this, &StateMessageState::actionIconChanged, this, &StateMessageState::effectiveActionIconChanged);
    connect(this, &StateMessageState::defaultActionIconChanged, this, &StateMessageState::effectiveActionIconChanged);
}

void StateMessageState::setActionCallback(const QJSValue &callback)
{
    if (m_action.strictlyEquals(callback))
        return;
    m_action = callback;
    Q_EMIT actionCallbackChanged();
}

// Returns whether there was a function to run, not how it ended. The by-value parameter holds the
// function even if the callback replaces the property it came from.
bool StateMessageState::call(QJSValue callback)
{
    if (!callback.isCallable())
        return false;
    callback.call();
    return true;
}

void StateMessageState::runAction()
{
    if (showsAction())
        call(m_action);
}

bool StateMessageState::focusAction()
{
    return m_button && showsAction() && m_button->requestFocus();
}

// The previous button loses its handler first, or its keys would go on running this state's
// callbacks.
void StateMessageState::setActionButton(FocusableWrapperState *button)
{
    if (m_button == button)
        return;
    if (m_button)
        m_button->setKeyEventHandler({});
    m_button = button;
    if (m_button) {
        // The button may outlive this state, so the handler holds a guarded pointer and ignores
        // keys once the state is gone.
        QPointer<StateMessageState> self(this);
        m_button->setKeyEventHandler([self](const AppKeyEvent &event) {
            if (!self)
                return KeyResult::ignored;
            // Back comes before the press filter below, so its release reaches handleBackKeyAction
            // too.
            if (isBackKey(event.logicalKey) && self->m_back.isCallable()) {
                QQuickWindow *window = self->window();
                FocusManager *manager = window ? FocusManager::of(*window) : nullptr;
                if (!manager)
                    return KeyResult::ignored;
                return handleBackKeyAction(manager->guards(), event, [self] {
                    if (self)
                        call(self->m_back);
                });
            }
            if (!event.isDown() && !event.isRepeat())
                return KeyResult::ignored;
            // With no Up callback, call returns false and the key ends as ignored, which leaves it
            // to the default traversal.
            if (event.logicalKey == Qt::Key_Up && call(self->m_navigateUp))
                return KeyResult::handled;
            if (event.logicalKey == Qt::Key_Left && call(self->m_navigateLeft))
                return KeyResult::handled;
            return KeyResult::ignored;
        });
    }
    Q_EMIT actionButtonChanged();
}

} // namespace zorvan
