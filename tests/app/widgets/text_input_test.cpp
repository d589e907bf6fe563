/*
 * Tests the host that joins a text field to the focus system, the on-screen TV keyboard, the
 * native input and the gamepad service, and then the validation of the text dialog. The fixture
 * builds the surroundings with fakes, and makeHost puts a host on the field. Focus changes and
 * keys go in, and the tests read the keyboard requests, the bridge's reports and the pauses of the
 * fake pad. Work that the host puts off runs when a frame is drawn by hand, and the pad's pauses
 * are read after the event queue is drained.
 */
#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/frame_scheduler.h"
#include "app/services/input/gamepad_service.h"
#include "app/widgets/dialogs/text_input_dialog.h"
#include "app/widgets/text_input/focusable_text_input_host.h"
#include "app/widgets/text_input/native_tv_text_input_bridge.h"
#include "app/widgets/text_input/text_editing_controller.h"
#include "tests/app/services/fake_gamepad_source.h"
#include "tests/support/event_loop.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::FakeGamepadSource;

// Stands in for the keyboard on screen. It counts the calls to close and emits closed at once,
// which is how the host learns that the keyboard has gone.
class FakeKeyboard final : public TvVirtualKeyboardHandle
{
public:
    void close() override
    {
        ++closes;
        Q_EMIT closed();
    }
    int closes = 0;
};

// A field and a neighbour in a window, the TV layout switchable.
class TextInputHostTest : public ::testing::Test
{
protected:
    TextInputHostTest()
    {
        // The manager gets the manual scheduler, so focus work waits for drawFrame and does not
        // depend on a rendering window.
        manager = &FocusManager::install(window, {.frames = &frames});
        for (QQuickItem *item : {&field, &other}) {
            item->setSize(QSizeF(100, 40));
            item->setParentItem(window.contentItem());
            FocusNode::of(item, true);
        }
        other.setY(100);
        auto owned = std::make_unique<FakeGamepadSource>();
        // The service takes ownership in the next line, so the plain pointer is kept first. It
        // stays valid as long as gamepad does.
        source = owned.get();
        gamepad = std::make_unique<GamepadService>(std::move(owned));
        bridge = std::make_unique<NativeTvTextInputFocusBridge>(gamepad.get(), [this] { return tv; });
    }

    // Overwrites node, presentation and autoOpen in the given params and keeps the rest. The
    // params are a copy, so the caller's own object still has no node afterwards.
    std::unique_ptr<FocusableTextInputHost> makeHost(TvTextInputPresentation presentation,
                                                     TvTextInputAutoOpenBehavior autoOpen,
                                                     TextInputFieldParams params = {})
    {
        params.node = FocusNode::of(&field);
        params.presentation = presentation;
        params.autoOpen = autoOpen;
        // The callbacks read tv and shown when they are called, not when the host is made, so a
        // test can change either of them later.
        TextInputHostEnvironment env{
                .tvLayout = [this] { return tv; },
                .bridge = bridge.get(),
                .frames = &frames,
                .showTvKeyboard = [this](TvKeyboardRequest request) -> std::shared_ptr<TvVirtualKeyboardHandle> {
                    if (!tv)
                        return nullptr;
                    requests.push_back(std::move(request));
                    keyboard = std::make_shared<FakeKeyboard>();
                    return keyboard;
                },
                .canShowTvKeyboard = [this] { return shown; },
                .defaultEditingComplete = [this](TvTextInputAction action) { actions.push_back(action); },
        };
        auto host = std::make_unique<FocusableTextInputHost>(std::move(params), std::move(env));
        // Lets the work the host scheduled while it was being built finish before the test acts.
        frames.drawFrame();
        return host;
    }
    // Moves the focus and draws one frame, because an automatic keyboard opens after the frame and
    // not inside requestFocus.
    void focus(QQuickItem &item)
    {
        FocusNode::of(&item)->requestFocus();
        frames.drawFrame();
    }
    void drain() { test::drainEvents(); }

    // Members are destroyed in reverse order. The bridge holds a plain pointer to the gamepad
    // service and so goes before it, and the scheduler outlives the window whose manager uses it.
    ManualFrameScheduler frames;
    QQuickWindow window;
    FocusManager *manager = nullptr;
    QQuickItem field;
    QQuickItem other;
    FakeGamepadSource *source = nullptr;
    std::unique_ptr<GamepadService> gamepad;
    std::unique_ptr<NativeTvTextInputFocusBridge> bridge;
    std::vector<TvKeyboardRequest> requests;
    std::shared_ptr<FakeKeyboard> keyboard;
    std::vector<TvTextInputAction> actions;
    bool tv = true;
    bool shown = true;
};

