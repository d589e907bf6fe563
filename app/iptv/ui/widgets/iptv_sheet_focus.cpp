#include "app/iptv/ui/widgets/iptv_sheet_focus.h"

#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/keys/key_classification.h"

#include <QQuickWindow>

namespace zorvan {

IptvSheetFocus::IptvSheetFocus(QQuickItem *parent) : QQuickItem(parent) {}

void IptvSheetFocus::componentComplete()
{
    QQuickItem::componentComplete();
    FocusNode &own = node();
    own.setRoute(true);
    own.setActive(m_open);
    own.setKeyHandler([this](const AppKeyEvent &event) { return handleKey(event); });
}

FocusNode &IptvSheetFocus::node()
{
    return *FocusNode::of(this, true);
}

FocusManager *IptvSheetFocus::manager() const
{
    return window() ? FocusManager::of(*window()) : nullptr;
}

void IptvSheetFocus::setOpen(bool open)
{
    if (m_open == open)
        return;
    m_open = open;
    if (isComponentComplete())
        node().setActive(open);
    Q_EMIT openChanged();
    if (open)
        takeFocus();
    else
        giveFocusBack();
}

void IptvSheetFocus::takeFocus()
{
    FocusManager *focus = manager();
    if (!focus)
        return;
    FocusNode *before = focus->primaryFocus();
    m_focusBefore = before && !isInside(before, &node()) ? before : nullptr;
    // A Back press that closed something before the sheet opened ends there.
    focus->guards().backKeyUp.clearSuppression();
    // A sheet without controls still holds the keys itself, so Back reaches it.
    if (!focus->inputMode().isKeyboardMode() || !node().requestFocus())
        focus->focusScope(&node());
}

void IptvSheetFocus::giveFocusBack()
{
    const QPointer<FocusNode> before = std::exchange(m_focusBefore, nullptr);
    FocusManager *focus = manager();
    if (!focus)
        return;
    FocusNode *now = focus->primaryFocus();
    if (now && !isInside(now, &node()))
        return; // the focus went on elsewhere (a screen opened from the sheet)
    if (!before || !before->item() || !before->item()->isVisible())
        return;
    if (before->isFocusTarget())
        before->requestFocus();
    else
        focus->focusScope(before); // a route or scope that held the keys itself, nothing drawn as focused
}

KeyResult IptvSheetFocus::handleKey(const AppKeyEvent &event)
{
    FocusManager *focus = manager();
    if (!m_open || !focus || !isBackKey(event.logicalKey))
        return KeyResult::ignored;
    return handleBackKeyAction(focus->guards(), event, [this] { Q_EMIT backRequested(); });
}

} // namespace zorvan
