/*
 * Exercises a wrapper that lets an engine command a player while hearing only of changes it did
 * not cause. A command leaves an expectation behind; a matching report within three seconds is
 * swallowed, and other changes are published as intents. When a command shows that the player is
 * gone, the wrapper logs one warning, calls the lost callback once and turns later commands down.
 * The tests script a fake player and a manual clock, and drain the event loop before reading the
 * recorded intents, since reports are delivered asynchronously.
 */
#include "app/watch_together/services/attached_player.h"

#include "app/mpv/player_errors.h"
#include "app/utils/errors.h"
#include "tests/app/services/fake_player.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace zorvan;
using zorvan::test::FakePlayer;

namespace attached_player_test {

class AttachedPlayerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        MemoryLogOutput::clearLogs();
        // Starting from playing makes a reported pause a real change; a report of playing would
        // repeat the known state and publish nothing.
        fake.playerState.playing = true;
    }

    // Builds the wrapper and records what it publishes. The lost callback only counts, which lets
    // tests tell one loss from several.
    void makeAttached(AttachedPlayer::SeekDelegate delegate = {})
    {
        attached = std::make_unique<AttachedPlayer>([this] { ++lost; }, fake, std::move(delegate), clock);
        subscriptions.push_back(attached->playingIntents.listen([this](bool v) { playingIntents.push_back(v); }));
        subscriptions.push_back(attached->rateIntents.listen([this](double v) { rateIntents.push_back(v); }));
        subscriptions.push_back(attached->bufferingChanges.listen([this](bool v) { bufferingChanges.push_back(v); }));
        subscriptions.push_back(attached->loadedSignals.listen([this](const PlayerSignal &) { ++loadedSignals; }));
    }

    ManualClock clock;
    FakePlayer fake;
    std::unique_ptr<AttachedPlayer> attached;
    // Declared after attached, so the subscriptions end before the notifiers they listen to are
    // destroyed.
    std::vector<NotifierSubscription> subscriptions;
    int lost = 0;
    std::vector<bool> playingIntents;
    std::vector<double> rateIntents;
    std::vector<bool> bufferingChanges;
    int loadedSignals = 0;
};

// One step of a script: an engine command, a change the player reports, or time passing.
struct Step
{
    enum Kind { enginePlay, enginePause, engineRate, reportsPlaying, reportsPaused, reportsRate, wait } kind;
    // A rate for the two rate steps and milliseconds for wait; the other kinds ignore it.
    double value = 0;
};

struct FilterCase
{
    const char *name;
    std::vector<Step> steps;
    std::vector<bool> playingIntents;
    std::vector<double> rateIntents;
};

class AttachedPlayerFilter : public AttachedPlayerTest, public testing::WithParamInterface<FilterCase>
{};

TEST_P(AttachedPlayerFilter, PublishesOnlyTheChangesTheEngineDidNotAskFor)
{
    makeAttached();
    for (const Step &step : GetParam().steps) {
        switch (step.kind) {
        case Step::enginePlay:
            EXPECT_TRUE(test::runTask(attached->play()));
            break;
        case Step::enginePause:
            EXPECT_TRUE(test::runTask(attached->pause()));
            break;
        case Step::engineRate:
            EXPECT_TRUE(test::runTask(attached->setRate(step.value)));
            break;
        case Step::reportsPlaying:
            fake.reportPlaying(true);
            break;
        case Step::reportsPaused:
            fake.reportPlaying(false);
            break;
        case Step::reportsRate:
            fake.reportRate(step.value);
            break;
        case Step::wait:
            clock.advance(qint64(step.value));
            break;
        }
        // Drained after each step, so that a report is handled before the next command or clock
        // movement and the steps cannot run together.
        test::drainEvents();
    }
    EXPECT_EQ(playingIntents, GetParam().playingIntents);
    EXPECT_EQ(rateIntents, GetParam().rateIntents);
}