TEST_F(TextInputHostTest, AnOverlayFieldOpensTheKeyboardOncePerFocus)
{
    auto host = makeHost(TvTextInputPresentation::inAppOverlay, TvTextInputAutoOpenBehavior::automatic);
    focus(field);
    EXPECT_EQ(requests.size(), 1u) << "opened after the frame";
    EXPECT_TRUE(host->isKeyboardOpen());
    // The field still has the focus when the keyboard reports that it closed. Opening it again
    // here would trap the user in the keyboard.
    keyboard->close();
    frames.drawFrame();
    EXPECT_FALSE(host->isKeyboardOpen());
    EXPECT_EQ(manager->primaryFocus(), FocusNode::of(&field));
    EXPECT_EQ(requests.size(), 1u) << "closing does not reopen while the field keeps focus";
    focus(other);
    focus(field);
    EXPECT_EQ(requests.size(), 2u) << "away and back opens it again";
    EXPECT_EQ(bridge->reportsSent(), 0) << "the TV keyboard is no platform input";
}

TEST_F(TextInputHostTest, AfterFirstFocusOpensFromTheSecondFocusAndHiddenFieldsNever)
{
    auto host = makeHost(TvTextInputPresentation::inAppOverlay, TvTextInputAutoOpenBehavior::afterFirstFocus);
    focus(field);
    EXPECT_TRUE(requests.empty());
    focus(other);
    focus(field);
    EXPECT_EQ(requests.size(), 1u);
    keyboard->close();
    frames.drawFrame();

    // The two focus changes below would open the keyboard again, as they did above, if the field's
    // branch were shown.
    shown = false;
    focus(other);
    focus(field);
    EXPECT_EQ(requests.size(), 1u) << "an inactive branch never auto-opens";
}

TEST_F(TextInputHostTest, ANativeFieldIsEditableAtOnceAndSilencesThePadWhileFocused)
{
    auto host = makeHost(TvTextInputPresentation::automatic, TvTextInputAutoOpenBehavior::automatic);
    EXPECT_TRUE(host->isReadOnly());
    focus(field);
    EXPECT_FALSE(host->isReadOnly());
    EXPECT_TRUE(bridge->anyFocused());
    EXPECT_TRUE(gamepad->isNativeTextInputFocused());
    // Focusing a field that already has the focus is no edge. One report for gaining it and one
    // for losing it make the two counted below.
    focus(field);
    focus(other);
    EXPECT_FALSE(bridge->anyFocused());
    EXPECT_FALSE(gamepad->isNativeTextInputFocused());
    EXPECT_EQ(bridge->reportsSent(), 2) << "only the edges";
    // The pause and the resume reach the source through the event loop, so they are counted after
    // it has run.
    drain();
    EXPECT_EQ(source->pauses, 1);
    EXPECT_EQ(source->resumes, 1);
    EXPECT_TRUE(requests.empty());
}

TEST_F(TextInputHostTest, TheDesktopLayoutLeavesTheFieldAlone)
{
    tv = false;
    auto host = makeHost(TvTextInputPresentation::inAppOverlay, TvTextInputAutoOpenBehavior::automatic);
    focus(field);
    // Even a direct request opens nothing without the TV layout, and the field stays editable for
    // the platform's own input.
    host->openTvKeyboard();
    EXPECT_TRUE(requests.empty());
    EXPECT_FALSE(host->isReadOnly());
    EXPECT_EQ(bridge->reportsSent(), 0);
    EXPECT_FALSE(gamepad->isNativeTextInputFocused());
}

