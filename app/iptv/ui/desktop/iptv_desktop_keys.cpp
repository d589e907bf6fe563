/*
 * Gives an IPTV screen's key layer its focus node, its first focus and its key handling.
 * Completion attaches the node and makes handleKey() its handler. Completion, a scene change and
 * the autofocus setter each try autofocusOnce(), which acts the first time its conditions all
 * hold. A key is then tried as Back, as an arrow on the layer itself and as a search key, in that
 * order.
 */
#include "app/iptv/ui/desktop/iptv_desktop_keys.h"

#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/frame_scheduler.h"
#include "app/keys/key_classification.h"
#include "app/navigation/navigator.h"

#include <QMetaMethod>
#include <QPointer>
#include <QQuickWindow>

namespace zorvan {

namespace {

// Compared with the physical key, so the divide key is known even when the event lacks the keypad
// modifier.
constexpr quint32 keypadDivideUsage = 0x00070054;

} // namespace

bool isIptvSearchKey(const AppKeyEvent &event)
{
    const Qt::KeyboardModifiers held = event.modifiers;
    if (held & (Qt::AltModifier | Qt::MetaModifier))
        return false;
    const bool shift = held & Qt::ShiftModifier;
    if (!(held & Qt::ControlModifier)) {
        // The typed text comes before the Shift test: on a German layout "/" is Shift+7 and still
        // counts.
        if (event.text == QLatin1String("/"))
            return true;
        const bool keypad = (held & Qt::KeypadModifier) || event.physicalKey == keypadDivideUsage;
        if (event.logicalKey == Qt::Key_Slash && keypad)
            return true;
        // With Shift the slash key types another character on many layouts, such as "?" on a US
        // one, so it is refused here.
        return event.logicalKey == Qt::Key_Slash && !shift;
    }
    return event.logicalKey == Qt::Key_F && !shift;
}

IptvDesktopKeys::IptvDesktopKeys(QQuickItem *parent) : QQuickItem(parent) {}

void IptvDesktopKeys::setAutofocus(bool value)
{
    if (m_autofocus == value)
        return;
    m_autofocus = value;
    Q_EMIT autofocusChanged();
    autofocusOnce();
}

void IptvDesktopKeys::setDesktop(bool value)
{
    if (m_desktop == value)
        return;
    m_desktop = value;
    Q_EMIT desktopChanged();
}

bool IptvDesktopKeys::searchEnabled() const
{
    // Derived from the connection itself, so there is no flag to keep in step; connectNotify()
    // announces it when a handler connects.
    return isSignalConnected(QMetaMethod::fromSignal(&IptvDesktopKeys::search));
}

void IptvDesktopKeys::connectNotify(const QMetaMethod &signal)
{
    QQuickItem::connectNotify(signal);
    if (signal == QMetaMethod::fromSignal(&IptvDesktopKeys::search))
        Q_EMIT searchEnabledChanged();
}

void IptvDesktopKeys::componentComplete()
{
    QQuickItem::componentComplete();
    FocusNode *node = FocusNode::of(this, true);
    node->setSkipTraversal(true);
    node->setDebugLabel(QStringLiteral("IptvDesktopKeys"));
    node->setKeyHandler([this](const AppKeyEvent &event) { return handleKey(event); });
    autofocusOnce();
}

void IptvDesktopKeys::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // An item completed outside a window has no focus manager yet; entering a scene gives
    // autofocus another try.
    if (change == ItemSceneChange)
        autofocusOnce();
}

FocusManager *IptvDesktopKeys::manager() const
{
    return window() ? FocusManager::of(*window()) : nullptr;
}

bool IptvDesktopKeys::requestFocus()
{
    FocusNode *node = isComponentComplete() ? FocusNode::of(this) : nullptr;
    return node && node->requestFocus();
}

void IptvDesktopKeys::autofocusOnce()
{
    FocusManager *focus = manager();
    // The attempt is used up only once every condition holds, so early calls cost nothing and
    // switching autofocus off and on later does not ask again.
    if (!m_desktop || !m_autofocus || m_autofocusAsked || !focus || !isComponentComplete())
        return;
    m_autofocusAsked = true;
    // Two frames on: the navigator gives a pushed route the focus after the
    // frame that shows it, and a control inside that took it then keeps it.
    QPointer<IptvDesktopKeys> self(this);
    // The item may be gone or in another window by the time a callback runs, so the guarded
    // pointer and the manager are checked anew.
    focus->frames().addPostFrameCallback([self] {
        FocusManager *later = self ? self->manager() : nullptr;
        if (!later)
            return;
        later->frames().addPostFrameCallback([self] {
            FocusNode *node = self ? FocusNode::of(self) : nullptr;
            if (node && !node->hasFocus())
                node->requestFocus();
        });
        // The inner callback waits for one more frame, which a window with nothing to redraw might
        // not produce by itself.
        later->frames().scheduleFrame();
    });
    focus->frames().scheduleFrame();
}

KeyResult IptvDesktopKeys::handleKey(const AppKeyEvent &event)
{
    if (!m_desktop)
        return KeyResult::ignored;
    // Back comes before the key-down and text-field tests below, because its pop happens on the
    // key-up and must also work while a text field has the focus.
    if (isBackKey(event.logicalKey))
        return handleBackKeyNavigation(this, event);
    FocusManager *focus = manager();
    // The layer's own focus (the page's first focus, or after a click in the
    // page) lies around every target, so no arrow finds one beyond it: an
    // arrow moves into the page, to its first target.
    const FocusNode *own = FocusNode::of(this);
    if (focus && own && own->hasPrimaryFocus() && event.isDown() && isDpadDirection(event.logicalKey))
        return focus->moveFocusInChain(true) ? KeyResult::handled : KeyResult::ignored;
    // While text is edited a "/" belongs to the field. Ignored keys, including releases and search
    // keys without a connected handler, stay available to others.
    if (!focus || focus->isTextEditingFocused() || !event.isDown() || !searchEnabled() || !isIptvSearchKey(event))
        return KeyResult::ignored;
    Q_EMIT search();
    return KeyResult::handled;
}

} // namespace zorvan
