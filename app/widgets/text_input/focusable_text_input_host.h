#pragma once

#include "app/focus/focus_node.h"
#include "app/focus/focus_traversal.h"
#include "app/utils/async/life_guard.h"
#include "app/widgets/text_input/tv_virtual_keyboard.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class FocusNode;
class FrameScheduler;
class FocusableTextInputHost;
class NativeTvTextInputFocusBridge;

// Which keyboard a field uses in the TV layout, and when it opens by itself.
enum class TvTextInputPresentation { automatic, platform, inAppOverlay };
enum class TvTextInputAutoOpenBehavior { automatic, afterFirstFocus, never };

// An open TV keyboard: close() takes it down (popping its route when it is the
// current one); closed() is emitted once when its route is gone.
class TvVirtualKeyboardHandle : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    virtual void close() = 0;

Q_SIGNALS:
    void closed();
};

// What the host hands the TV keyboard when it opens it.
struct TvKeyboardRequest
{
    // The field's text: the keyboard edits it directly. None: the keyboard's own.
    TextEditingController *controller = nullptr;
    QString hintText;
    TvKeyboardOptions options;
    std::vector<TextInputFormatter> formatters;
    std::function<void(const QString &)> onChanged;
    std::function<void(const QString &)> onDone;
};

// Lets a screen steer a field from outside: focus it without opening a
// keyboard, or close its keyboard.
class TvTextInputController
{
public:
    TvTextInputController() = default;
    ~TvTextInputController();
    TvTextInputController(const TvTextInputController &) = delete;
    TvTextInputController &operator=(const TvTextInputController &) = delete;

    void focusInputWithoutOpening();
    void closeTextInput();
    FocusableTextInputHost *host() const { return m_host; }

private:
    friend class FocusableTextInputHost;
    FocusableTextInputHost *m_host = nullptr;
};

// The parameters of a focusable text field that decide its keyboard.
struct TextInputFieldParams
{
    FocusNode *node = nullptr;
    // The field's text, shared with the TV keyboard.
    TextEditingController *textController = nullptr;
    std::vector<TextInputFormatter> formatters;
    bool enabled = true;
    TvKeyboardOptions keyboard;
    QString hintText;
    QString labelText;
    TvTextInputPresentation presentation = TvTextInputPresentation::automatic;
    TvTextInputAutoOpenBehavior autoOpen = TvTextInputAutoOpenBehavior::automatic;
    TvTextInputController *controller = nullptr;
    std::function<void(const QString &)> onChanged;
    std::function<void(const QString &)> onSubmitted;
    std::function<void()> onEditingComplete;
    // Select (not Enter) outside the TV keyboard; the Done key's fallback.
    std::function<void()> onSelect;
    std::function<void()> onBack;
    // Replace the focus move when an arrow leaves the field.
    std::function<void()> onUp;
    std::function<void()> onDown;
    std::function<void()> onLeft;
    std::function<void()> onRight;
};

// What the host works with beyond its field.
struct TextInputHostEnvironment
{
    // The TV layout (the form factor's answer).
    std::function<bool()> tvLayout;
    bool appleTv = false;
    NativeTvTextInputFocusBridge *bridge = nullptr;
    FrameScheduler *frames = nullptr;
    // Shows the TV keyboard on the nearest navigator; none outside the TV layout.
    std::function<std::shared_ptr<TvVirtualKeyboardHandle>(TvKeyboardRequest)> showTvKeyboard;
    // False while the field's branch is inactive or hidden, or its route is covered.
    std::function<bool()> canShowTvKeyboard;
    // Editing complete without a handler of the field's: next, previous, or
    // leave the field (the focus manager's traversal).
    std::function<void(TvTextInputAction)> defaultEditingComplete;
    // The default traversal from the focused field: true when focus moved.
    std::function<bool(TraversalDirection)> moveFocus;
    // The field's look follows: read-only, keyboard open.
    std::function<void()> changed;
};

