// The screen's route and state, transitions, lifecycle, transport, exit and
// layout over a started screen with a recording player.

#include "tests/app/screens/video_player/video_player_fixture.h"

#include "app/services/startup/app_exit_service.h"
#include "app/utils/async/await_shared.h"
#include "app/utils/async/task_helpers.h"
#include "app/video_controls/overlay/vaze_deraz_oruvered_state.h"

#include <QMetaEnum>
#include <QMetaProperty>
#include <QQuickItem>
#include <QSignalSpy>

#include <set>

namespace zorvan {
namespace {

using test::drainEvents;
using test::runTask;
using test::VideoPlayerScreenFixture;

// Builds the route arguments for an offline movie on the server "srv". With the default id the
// screen's global key comes out as "srv:42", which the route guard test relies on.
VideoPlayerRouteArgs movieArgs(const char *id = "42")
{
    VideoPlayerRouteArgs args{
            .metadata = MediaItem::create(MediaBackend::plex, QString::fromLatin1(id), MediaKind::movie,
                                          {.title = QStringLiteral("Clip"), .serverId = QStringLiteral("srv")}),
            .isOffline = true};
    // The identity is derived from the metadata's global key, so it can be made only once the
    // metadata is in place. The same value later answers whether this route is the active one.
    args.identity = VideoPlayerLaunchIdentity::make(args.metadata.globalKey(), 0, std::nullopt, std::nullopt, true);
    return args;
}

// Runs the screen tests over the fixture's mounted screen and its recording player. Tests that
// need another environment, or signals from the start-up itself, call mount() directly instead of
// started().
class VideoPlayerScreenTest : public VideoPlayerScreenFixture
{
protected:
    // A screen whose start-up has finished: its player is there and initialized.
    VideoPlayerScreenState &started(VideoPlayerRouteArgs args = movieArgs())
    {
        VideoPlayerScreenState &s = mount(std::move(args));
        // Start-up is asynchronous, so its end is polled for, and settle() then lets the remaining
        // queued work run before a test begins. EXPECT is used because ASSERT returns without a
        // value, which a function returning a reference cannot do.
        EXPECT_TRUE(waitUntil([&] { return s.playerInitialization().isReady(); }));
        settle();
        EXPECT_EQ(s.face(), VideoPlayerScreenState::Face::Player);
        return s;
    }
};

// ---- route and state -------------------------------------------------------

TEST_F(VideoPlayerScreenTest, TheRouteGuardHoldsTheScreenWhileItLives)
{
    const VideoPlayerRouteArgs args = movieArgs();
    EXPECT_FALSE(VideoPlayerScreenState::activeGlobalKey(guards.activeRoute));
    // started() takes its arguments by value, so args stays intact and its identity can still be
    // compared after the screen is gone.
    started(args);
    EXPECT_TRUE(VideoPlayerScreenState::isNavigationActive(guards.activeRoute, args.identity));
    EXPECT_EQ(VideoPlayerScreenState::activeGlobalKey(guards.activeRoute), QStringLiteral("srv:42"));
    // Read while the screen lives. The check after destruction compares against this number minus
    // one, so it does not depend on how many holders there were to begin with.
    const int holding = VideoPlayerScreenState::orientationHoldingScreens(guards.activeRoute);
    // Destroys the screen. References to it are dead from here on, so the rest of the test looks
    // only at the guard and at the fixture's player record, which outlives it.
    state.reset();
    settle();
    EXPECT_FALSE(VideoPlayerScreenState::isNavigationActive(guards.activeRoute, args.identity));
    EXPECT_FALSE(VideoPlayerScreenState::activeGlobalKey(guards.activeRoute));
    EXPECT_EQ(VideoPlayerScreenState::orientationHoldingScreens(guards.activeRoute), holding - 1);
    ASSERT_FALSE(players.empty());
    // Exactly one dispose: a second one would mean two teardown paths both released the player.
    EXPECT_EQ(players.back()->disposes, 1);
    EXPECT_FALSE(players.back()->lastDisposePreservedDisplay);
}

// Player initialization and playback start are separate steps. Here the first succeeds, so
// started() still sees the Player face, while the second fails and is reported through a message.
TEST_F(VideoPlayerScreenTest, AFailedPlaybackStartLeavesTheControlsUsable)
{
    VideoPlayerScreenState &s = started();
    // The offline item has no download: the start fails before any media was available.
    EXPECT_TRUE(s.playbackStartFailed());
    // The video counts as ready in spite of the failure; this is what keeps the view from waiting
    // for a first frame that will not come.
    EXPECT_TRUE(s.videoReady());
    ASSERT_FALSE(hooks.messages.isEmpty());
    EXPECT_TRUE(hooks.messages.back().startsWith(QStringLiteral("error: ")));
}

// ---- the parts -------------------------------------------------------------

// Each concern is a part QML reads through a constant, read-only property of
// the screen: one object per name, owned by the screen.
TEST_F(VideoPlayerScreenTest, EachConcernIsAConstantPartOfTheScreen)
{
    VideoPlayerScreenState &s = started();
    const char *names[] = {"session",          "startup",       "lifecycle",       "transport",    "exit",    "layout",
                           "playbackServices", "errors",        "displayMatching", "episodes",     "prompts", "liveTv",
                           "companionRemote",  "watchTogether", "picture",         "mediaControls"};
    const QMetaObject *meta = s.metaObject();
    std::set<QObject *> parts;
    for (const char *name : names) {
        SCOPED_TRACE(name);
        // An unknown name gives index -1 and with it an invalid property, so a renamed or
        // misspelled part is caught by the validity check instead of being read.
        const QMetaProperty property = meta->property(meta->indexOfProperty(name));
        ASSERT_TRUE(property.isValid());
        EXPECT_TRUE(property.isConstant());
        EXPECT_FALSE(property.isWritable());
        auto *part = property.read(&s).value<QObject *>();
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->parent(), &s);
        // insert() reports false for a pointer already in the set, so two names that lead to the
        // same object fail here.
        EXPECT_TRUE(parts.insert(part).second);
    }
}

// QML compares the face by the enum's names, not by text.
TEST_F(VideoPlayerScreenTest, TheFaceIsAnEnumOfThreeNames)
{
    VideoPlayerScreenState &s = started();
    const QMetaProperty face = s.metaObject()->property(s.metaObject()->indexOfProperty("face"));
    ASSERT_TRUE(face.isEnumType());
    const QMetaEnum names = face.enumerator();
    ASSERT_EQ(names.keyCount(), 3);
    // The key names are part of the contract with QML: renaming an enumerator breaks the bindings
    // there without a C++ compile error, so the spelling is pinned here.
    EXPECT_STREQ(names.valueToKey(int(VideoPlayerScreenState::Face::Loading)), "Loading");
    EXPECT_STREQ(names.valueToKey(int(VideoPlayerScreenState::Face::Error)), "Error");
    EXPECT_STREQ(names.valueToKey(int(VideoPlayerScreenState::Face::Player)), "Player");
    EXPECT_EQ(face.read(&s).toInt(), int(VideoPlayerScreenState::Face::Player));
}

// What QML reads of the screen as a whole notifies per section: the face
// (with its error text), the title and the focus node each have their own
// signal, emitted when what they read changed and not on every update.
TEST_F(VideoPlayerScreenTest, TheFaceTitleAndFocusNodeNotifyOnlyWhenTheyChange)
{
    // Pairs each property with the signal that must announce it. The face and its error text share
    // one signal, so a change of the error text is announced through faceChanged.
    const struct
    {
        const char *property;
        const char *signal;
    } notifies[] = {{"face", "faceChanged"},
                    {"initializationError", "faceChanged"},
                    {"title", "titleChanged"},
                    {"screenFocusNode", "screenFocusNodeChanged"}};
    const QMetaObject &meta = VideoPlayerScreenState::staticMetaObject;
    for (const auto &n : notifies) {
        SCOPED_TRACE(n.property);
        const QMetaProperty property = meta.property(meta.indexOfProperty(n.property));
        ASSERT_TRUE(property.hasNotifySignal());
        EXPECT_EQ(property.notifySignal().name(), QByteArray(n.signal));
    }

    // mount() is used instead of started(), because the listeners below have to be connected
    // before the start-up finishes or its face changes would be missed.
    VideoPlayerScreenState &s = mount(movieArgs());
    std::vector<VideoPlayerScreenState::Face> faces;
    // Stores the face as it reads at the moment of the signal, which also proves that the new
    // value is already set when listeners run.
    QObject::connect(&s, &VideoPlayerScreenState::faceChanged, [&] { faces.push_back(s.face()); });
    QSignalSpy titles(&s, &VideoPlayerScreenState::titleChanged);
    QSignalSpy focusNodes(&s, &VideoPlayerScreenState::screenFocusNodeChanged);
    QSignalSpy shared(&s, &VideoPlayerScreenState::sharedStateChanged);
    EXPECT_TRUE(waitUntil([&] { return s.playerInitialization().isReady(); }));
    settle();
    ASSERT_FALSE(faces.empty());
    EXPECT_EQ(faces.back(), VideoPlayerScreenState::Face::Player);
    // Loading is the face before any signal, so the first recorded face must differ from it. A
    // record of Player alone passes; Player followed by Player fails at the second entry.
    VideoPlayerScreenState::Face before = VideoPlayerScreenState::Face::Loading;
    for (VideoPlayerScreenState::Face face : faces) {
        EXPECT_NE(face, before) << "a face signal without a new face";
        before = face;
    }
    // If each shared update also emitted faceChanged, the two counts would be equal. A larger
    // shared count shows that some updates left the face signal silent.
    EXPECT_GT(shared.size(), qsizetype(faces.size())) << "the start-up updated more than the face";
    EXPECT_TRUE(titles.isEmpty());
    EXPECT_TRUE(focusNodes.isEmpty());

    const std::size_t facesBefore = faces.size();
    QQuickItem surface;
    // Attaching an item gives the screen a new focus node, and that must be the only section to
    // notify: the face count and the title spy stay as they were.
    s.attachScreenItem(&surface);
    EXPECT_EQ(focusNodes.size(), 1);
    EXPECT_EQ(s.screenFocusNode(), FocusNode::of(&surface, false));
    EXPECT_EQ(faces.size(), facesBefore);
    EXPECT_TRUE(titles.isEmpty());
    // Detaching counts as a change as well, hence the second signal. It also comes before the
    // local surface is destroyed, while the fixture's screen lives on.
    s.attachScreenItem(nullptr);
    EXPECT_EQ(focusNodes.size(), 2);
}

// ---- transitions -----------------------------------------------------------

TEST_F(VideoPlayerScreenTest, TransitionsAreHeldByOneLeaseAtATime)
{
    started();
    VideoPlayerScreenTestAccess a = access();
    // The lease proves who holds the transition. While it is held, a further tryAcquire returns
    // null, whichever transition is asked for.
    const PlaybackTransitionLeasePtr source = a.tryAcquire(PlaybackTransition::switchingSource);
    ASSERT_TRUE(source);
    EXPECT_FALSE(a.tryAcquire(PlaybackTransition::reloadingMedia));
    // Advancing keeps the same lease and moves switchingSource on to reloadingMedia. The second
    // call below finds reloadingMedia as the current state and is refused.
    EXPECT_TRUE(a.advance(source));
    EXPECT_EQ(state->playbackTransition(), PlaybackTransition::reloadingMedia);
    EXPECT_FALSE(a.advance(source)); // only from switchingSource

    // A waiter resumes when the running transition ends; a stale holder's release changes nothing.
    bool idle = false;
    // The lambda captures nothing and gets its inputs as parameters. A coroutine copies its
    // parameters into its own frame, whereas captures would stay in the closure object, which can
    // be gone when the coroutine resumes.
    auto wait = [](VideoPlayerScreenTestAccess a, bool *idle) -> QCoro::Task<void> {
        co_await a.waitForIdle();
        *idle = true;
    };
    // Forcing idle marks the running lease as superseded without its holder's help, so the next
    // tryAcquire can succeed although source was not released.
    a.forceIdle();
    EXPECT_TRUE(source->superseded);
    const PlaybackTransitionLeasePtr channel = a.tryAcquire(PlaybackTransition::switchingChannel);
    runDetached(wait(a, &idle), QStringLiteral("wait"));
    settle();
    EXPECT_FALSE(idle);
    // source no longer owns the transition. If its release took effect, it would end the channel
    // switch that another holder is running and wake the waiter too early.
    a.release(source);
    EXPECT_EQ(state->playbackTransition(), PlaybackTransition::switchingChannel);
    settle();
    EXPECT_FALSE(idle);
    a.release(channel);
    settle();
    EXPECT_TRUE(idle);
    EXPECT_EQ(playbackTransitionText(PlaybackTransition::switchingSource),
              QStringLiteral("_PlaybackTransition.switchingSource"));
}

TEST_F(VideoPlayerScreenTest, ANewAttemptForcesTheTransitionIdle)
{
    started();
    VideoPlayerScreenTestAccess a = access();
    const PlaybackTransitionLeasePtr lease = a.tryAcquire(PlaybackTransition::switchingSource);
    const int generation = a.playbackGeneration();
    // Starting an attempt raises the generation by one and supersedes the lease. Work begun under
    // the old attempt can tell from either that it is out of date.
    a.beginAttempt();
    EXPECT_EQ(a.playbackGeneration(), generation + 1);
    EXPECT_TRUE(lease->superseded);
    EXPECT_EQ(state->playbackTransition(), PlaybackTransition::idle);
}

// ---- end-of-item latch ---------------------------------------

TEST(CompletionLatchTest, ReArmsOnlyWellBeforeTheEndAndWithoutAPrompt)
{
    // One input for the latch and the state expected afterwards. The duration is the same 60 s in
    // all the cases, so only the position and the two flags vary.
    struct Case
    {
        qint64 positionMs;
        bool timer;
        bool prompt;
        bool latchedAfter;
    };
    const Case cases[] = {{58'500, false, false, true}, // 1.5 s before the end
                          {57'500, false, false, false}, // 2.5 s before the end
                          {10'000, true, false, true}, // the countdown runs
                          {10'000, false, true, true}}; // the prompt shows
    for (const Case &c : cases) {
        // Each case gets a fresh latch, already latched, so one that re-arms cannot influence the
        // next.
        CompletionLatch latch;
        latch.latch();
        // The arguments are the countdown flag, duration, position and prompt flag. At 57'500 of
        // 60'000 there are 2500 ms left and the latch clears; at 10'000 there are 50 s left, yet
        // either flag alone keeps it latched.
        latch.classifyPosition(c.timer, 60'000, c.positionMs, c.prompt);
        EXPECT_EQ(latch.isLatched(), c.latchedAfter) << c.positionMs;
    }
}

// ---- lifecycle -------------------------------------------------------------

TEST_F(VideoPlayerScreenTest, DesktopHideKeepsPlayingWithTheSurfaceHiddenAndResumeShowsIt)
{
    VideoPlayerScreenState &s = started();
    test::RecordingScreenPlayer &p = *lastPlayer();
    p.setPlaying(true);
    // Hidden and resumed arrive back to back, with no settling in between, so the surface must end
    // up shown even when the two follow each other at once.
    access().lifecycle().didChangeAppLifecycleState(AppLifecycleState::hidden);
    access().lifecycle().didChangeAppLifecycleState(AppLifecycleState::resumed);
    settle();
    const qsizetype hidden = p.calls.indexOf(QStringLiteral("visible no"));
    const qsizetype shown = p.calls.indexOf(QStringLiteral("visible yes"));
    // indexOf gives -1 when the call is absent. Without this check, a missing "visible no" would
    // let the order comparison below pass for any recorded "visible yes".
    ASSERT_GE(hidden, 0);
    EXPECT_GT(shown, hidden);
    EXPECT_FALSE(p.calls.contains(QStringLiteral("pause")));
    EXPECT_TRUE(logged(QStringLiteral("Player lifecycle: state=hidden action=render_hidden isTv=false")));
    EXPECT_TRUE(logged(QStringLiteral("action=render_restored")));
}

TEST_F(VideoPlayerScreenTest, TvHidePausesAndResumeRewindsAndPlays)
{
    VideoPlayerScreenEnvironment env = environment();
    // The environment is moved into the screen on mounting, so the TV answer has to be replaced
    // before that; started() offers no way to pass it.
    env.isTv = [] { return true; };
    VideoPlayerScreenState &s = mount(movieArgs(), std::move(env));
    ASSERT_TRUE(waitUntil([&] { return s.playerInitialization().isReady(); }));
    settle();
    test::RecordingScreenPlayer &p = *lastPlayer();
    access().setRewindOnResume(5);
    p.setPosition(std::chrono::seconds(60));
    p.setPlaying(true);
    access().lifecycle().didChangeAppLifecycleState(AppLifecycleState::hidden);
    settle();
    EXPECT_TRUE(p.calls.contains(QStringLiteral("pause")));
    EXPECT_TRUE(logged(QStringLiteral("action=tv_background_pause_only")));
    // Drops the pause and everything from the start-up, so the exact comparison below sees the
    // resume alone.
    p.calls.clear();
    access().lifecycle().didChangeAppLifecycleState(AppLifecycleState::resumed);
    settle();
    // 60 s minus the 5 s rewind is 55 s, or 55000 ms. The seek must precede the play, otherwise a
    // moment of the old position would be played first.
    EXPECT_EQ(p.calls, (QStringList{QStringLiteral("seek 55000"), QStringLiteral("play")}));
}

TEST_F(VideoPlayerScreenTest, APausedVideoStaysPausedThroughHideAndResume)
{
    VideoPlayerScreenEnvironment env = environment();
    env.isTv = [] { return true; };
    VideoPlayerScreenState &s = mount(movieArgs(), std::move(env));
    ASSERT_TRUE(waitUntil([&] { return s.playerInitialization().isReady(); }));
    settle();
    test::RecordingScreenPlayer &p = *lastPlayer();
    p.setPlaying(false);
    // The start-up may have recorded calls of its own. Clearing them makes the two checks below
    // speak for hide and resume alone.
    p.calls.clear();
    access().lifecycle().didChangeAppLifecycleState(AppLifecycleState::hidden);
    access().lifecycle().didChangeAppLifecycleState(AppLifecycleState::resumed);
    settle();
    EXPECT_FALSE(p.calls.contains(QStringLiteral("play")));
    EXPECT_FALSE(p.calls.contains(QStringLiteral("pause")));
}

TEST_F(VideoPlayerScreenTest, PausedLifecycleDisablesTheWakeLock)
{
    VideoPlayerScreenState &s = started();
    settle();
    // Forgets the toggles made during the start-up, so the last entry checked below was caused by
    // the lifecycle change.
    wakelockToggles.clear();
    access().lifecycle().didChangeAppLifecycleState(AppLifecycleState::paused);
    settle();
    EXPECT_TRUE(logged(QStringLiteral("Player lifecycle: state=paused action=backgrounded")));
    ASSERT_FALSE(wakelockToggles.empty());
    EXPECT_FALSE(wakelockToggles.back());
}

// ---- transport -------------------------------------------------------------

TEST_F(VideoPlayerScreenTest, AHardwarePlayWhilePausedRewindsFirstAndAPauseNeverRewinds)
{
    VideoPlayerScreenState &s = started();
    test::RecordingScreenPlayer &p = *lastPlayer();
    access().setRewindOnResume(3);
    p.setPosition(std::chrono::seconds(20));
    p.setPlaying(false);
    p.calls.clear();
    // A toggle on a paused player counts as a play, so the rewind comes first: 20 s minus 3 s
    // gives a seek to 17000 ms.
    runTask(access().remoteTransport(TransportCommand::toggle));
    EXPECT_EQ(p.calls, (QStringList{QStringLiteral("seek 17000"), QStringLiteral("playOrPause")}));
    EXPECT_TRUE(access().playbackIntentPlaying());
    p.calls.clear();
    // The whole call list is compared, so a seek added to the pause would fail the test. The
    // intent flag follows the command to false.
    runTask(access().remoteTransport(TransportCommand::pause));
    EXPECT_EQ(p.calls, QStringList{QStringLiteral("pause")});
    EXPECT_FALSE(access().playbackIntentPlaying());
    Q_UNUSED(s);
}

TEST_F(VideoPlayerScreenTest, ATransportToastShowsOnlyWithTheChromeHidden)
{
    VideoPlayerScreenState &s = started();
    s.chromeController()->show();
    // With the chrome on screen the controls already show the new state, so no toast is raised.
    // After hide(true), the same kind of command does raise one.
    runTask(access().controlsTransport(TransportCommand::play));
    EXPECT_FALSE(s.toastController()->hasToast());
    s.chromeController()->hide(true);
    runTask(access().controlsTransport(TransportCommand::pause));
    EXPECT_TRUE(s.toastController()->isTransport());
}

TEST_F(VideoPlayerScreenTest, ATransportWhileTheRouteIsNotCurrentDoesNothing)
{
    started();
    // Set only after the start-up, so that it is the transport being refused here and not the
    // screen's own loading.
    hooks.routeCurrent = false;
    test::RecordingScreenPlayer &p = *lastPlayer();
    p.calls.clear();
    runTask(access().remoteTransport(TransportCommand::toggle));
    EXPECT_TRUE(p.calls.isEmpty());
}

// ---- track memory ----------------------------------------------------------

TEST_F(VideoPlayerScreenTest, AutoAndNoAudioPicksAreNotRemembered)
{
    started();
    // "auto" leaves the choice to the player, so there is no particular track to remember. The
    // pick with id "2" that follows is stored.
    runTask(access().audioTrackChanged(AudioTrack{.id = QStringLiteral("auto")}));
    EXPECT_FALSE(access().userSelectedAudioTrack());
    runTask(access().audioTrackChanged(AudioTrack{.id = QStringLiteral("2"), .language = QStringLiteral("ger")}));
    ASSERT_TRUE(access().userSelectedAudioTrack());
    EXPECT_EQ(access().userSelectedAudioTrack()->id, QStringLiteral("2"));
    // Turning subtitles off is a choice in its own right, stored as a preference that says off. It
    // differs from having no preference at all.
    access().rememberSubtitle(SubtitleTrack::off(), SubtitleSelectionSlot::primary);
    ASSERT_TRUE(access().userSubtitlePreference());
    EXPECT_TRUE(access().userSubtitlePreference()->isOff());
}

TEST(SubtitleSelectionRulesTest, APrimaryPickDropsThePreferenceAndASecondaryKeepsIt)
{
    // Starts with all the primary fields filled, so that each pick below shows which of them it
    // keeps and which it clears.
    PlaybackSubtitleSelection selection{
            .track = SubtitleTrack{.id = QStringLiteral("1")}, .streamId = 11, .preference = SubtitlePreference::off()};
    const SubtitleTrack picked{.id = QStringLiteral("3"), .language = QStringLiteral("fre")};
    // false marks a secondary pick: track "3" goes into the secondary slot, while primary track
    // "1" and its preference stay.
    const PlaybackSubtitleSelection secondary =
            subtitleSelectionForUserPick(selection, false, std::nullopt, std::nullopt, picked);
    EXPECT_TRUE(secondary.preference);
    EXPECT_EQ(secondary.track.id, QStringLiteral("1"));
    EXPECT_EQ(secondary.secondaryTrack->id, QStringLiteral("3"));
    // Both picks start from the same unchanged selection. The primary one replaces track "1" with
    // "3" and also drops stream id 11, which belonged to the replaced track.
    const PlaybackSubtitleSelection primary =
            subtitleSelectionForUserPick(selection, true, std::nullopt, std::nullopt, picked);
    EXPECT_FALSE(primary.preference);
    EXPECT_EQ(primary.track.id, QStringLiteral("3"));
    EXPECT_FALSE(primary.streamId);
}

// ---- back and exit ---------------------------------------------------------

TEST_F(VideoPlayerScreenTest, BackTwiceQuicklyRunsOneExit)
{
    VideoPlayerScreenState &s = started();
    test::RecordingScreenPlayer &p = *lastPlayer();
    p.setPlaying(true);
    // Holds the first exit at its pause, so the second back is certain to arrive while that exit
    // is still running.
    p.holdPauses = true;
    runDetached(access().back(), QStringLiteral("back"));
    runDetached(access().back(), QStringLiteral("back"));
    settle();
    // One held pause means that the second back did not start an exit of its own. It is an ASSERT
    // because front() on an empty list is undefined.
    ASSERT_EQ(p.heldPauses.size(), 1u);
    p.heldPauses.front().setValue();
    settle();
    // Releasing the single pause lets the exit finish with one pop, not one for each press.
    EXPECT_EQ(hooks.pops, std::vector<bool>{true});
    EXPECT_TRUE(s.isExiting());
    EXPECT_EQ(p.calls.count(QStringLiteral("pause")), 1);
}

TEST_F(VideoPlayerScreenTest, HomePopsToTheFirstRoute)
{
    started();
    runTask(access().back(true));
    EXPECT_EQ(hooks.popsToFirst, 1);
    EXPECT_TRUE(hooks.pops.empty());
}

TEST_F(VideoPlayerScreenTest, BackWithNothingToPopToDoesNothing)
{
    VideoPlayerScreenState &s = started();
    hooks.canPop = false;
    // The exiting flag must stay false as well: if it were set here, the screen would remain open
    // while believing that it is leaving.
    runTask(access().back());
    EXPECT_TRUE(hooks.pops.empty());
    EXPECT_FALSE(s.isExiting());
}

TEST_F(VideoPlayerScreenTest, TheExitRoadWaitsForTheScreensReport)
{
    started();
    const QCoro::Task<void> stopped = access().stoppedOnce();
    EXPECT_TRUE(stopped.isReady()); // no tracker: nothing to wait for
    bool quit = false;
    // flushMs bounds how long the exit waits for its flushes, and the quit callback only sets a
    // flag, so the test process survives.
    AppExitService exit({.flushMs = 2000, .quit = [&](int) { quit = true; }});
    Promise<void> report;
    auto handle = exit.addExitFlush([&] { return awaitShared(report.future()); });
    auto request = [](AppExitService *exit) -> QCoro::Task<void> { co_await exit->requestExit(); };
    runDetached(request(&exit), QStringLiteral("exit"));
    // 1000 ms is inside the 2000 ms limit, so quitting at this point would mean that the report
    // was not waited for.
    advance(1000);
    EXPECT_FALSE(quit);
    report.setValue();
    settle();
    EXPECT_TRUE(quit);

    // A report that never comes holds the exit at most 2 s.
    bool quit2 = false;
    AppExitService exit2({.flushMs = 2000, .quit = [&](int) { quit2 = true; }});
    Promise<void> never;
    auto handle2 = exit2.addExitFlush([&] { return awaitShared(never.future()); });
    runDetached(request(&exit2), QStringLiteral("exit"));
    advance(1900);
    EXPECT_FALSE(quit2);
    // 1900 + 200 = 2100 ms passes the 2000 ms limit, so this time the exit goes through on the
    // timeout, with the promise still open.
    advance(200);
    EXPECT_TRUE(quit2);
    never.setValue(); // lets the abandoned wait end
    settle();
}

// ---- layout ----------------------------------------------------------------

TEST_F(VideoPlayerScreenTest, TheVideoAreaSizeReachesThePlayerOncePerFrameWhenItChanged)
{
    started();
    VideoPlayerScreenTestAccess a = access();
    // The start-up may already have sent a layout, so updates are counted from here.
    const int before = a.videoLayoutUpdates();
    a.scheduleLayout(QSizeF(1280, 720));
    // Two sizes arrive before one frame is drawn and together cost a single update.
    a.scheduleLayout(QSizeF(1000, 600));
    frames.drawFrame();
    EXPECT_EQ(a.videoLayoutUpdates(), before + 1);
    // 0.05 in each direction is below what counts as a change, so rounding noise does not reach
    // the player. The next step, a whole unit wider, does.
    a.scheduleLayout(QSizeF(1000.05, 600.05));
    frames.drawFrame();
    EXPECT_EQ(a.videoLayoutUpdates(), before + 1);
    a.scheduleLayout(QSizeF(1001, 600));
    frames.drawFrame();
    EXPECT_EQ(a.videoLayoutUpdates(), before + 2);
}

// Subtitles are lifted over the control panel while it shows and put back
// when it hides; an unchanged visibility tells the player nothing.
TEST_F(VideoPlayerScreenTest, SubtitlesMoveOutOfTheControlsWayWhileTheyShow)
{
    VideoPlayerScreenState &s = started();
    VideoPlayerScreenTestAccess a = access();
    // The margin is computed from the area's height, so a size must have been laid out before the
    // chrome is shown.
    a.scheduleLayout(QSizeF(1280, 720));
    frames.drawFrame();
    settle();
    // A lambda, because the list of recorded calls keeps growing; each use filters it anew.
    auto margins = [&] { return lastPlayer()->calls.filter(QStringLiteral("set sub-margin-y=")); };
    s.chromeController()->show();
    settle();
    ASSERT_FALSE(margins().isEmpty());
    EXPECT_EQ(margins().last(),
              QStringLiteral("set sub-margin-y=%1").arg(VideoPlayerLayout::subtitleBottomMargin(true, 720)));
    s.chromeController()->hide(true);
    settle();
    EXPECT_EQ(margins().last(), QStringLiteral("set sub-margin-y=22"));
    // A repeated hide changes no visibility, so the number of margin commands has to stay the
    // same.
    const int count = margins().size();
    s.chromeController()->hide(true);
    settle();
    EXPECT_EQ(margins().size(), count);

    // The lift covers the same share of a taller window.
    EXPECT_EQ(VideoPlayerLayout::subtitleBottomMargin(false, 1080), 22);
    // With the controls showing at height 720 the margin must exceed 122, against 22 when they are
    // hidden. At 1440 it must be smaller than at 720, so the real height has to be passed in.
    EXPECT_GT(VideoPlayerLayout::subtitleBottomMargin(true, 720), 22 + 100);
    EXPECT_LT(VideoPlayerLayout::subtitleBottomMargin(true, 1440), VideoPlayerLayout::subtitleBottomMargin(true, 720));
}

// The controls redraw from what the screen last pushed: every change of the
// screen's state pushes again (a pause or seek by key shows the controls).
TEST_F(VideoPlayerScreenTest, AttachedControlsArePushedFreshInputsOnEveryStateChange)
{
    VideoPlayerScreenState &s = started();
    VazeDerazOruveredState controls;
    access().layout().attachControls(&controls);
    settle();
    ASSERT_NE(controls.inputs().player, nullptr);
    // Empties the inputs by hand, so a player found in them afterwards can come only from a new
    // push.
    controls.setInputs({});
    ASSERT_EQ(controls.inputs().player, nullptr);
    // Nothing is settled after the signal, so the push has to happen directly inside its emission.
    Q_EMIT s.sharedStateChanged();
    EXPECT_NE(controls.inputs().player, nullptr);
    // The controls are a local object and die before the fixture's screen, so they are detached
    // first to keep later state changes from pushing into them.
    access().layout().attachControls(nullptr);
}

} // namespace
} // namespace zorvan