// In RateWithinATolerance the report 1.0400000001 counts as the awaited 1.04 and is swallowed,
// while 1.05 is far enough off to be published. A report that does not match leaves the
// expectation standing: after 1.5 is published, the later 1.04 still confirms the engine's rate.
// The lifetime includes its last millisecond, so a report at 3000 ms is swallowed and one at 3001
// ms is published as the user's.
INSTANTIATE_TEST_SUITE_P(
        Scripts, AttachedPlayerFilter,
        testing::Values(
                FilterCase{"EnginePauseConfirmed", {{Step::enginePause}, {Step::reportsPaused}}, {}, {}},
                FilterCase{"UserPause", {{Step::reportsPaused}}, {false}, {}},
                FilterCase{"EnginePlayConfirmed",
                           {{Step::reportsPaused}, {Step::enginePlay}, {Step::reportsPlaying}},
                           {false},
                           {}},
                // The second pause goes out without an expectation of its own:
                // nothing is left to swallow the user's later pause.
                FilterCase{"TwoEnginePausesOneReport",
                           {{Step::enginePause},
                            {Step::enginePause},
                            {Step::reportsPaused},
                            {Step::reportsPlaying},
                            {Step::reportsPaused}},
                           {true, false},
                           {}},
                FilterCase{"RateWithinATolerance",
                           {{Step::engineRate, 1.04}, {Step::reportsRate, 1.0400000001}, {Step::reportsRate, 1.05}},
                           {},
                           {1.05}},
                FilterCase{"UserRateWhileAnEngineRateIsAwaited",
                           {{Step::engineRate, 1.04}, {Step::reportsRate, 1.5}, {Step::reportsRate, 1.04}},
                           {},
                           {1.5}},
                FilterCase{"SameValuesAgain",
                           {{Step::reportsPlaying},
                            {Step::reportsRate, 1.0},
                            {Step::reportsPaused},
                            {Step::reportsPaused}},
                           {false},
                           {}},
                // An expectation the player never confirmed lapses after 3 s.
                FilterCase{"ExpectationExpires",
                           {{Step::enginePause}, {Step::wait, 3001}, {Step::reportsPaused}},
                           {false},
                           {}},
                FilterCase{"ExpectationStillValid",
                           {{Step::enginePause}, {Step::wait, 3000}, {Step::reportsPaused}},
                           {},
                           {}}),
        [](const testing::TestParamInfo<FilterCase> &info) { return std::string(info.param.name); });

TEST_F(AttachedPlayerTest, TwoEnginePausesSendTwoCommands)
{
    makeAttached();
    EXPECT_TRUE(test::runTask(attached->pause()));
    EXPECT_TRUE(test::runTask(attached->pause()));
    // Only the expectation is shared between the two pauses; the commands themselves are not
    // merged.
    EXPECT_EQ(fake.commandCount(QStringLiteral("pause")), 2);
}

TEST_F(AttachedPlayerTest, AChangeReportedBeforeTheCommandCompletesIsStillTheEngines)
{
    makeAttached();
    fake.holdCommands();
    // The task starts running at the call and stays suspended in the held command, so the
    // expectation must already exist when the report arrives. Were it recorded only on completion,
    // the engine's own pause would be published as the user's.
    QCoro::Task<bool> pause = attached->pause();
    fake.reportPlaying(false);
    test::drainEvents();
    fake.releaseCommands();
    EXPECT_TRUE(test::runTask(std::move(pause)));
    EXPECT_TRUE(playingIntents.empty());
}

TEST_F(AttachedPlayerTest, RepublishesBufferingChangesAndPlaybackRestarts)
{
    makeAttached();
    // Repeated buffering values are reduced to changes, so true, true, false yields true, false;
    // playback restarts are passed on one by one, even two in a row.
    for (bool buffering : {true, true, false})
        fake.reportBuffering(buffering);
    fake.reportPlaybackRestart();
    fake.reportPlaybackRestart();
    test::drainEvents();
    EXPECT_EQ(bufferingChanges, (std::vector<bool>{true, false}));
    EXPECT_EQ(loadedSignals, 2);
}

struct BufferCase
{
    qint64 bufferEndMs;
    qint64 positionMs;
    // Empty means that no figure is available, which differs from 0, a buffer already used up.
    std::optional<qint64> ahead;
};

class AttachedPlayerBufferAhead : public AttachedPlayerTest, public testing::WithParamInterface<BufferCase>
{};

TEST_P(AttachedPlayerBufferAhead, IsTheCacheEndPastThePosition)
{
    makeAttached();
    fake.setBufferEnd(std::chrono::milliseconds(GetParam().bufferEndMs));
    fake.setPosition(std::chrono::milliseconds(GetParam().positionMs));
    EXPECT_EQ(attached->bufferAheadMs(), GetParam().ahead);
}

// A cache end of 5000 at position 3000 leaves 2000 ms; an end of 2000 lies behind that position
// and gives 0, not -1000. An end of 0 gives no figure at all, hence nullopt.
INSTANTIATE_TEST_SUITE_P(Cases, AttachedPlayerBufferAhead,
                         testing::Values(BufferCase{0, 3000, std::nullopt}, BufferCase{5000, 3000, 2000},
                                         BufferCase{2000, 3000, 0}));

