/*
 * Looks up the window, focus manager or navigator from the page's view on each call and keeps none
 * of them. Once the view is destroyed the QPointer reads null: snack bars and pops do nothing and
 * keyboard mode reads false.
 */
#include "app/navigation/view_handle.h"

#include "app/focus/focus_manager.h"
#include "app/focus/frame_scheduler.h"
#include "app/navigation/navigator.h"
#include "app/utils/async/next_turn.h"
#include "app/widgets/snack_bar.h"

#include <QQuickWindow>

namespace zorvan {

void ViewHandle::afterNextFrame(std::function<void()> action) const
{
    QQuickWindow *window = m_view ? m_view->window() : nullptr;
    FocusManager *focus = window ? FocusManager::of(*window) : nullptr;
    // With no view, window or focus manager the action is still not dropped; it goes to the next
    // turn instead.
    if (!focus) {
        runInNextTurn(std::move(action));
        return;
    }
    focus->frames().addPostFrameCallback(std::move(action));
    focus->frames().scheduleFrame();
}

bool ViewHandle::isKeyboardMode() const
{
    QQuickWindow *window = m_view ? m_view->window() : nullptr;
    FocusManager *focus = window ? FocusManager::of(*window) : nullptr;
    return focus && focus->inputMode().isKeyboardMode();
}

void ViewHandle::showSnackBar(const QString &text, int style) const
{
    if (!m_view)
        return;
    // Any style other than 1 or 2, such as 0 or 7, shows the plain bar.
    switch (style) {
    case 1:
        showSuccessSnackBar(m_view, text);
        break;
    case 2:
        showErrorSnackBar(m_view, text);
        break;
    default:
        showAppSnackBar(m_view, text);
        break;
    }
}

void ViewHandle::pop(const QVariant &result) const
{
    if (Navigator *navigator = m_view ? Navigator::of(m_view) : nullptr)
        navigator->pop(result);
}

} // namespace zorvan
