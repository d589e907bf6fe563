#pragma once

#include "app/focus/focus_node.h"
#include "app/focus/key_actions.h"
#include "app/utils/async/life_guard.h"

#include <QPointer>
#include <QString>

#include <functional>

class QQuickItem;

namespace zorvan {

class FocusNode;

// The focus node a tile or chip works through: the caller's when it gives one
// (a node of a focus memory or grid, placed inside the element), else the
// element's own. Rebinding to another node drops the listener and key handler
// it put on the old one. UI thread only.
class FocusNodeBinding
{
public:
    using Listener = std::function<void(bool hasFocus)>;
    FocusNodeBinding() = default;
    ~FocusNodeBinding() { unbind(); }
    FocusNodeBinding(const FocusNodeBinding &) = delete;
    FocusNodeBinding &operator=(const FocusNodeBinding &) = delete;

    void bind(FocusNode *node, Listener listener, FocusNode::Handler handler = {});
    void unbind();
    FocusNode *node() const { return m_node; }

private:
    QPointer<FocusNode> m_node;
    QMetaObject::Connection m_listener;
    bool m_ownsHandler = false;
};

// Tiles: a tile that gains focus in keyboard mode is centred in its scroll areas.
class FocusableTileStateMixin
{
public:
    FocusableTileStateMixin() = default;
    // Binds `given`, or the tile's own node (attached to `tile`) when none.
    void bindFocusNode(QQuickItem &tile, FocusNode *given);
    // The tile was rebuilt: rebinds only when the caller's node changed.
    void updateFocusNode(QQuickItem &tile, FocusNode *given);
    FocusNode *effectiveFocusNode() const { return m_binding.node(); }
    // How a focused tile is brought into view (centred by default); tests replace it.
    std::function<void(QQuickItem *)> scrollToCenter;

private:
    void onFocusChange(bool hasFocus);
    FocusNodeBinding m_binding;
    QPointer<FocusNode> m_given;
};

// The callbacks of one chip for one key event.
struct ChipKeyCallbacks
{
    std::function<void()> onSelect;
    std::function<void()> onLongPress;
    std::function<void()> onNavigateDown;
    std::function<void()> onNavigateUp;
    std::function<void()> onNavigateLeft;
    std::function<void()> onNavigateRight;
    std::function<void()> onBack;
};

// Chips: the focused flag for the chip's colours, centring in keyboard mode,
// and the chip's key rules (handleChipKeyEvent). Unlike a focusable wrapper, a
// chip answers Back before the Select suppressor, passes a context-menu key on
// without a long press, and keeps Arrow Right even without a right action.
class FocusableChipStateMixin
{
public:
    explicit FocusableChipStateMixin(QString debugLabel, Clock &clock = appClock());
    ~FocusableChipStateMixin();
    void bindFocusNode(QQuickItem &chip, FocusNode *given);
    void updateFocusNode(QQuickItem &chip, FocusNode *given);
    FocusNode *focusNode() const { return m_binding.node(); }
    bool isFocused() const { return m_focused; }
    // The chip was taken down: its focus listener does nothing any more.
    void unmount();

    KeyResult handleChipKeyEvent(const AppKeyEvent &event, const ChipKeyCallbacks &callbacks);

    std::function<void(bool focused)> focusedChanged;
    std::function<void(QQuickItem *)> scrollToCenter;

private:
    void onFocusChange(bool hasFocus);
    KeyPressGuards *guards() const;

    QString m_debugLabel;
    FocusNodeBinding m_binding;
    QPointer<FocusNode> m_given;
    DpadSelectLongPressController m_longPress;
    bool m_focused = false;
    bool m_mounted = true;
    LifeGuard m_life;
};

} // namespace zorvan
