#include "app/focus/directional_shortcut_focus_node.h"

#include "app/focus/focus_node.h"
#include "app/focus/focusable_wrapper.h"

#include <QQuickItem>

namespace zorvan {

DirectionalShortcutFocusNode::DirectionalShortcutFocusNode(QObject *parent) : QObject(parent) {}

void DirectionalShortcutFocusNode::setKeys(const QList<int> &keys)
{
    if (m_keys == keys)
        return;
    m_keys = keys;
    install();
    Q_EMIT keysChanged();
}

void DirectionalShortcutFocusNode::componentComplete()
{
    m_complete = true;
    install();
}

void DirectionalShortcutFocusNode::install()
{
    auto *item = qobject_cast<QQuickItem *>(parent());
    if (!m_complete || !item)
        return;
    // Declared in a FocusableWrapper it lands in the wrapper's content: the
    // node is the nearest one above, or the wrapper's, which may not be made
    // yet. QML gave the Items their data by now, so a node may be attached.
    for (QQuickItem *up = item; up; up = up->parentItem()) {
        if (FocusNode::of(up) || qobject_cast<FocusableWrapperState *>(up)) {
            item = up;
            break;
        }
    }
    const QList<int> keys = m_keys;
    FocusNode::of(item, true)->setDirectionalKeys([keys](int key) { return keys.contains(key); });
}

} // namespace zorvan