TEST_F(TextInputHostTest, FocusWithoutOpeningAndTheDoneKeysFallBack)
{
    other.setEnabled(true);
    // A disabled field cannot take the focus, so the request below fails. Its wish not to open the
    // keyboard must end with it and not hold back the next ordinary focus.
    field.setEnabled(false);
    TvTextInputController controller;
    TextInputFieldParams params;
    params.controller = &controller;
    params.keyboard.textInputAction = TvTextInputAction::next;
    auto host = makeHost(TvTextInputPresentation::inAppOverlay, TvTextInputAutoOpenBehavior::automatic, params);
    controller.focusInputWithoutOpening();
    drain();
    field.setEnabled(true);
    focus(field);
    EXPECT_EQ(requests.size(), 1u) << "a failed focus without opening leaves the next focus normal";

    // No completion callback is set, so the done key falls through to the default of the
    // environment, which gets the action the field was configured with.
    requests.back().onDone(QStringLiteral("x"));
    EXPECT_EQ(actions, std::vector<TvTextInputAction>{TvTextInputAction::next});
    controller.closeTextInput();
    EXPECT_EQ(keyboard->closes, 1);

    int downs = 0;
    // updateParams replaces the whole set, and this local copy never got a node, so the host's own
    // is put in first.
    params.node = host->node();
    params.presentation = TvTextInputPresentation::inAppOverlay;
    params.onDown = [&] { ++downs; };
    host->updateParams(params);
    host->handleTvKeyboardAction();
    EXPECT_EQ(downs, 1) << "Down before the default";
}

// A press on a real keyboard, with the text it would type. The host treats it differently from a
// remote's key.
AppKeyEvent typed(int key, QString text = {}, KeyEventKind kind = KeyEventKind::down)
{
    return {.kind = kind, .logicalKey = key, .device = KeyDevice::keyboard, .text = std::move(text)};
}

// The same key from a remote: a synthetic event from the d-pad that carries no text.
AppKeyEvent remote(int key, KeyEventKind kind = KeyEventKind::down)
{
    return {.kind = kind, .logicalKey = key, .device = KeyDevice::dpad, .synthetic = true};
}

TEST_F(TextInputHostTest, WithTheTvKeyboardTheHostTypesHardwareKeysIntoTheText)
{
    TextEditingController text(QStringLiteral("a") + QStringLiteral("\U0001F1E9\U0001F1EA"));
    QStringList log;
    TextInputFieldParams params;
    params.textController = &text;
    params.onEditingComplete = [&] { log << QStringLiteral("complete"); };
    params.onSubmitted = [&](const QString &t) { log << QStringLiteral("submitted ") + t; };
    params.onLeft = [&] { log << QStringLiteral("left"); };
    auto host = makeHost(TvTextInputPresentation::inAppOverlay, TvTextInputAutoOpenBehavior::never, params);

    EXPECT_EQ(host->handleKey(typed(Qt::Key_Backspace)), KeyResult::handled);
    EXPECT_EQ(text.text(), QStringLiteral("a")) << "the flag goes whole";
    host->handleKey(typed(Qt::Key_X, QStringLiteral("x")));
    EXPECT_EQ(text.text(), QStringLiteral("ax"));
    // The caret stands behind "ax" at offset 2. Two presses bring it to 0 inside the text, and the
    // third has nowhere left to go and calls onLeft.
    host->handleKey(typed(Qt::Key_Left));
    host->handleKey(typed(Qt::Key_Left));
    EXPECT_EQ(text.selectionStart(), 0);
    EXPECT_TRUE(log.isEmpty());
    host->handleKey(typed(Qt::Key_Left));
    EXPECT_EQ(log, QStringList{QStringLiteral("left")}) << "at offset 0 Left leaves the field";
    log.clear();
    // Press and release together give one completion, followed by the submission with the text.
    // The order of the two is part of the check.
    host->handleKey(typed(Qt::Key_Return));
    host->handleKey(typed(Qt::Key_Return, {}, KeyEventKind::up));
    EXPECT_EQ(log, (QStringList{QStringLiteral("complete"), QStringLiteral("submitted ax")}));
    EXPECT_TRUE(requests.empty());
    // The auto-open setting "never" covers focus alone, so an explicit Select still opens the
    // keyboard.
    host->handleKey(remote(Qt::Key_Select));
    EXPECT_EQ(requests.size(), 1u) << "Select from the remote opens the keyboard";
}

