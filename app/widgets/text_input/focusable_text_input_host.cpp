/*
 * Decides for one text field, from the layout, the focus and the key events, when text input
 * starts and stops and which keys leave the field. Two modes share the code: a TV keyboard opened
 * through the environment, and the platform's input, which is activated and then reported to the
 * bridge. Focus and parameter changes both end in handleFocusChanged(), which brings both modes in
 * line, while keys enter through the handler put on the focus node. Flags remember what a focus
 * has already triggered, so closing a keyboard does not reopen it at once. Work put off to a later
 * frame or turn checks a life token, since the host may be gone by then.
 */
#include "app/widgets/text_input/focusable_text_input_host.h"

#include "app/focus/focus_node.h"
#include "app/focus/frame_scheduler.h"
#include "app/keys/key_classification.h"
#include "app/utils/async/next_turn.h"
#include "app/widgets/text_input/native_tv_text_input_bridge.h"

#include <algorithm>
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
        // On Apple TV a multiline type or a line limit other than 1 chooses the TV keyboard: a
        // text field with maxLines 4 gets it, with maxLines 1 it does not. A text type with no
        // limit set counts as single-line. Elsewhere the automatic choice is the platform's input.
        return appleTv
                && (keyboard.keyboardType == TvKeyboardType::multiline
                    || (keyboard.maxLines && *keyboard.maxLines != 1));
    }
    return false;
}

TvTextInputController::~TvTextInputController()
{
    // Controller and host point at each other and either may go first, so each destructor clears
    // the other's pointer.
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
    // The node may have had the focus before the listener was connected, and no signal would tell
    // of it; this first pass picks that up.
    afterFrame([this] { handleFocusChanged(); });
}

