#pragma once

#include "app/focus/focus_node.h"
#include "app/focus/focus_traversal.h"
#include "app/focus/input_mode.h"
#include "app/focus/key_actions.h"
#include "app/focus/key_event_translator.h"
#include "app/keys/key_road.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QKeyEvent;
class QQuickItem;
class QQuickWindow;

namespace zorvan {

class FocusNode;
class FrameScheduler;

struct FocusManagerOptions
{
    // After-frame work; by default the window's own frames.
    FrameScheduler *frames = nullptr;
    // The form factor's TV answer (keyboard mode at start, Enter as Select).
    std::function<bool()> tvMode;
};

// The focus of one window: its primary focus node, the one key road, the
// default traversal, the input mode and the guards that make one press act
// once. A child of its window, installed once as the window's event filter:
//
// 1. real keys (not synthetic ones) pass the hardware hooks: the input mode,
//    the back-key tracker and whatever else registered one;
// 2. the handlers of the primary focus node and then of its ancestors;
// 3. a focused Qt text editor (typing, caret);
// 4. the default traversal: Tab in focus-chain order, arrows geometric (not
//    the arrows the focused node claims, DirectionalShortcutFocusNode).
//
// What nothing handles goes on to Qt's own delivery.
class FocusManager : public KeyRoad
{
    Q_OBJECT
    Q_PROPERTY(InputModeTracker *inputMode READ inputModePtr CONSTANT)

public:
    // Installs the focus manager of `window`; once per window.
    static FocusManager &install(QQuickWindow &window, FocusManagerOptions options = {});
    static FocusManager *of(const QQuickWindow &window);
    ~FocusManager() override;

    QQuickWindow &window() const { return *m_window; }
    FrameScheduler &frames() const { return *m_frames; }
    KeyPressGuards &guards() { return m_guards; }
    InputModeTracker &inputMode() { return m_inputMode; }
    const KeyEventTranslator &keys() const { return m_translator; }
    bool isTvMode() const { return m_tvMode && m_tvMode(); }

    FocusNode *primaryFocus() const { return m_primary; }
    // Qt's active focus is in an editable text field.
    bool isTextEditingFocused() const;
    // Gives `node` the primary focus (a scope or route passes it to its first
    // target); false when it cannot take it.
    bool requestFocus(FocusNode *node);
    // Gives the primary focus to a scope or route itself, no target under it
    // (a page opened with the mouse): keys reach its handlers and the first
    // arrow or Tab moves into it. False when it cannot take it.
    bool focusScope(FocusNode *node);

    // The key road. A synthetic event (gamepad, remotes) skips the hardware
    // hooks and reaches a text editor as a Qt key event. True when handled.
    bool dispatchKey(const AppKeyEvent &event);

    // The default traversal, also for handlers that move focus themselves.
    bool moveFocus(TraversalDirection direction);
    // Page Down and Page Up: the focus moves along the list that scrolls
    // around it by the rows that fit in the list, less one, never out of it;
    // false (the key not taken) when no list scrolls around the focus.
    bool movePage(TraversalDirection direction);
    bool moveFocusInChain(bool forward);

    // Sees every real key event first; never consumes it.
    void addHardwareKeyHook(HardwareKeyHook hook) override { m_hardwareHooks.push_back(std::move(hook)); }
    // Sees every real key event after the hooks, before any focus node; true
    // consumes it (the hot-key recorder taking keys). Answers an id for removal.
    int addHardwareKeyHandler(HardwareKeyHandler handler) override;
    void removeHardwareKeyHandler(int id) override;

    // The key road as the key sources below the interface see it (KeyRoad):
    // the target is the primary FocusNode.
    QObject *keyTarget() const override;
    bool isKeyTargetAttached(const QObject *target) const override;
    void deliverKey(QObject *target, const AppKeyEvent &event) override;
    void afterNextFrame(std::function<void()> work) override;
    void requestFrame() override;
    void reportNonPointerInput() override { m_inputMode.reportNonPointerInput(); }
    void suppressSelectUntilKeyUp() override { m_guards.selectKeyUp.suppressUntilKeyUp(); }
    bool isWindowActive() const override;

Q_SIGNALS:
    void primaryFocusChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FocusManager(QQuickWindow &window, FocusManagerOptions options);
    friend class FocusNode;
    void primaryDestroyed();
    void setPrimary(FocusNode *node, bool moveActiveFocus);
    void activeFocusItemChanged();
    bool deliverToTextEditor(const AppKeyEvent &event, QKeyEvent *native);
    QQuickItem *routeItemFor(FocusNode *node) const;
    // Whether the focus may leave `route` for the adjoining groups beside it
    // (not when the route loops or the focus is in such a group already).
    bool leavesForAdjoining(const FocusNode *route) const;
    // Where the arrows move from: the primary node, or for an empty anchor a
    // screen parks inside an element to focus it, that element (else the
    // first press would land on the element itself).
    const FocusNode *traversalOrigin() const;
    bool moveIntoAdjoining(TraversalDirection direction);
    InputModeTracker *inputModePtr() { return &m_inputMode; }

    QQuickWindow *m_window;
    FrameScheduler *m_frames;
    std::function<bool()> m_tvMode;
    KeyPressGuards m_guards;
    InputModeTracker m_inputMode;
    KeyEventTranslator m_translator;
    std::vector<HardwareKeyHook> m_hardwareHooks;
    std::vector<std::pair<int, HardwareKeyHandler>> m_hardwareHandlers;
    int m_nextHandlerId = 0;
    QPointer<FocusNode> m_primary;
    // The primary node and its ancestors, as they were when it took focus.
    QList<QPointer<FocusNode>> m_chain;
    QMetaObject::Connection m_primaryDestroyed;
    QKeyEvent *m_nativeEvent = nullptr;
};

// Runs `work` after the next frame of `manager`, asking for that frame, or on
// the next turn of the event loop where there is no manager (no window yet).
void runAfterNextFrame(FocusManager *manager, std::function<void()> work);

} // namespace zorvan