TEST_F(TextInputHostTest, SelectAndBackSwitchTheNativeInputAndAHandlerFoundThereComesFirst)
{
    TextEditingController text;
    int earlier = 0;
    // Set before the host exists, so the host has to wrap it. It returns ignored for keys other
    // than F1, which leaves those to the host.
    FocusNode::of(&field)->setKeyHandler([&](const AppKeyEvent &event) {
        if (event.logicalKey != Qt::Key_F1)
            return KeyResult::ignored;
        ++earlier;
        return KeyResult::handled;
    });
    TextInputFieldParams params;
    params.textController = &text;
    int completes = 0;
    params.onEditingComplete = [&] { ++completes; };
    auto host = makeHost(TvTextInputPresentation::platform, TvTextInputAutoOpenBehavior::never, params);
    focus(field);
    EXPECT_TRUE(host->isReadOnly()) << "never: focus alone does not switch it on";
    EXPECT_EQ(FocusNode::of(&field)->handleKey(typed(Qt::Key_F1)), KeyResult::handled);
    EXPECT_EQ(earlier, 1);

    host->handleKey(remote(Qt::Key_Select));
    EXPECT_TRUE(host->isNativeInputActivated());
    EXPECT_TRUE(gamepad->isNativeTextInputFocused());
    // Select on an input that is already active restarts it. The off state lasts until the next
    // frame, so the platform sees a real change and not two that cancel out.
    host->handleKey(remote(Qt::Key_Select));
    EXPECT_FALSE(host->isNativeInputActivated()) << "off at once";
    frames.drawFrame();
    EXPECT_TRUE(host->isNativeInputActivated()) << "and on again after the frame";

    // The second call finds the input switched off already and must not complete the edit again.
    host->handleNativeEditingComplete();
    host->handleNativeEditingComplete();
    EXPECT_EQ(completes, 1) << "once per activation";
    EXPECT_FALSE(host->isNativeInputActivated());

    host->handleKey(remote(Qt::Key_Select));
    host->handleKey(remote(Qt::Key_Escape));
    EXPECT_FALSE(host->isNativeInputActivated()) << "Back switches it off";
    EXPECT_FALSE(gamepad->isNativeTextInputFocused());
    // Destroying the host has to take its own handler off the node. Otherwise the node would go on
    // calling into an object that is gone.
    host.reset();
    EXPECT_EQ(FocusNode::of(&field)->handleKey(typed(Qt::Key_F1)), KeyResult::handled)
            << "the handler found there is given back";
}

// An error waits for the first refused submit. From then on each change is validated again, so the
// message goes with "a" and returns with the empty text.
TEST(TextInputDialog, ValidationShowsOnSaveAndThenFollowsTheTyping)
{
    TextInputDialogState required({.title = QStringLiteral("Name")}, QStringLiteral("Required"),
                                  QStringLiteral("Save"));
    QStringList accepted;
    QObject::connect(&required, &TextInputDialogState::accepted, [&](const QString &t) { accepted << t; });
    EXPECT_EQ(required.confirmText(), QStringLiteral("Save"));
    required.handleChanged(QString());
    EXPECT_FALSE(required.hasError()) << "no error before the first Save";
    EXPECT_FALSE(required.submit(QString()));
    EXPECT_EQ(required.errorText(), QStringLiteral("Required"));
    required.handleChanged(QStringLiteral("a"));
    EXPECT_FALSE(required.hasError());
    required.handleChanged(QString());
    EXPECT_EQ(required.errorText(), QStringLiteral("Required"));
    EXPECT_TRUE(required.submit(QStringLiteral(" a ")));
    EXPECT_EQ(accepted, QStringList{QStringLiteral(" a ")}) << "untrimmed";

    // allowEmpty lets the empty text through, and the dialog's own confirmText wins over the
    // general label passed last.
    TextInputDialogState empty({.confirmText = QStringLiteral("Rename"), .allowEmpty = true},
                               QStringLiteral("Required"), QStringLiteral("Save"));
    EXPECT_TRUE(empty.submit(QString()));
    EXPECT_EQ(empty.confirmText(), QStringLiteral("Rename"));

    TextInputDialogState validated({.validator = [](const QString &t) -> std::optional<QString> {
                                       if (t.startsWith(QLatin1String("http")))
                                           return std::nullopt;
                                       return QStringLiteral("Not an address");
                                   }},
                                   QStringLiteral("Required"), QStringLiteral("Save"));
    validated.handleChanged(QStringLiteral("x"));
    EXPECT_FALSE(validated.hasError());
    EXPECT_FALSE(validated.submit(QStringLiteral("x")));
    EXPECT_EQ(validated.errorText(), QStringLiteral("Not an address"));
    EXPECT_TRUE(validated.submit(QStringLiteral("http://h")));
}

} // namespace
} // namespace zorvan
