/*
 * Drives the player controls with keys, wheel, hover, stream events and clock time, and checks
 * what comes out: chrome visibility, transport commands, seeks, volume, toasts and window state. A
 * typical test sets fixture fields, calls mount() and then acts; a later change to the inputs goes
 * in through setInputs(). Delays run on a clock moved by hand with clock.advance(), so limits can
 * be checked to the millisecond, while results that arrive through the event loop are awaited with
 * spinUntil() or drainEvents(). Tests that loop over cases share one fixture, so they clear its
 * recordings or destroy the controls between rounds.
 */
#include "tests/app/video_controls/video_controls_fixture.h"

#include "app/services/playback/seek_accumulators.h"
#include "app/services/settings/scoped_player_prefs.h"
#include "app/utils/errors.h"

namespace zorvan {
namespace {

using test::keyEvent;

class VideoControls : public test::VideoControlsFixture
{};

TEST_F(VideoControls, KeyboardEscapeLeavesFullScreenThenHidesTheChromeThenLeavesThePlayerOncePerPress)
{
    mount();
    windowFullscreen = true;
    chrome->setPlaying(true);

    // Down and repeats are swallowed without effect; the key up acts.
    const auto escape = [this] {
        // The three things Escape can change are captured together, so an early reaction to the
        // down or a repeat is caught at whichever stage the press belongs to.
        const auto before = std::make_tuple(fullscreenLeaves, backs, chrome->controlsVisible());
        for (const KeyEventKind kind : {KeyEventKind::down, KeyEventKind::repeat, KeyEventKind::repeat})
            EXPECT_TRUE(dispatch(keyEvent(Qt::Key_Escape, kind)));
        EXPECT_EQ(std::make_tuple(fullscreenLeaves, backs, chrome->controlsVisible()), before);
        EXPECT_TRUE(dispatch(keyEvent(Qt::Key_Escape, KeyEventKind::up)));
    };

    escape();
    // Leaving full screen finishes on the event loop. The second press waits for it, so that it
    // starts from a settled window and is judged as a new stage.
    ASSERT_TRUE(test::spinUntil([this] { return !coordinator.escapeInFlight(); }));
    EXPECT_EQ(fullscreenLeaves, 1);
    EXPECT_TRUE(chrome->controlsVisible()) << "the first Escape only leaves full screen";

    escape();
    EXPECT_FALSE(chrome->controlsVisible());
    EXPECT_EQ(backs, 0);
    // The test reports the end of the fade itself. Hiding alone leaves the layer mounted, so
    // without this call the next check would fail.
    controls->controlsFadeFinished(); // the layer's fade-out ends
    EXPECT_FALSE(controls->controlsMounted());

    // The window is no longer full screen and the chrome is hidden, so the two earlier stages have
    // nothing left to do and the press falls through to leaving the player.
    escape();
    EXPECT_EQ(backs, 1) << "the third Escape leaves the player";
    EXPECT_EQ(fullscreenLeaves, 1);
}

// With the key coming from a dpad the stages are strip, then chrome. The window stays full screen
// throughout, so a wrong turn into the keyboard's first stage would show in fullscreenLeaves.
TEST_F(VideoControls, EscapeFromARemoteIsAPlainBackAndBackClosesTheContentStripFirst)
{
    mount();
    windowFullscreen = true;
    chrome->setContentStripVisible(true);

    press(Qt::Key_Escape, KeyDevice::dpad, 2);
    EXPECT_FALSE(chrome->contentStripVisible()) << "the strip closes first";
    EXPECT_TRUE(chrome->controlsVisible()) << "and keeps the chrome";
    EXPECT_EQ(backs, 0);

    press(Qt::Key_Escape, KeyDevice::dpad);
    EXPECT_FALSE(chrome->controlsVisible()) << "a remote's Escape does not stop at full screen";
    EXPECT_TRUE(windowFullscreen);
    EXPECT_EQ(fullscreenLeaves, 0);
}

TEST_F(VideoControls, SpaceTogglesOnceWithTheNavigationSettingOffWithOrWithoutShortcuts)
{
    // Both rounds expect exactly one toggle: loading the shortcuts must neither swallow Space nor
    // add a second toggle, which would put playback back where it was.
    for (const bool shortcuts : {false, true}) {
        withShortcuts = shortcuts;
        // The recorded commands belong to the fixture and outlive the controls, so a toggle left
        // from the first round would be counted in the second.
        transports.clear();
        mount();
        press(Qt::Key_Space, KeyDevice::keyboard, 2);
        // Queued events run before the list is read, so a second toggle that arrives late is
        // counted too.
        test::drainEvents();
        EXPECT_EQ(transports, std::vector{TransportCommand::toggle}) << "shortcuts loaded: " << shortcuts;
        controls.reset();
    }
}

// Four events go in and two commands come out: the down gives toggle, its repeat and key up give
// nothing, and the down of the pause key gives pause. Acting on the repeat as well would flip
// playback back while the key is held.
TEST_F(VideoControls, WithTheNavigationSettingOnAMediaPlayPauseKeyTogglesOnKeyDownOnly)
{
    setNavigationSetting(true);
    mount();
    dispatch(keyEvent(Qt::Key_MediaTogglePlayPause, KeyEventKind::down));
    dispatch(keyEvent(Qt::Key_MediaTogglePlayPause, KeyEventKind::repeat));
    dispatch(keyEvent(Qt::Key_MediaTogglePlayPause, KeyEventKind::up));
    dispatch(keyEvent(Qt::Key_MediaPause, KeyEventKind::down));
    test::drainEvents();
    // The extra parentheses keep the comma inside the braces from splitting the macro's argument
    // in two.
    EXPECT_EQ(transports, (std::vector{TransportCommand::toggle, TransportCommand::pause}));
}

TEST_F(VideoControls, InDpadModeWithTheChromeHiddenArrowsGoThroughTheSurface)
{
    setNavigationSetting(true);
    mount();
    ASSERT_TRUE(chrome->hide());
    // The focus is checked after a frame, which gives the hand-over from the hidden chrome to the
    // surface time to happen.
    frame();
    ASSERT_TRUE(controls->focusNode()->hasPrimaryFocus()) << "hiding gives the surface the focus";

    // Left and right are the surface's while the chrome is hidden; up and down are focus moves.
    EXPECT_TRUE(controls->focusNode()->ownsDirectionalKey(Qt::Key_Right));
    EXPECT_FALSE(controls->focusNode()->ownsDirectionalKey(Qt::Key_Up));
    EXPECT_TRUE(dispatch(keyEvent(Qt::Key_Right, KeyEventKind::down, KeyDevice::dpad)));
    EXPECT_TRUE(dispatch(keyEvent(Qt::Key_Right, KeyEventKind::repeat, KeyDevice::dpad)));
    EXPECT_TRUE(dispatch(keyEvent(Qt::Key_Right, KeyEventKind::up, KeyDevice::dpad)));
    EXPECT_FALSE(chrome->controlsVisible()) << "a hidden seek keeps the chrome hidden";
    EXPECT_TRUE(controls->focusNode()->hasPrimaryFocus());

    // Up counts as handled although the surface does not own it as a direction: the press is spent
    // on revealing the chrome.
    EXPECT_TRUE(dispatch(keyEvent(Qt::Key_Up, KeyEventKind::down, KeyDevice::dpad)));
    EXPECT_TRUE(chrome->controlsVisible()) << "up reveals the chrome";
    // Ownership is worked out when asked, not fixed at mount. The surface owned this same key a
    // moment ago, while the chrome was hidden.
    EXPECT_FALSE(controls->focusNode()->ownsDirectionalKey(Qt::Key_Right)) << "over a visible chrome arrows move focus";

    // Keyboard mode: every arrow is the surface's (a shortcut, never a focus move).
    setNavigationSetting(false);
    // Up changes from not owned to owned through the setting alone, with the controls still
    // mounted and the chrome still visible.
    EXPECT_TRUE(controls->focusNode()->ownsDirectionalKey(Qt::Key_Up));
}

TEST_F(VideoControls, ReservedKeysStaySwallowedWithoutShortcutsOtherKeysPassOn)
{
    mount();
    controls->focusNode()->requestFocus();
    struct Case
    {
        const char *name;
        int key;
        // True when the controls keep the key, false when it goes on to other handlers.
        bool handled;
    };
    const Case cases[] = {
            {"arrow (keyboard mode)", Qt::Key_Left, true},
            {"context menu", Qt::Key_Menu, true},
            {"a letter", Qt::Key_A, false},
            {"F5", Qt::Key_F5, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(controls->handleControlsKeyEvent(keyEvent(c.key), false) == KeyResult::handled, c.handled) << c.name;
        // Down and up must get the same answer. If only the down were kept, another handler would
        // receive a key up without the press that belongs to it.
        EXPECT_EQ(controls->handleControlsKeyEvent(keyEvent(c.key, KeyEventKind::up), false) == KeyResult::handled,
                  c.handled)
                << c.name << " key up";
    }
}

TEST_F(VideoControls, SelectOnTheBareSurfaceRevealsTheChromeAndTogglesOnlyWhenPlaybackMayBeControlled)
{
    for (const bool control : {true, false}) {
        canControlPlayback = control;
        transports.clear();
        mount();
        chrome->hide();
        // Hiding and one frame bring the surface to primary focus, the precondition for Select to
        // reach it and not a button.
        frame();
        ASSERT_TRUE(controls->focusNode()->hasPrimaryFocus());
        press(Qt::Key_Select, KeyDevice::dpad, 1);
        test::drainEvents();
        EXPECT_TRUE(chrome->controlsVisible()) << control;
        // The reveal happens in both rounds, and only the command depends on the permission: one
        // with it, none without. The unsigned literals match the type of size() and avoid a signed
        // comparison.
        EXPECT_EQ(transports.size(), control ? 1u : 0u) << control;
        controls.reset();
    }
}

TEST_F(VideoControls, TabOnTheBareSurfaceRevealsAHiddenChrome)
{
    mount();
    chrome->hide();
    frame();
    EXPECT_TRUE(dispatch(keyEvent(Qt::Key_Tab)));
    EXPECT_TRUE(chrome->controlsVisible());
    // The handler is called directly here because the result itself matters: ignored lets the
    // usual focus traversal take the key, whereas the first Tab was used up by the reveal.
    EXPECT_EQ(controls->handleControlsKeyEvent(keyEvent(Qt::Key_Tab), false), KeyResult::ignored)
            << "over a visible chrome Tab is ordinary traversal";
}

TEST_F(VideoControls, TheChromeHidesOnTheClockThreeOrFiveSecondsAfterTheLastRestart)
{
    struct Case
    {
        bool navigation;
        bool playing;
        qint64 delayMs;
    };
    // The delay follows the navigation setting alone, 3000 ms off and 5000 ms on. The playing flag
    // varies to show that a paused player hides its chrome after the same time.
    const Case cases[] = {{false, true, 3000}, {false, false, 3000}, {true, true, 5000}, {true, false, 5000}};
    for (const Case &c : cases) {
        setNavigationSetting(c.navigation);
        // Each row gets a new controller that starts visible, with no timer or hold from the row
        // before. The old controls are already destroyed at the end of the loop, so they do not
        // outlive the controller they were given.
        chrome = std::make_unique<PlayerChromeController>(true);
        player.playerState.playing = c.playing;
        mount();
        EXPECT_EQ(chrome->hideDelayMs(), c.delayMs);
        // The count starts again here, so the delay is measured from this call and not from
        // mount().
        controls->restartHideTimerForCurrentPlaybackState();
        // Checks both sides of the limit: with 3000 ms the chrome is still visible at 2999 and
        // gone at 3000.
        clock.advance(c.delayMs - 1);
        EXPECT_TRUE(chrome->controlsVisible()) << c.navigation << c.playing;
        clock.advance(1);
        EXPECT_FALSE(chrome->controlsVisible()) << c.navigation << c.playing;
        controls.reset();
    }
}

TEST_F(VideoControls, TheScrubHoldRefusesHideButPointerExitStillHidesAndPictureInPictureDoesNot)
{
    mount();
    controls->seeking()->holdTimelineScrub();
    EXPECT_FALSE(chrome->hide());
    controls->restartHideTimerForCurrentPlaybackState();
    // Ten seconds is twice the longest hide delay, so a timer that ignored the hold would have
    // fired by now.
    clock.advance(10000);
    EXPECT_TRUE(chrome->controlsVisible());
    // A pointer exit overrides the scrub hold that made hide() return false, but not the
    // picture-in-picture hold taken below.
    chrome->hideForPointerExit();
    EXPECT_FALSE(chrome->controlsVisible());
    // The scrub hold is released first, so the second half depends on the pip hold alone. The
    // chrome was hidden just before, so finding it visible at the end also means that it came back
    // in between.
    controls->seeking()->releaseTimelineScrub();

    chrome->hold(PlayerChromeHold::pip);
    chrome->hideForPointerExit();
    EXPECT_TRUE(chrome->controlsVisible());
}

TEST_F(VideoControls, AWheelNotchDownLowersTheVolumeByFiveAndShowsTheChrome)
{
    mount();
    chrome->hide();
    struct Case
    {
        const char *name;
        double angleDelta;
        double pixelDelta;
        double volumeAfter;
    };
    // The rows share one volume and depend on their order: 50 - 5 = 45, 45 + 5 = 50, 50 - 2 = 48,
    // then no change. In the trackpad row the pixel delta wins over the angle: 40 pixels take off
    // 2, where the -120 beside it would take off 5.
    const Case cases[] = {
            {"one notch down", -120, 0, 45},
            {"one notch up", 120, 0, 50},
            {"a trackpad's 40 pixels down", -120, -40, 48},
            {"no movement", 0, 0, 48},
    };
    for (const Case &c : cases) {
        controls->handleWheel(c.angleDelta, c.pixelDelta);
        EXPECT_DOUBLE_EQ(volume->value(), c.volumeAfter) << c.name;
    }
    EXPECT_TRUE(chrome->controlsVisible());
}

TEST_F(VideoControls, OnlyAHoverThatMovesCountsAsPointerActivity)
{
    mount();
    ASSERT_TRUE(chrome->hide());
    // The first report after mounting has nothing to be compared with, so it only sets the
    // position and does not count as movement.
    controls->handleSurfaceHover(200, 300); // where the pointer is
    EXPECT_FALSE(chrome->controlsVisible());
    // The window reports hover again when the scene changes under a resting mouse.
    controls->handleSurfaceHover(200, 300);
    EXPECT_FALSE(chrome->controlsVisible());
    // A single pixel, from 200 to 201, is enough to count as movement.
    controls->handleSurfaceHover(201, 300);
    EXPECT_TRUE(chrome->controlsVisible());
    ASSERT_TRUE(chrome->hide());
    // Leaving forgets the last position. Otherwise the return at 600 would be compared with 201,
    // count as a move and show the chrome.
    controls->handleSurfaceHoverLeft();
    controls->handleSurfaceHover(600, 300); // back in elsewhere
    EXPECT_FALSE(chrome->controlsVisible());
}

TEST_F(VideoControls, TheControlsLayerFadesInAfterAFrameAndLeavesTheTreeWhenTheFadeOutEnds)
{
    chrome = std::make_unique<PlayerChromeController>(false);
    mount();
    EXPECT_FALSE(controls->controlsMounted());

    chrome->show();
    EXPECT_TRUE(controls->controlsMounted());
    // The layer has to exist transparent for a frame first; if it were mounted opaque, there would
    // be no change left to fade.
    EXPECT_FALSE(controls->controlsOpaque()) << "it enters transparent";
    frame();
    EXPECT_TRUE(controls->controlsOpaque());
    // Both fades end in the same call, which may remove the layer only when the controls are no
    // longer opaque. Here they are opaque, so it stays.
    controls->controlsFadeFinished(); // the fade-in ends: nothing
    EXPECT_TRUE(controls->controlsMounted());

    chrome->hide();
    EXPECT_FALSE(controls->controlsOpaque());
    EXPECT_TRUE(controls->controlsMounted()) << "mounted while it fades";
    // controlsPresent() follows the layer in the tree, not controlsVisible(): it stays true from
    // hide() until the fade-out has ended.
    EXPECT_TRUE(chrome->controlsPresent());
    controls->controlsFadeFinished();
    EXPECT_FALSE(controls->controlsMounted());
    EXPECT_FALSE(chrome->controlsPresent());
}

TEST_F(VideoControls, ANewItemClearsTheExtrasANewVersionOrPlayerKeepsThem)
{
    mount();
    // A new version of the same item: nothing to clear.
    VazeDerazOruveredInputs next = inputs();
    // The same inputs object is carried through the test, and each setInputs() differs from the
    // one before in a single field, so a reaction can be put down to that field.
    next.selectedMediaIndex = 1;
    controls->setInputs(next);
    EXPECT_FALSE(controls->chaptersLoaded());

    // A new chrome controller: the controls follow its visibility.
    auto hidden = std::make_unique<PlayerChromeController>(false);
    next.chromeController = hidden.get();
    controls->setInputs(next);
    EXPECT_FALSE(controls->controlsMounted());
    hidden->show();
    EXPECT_TRUE(controls->controlsMounted()) << "listening to the new controller";
    // The inputs hold a plain pointer to the controller, so the fixture's own goes back in before
    // the temporary one is destroyed.
    next.chromeController = chrome.get();
    controls->setInputs(next);
    hidden.reset();

    // A new item abandons a pending hidden seek.
    controls->seeking()->hiddenSeek()->seekBy(std::chrono::seconds(30));
    ASSERT_TRUE(controls->seeking()->hiddenSeek()->pendingTarget());
    next.metadata = test::testEpisode(QStringLiteral("2"), QStringLiteral("Second"));
    controls->setInputs(next);
    EXPECT_FALSE(controls->seeking()->hiddenSeek()->pendingTarget());
    // Time runs on after the change of item, so a target that was cleared while its timer stayed
    // alive would still show up in seeks.
    clock.advance(5000);
    EXPECT_TRUE(seeks.empty()) << "the abandoned target never lands";
}

TEST_F(VideoControls, TheDesktopLayoutGetsTheQueueOnlyWithAnActiveQueueThatMayBeNavigated)
{
    mount();
    EXPECT_FALSE(controls->buildDesktopControlsListener().showQueue);
    playbackState.setPlaybackFromLocalQueue({.items = {item, test::testEpisode(QStringLiteral("2"))}}, std::nullopt);
    ASSERT_TRUE(playbackState.isQueueActive());
    // The result is a snapshot: it has to be built again after the inputs change, as is done for
    // the guest below.
    DesktopVideoControlsInputs wired = controls->buildDesktopControlsListener();
    EXPECT_TRUE(wired.showQueue);
    EXPECT_TRUE(bool(wired.onQueueItemSelected));

    VazeDerazOruveredInputs guest = inputs();
    // The queue stays active, so the permission is the only difference. The flag and the callback
    // must go together, or the layout would show a queue that does nothing when an item is picked.
    guest.canNavigateMediaItems = false;
    controls->setInputs(guest);
    wired = controls->buildDesktopControlsListener();
    EXPECT_FALSE(wired.showQueue);
    EXPECT_FALSE(bool(wired.onQueueItemSelected));
}

TEST_F(VideoControls, ReadingASettingBeforeTheStoreIsReadyFailsWithTheStateError)
{
    test::TempDataRoot otherRoot;
    PreferenceServices unopened(otherRoot.paths());
    VazeDerazOruveredState state;
    // The state is built by hand and never mounted, and its preferences have not been opened, so
    // the first read of a setting meets the unready store directly.
    state.setServices({.preferences = &unopened});
    try {
        state.controlsSettings().seekTimeSmall();
        // Reached only when the read returns a value; without it a missing error would pass
        // unnoticed. The try block is used because the message is checked as well as the type.
        FAIL() << "no error";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("SettingsService has not been initialized. Call "
                                 "SettingsService.getInstance() first."));
    }
}

TEST_F(VideoControls, AlwaysOnTopIsReadAtStartToggledAndSwitchedOffWhenTheControlsGo)
{
    windowManager.alwaysOnTop = true;
    mount();
    ASSERT_TRUE(test::spinUntil([this] { return controls->windowActions()->isAlwaysOnTop(); }));
    controls->windowActions()->toggleAlwaysOnTop();
    ASSERT_TRUE(test::spinUntil([this] { return !controls->windowActions()->isAlwaysOnTop(); }));
    EXPECT_FALSE(windowManager.alwaysOnTop);
    // Switched on again so that destroying the controls has something to undo; if it were already
    // off, the final value would prove nothing.
    controls->windowActions()->toggleAlwaysOnTop();
    ASSERT_TRUE(test::spinUntil([this] { return controls->windowActions()->isAlwaysOnTop(); }));
    // Counted just before the controls go, so that exactly one write can be put down to their
    // destruction.
    const int writes = windowManager.alwaysOnTopWrites;
    controls.reset();
    EXPECT_FALSE(windowManager.alwaysOnTop);
    EXPECT_EQ(windowManager.alwaysOnTopWrites, writes + 1);
}

TEST_F(VideoControls, TheGlobalHandlerLeavesKeysAloneOffTheCurrentRoute)
{
    mount();
    bool current = false;
    VazeDerazOruveredServices offRoute = services();
    // The flag is captured by reference and the route is asked about at each key, so changing the
    // variable later takes effect without a new mount.
    offRoute.isRouteCurrent = [&current] { return current; };
    // The controls are put together by hand because their services differ from the fixture's.
    // Parent, services and inputs are all in place before mount().
    controls = std::make_unique<VazeDerazOruveredState>();
    controls->setParentItem(&screen);
    controls->setServices(offRoute);
    controls->setInputs(inputs());
    controls->mount();
    EXPECT_FALSE(controls->handleGlobalKeyEvent(keyEvent(Qt::Key_Space)));
    current = true;
    EXPECT_TRUE(controls->handleGlobalKeyEvent(keyEvent(Qt::Key_Space)));
    EXPECT_FALSE(controls->handleGlobalKeyEvent(keyEvent(Qt::Key_Escape))) << "navigation keys are the screen's";
}

TEST_F(VideoControls, CompletionShowsTheChromeAndStopsItsAutoHide)
{
    chrome->setPlaying(true);
    mount();
    chrome->hide();
    player.playerStreams.completed.notify(true);
    ASSERT_TRUE(test::spinUntil([this] { return chrome->controlsVisible(); }));
    // The missing timer is checked directly, and then by letting ten seconds pass, twice the
    // longest hide delay. Playback was marked as playing, so it is the completion that keeps the
    // chrome up.
    EXPECT_FALSE(chrome->hasPendingAutoHide());
    clock.advance(10000);
    EXPECT_TRUE(chrome->controlsVisible());
}

TEST_F(VideoControls, ShortcutsRunFromTheGlobalHandlerWhileFocusIsElsewhereAndHandTheFocusBackToTheSurface)
{
    withShortcuts = true;
    mount();
    QQuickItem elsewhere(&screen);
    elsewhere.setSize(QSizeF(100, 40));
    // Another item holds the focus, so the surface cannot receive these keys by being focused.
    FocusNode::of(&elsewhere, true)->requestFocus();
    const auto letter = [this](char c) {
        // Qt numbers its letter keys in alphabetical order: 'm' gives Key_A + 12, which is Key_M.
        const int key = Qt::Key_A + (c - 'a');
        dispatch(keyEvent(key, KeyEventKind::down, KeyDevice::keyboard, Qt::NoModifier, PhysicalKey::letter(c)));
        dispatch(keyEvent(key, KeyEventKind::up, KeyDevice::keyboard, Qt::NoModifier, PhysicalKey::letter(c)));
    };

    letter('m');
    EXPECT_DOUBLE_EQ(volume->value(), 0) << "mute";
    EXPECT_TRUE(controls->focusNode()->hasPrimaryFocus()) << "the surface takes the focus";
    letter('m');
    EXPECT_DOUBLE_EQ(volume->value(), 50) << "back to the volume before";
    letter('n');
    EXPECT_EQ(nexts, 1);

    // A faster rate is stored for the item.
    dispatch(keyEvent(Qt::Key_BracketRight, KeyEventKind::down, KeyDevice::keyboard, Qt::NoModifier,
                      PhysicalKey::bracketRight()));
    // The new rate is stored asynchronously, so the preference is polled. 1.25 has an exact binary
    // form, so comparing with == is sound.
    EXPECT_TRUE(test::spinUntil(
            [this] { return ScopedPlayerPrefs::resolve(settings(), ScopedPlayerPrefs::playbackSpeed, item) == 1.25; }));
}

TEST_F(VideoControls, ARateChangeOfAtLeastAHalfPercentShowsAToast)
{
    mount();
    struct Case
    {
        double rate;
        int icon; // 0: no toast
        QString text;
    };
    // Each row is measured against the rate before it. 1.004 is only 0.004 away from normal speed,
    // under the limit of 0.005, and 0.752 is only 0.002 away from the 0.75 above it, so both stay
    // silent.
    const Case cases[] = {
            {1.004, 0, {}},
            {1.5, 0xE01F, QStringLiteral("1.5x")},
            {0.75, 0xE068, QStringLiteral("0.75x")},
            {0.752, 0, {}},
    };
    for (const Case &c : cases) {
        // The sequence number tells a new toast from one left by an earlier row, whose icon and
        // text could still be there.
        const int before = toasts.sequence();
        player.playerStreams.rate.notify(c.rate);
        test::drainEvents();
        if (c.icon == 0) {
            EXPECT_EQ(toasts.sequence(), before) << c.rate;
            continue;
        }
        ASSERT_TRUE(test::spinUntil([&] { return toasts.sequence() != before; })) << c.rate;
        EXPECT_EQ(toasts.icon(), c.icon) << c.rate;
        EXPECT_EQ(toasts.text(), c.text) << c.rate;
    }
}

TEST_F(VideoControls, LockingTheScreenHidesTheChromeEvenWhileHeldAndAnUnlockShowsIt)
{
    mount();
    // A hold is taken first because an ordinary hide() can be refused by one; locking must get
    // through it.
    chrome->hold(PlayerChromeHold::promptInteraction);
    controls->screenLock()->toggle();
    EXPECT_TRUE(controls->screenLock()->isLocked());
    EXPECT_FALSE(chrome->controlsVisible());
    EXPECT_TRUE(controls->screenLock()->isIconShown());
    clock.advance(ScreenLockState::lockIconMs);
    EXPECT_FALSE(controls->screenLock()->isIconShown()) << "the hint goes after 3 s";
    // The hint can be called back while the screen stays locked; showing it does not unlock
    // anything.
    controls->screenLock()->showUnlockHint();
    EXPECT_TRUE(controls->screenLock()->isIconShown());
    controls->screenLock()->unlock();
    EXPECT_FALSE(controls->screenLock()->isLocked());
    EXPECT_FALSE(controls->screenLock()->isIconShown());
    EXPECT_TRUE(chrome->controlsVisible());
}

TEST_F(VideoControls, HidingFromTheKeyboardGoesToThePlayNextPromptFirst)
{
    QQuickItem prompt(&screen);
    prompt.setSize(QSizeF(100, 40));
    FocusNode *confirm = FocusNode::of(&prompt, true);
    mount();
    VazeDerazOruveredInputs withPrompt = inputs();
    withPrompt.playNextFocusNode = confirm;
    controls->setInputs(withPrompt);
    // With a prompt present this call only moves the focus to it and leaves the chrome up. Hiding
    // happens in the second call, when the inputs no longer name a prompt.
    controls->hideControlsFromKeyboard();
    EXPECT_TRUE(confirm->hasPrimaryFocus());
    EXPECT_TRUE(chrome->controlsVisible());

    controls->setInputs(inputs());
    controls->hideControlsFromKeyboard();
    EXPECT_FALSE(chrome->controlsVisible());
}

} // namespace
} // namespace zorvan
