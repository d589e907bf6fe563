/*
 * Decides, for one text field, whether focus brings up the in-app TV keyboard or activates the
 * platform's own text input, and keeps that in step with focus, parameters and requests from a
 * controller. Focus changes and parameter updates end in handleFocusChanged(), which runs the
 * native and the in-app sync; each does nothing lasting when the other kind of keyboard applies.
 * Flags remember whether the present focus has already had its automatic opening, so that repeated
 * syncs do not open again. Host and controller point at each other, and whichever goes first
 * clears the other's pointer. Deferred work checks that the host still exists.
 */
#include "app/widgets/focusable_text_input_host.h"

#include "app/focus/focus_node.h"
#include "app/focus/frame_scheduler.h"
#include "app/utils/next_turn.h"
#include "app/widgets/native_tv_text_input_bridge.h"

#include <utility>

namespace zorvan {

bool usesTvKeyboard(bool tvLayout, bool appleTv, const TvKeyboardOptions &keyboard,
                    TvTextInputPresentation presentation)
{
    if (!tvLayout)
        return false;
    switch (presentation) {
    case TvTextInputPresentation::inAppOverlay:
        return true;
    case TvTextInputPresentation::platform:
        return false;
    case TvTextInputPresentation::automatic:
        // On Apple TV, maxLines of 3 gives the in-app keyboard. With maxLines of 1, or unset, only
        // the multiline type does. Other TV platforms keep their own input in this mode.
        return appleTv
                && (keyboard.keyboardType == TvKeyboardType::multiline
                    || (keyboard.maxLines && *keyboard.maxLines != 1));
    }
    return false;
}

TvTextInputController::~TvTextInputController()
{
    // The host may have been given another controller since; that one must stay attached.
    if (m_host && m_host->m_params.controller == this)
        m_host->m_params.controller = nullptr;
}

void TvTextInputController::focusInputWithoutOpening()
{
    if (m_host)
        m_host->focusWithoutKeyboard();
}

void TvTextInputController::closeTextInput()
{
    if (m_host)
        m_host->dismissTvKeyboard();
}

FocusableTextInputHost::FocusableTextInputHost(TextInputFieldParams params, TextInputHostEnvironment environment)
    : m_params(std::move(params)), m_env(std::move(environment))
{
    attachController(m_params.controller);
    installNode();
    // The first sync waits for a frame, as every later parameter change does.
    afterFrame([this] { handleFocusChanged(); });
}

FocusableTextInputHost::~FocusableTextInputHost()
{
    *m_alive = false;
    if (m_params.controller && m_params.controller->m_host == this)
        m_params.controller->m_host = nullptr;
    // Runs while the bridge and node are still reachable, so a reported native focus is withdrawn
    // before the host goes.
    restoreInstalledHandler();
    // A keyboard still open goes with its field.
    if (m_keyboard) {
        auto keyboard = m_keyboard;
        // The closed handler works on this host, so it is cut off before close() can fire it. The
        // captured pointer keeps the keyboard alive until the callback has run.
        QObject::disconnect(keyboard.get(), nullptr, nullptr, nullptr);
        if (m_env.frames)
            m_env.frames->addPostFrameCallback([keyboard] { keyboard->close(); });
        else
            keyboard->close();
    }
}

bool FocusableTextInputHost::hasTvKeyboard() const
{
    return usesTvKeyboard(tvLayout(), m_env.appleTv, m_params.keyboard, m_params.presentation);
}

bool FocusableTextInputHost::usesNativeTvKeyboard() const
{
    return tvLayout() && !hasTvKeyboard();
}

bool FocusableTextInputHost::nodeHasFocus() const
{
    return m_installed && m_installed->hasFocus();
}

void FocusableTextInputHost::afterFrame(std::function<void()> work)
{
    // The weak pointer expires with the host, so work queued before its destruction is dropped.
    // Without a frame scheduler the work runs in the next turn instead.
    std::weak_ptr<bool> alive = m_alive;
    auto guarded = [alive, work = std::move(work)] {
        if (!alive.expired())
            work();
    };
    if (m_env.frames) {
        m_env.frames->addPostFrameCallback(guarded);
        m_env.frames->scheduleFrame();
    } else {
        runInNextTurn(guarded);
    }
}

void FocusableTextInputHost::installNode()
{
    // Remembers the node actually connected to: updateParams() replaces m_params.node before the
    // old connection is undone.
    m_installed = m_params.node;
    if (m_installed)
        m_focusListener = QObject::connect(m_installed, &FocusNode::hasFocusChanged, m_installed,
                                           [this](bool) { handleFocusChanged(); });
}

void FocusableTextInputHost::restoreInstalledHandler()
{
    // Goes through the setter, not the flag, so that the bridge hears of the lost focus.
    setNativeTextInputFocused(false);
    m_nativeInputActivated = false;
    m_nativeActivationSuppressed = false;
    QObject::disconnect(m_focusListener);
    m_installed = nullptr;
}

void FocusableTextInputHost::attachController(TvTextInputController *controller)
{
    if (controller)
        controller->m_host = this;
}

void FocusableTextInputHost::handleFocusChanged()
{
    // Activation comes first, because the focus report that follows is true only for an activated
    // input.
    syncNativeTextInputActivation();
    syncNativeTextInputFocus();
    syncTvKeyboardAutoOpen();
}

void FocusableTextInputHost::syncNativeTextInputActivation()
{
    const bool nativeFocus = nodeHasFocus() && m_params.enabled && tvLayout() && usesNativeTvKeyboard();
    if (!nativeFocus) {
        // Leaving the field ends a suppression, so it covers one stay in the field and the next
        // focus is judged anew.
        m_nativeActivationSuppressed = false;
        setNativeTextInputActivated(false);
        return;
    }
    if (m_nativeActivationSuppressed || m_params.autoOpen == TvTextInputAutoOpenBehavior::never)
        return;
    if (m_params.autoOpen == TvTextInputAutoOpenBehavior::afterFirstFocus) {
        if (!m_nativeActivationUsed) {
            // The first focus leaves the field read-only.
            m_nativeActivationUsed = true;
            // Suppression keeps further syncs during this same focus from activating the input.
            // Focus lost clears it while the used flag stays, so the second focus reaches the
            // activation below.
            m_nativeActivationSuppressed = true;
            return;
        }
        setNativeTextInputActivated(true);
        return;
    }
    // In automatic mode Apple TV activates once; later focuses leave the field inactive until
    // updateParams() resets the used flag.
    if (m_env.appleTv && m_nativeActivationUsed)
        return;
    m_nativeActivationUsed = true;
    setNativeTextInputActivated(true);
}

void FocusableTextInputHost::syncNativeTextInputFocus()
{
    const bool nativeFocus = nodeHasFocus() && m_params.enabled && tvLayout() && usesNativeTvKeyboard();
    setNativeTextInputFocused(nativeFocus && m_nativeInputActivated);
}

void FocusableTextInputHost::setNativeTextInputFocused(bool value)
{
    if (value == m_nativeFocusReported)
        return;
    m_nativeFocusReported = value;
    if (m_env.bridge)
        m_env.bridge->setFocused(this, value);
}

void FocusableTextInputHost::setNativeTextInputActivated(bool value)
{
    if (value == m_nativeInputActivated)
        return;
    if (value)
        m_editingCompleted = false;
    m_nativeInputActivated = value;
}

// Asking changes state under afterFirstFocus: the first call records the focus and answers no, and
// so do repeated calls until syncTvKeyboardAutoOpen() sees the field without focus and clears the
// deferral. From the second focus on the answer is yes.
bool FocusableTextInputHost::shouldAutoOpenTvKeyboardForCurrentFocus()
{
    switch (m_params.autoOpen) {
    case TvTextInputAutoOpenBehavior::never:
        return false;
    case TvTextInputAutoOpenBehavior::automatic:
        return true;
    case TvTextInputAutoOpenBehavior::afterFirstFocus:
        if (m_seenFocus)
            return !m_firstFocusDeferred;
        m_seenFocus = true;
        m_firstFocusDeferred = true;
        return false;
    }
    return false;
}

void FocusableTextInputHost::syncTvKeyboardAutoOpen()
{
    const bool wants = nodeHasFocus() && m_params.enabled && hasTvKeyboard();
    if (!wants) {
        m_firstFocusDeferred = false;
        // While a keyboard is open or about to open, the focus may be away from the field because
        // of it, so the opening stays consumed.
        if (!m_keyboardOpen && !m_autoOpenPending)
            m_autoOpenConsumed = false;
        return;
    }
    // Checked before the question below, which would otherwise use up the first focus while no
    // keyboard can be shown.
    if (!canShowTvKeyboard())
        return;
    const bool open = shouldAutoOpenTvKeyboardForCurrentFocus();
    if (!open || m_autoOpenConsumed || m_keyboardOpen || m_autoOpenPending)
        return;
    m_autoOpenPending = true;
    afterFrame([this] {
        m_autoOpenPending = false;
        // A frame has passed, so everything is asked again. Setting m_autoOpenConsumed in the
        // meantime, as dismissTvKeyboard() does, calls the opening off.
        if (nodeHasFocus() && m_params.enabled && hasTvKeyboard() && canShowTvKeyboard() && !m_autoOpenConsumed
            && !m_keyboardOpen)
            openTvKeyboard();
    });
}

void FocusableTextInputHost::openTvKeyboard()
{
    if (!m_params.enabled || !hasTvKeyboard() || !canShowTvKeyboard() || m_keyboardOpen)
        return;
    m_autoOpenPending = false;
    m_firstFocusDeferred = false;
    // Set before the keyboard is made, so that a focus change during its creation cannot open a
    // second one.
    m_keyboardOpen = true;
    m_seenFocus = true;
    m_autoOpenConsumed = true;

    std::weak_ptr<bool> alive = m_alive;
    TvKeyboardRequest request{
            .hintText = m_params.hintText.isEmpty() ? m_params.labelText : m_params.hintText,
            .options = m_params.keyboard,
            .onChanged =
                    [this, alive](const QString &text) {
                        if (!alive.expired() && m_params.onChanged)
                            m_params.onChanged(text);
                    },
            .onDone =
                    [this, alive](const QString &text) {
                        if (alive.expired())
                            return;
                        // A submit handler replaces the whole chain of fallbacks in
                        // handleTvKeyboardAction().
                        if (m_params.onSubmitted)
                            m_params.onSubmitted(text);
                        else
                            handleTvKeyboardAction();
                    },
    };
    m_keyboard = m_env.showTvKeyboard ? m_env.showTvKeyboard(std::move(request)) : nullptr;
    // With no keyboard made, m_autoOpenConsumed stays true, so this focus does not try again by
    // itself.
    if (!m_keyboard) {
        m_keyboardOpen = false;
        return;
    }
    QObject::connect(m_keyboard.get(), &TvVirtualKeyboardHandle::closed, m_keyboard.get(), [this, alive] {
        if (alive.expired())
            return;
        // The handle is still inside its own signal: let it go in a later turn.
        runInNextTurn([gone = std::move(m_keyboard)] {});
        m_keyboardOpen = false;
        afterFrame([this] {
            // If the field has its focus back, the opening stays consumed and the keyboard just
            // closed does not reopen at once. If focus is elsewhere, the next visit may open it
            // again.
            if (!nodeHasFocus())
                m_autoOpenConsumed = false;
            syncTvKeyboardAutoOpen();
        });
    });
}

// Runs the first handler that is set and no other; the environment's default comes last.
void FocusableTextInputHost::handleTvKeyboardAction()
{
    if (m_params.onEditingComplete)
        m_params.onEditingComplete();
    else if (m_params.onSelect)
        m_params.onSelect();
    else if (m_params.onDown)
        m_params.onDown();
    else if (m_env.defaultEditingComplete)
        m_env.defaultEditingComplete(m_params.keyboard.textInputAction);
}

void FocusableTextInputHost::focusWithoutKeyboard()
{
    // The flags must be set before focus is requested, since the focus change itself triggers the
    // syncs that would open a keyboard.
    m_autoOpenConsumed = true;
    m_nativeActivationSuppressed = true;
    m_autoOpenPending = false;
    if (tvLayout() && usesNativeTvKeyboard())
        setNativeTextInputActivated(false);
    if (m_installed)
        m_installed->requestFocus();
    std::weak_ptr<bool> alive = m_alive;
    // If focus never arrived, the flags are taken back; otherwise the next ordinary focus would
    // find its opening already spent.
    runInNextTurn([this, alive] {
        if (alive.expired() || nodeHasFocus() || m_keyboardOpen || m_autoOpenPending)
            return;
        m_autoOpenConsumed = false;
        m_nativeActivationSuppressed = false;
    });
}

void FocusableTextInputHost::dismissTvKeyboard()
{
    if (tvLayout() && usesNativeTvKeyboard() && m_nativeInputActivated) {
        m_nativeActivationSuppressed = true;
        setNativeTextInputActivated(false);
    }
    if (m_keyboardOpen || m_autoOpenPending) {
        m_autoOpenPending = false;
        m_autoOpenConsumed = true;
        // The local copy keeps the handle alive through close(), whose closed signal moves
        // m_keyboard away. It is null when the opening was still pending.
        if (auto keyboard = m_keyboard)
            keyboard->close();
    }
}

void FocusableTextInputHost::updateParams(TextInputFieldParams params)
{
    const TextInputFieldParams old = std::exchange(m_params, std::move(params));
    if (old.controller != m_params.controller) {
        if (old.controller && old.controller->m_host == this)
            old.controller->m_host = nullptr;
        attachController(m_params.controller);
    }
    if (old.node != m_params.node) {
        restoreInstalledHandler();
        installNode();
        // A new node starts without history, so its first focus counts as a first focus again.
        m_autoOpenConsumed = m_autoOpenPending = m_seenFocus = m_firstFocusDeferred = false;
        m_nativeInputActivated = m_nativeActivationUsed = m_nativeActivationSuppressed = false;
    }
    if (old.presentation != m_params.presentation || old.autoOpen != m_params.autoOpen)
        m_nativeInputActivated = m_nativeActivationUsed = m_nativeActivationSuppressed = false;
    // Evaluates the new parameters after the frame, even when focus itself has not moved.
    afterFrame([this] { handleFocusChanged(); });
}

} // namespace zorvan
