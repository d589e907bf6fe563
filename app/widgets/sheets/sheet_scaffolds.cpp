/*
 * Gives two kinds of QML page their Back handling, and the scrolling one its first keyboard focus.
 * Once complete, an item turns its own focus node into a scope whose key handler ends in the back
 * signal or in the shared Back navigation; the sheet page does so only when QML listens to back.
 * The first focus is tried at completion, on a scene change and on a change of input mode, and
 * m_firstFocusAsked lets just one of these tries through.
 */
#include "app/widgets/sheets/sheet_scaffolds.h"

#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/frame_scheduler.h"
#include "app/focus/key_actions.h"
#include "app/keys/key_classification.h"
#include "app/navigation/navigator.h"
#include "app/theme/theme_log.h"
#include "app/utils/item_tree.h"
#include "app/utils/logging/app_logger.h"
#include "app/widgets/sheets/overlay_sheet.h"

#include <QQuickWindow>

namespace zorvan {

namespace {

// Walks up the parents starting at the node itself, so a node counts as inside itself; a null node
// gives false.
bool inside(const FocusNode *node, const FocusNode *ancestor)
{
    for (const FocusNode *n = node; n; n = n->parentNode()) {
        if (n == ancestor)
            return true;
    }
    return false;
}

} // namespace

SheetPageState::SheetPageState(QQuickItem *parent) : QQuickItem(parent) {}

void SheetPageState::componentComplete()
{
    QQuickItem::componentComplete();
    // QML's handlers are connected by now.
    m_hasBack = isSignalConnected(QMetaMethod::fromSignal(&SheetPageState::back));
    // The answer is taken once, here: a handler connected later changes neither hasBack nor the
    // keys this item takes.
    if (!m_hasBack)
        return;
    Q_EMIT hasBackChanged();
    // A focus element that never takes the focus itself and answers Back.
    FocusNode *node = FocusNode::of(this, true);
    node->setScope(true);
    node->setKeyHandler([this](const AppKeyEvent &event) {
        FocusManager *focus = window() ? FocusManager::of(*window()) : nullptr;
        if (!focus || !isBackKey(event.logicalKey))
            return KeyResult::ignored;
        return handleBackKeyAction(focus->guards(), event, [this] { Q_EMIT back(); });
    });
}

void SheetPageState::closeSheet()
{
    // A std::exception from closeAdaptive ends here as a logged warning, so the QML caller does
    // not have to handle a sheet that is already gone.
    try {
        OverlaySheetController::closeAdaptive(this);
    } catch (const std::exception &) {
        appLogger(lcNavigation())
                .warning(QStringLiteral("A sheet's close button found no sheet to close"),
                         errorText(std::current_exception()));
    }
}

FocusedScrollScaffoldState::FocusedScrollScaffoldState(QQuickItem *parent) : QQuickItem(parent)
{
    // appBarInFocus is computed from appBarFocusable, so its bindings would go stale if this
    // change were not passed on.
    connect(this, &FocusedScrollScaffoldState::appBarFocusableChanged, this,
            &FocusedScrollScaffoldState::appBarInFocusChanged);
}

FocusManager *FocusedScrollScaffoldState::manager() const
{
    return window() ? FocusManager::of(*window()) : nullptr;
}

void FocusedScrollScaffoldState::componentComplete()
{
    QQuickItem::componentComplete();
    FocusNode *node = FocusNode::of(this, true);
    node->setScope(true);
    node->setKeyHandler([this](const AppKeyEvent &event) {
        // Asked anew for each key, unlike the sheet page's stored flag, so a handler connected to
        // back after completion still takes effect.
        if (!hasBackAction())
            return handleBackKeyNavigation(this, event);
        FocusManager *focus = manager();
        if (!focus || !isBackKey(event.logicalKey))
            return KeyResult::ignored;
        return handleBackKeyAction(focus->guards(), event, [this] { Q_EMIT back(); });
    });
    placeFirstFocusOnce();
}

bool FocusedScrollScaffoldState::hasBackAction() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&FocusedScrollScaffoldState::back));
}

bool FocusedScrollScaffoldState::isPoppable() const
{
    Navigator *navigator = Navigator::of(const_cast<FocusedScrollScaffoldState *>(this));
    Route *current = navigator ? navigator->currentRoute() : nullptr;
    // The current route must contain this page; otherwise goBack on a covered page would pop the
    // route lying over it.
    return current && navigator->canPop() && holdsItem(current->item(), this);
}

void FocusedScrollScaffoldState::goBack()
{
    if (hasBackAction())
        Q_EMIT back();
    else if (isPoppable())
        Navigator::of(this)->maybePop();
}

void FocusedScrollScaffoldState::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // An item completed before it has a window finds no focus manager; entering a scene gives it
    // another try.
    if (change == ItemSceneChange)
        placeFirstFocusOnce();
}

void FocusedScrollScaffoldState::placeFirstFocusOnce()
{
    FocusManager *focus = manager();
    if (m_firstFocusAsked || !focus || !isComponentComplete())
        return;
    // The request stays unmarked in pointer mode, so the mode change can come back here. Keeping
    // the connection stops repeated calls from adding a second listener.
    if (!focus->inputMode().isKeyboardMode()) {
        // Opened with the mouse: nothing takes the focus until keys are used.
        if (!m_modeListener)
            m_modeListener = connect(&focus->inputMode(), &InputModeTracker::modeChanged, this,
                                     &FocusedScrollScaffoldState::placeFirstFocusOnce);
        return;
    }
    // Marked before the frame runs, so another trigger in the meantime cannot queue a second
    // callback.
    m_firstFocusAsked = true;
    disconnect(m_modeListener);
    // The page may be destroyed, or lose its window, before the callback runs; hence the guarded
    // pointer and the fresh lookup of the manager.
    QPointer<FocusedScrollScaffoldState> self(this);
    focus->frames().addPostFrameCallback([self] {
        if (!self)
            return;
        FocusManager *focus = self->manager();
        FocusNode *own = FocusNode::of(self, true);
        FocusNode *focused = focus ? focus->primaryFocus() : nullptr;
        // The page itself holding the focus (opened with the pointer) is no
        // focus inside it.
        if (focus && !(focused && focused->isFocusTarget() && inside(focused, own)))
            own->requestFocus(); // a scope passes it on to its first target
        // Set even when a control inside already had the focus and none was requested, since this
        // is what lets the app bar take part.
        self->m_firstFocusPlaced = true;
        Q_EMIT self->appBarInFocusChanged();
    });
    focus->frames().scheduleFrame();
}

} // namespace zorvan