TEST_F(AttachedPlayerTest, ReadsThePlayerAtTheTimeOfTheCall)
{
    makeAttached();
    // The state is replaced after the wrapper was built, so values copied at construction would
    // fail here.
    fake.playerState = PlayerState{.playing = false,
                                   .completed = true,
                                   .buffering = true,
                                   .position = std::chrono::milliseconds(1234),
                                   .duration = std::chrono::milliseconds(60'000),
                                   .seekable = true,
                                   .rate = 1.5};
    fake.passthrough = true;
    EXPECT_FALSE(attached->playing());
    EXPECT_TRUE(attached->completed());
    EXPECT_TRUE(attached->buffering());
    EXPECT_TRUE(attached->seekable());
    EXPECT_EQ(attached->durationMs(), 60'000);
    EXPECT_EQ(attached->positionMs(), 1234);
    EXPECT_EQ(attached->rate(), 1.5);
    EXPECT_TRUE(attached->passthroughActive());
    EXPECT_TRUE(attached->usable());
    // Disposal shows in the next query, without a command having to fail first.
    fake.disposed = true;
    EXPECT_FALSE(attached->usable());
}

TEST_F(AttachedPlayerTest, APlayerDisposedWhileACommandIsInFlightIsReportedLostOnce)
{
    makeAttached();
    fake.holdCommands();
    QCoro::Task<bool> play = attached->play();
    // The order matters: play is already waiting in the fake when the player is disposed, so the
    // loss shows up only on release.
    fake.disposed = true;
    fake.releaseCommands();
    EXPECT_FALSE(test::runTask(std::move(play)));
    // The wrapper already knows of the loss, so these return false without a second warning or
    // callback.
    EXPECT_FALSE(test::runTask(attached->pause()));
    EXPECT_FALSE(test::runTask(attached->seek(1000)));
    EXPECT_EQ(lost, 1);
    int warnings = 0;
    for (const LogEntry &entry : MemoryLogOutput::getLogs())
        warnings += entry.message.startsWith(QStringLiteral("AttachedPlayer: ")) ? 1 : 0;
    EXPECT_EQ(warnings, 1);
    EXPECT_TRUE(test::logged(LogLevel::warning,
                             QStringLiteral("AttachedPlayer: play failed because the player became unavailable")));
}

struct FailureCase
{
    const char *name;
    // A factory rather than a stored exception, so each test makes its own when it runs.
    std::function<std::exception_ptr()> error;
    bool rethrown;
    bool lost;
    // The pause's expectation survives the failure and swallows the player's later report.
    bool expectationKept;
};

class AttachedPlayerFailure : public AttachedPlayerTest, public testing::WithParamInterface<FailureCase>
{};

TEST_P(AttachedPlayerFailure, TellsALostPlayerFromOtherErrors)
{
    makeAttached();
    fake.failNext(QStringLiteral("pause"), GetParam().error());
    const std::exception_ptr failure = test::failureOf(attached->pause());
    EXPECT_EQ(bool(failure), GetParam().rethrown);
    EXPECT_EQ(lost, GetParam().lost ? 1 : 0);
    // Reports the pause after the failed command: with the expectation kept nothing is published,
    // otherwise the report passes for a user's pause and gives one false.
    fake.reportPlaying(false);
    test::drainEvents();
    EXPECT_EQ(playingIntents, GetParam().expectationKept ? std::vector<bool>{} : std::vector<bool>{false});
}

// StateError and the channel codes COMMAND_FAILED and NOT_INITIALIZED mean a lost player: nothing
// is thrown and lost is called once. BUSY and a plain Error are passed on to the caller instead.
// They differ in the expectation: BUSY removes it, so the later report is published, while after
// the plain Error it stays and swallows that report.
INSTANTIATE_TEST_SUITE_P(
        Errors, AttachedPlayerFailure,
        testing::Values(FailureCase{"StateError",
                                    [] { return std::make_exception_ptr(StateError(QStringLiteral("disposed"))); },
                                    false, true, false},
                        FailureCase{"CommandFailed",
                                    [] {
                                        return std::make_exception_ptr(PlayerChannelError(
                                                QStringLiteral("COMMAND_FAILED"), QStringLiteral("gone")));
                                    },
                                    false, true, false},
                        FailureCase{"NotInitialized",
                                    [] {
                                        return std::make_exception_ptr(PlayerChannelError(
                                                QStringLiteral("NOT_INITIALIZED"), QStringLiteral("no core")));
                                    },
                                    false, true, false},
                        FailureCase{"OtherChannelCode",
                                    [] {
                                        return std::make_exception_ptr(
                                                PlayerChannelError(QStringLiteral("BUSY"), QStringLiteral("later")));
                                    },
                                    true, false, false},
                        FailureCase{"OtherError", [] { return std::make_exception_ptr(Error(QStringLiteral("boom"))); },
                                    true, false, true}),
        [](const testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

enum class Delegate { none, succeeds, fails };

class AttachedPlayerSeek : public AttachedPlayerTest, public testing::WithParamInterface<Delegate>
{};

TEST_P(AttachedPlayerSeek, GoesThroughTheDelegateOrFallsBackToThePlayer)
{
    std::vector<qint64> delegated;
    AttachedPlayer::SeekDelegate delegate;
    if (GetParam() != Delegate::none) {
        const bool fails = GetParam() == Delegate::fails;
        // The delegate is an ordinary function that records the target first and then returns a
        // task, so a failing delegate has also been asked for 42 000.
        delegate = [&delegated, fails](std::chrono::milliseconds position) -> QCoro::Task<void> {
            delegated.push_back(position.count());
            if (fails)
                return []() -> QCoro::Task<void> {
                    // Thrown inside the inner coroutine, the error surfaces when the task is
                    // awaited, not when the delegate is called.
                    throw Error(QStringLiteral("spurious end of file"));
                    co_return;
                }();
            return []() -> QCoro::Task<void> { co_return; }();
        };
    }
    makeAttached(std::move(delegate));
    // The caller sees success in all three variants; a failing delegate is not taken for a lost
    // player.
    EXPECT_TRUE(test::runTask(attached->seek(42'000)));
    const bool fellBack = GetParam() != Delegate::succeeds;
    EXPECT_EQ(delegated, GetParam() == Delegate::none ? std::vector<qint64>{} : std::vector<qint64>{42'000});
    // 42 000 reaches the player itself when there is no delegate or when the delegate fails; after
    // a delegate that succeeds the player gets no seek.
    EXPECT_EQ(fake.seekTargets,
              fellBack ? QList<PlayerDuration>{std::chrono::milliseconds(42'000)} : QList<PlayerDuration>{});
    EXPECT_EQ(test::logged(LogLevel::warning,
                           QStringLiteral("AttachedPlayer: seek delegate failed, falling back to player.seek")),
              fellBack);
    EXPECT_EQ(lost, 0);
}

INSTANTIATE_TEST_SUITE_P(Delegates, AttachedPlayerSeek,
                         testing::Values(Delegate::none, Delegate::succeeds, Delegate::fails));

TEST_F(AttachedPlayerTest, AfterDisposeNothingReachesThePlayerOrTheListeners)
{
    makeAttached();
    fake.reportPlaying(false); // notified before dispose, delivered after it
    test::runTask(attached->dispose());
    test::runTask(attached->dispose());
    EXPECT_FALSE(attached->usable());
    // Commands after dispose resolve to false quietly: lost stays 0, because letting go of the
    // player on purpose is not a loss.
    EXPECT_FALSE(test::runTask(attached->play()));
    EXPECT_FALSE(test::runTask(attached->pause()));
    EXPECT_FALSE(test::runTask(attached->setRate(1.04)));
    EXPECT_FALSE(test::runTask(attached->seek(1000)));
    // These reports come after the wrapper has let go; the drain gives a late delivery its chance
    // before the lists are checked.
    fake.reportBuffering(true);
    fake.reportRate(2.0);
    fake.reportPlaybackRestart();
    test::drainEvents();
    EXPECT_EQ(fake.commandCount(QStringLiteral("play")) + fake.commandCount(QStringLiteral("pause"))
                      + fake.commandCount(QStringLiteral("setRate")) + fake.commandCount(QStringLiteral("seek")),
              0);
    EXPECT_TRUE(playingIntents.empty());
    EXPECT_TRUE(rateIntents.empty());
    EXPECT_TRUE(bufferingChanges.empty());
    EXPECT_EQ(loadedSignals, 0);
    EXPECT_EQ(lost, 0);
}

TEST_F(AttachedPlayerTest, ACommandToAnAlreadyDisposedPlayerNeverReachesIt)
{
    makeAttached();
    fake.disposed = true;
    EXPECT_FALSE(test::runTask(attached->setRate(1.04)));
    // The fake has recorded no rate request, yet the loss is logged and told once, just as for a
    // command caught in flight.
    EXPECT_EQ(fake.rateRequests.size(), 0);
    EXPECT_EQ(lost, 1);
    EXPECT_TRUE(test::logged(LogLevel::warning,
                             QStringLiteral("AttachedPlayer: setRate failed because the player became unavailable")));
}

} // namespace attached_player_test