FocusableTextInputHost::~FocusableTextInputHost()
{
    // Comes first, so that work already queued, and callbacks held by the keyboard, find the host
    // gone.
    m_life.end();
    // The controller may have been attached to another host since; its pointer is then left alone.
    if (m_params.controller && m_params.controller->m_host == this)
        m_params.controller->m_host = nullptr;
    restoreInstalledHandler();
    // A keyboard still open goes with its field.
    if (m_keyboard) {
        // The callback holds its own copy, which keeps the handle alive until close() has run,
        // after this object is gone.
        auto keyboard = m_keyboard;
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
    // In the TV layout a field uses either the TV keyboard or the platform's input; outside it,
    // neither.
    return tvLayout() && !hasTvKeyboard();
}

bool FocusableTextInputHost::nodeHasFocus() const
{
    return m_installed && m_installed->hasFocus();
}

void FocusableTextInputHost::afterFrame(std::function<void()> work)
{
    // The work captures the host by plain pointer, so the token is checked right before it runs.
    const LifeGuard::Token life = m_life.token();
    auto guarded = [life, work = std::move(work)] {
        if (life.alive())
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
    // Kept apart from m_params.node: updateParams() replaces the parameters first, and the handler
    // must then still be taken off the old node.
    m_installed = m_params.node;
    if (!m_installed)
        return;
    m_focusListener = QObject::connect(m_installed, &FocusNode::hasFocusChanged, m_installed,
                                       [this](bool) { handleFocusChanged(); });
    // The handler found here is asked first for every key and is put back when the node is given
    // up.
    m_previousHandler = m_installed->keyHandler();
    const LifeGuard::Token life = m_life.token();
    m_installed->setKeyHandler(
            [this, life](const AppKeyEvent &event) { return !life.alive() ? KeyResult::ignored : handleKey(event); });
}

void FocusableTextInputHost::restoreInstalledHandler()
{
    // Withdraws the focus report from the bridge while the host can still make it. The flags after
    // it are cleared directly, because setNativeTextInputActivated() would call changed() even
    // from the destructor.
    setNativeTextInputFocused(false);
    m_nativeInputActivated = false;
    m_nativeActivationSuppressed = false;
    QObject::disconnect(m_focusListener);
    if (m_installed)
        m_installed->setKeyHandler(std::move(m_previousHandler));
    m_previousHandler = nullptr;
    m_installed = nullptr;
}

bool FocusableTextInputHost::isMultiline() const
{
    const TvKeyboardOptions &keyboard = m_params.keyboard;
    return keyboard.keyboardType == TvKeyboardType::multiline || (keyboard.maxLines && *keyboard.maxLines != 1);
}

void FocusableTextInputHost::notifyChanged()
{
    if (m_env.changed)
        m_env.changed();
}

KeyResult FocusableTextInputHost::handleKey(const AppKeyEvent &event)
{
    // What the earlier handler takes does not reach the field's own rules.
    if (m_previousHandler) {
        const KeyResult previous = m_previousHandler(event);
        if (previous != KeyResult::ignored)
            return previous;
    }
    const int key = event.logicalKey;
    if (m_nativeInputActivated && event.isDown()) {
        if (isBackKey(key)) {
            // The field keeps the focus here, so without this flag the next focus sync would
            // switch the input straight back on. A second Back finds the input off and goes on to
            // onBack.
            m_nativeActivationSuppressed = true;
            setNativeTextInputActivated(false);
            syncNativeTextInputFocus();
            return KeyResult::handled;
        }
        if (isTvSelectEvent(event)) {
            // Off, and on again after the frame: the platform input restarts.
            m_nativeActivationSuppressed = true;
            setNativeTextInputActivated(false);
            syncNativeTextInputFocus();
            afterFrame([this] { activateNativeTextInput(); });
            return KeyResult::handled;
        }
    }
    return handleInputKey(event);
}

void FocusableTextInputHost::activateNativeTextInput()
{
    // Checked again here because the call may come a frame after the key that asked for it, when
    // the field may be disabled or the layout changed.
    if (!m_params.enabled || !tvLayout() || hasTvKeyboard())
        return;
    m_nativeActivationUsed = true;
    m_nativeActivationSuppressed = false;
    setNativeTextInputActivated(true);
    syncNativeTextInputFocus();
}

KeyResult FocusableTextInputHost::handleInputKey(const AppKeyEvent &event)
{
    const int key = event.logicalKey;
    const bool tvKeyboard = hasTvKeyboard();
    // The release is taken as well, so nobody else acts on half of a key press. The same holds for
    // the Select, Back and Enter branches that follow.
    if (isReadOnly() && m_params.enabled && isTvSelectEvent(event)) {
        if (event.isDown())
            activateNativeTextInput();
        return KeyResult::handled;
    }
    if (tvKeyboard && m_params.enabled && isTvSelectEvent(event)) {
        if (event.isDown())
            openTvKeyboard();
        return KeyResult::handled;
    }
    // Comes before Back and the arrows, so a key on a physical keyboard edits the text first; what
    // it leaves ignored goes on to the rules below.
    if (tvKeyboard && m_params.enabled && event.device == KeyDevice::keyboard) {
        const KeyResult typed = handleTvHardwareKeyboardKey(event);
        if (typed != KeyResult::ignored)
            return typed;
    }
    if (m_params.onBack && isBackKey(key)) {
        if (event.isDown())
            m_params.onBack();
        return KeyResult::handled;
    }
    if (!tvKeyboard && m_params.onSelect && (key == Qt::Key_Select || key == AppKeys::gamepadA)) {
        if (event.isDown())
            m_params.onSelect();
        return KeyResult::handled;
    }
    // From here on a press acts and a release does not, so one stroke moves the focus once.
    if (event.isUp())
        return KeyResult::ignored;
    if (isUpKey(key) || isDownKey(key)) {
        const auto &replacement = isUpKey(key) ? m_params.onUp : m_params.onDown;
        if (replacement) {
            replacement();
            return KeyResult::handled;
        }
        // A multiline field keeps Up and Down for its caret.
        if (isMultiline())
            return KeyResult::ignored;
        // The replacement was already tried above, so none is passed.
        return leaveField(isUpKey(key) ? TraversalDirection::up : TraversalDirection::down, {});
    }
    if (!isLeftKey(key) && !isRightKey(key))
        return KeyResult::ignored;
    const TextEditingValue value = m_params.textController ? m_params.textController->value() : TextEditingValue{};
    const TextRange range = text_edits::fieldEditRange(value);
    // With a selection, Left and Right stay with the editor. With a plain caret they leave at the
    // edges alone: in "abc", Left leaves at 0 and Right at 3, while at 1 both are ignored here.
    if (!range.isCollapsed())
        return KeyResult::ignored;
    if (isLeftKey(key) && range.start == 0)
        return leaveField(TraversalDirection::left, m_params.onLeft);
    if (isRightKey(key) && range.start >= value.text.size())
        return leaveField(TraversalDirection::right, m_params.onRight);
    return KeyResult::ignored;
}

KeyResult FocusableTextInputHost::leaveField(TraversalDirection direction, const std::function<void()> &replacement)
{
    if (replacement) {
        replacement();
        return KeyResult::handled;
    }
    // When no move was possible the key stays ignored, so others can still use it.
    return m_env.moveFocus && m_env.moveFocus(direction) ? KeyResult::handled : KeyResult::ignored;
}

text_edits::EditRules FocusableTextInputHost::editRules() const
{
    // Keys typed on a physical keyboard get the same formatters, length limit and onChanged as the
    // TV keyboard.
    return {.formatters = m_params.formatters,
            .maxLength = m_params.keyboard.maxLength.value_or(0),
            .onChanged = m_params.onChanged};
}

KeyResult FocusableTextInputHost::handleTvHardwareKeyboardKey(const AppKeyEvent &event)
{
    TextEditingController *controller = m_params.textController;
    if (!controller)
        return KeyResult::ignored;
    const int key = event.logicalKey;
    if (isPhysicalKeyboardEnter(event)) {
        if (event.isDown()) {
            // A line break goes in as an ordinary insertion, so the formatters and the length
            // limit apply to it too.
            if (isMultiline())
                text_edits::insert(*controller, text_edits::fieldEditRange(controller->value()), QStringLiteral("\n"),
                                   editRules());
            else
                submitTextInput();
        }
        return KeyResult::handled;
    }
    if (event.isUp())
        return KeyResult::ignored;
    const TextRange range = text_edits::fieldEditRange(controller->value());
    if (key == Qt::Key_Backspace) {
        text_edits::backspace(*controller, range, editRules());
        return KeyResult::handled;
    }
    if (key == Qt::Key_Delete) {
        text_edits::deleteForward(*controller, range, editRules());
        return KeyResult::handled;
    }
    // At the edge of the text this returns ignored, and handleInputKey() then lets the arrow leave
    // the field.
    if (isLeftKey(key) || isRightKey(key))
        return moveCaretHorizontally(isLeftKey(key) ? -1 : 1);
    // Keys that carry no printable text are not typed; they go back to the caller as ignored.
    if (event.text.isEmpty() || isReservedControlKey(key) || text_edits::isControlCharacter(event.text))
        return KeyResult::ignored;
    text_edits::insert(*controller, range, event.text, editRules());
    return KeyResult::handled;
}

KeyResult FocusableTextInputHost::moveCaretHorizontally(int delta)
{
    // The caller has made sure that there is a text controller.
    TextEditingController &controller = *m_params.textController;
    TextEditingValue value = controller.value();
    const int length = int(value.text.size());
    auto caretAt = [&](int offset) {
        value.selection = {offset, offset};
        controller.setValue(value);
        return KeyResult::handled;
    };
    // Without a valid selection the first arrow, in either direction, puts the caret at the end.
    if (!value.selection.isValid())
        return caretAt(length);
    if (value.selection.isCollapsed()) {
        const int caret = std::clamp(value.selection.end, 0, length);
        if ((delta < 0 && caret == 0) || (delta > 0 && caret == length))
            return KeyResult::ignored;
        // Steps over a whole visible character. For an emoji of two UTF-16 units with the caret at
        // 2, Left takes the range 1 to 2, widens it to 0 to 2 and lands on 0, not in the middle.
        const TextRange cluster = expandToGraphemeRange(
                value.text, delta < 0 ? TextRange{caret - 1, caret} : TextRange{caret, caret + 1});
        return caretAt(delta < 0 ? cluster.start : cluster.end);
    }
    // An arrow collapses a selection to the side it points to: with 1 to 3 selected, Left gives 1
    // and Right gives 3.
    const TextRange widened = expandToGraphemeRange(value.text, value.selection);
    return caretAt(delta < 0 ? widened.start : widened.end);
}

void FocusableTextInputHost::handleNativeEditingComplete()
{
    // One activation completes at most once; setNativeTextInputActivated(true) clears the flag for
    // the next one.
    if (m_editingCompleted)
        return;
    m_editingCompleted = true;
    // The input is off, and kept off while the focus stays, before any callback runs. A callback
    // may move the focus or replace the parameters.
    m_nativeActivationSuppressed = true;
    setNativeTextInputActivated(false);
    syncNativeTextInputFocus();
    // The fallback action runs when neither callback is given; a field with just onSubmitted
    // submits and does not move on by itself.
    if (m_params.onEditingComplete)
        m_params.onEditingComplete();
    else if (!m_params.onSubmitted)
        handleTvKeyboardAction();
    if (m_params.onSubmitted)
        m_params.onSubmitted(m_params.textController ? m_params.textController->text() : QString());
}

void FocusableTextInputHost::submitTextInput()
{
    // Unlike handleNativeEditingComplete(), the default action runs here even when onSubmitted is
    // given: with the action "next", the focus moves on and then the text is submitted.
    if (m_params.onEditingComplete)
        m_params.onEditingComplete();
    else if (m_env.defaultEditingComplete)
        m_env.defaultEditingComplete(m_params.keyboard.textInputAction);
    if (m_params.onSubmitted)
        m_params.onSubmitted(m_params.textController ? m_params.textController->text() : QString());
}

void FocusableTextInputHost::attachController(TvTextInputController *controller)
{
    // A controller serves one host at a time; the last one attached takes it over.
    if (controller)
        controller->m_host = this;
}

void FocusableTextInputHost::handleFocusChanged()
{
    // The order matters: the focus report depends on whether the input is activated, so activation
    // is settled first.
    syncNativeTextInputActivation();
    syncNativeTextInputFocus();
    syncTvKeyboardAutoOpen();
}

void FocusableTextInputHost::syncNativeTextInputActivation()
{
    const bool nativeFocus = nodeHasFocus() && m_params.enabled && tvLayout() && usesNativeTvKeyboard();
    if (!nativeFocus) {
        // Leaving the field ends the suppression, so the next focus may activate the input again.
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
            // Later syncs during the same focus, such as after a parameter change, stop at the
            // check above. Once the focus has left and come back, the flag is clear and the input
            // switches on.
            m_nativeActivationSuppressed = true;
            return;
        }
        setNativeTextInputActivated(true);
        return;
    }
    // On Apple TV the input switches on by itself just once; after that it takes Select.
    if (m_env.appleTv && m_nativeActivationUsed)
        return;
    m_nativeActivationUsed = true;
    setNativeTextInputActivated(true);
}

void FocusableTextInputHost::syncNativeTextInputFocus()
{
    const bool nativeFocus = nodeHasFocus() && m_params.enabled && tvLayout() && usesNativeTvKeyboard();
    // The bridge hears of the focus when the node has it and the input is on as well; a focused
    // but read-only field is not reported.
    setNativeTextInputFocused(nativeFocus && m_nativeInputActivated);
}

void FocusableTextInputHost::setNativeTextInputFocused(bool value)
{
    // Repeated syncs are common, so the bridge is told of changes and nothing else.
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
    notifyChanged();
}

bool FocusableTextInputHost::shouldAutoOpenTvKeyboardForCurrentFocus()
{
    switch (m_params.autoOpen) {
    case TvTextInputAutoOpenBehavior::never:
        return false;
    case TvTextInputAutoOpenBehavior::automatic:
        return true;
    case TvTextInputAutoOpenBehavior::afterFirstFocus:
        // This call changes state, it is no plain query. The first focus sets both flags and
        // answers false, and so do further calls while that focus lasts. Losing the focus clears
        // m_firstFocusDeferred, so the second focus answers true.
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
        // An open keyboard can take the focus away from the field. Clearing the mark then would
        // open it again as soon as it closed and the focus came back.
        if (!m_keyboardOpen && !m_autoOpenPending)
            m_autoOpenConsumed = false;
        return;
    }
    // Tested before the call below, so a field that cannot show its keyboard yet does not use up
    // its first focus.
    if (!canShowTvKeyboard())
        return;
    const bool open = shouldAutoOpenTvKeyboardForCurrentFocus();
    if (!open || m_autoOpenConsumed || m_keyboardOpen || m_autoOpenPending)
        return;
    m_autoOpenPending = true;
    // A frame later the focus, the parameters or the route may be different, so all conditions are
    // tested again.
    afterFrame([this] {
        m_autoOpenPending = false;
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
    // The flags are set before the keyboard is shown, so a focus change caused by showing it does
    // not open a second one.
    m_keyboardOpen = true;
    m_seenFocus = true;
    m_autoOpenConsumed = true;

    const LifeGuard::Token life = m_life.token();
    TvKeyboardRequest request{
            .controller = m_params.textController,
            .hintText = m_params.hintText.isEmpty() ? m_params.labelText : m_params.hintText,
            .options = m_params.keyboard,
            .formatters = m_params.formatters,
            .onChanged =
                    [this, life](const QString &text) {
                        if (life.alive() && m_params.onChanged)
                            m_params.onChanged(text);
                    },
            .onDone =
                    [this, life](const QString &text) {
                        if (!life.alive())
                            return;
                        // Here onSubmitted takes the place of the action, onEditingComplete
                        // included, unlike in submitTextInput(), which runs both.
                        if (m_params.onSubmitted)
                            m_params.onSubmitted(text);
                        else
                            handleTvKeyboardAction();
                    },
    };
    m_keyboard = m_env.showTvKeyboard ? m_env.showTvKeyboard(std::move(request)) : nullptr;
    // No keyboard came up. m_autoOpenConsumed stays set, so it is not tried again automatically
    // during this focus; Select can still ask for it.
    if (!m_keyboard) {
        m_keyboardOpen = false;
        return;
    }
    notifyChanged();
    QObject::connect(m_keyboard.get(), &TvVirtualKeyboardHandle::closed, m_keyboard.get(), [this, life] {
        if (!life.alive())
            return;
        // The handle is still inside its own signal: let it go in a later turn.
        runInNextTurn([gone = std::move(m_keyboard)] {});
        m_keyboardOpen = false;
        notifyChanged();
        // By the next frame the focus has had time to return. If it is back on the field, the
        // consumed mark stays and the keyboard remains closed; if it went elsewhere, the mark is
        // cleared and the next focus may open it.
        afterFrame([this] {
            if (!nodeHasFocus())
                m_autoOpenConsumed = false;
            syncTvKeyboardAutoOpen();
        });
    });
}

void FocusableTextInputHost::handleTvKeyboardAction()
{
    // The first one given wins, so a field with just a navigateDown handler goes down when the
    // keyboard is done, whatever its text input action.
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
    // The marks must be in place before requestFocus(), since gaining the focus can run
    // handleFocusChanged() at once.
    m_autoOpenConsumed = true;
    m_nativeActivationSuppressed = true;
    m_autoOpenPending = false;
    if (tvLayout() && usesNativeTvKeyboard())
        setNativeTextInputActivated(false);
    if (m_installed)
        m_installed->requestFocus();
    const LifeGuard::Token life = m_life.token();
    runInNextTurn([this, life] {
        // If the focus did not arrive, the marks are taken back; otherwise the next ordinary focus
        // would find the keyboard held back.
        if (!life.alive() || nodeHasFocus() || m_keyboardOpen || m_autoOpenPending)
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
    // An opening still waiting for its frame is called off too: the consumed mark makes the queued
    // work do nothing.
    if (m_keyboardOpen || m_autoOpenPending) {
        m_autoOpenPending = false;
        m_autoOpenConsumed = true;
        // The closed handler moves m_keyboard away while close() is still running; the local copy
        // keeps the handle alive until it returns.
        if (auto keyboard = m_keyboard)
            keyboard->close();
    }
}

void FocusableTextInputHost::updateParams(TextInputFieldParams params)
{
    // The new set goes in first, so everything below works with it, and the old one serves just
    // for the comparisons.
    const TextInputFieldParams old = std::exchange(m_params, std::move(params));
    if (old.controller != m_params.controller) {
        if (old.controller && old.controller->m_host == this)
            old.controller->m_host = nullptr;
        attachController(m_params.controller);
    }
    if (old.node != m_params.node) {
        restoreInstalledHandler();
        installNode();
        // What the old node's focus had triggered says nothing about the new one, so both modes
        // start as if never focused.
        m_autoOpenConsumed = m_autoOpenPending = m_seenFocus = m_firstFocusDeferred = false;
        m_nativeInputActivated = m_nativeActivationUsed = m_nativeActivationSuppressed = false;
    }
    if (old.presentation != m_params.presentation || old.autoOpen != m_params.autoOpen)
        m_nativeInputActivated = m_nativeActivationUsed = m_nativeActivationSuppressed = false;
    // Whether the field is enabled, or which keyboard it uses, may have changed without any focus
    // change, so the sync runs after every update.
    afterFrame([this] { handleFocusChanged(); });
}

} // namespace zorvan