// Whether a field types through the TV keyboard (else the platform's input).
bool usesTvKeyboard(bool tvLayout, bool appleTv, const TvKeyboardOptions &keyboard,
                    TvTextInputPresentation presentation);

// The state around a focusable text field that decides, in the TV layout, when
// the TV keyboard opens and closes and when platform text input is switched on
// (a field on that path is read-only until then), and reports platform input
// focus to the bridge. Desktop fields are left alone. UI thread only.
class FocusableTextInputHost
{
public:
    FocusableTextInputHost(TextInputFieldParams params, TextInputHostEnvironment environment);
    ~FocusableTextInputHost();
    FocusableTextInputHost(const FocusableTextInputHost &) = delete;
    FocusableTextInputHost &operator=(const FocusableTextInputHost &) = delete;

    // The focus listener; also run after every rebuild.
    void handleFocusChanged();
    // Select on a field with the TV keyboard.
    void openTvKeyboard();
    void focusWithoutKeyboard();
    void dismissTvKeyboard();
    // The field rebuilt with other parameters.
    void updateParams(TextInputFieldParams params);
    const TextInputFieldParams &params() const { return m_params; }
    // The field's key handler (installed on its node): a handler found there
    // first, then the platform input's on/off keys, then the input keys.
    KeyResult handleKey(const AppKeyEvent &event);
    // Select on a native-path field: its platform input goes on.
    void activateNativeTextInput();
    // The platform input's editing complete (Enter): once per activation it
    // switches the input off, runs the field's handler (or, without
    // onSubmitted, the default action) and then onSubmitted.
    void handleNativeEditingComplete();
    bool isMultiline() const;
    // The TV keyboard's done key on a field without an on-submitted callback.
    void handleTvKeyboardAction();

    bool isKeyboardOpen() const { return m_keyboardOpen; }
    bool isNativeInputActivated() const { return m_nativeInputActivated; }
    // A native-path field in the TV layout takes no typing until activated.
    bool isReadOnly() const { return usesNativeTvKeyboard() && !m_nativeInputActivated; }
    bool hasTvKeyboard() const;
    bool usesNativeTvKeyboard() const;
    FocusNode *node() const { return m_params.node; }

private:
    friend class TvTextInputController;
    bool tvLayout() const { return m_env.tvLayout && m_env.tvLayout(); }
    bool nodeHasFocus() const;
    bool canShowTvKeyboard() const { return !m_env.canShowTvKeyboard || m_env.canShowTvKeyboard(); }
    void afterFrame(std::function<void()> work);
    void syncNativeTextInputActivation();
    void syncNativeTextInputFocus();
    void syncTvKeyboardAutoOpen();
    bool shouldAutoOpenTvKeyboardForCurrentFocus();
    void setNativeTextInputFocused(bool value);
    void setNativeTextInputActivated(bool value);
    void attachController(TvTextInputController *controller);
    void installNode();
    void restoreInstalledHandler();
    KeyResult handleInputKey(const AppKeyEvent &event);
    KeyResult handleTvHardwareKeyboardKey(const AppKeyEvent &event);
    KeyResult moveCaretHorizontally(int delta);
    KeyResult leaveField(TraversalDirection direction, const std::function<void()> &replacement);
    void submitTextInput();
    text_edits::EditRules editRules() const;
    void notifyChanged();

    TextInputFieldParams m_params;
    TextInputHostEnvironment m_env;
    QPointer<FocusNode> m_installed;
    FocusNode::Handler m_previousHandler;
    QMetaObject::Connection m_focusListener;
    std::shared_ptr<TvVirtualKeyboardHandle> m_keyboard;
    LifeGuard m_life;
    bool m_nativeFocusReported = false;
    bool m_keyboardOpen = false;
    bool m_autoOpenPending = false;
    bool m_autoOpenConsumed = false;
    bool m_seenFocus = false;
    bool m_firstFocusDeferred = false;
    bool m_nativeInputActivated = false;
    bool m_nativeActivationUsed = false;
    bool m_nativeActivationSuppressed = false;
    bool m_editingCompleted = false;
};

} // namespace zorvan
