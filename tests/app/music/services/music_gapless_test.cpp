// Arming the next track on the scripted player, the transitions it reports and
// the end-of-file path, with the races between them.

#include "tests/app/music/services/music_arming_fixture.h"

#include "tests/support/memory_log.h"

#include <algorithm>
#include <functional>

namespace zorvan {
namespace {

using namespace std::chrono_literals;
using test::logged;
using test::loggedContaining;
using test::musicUrl;

// Whether one warning holds every part (the log redacts addresses).
bool loggedWithAll(const QStringList &parts)
{
    // All parts have to be in the same entry; parts spread over two warnings don't count. With no
    // parts, any warning matches.
    for (const LogEntry &entry : MemoryLogOutput::getLogs()) {
        if (entry.level != LogLevel::warning)
            continue;
        if (std::all_of(parts.begin(), parts.end(), [&](const QString &part) { return entry.message.contains(part); }))
            return true;
    }
    return false;
}

// Each test starts with a service on the default scripted player. Tests that need other
// dependencies, or a new service per case, reset it and call `makeService` again.
class MusicGaplessTest : public test::MusicArmingFixture
{
protected:
    MusicGaplessTest() { makeService(dependencies()); }
};

TEST_F(MusicGaplessTest, ArmsTheNextTrackAndFollowsTheTransitionIntoIt)
{
    playTracks({"A", "B", "C"});
    ASSERT_EQ(opens(), QStringList({"A"}));
    EXPECT_EQ(arms().last(), "B");
    EXPECT_TRUE(logged(LogLevel::debug, QStringLiteral("Music: arming cursor 1 \"Track B\"")));

    transitionTo(musicUrl("B"));
    EXPECT_EQ(service->currentIndex(), 1);
    EXPECT_EQ(service->currentTrack()->id(), "B");
    EXPECT_EQ(service->status(), MusicPlaybackStatus::playing);
    EXPECT_TRUE(logged(LogLevel::debug, QStringLiteral("Music: transition received \"Track B\" → cursor 1")));
    EXPECT_EQ(arms().last(), "C");
    EXPECT_EQ(opens(), QStringList({"A"})) << "the player went on by itself";
    // Every track is resolved one step ahead: A and B by the time `playTracks` returns, C when the
    // transition into B moves the arm on.
    EXPECT_EQ(resolver->resolved, QStringList({"A", "B", "C"}));

    // The last track under repeat off: the arm of C is consumed and nothing follows.
    transitionTo(musicUrl("C"));
    EXPECT_EQ(service->currentIndex(), 2);
    // No "none" follows C in the list: after a transition has used up the arm there is nothing
    // left in the player to withdraw.
    EXPECT_EQ(arms().last(), "C");
    EXPECT_EQ(resolver->resolved, QStringList({"A", "B", "C"}));
}

TEST_F(MusicGaplessTest, RemovingTheArmedTrackArmsTheNextAndALateTransitionIntoItOpensThatOne)
{
    playTracks({"A", "B", "C"});
    ASSERT_EQ(arms().last(), "B");
    // The number of arm calls so far, so that `mid(before)` below shows just those caused by the
    // removal.
    const int before = int(player().nextEntries.size());

    runDetached(service->removeAt(1), QStringLiteral("removeAt failed"));
    settle();
    // B is withdrawn before C is armed. The queue is now A, C, which puts C at index 1.
    EXPECT_EQ(arms().mid(before), QStringList({"none", "C"}));
    EXPECT_EQ(service->currentIndex(), 0);

    // The player had already started B when it was asked to withdraw it.
    transitionTo(musicUrl("B"));
    EXPECT_TRUE(logged(LogLevel::debug,
                       QStringLiteral("Music: transition into removed track \"Track B\" — advancing past it")));
    // The player is inside B, which the queue no longer holds, so C is opened outright and not
    // waited for as an arm.
    EXPECT_EQ(opens(), QStringList({"A", "C"}));
    EXPECT_EQ(service->currentIndex(), 1);
    EXPECT_EQ(service->currentTrack()->id(), "C");
    EXPECT_EQ(service->status(), MusicPlaybackStatus::playing);
}

TEST_F(MusicGaplessTest, AStaleArmCountsOnlyInTheGenerationItWasReplacedIn)
{
    playTracks({"A", "B", "C"});
    runDetached(service->removeAt(1), QStringLiteral("removeAt failed"));
    settle();
    // A skip moves the generation on: B's late start is no longer ours.
    runDetached(service->next(), QStringLiteral("next failed"));
    settle();
    // C is now the last track and nothing is armed, which is why the warning below reads "armed:
    // null".
    ASSERT_EQ(service->currentTrack()->id(), "C");
    const QStringList opened = opens();

    transitionTo(musicUrl("B"));
    EXPECT_TRUE(loggedWithAll(
            {QStringLiteral("Unexpected track transition to "), QStringLiteral("/B.flac (armed: null)")}));
    EXPECT_EQ(opens(), opened);
    EXPECT_EQ(service->currentTrack()->id(), "C");
}

TEST_F(MusicGaplessTest, ATransitionToAnUnknownUrlChangesNothing)
{
    playTracks({"A", "B", "C"});
    const QString stranger = QStringLiteral("http://127.0.0.1/elsewhere.flac");
    // This local hides the fixture's `arms()` for the rest of the test, so a count is compared and
    // not the list of ids.
    const int arms = int(player().nextEntries.size());

    transitionTo(stranger);
    EXPECT_TRUE(loggedWithAll({QStringLiteral("Unexpected track transition to "),
                               QStringLiteral("/elsewhere.flac (armed: "), QStringLiteral("/B.flac)")}));
    EXPECT_EQ(service->currentIndex(), 0);
    EXPECT_EQ(service->status(), MusicPlaybackStatus::playing);
    // An unchanged count means that the arm was neither withdrawn nor set again.
    EXPECT_EQ(int(player().nextEntries.size()), arms);

    // B is still the arm: its transition is accepted.
    transitionTo(musicUrl("B"));
    EXPECT_EQ(service->currentIndex(), 1);
}

TEST_F(MusicGaplessTest, ReorderingReplacesTheArmOnlyWhenTheNextTrackChanges)
{
    playTracks({"A", "B", "C", "D"});
    ASSERT_EQ(arms().last(), "B");
    int count = int(player().nextEntries.size());

    service->reorder(2, 3); // A B D C: B stays next
    settle();
    EXPECT_EQ(int(player().nextEntries.size()), count);

    service->reorder(1, 3); // A D C B
    settle();
    // Moving index 1 to index 3 in A B D C gives A D C B. The track after A changes from B to D,
    // so B is withdrawn and D armed.
    EXPECT_EQ(arms().mid(count), QStringList({"none", "D"}));
}

TEST_F(MusicGaplessTest, RepeatOneArmsTheSameTrackAgainWithoutResolvingIt)
{
    playTracks({"A", "B"});
    service->setRepeatMode(MusicRepeatMode::one);
    settle();
    EXPECT_EQ(arms().last(), "A");
    // B was resolved for the first arm, before the mode changed. The new arm of A reuses the
    // source A was opened with, so no second "A" appears.
    EXPECT_EQ(resolver->resolved, QStringList({"A", "B"}));

    transitionTo(musicUrl("A"));
    EXPECT_EQ(service->currentIndex(), 0);
    EXPECT_EQ(arms().last(), "A");
    EXPECT_EQ(resolver->resolved, QStringList({"A", "B"}));
}

TEST_F(MusicGaplessTest, RepeatAllArmsTheFirstTrackAtTheEnd)
{
    playTracks({"A", "B"});
    service->setRepeatMode(MusicRepeatMode::all);
    // B is the last of two tracks, so the track after it wraps round to index 0.
    transitionTo(musicUrl("B"));
    EXPECT_EQ(arms().last(), "A");
    transitionTo(musicUrl("A"));
    EXPECT_EQ(service->currentIndex(), 0);
}

TEST_F(MusicGaplessTest, AnEndOfFileWhileATrackIsArmedWaitsForTheTransition)
{
    playTracks({"A", "B"});
    endOfFile();
    EXPECT_TRUE(logged(LogLevel::debug, QStringLiteral("Music: completed received (armed=true, cursor 0)")));
    // With an arm in place the end of file starts no confirmation timer. Opening B here as well
    // would start it a second time once the player rolls into it.
    EXPECT_EQ(clock.pendingTimers(), 0);
    clock.advance(1000);
    settle();
    EXPECT_EQ(opens(), QStringList({"A"}));
}

// The end of the last track: confirmed 400 ms after the last end-of-file flag
// while the player still reports its file as completed; then the queue parks.
TEST_F(MusicGaplessTest, TheEndOfTheQueueIsConfirmedOnceAndParks)
{
    // `at200ms` runs 200 ms after the first end of file and may be empty. The two flags give the
    // expected state at 401 ms and at 1401 ms after that end.
    struct Case
    {
        const char *name;
        std::function<void()> at200ms;
        bool parkedAt401ms;
        bool parksInTheEnd;
    };
    const Case cases[] = {
            {"end of file alone", {}, true, true},
            {"a seek back within the grace",
             [this] {
                 // With the completed state cleared, the check at 400 ms finds the track still
                 // going, and the queue does not park.
                 runDetached(service->seek(1000ms), QStringLiteral("seek failed"));
                 player().playerState.completed = false;
             },
             false, false},
            {"a second end of file restarts the wait",
             [this] {
                 // The second report at 200 ms moves the confirmation from 400 to 600 ms: still
                 // playing at 401 ms, parked by 1401 ms.
                 player().reportCompleted(true);
                 settle();
             },
             false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new service per case also means a new player, so `opens()` starts empty and the
        // comparison with a single A holds each time.
        service.reset();
        makeService(dependencies());
        playTracks({"A"});
        ASSERT_EQ(service->status(), MusicPlaybackStatus::playing);
        // The state is set besides the report that `endOfFile()` sends, because the confirmation
        // looks at the player again after the wait.
        player().setCompleted(true);
        endOfFile();
        clock.advance(200);
        if (c.at200ms)
            c.at200ms();
        clock.advance(201);
        settle();
        EXPECT_EQ(service->status(), c.parkedAt401ms ? MusicPlaybackStatus::paused : MusicPlaybackStatus::playing);
        clock.advance(1000);
        settle();
        EXPECT_EQ(service->status(), c.parksInTheEnd ? MusicPlaybackStatus::paused : MusicPlaybackStatus::playing);
        EXPECT_EQ(opens(), QStringList({"A"}));
        EXPECT_EQ(service->currentIndex(), 0);
        EXPECT_EQ(service->queue().size(), 1);
        EXPECT_EQ(clock.pendingTimers(), 0);
    }
}

TEST_F(MusicGaplessTest, AnUnarmedEndOfFileOpensTheNextTrackOnce)
{
    // The failed resolve leaves nothing armed behind A, which is what brings the end-of-file path
    // into play.
    resolver->failures.insert(QStringLiteral("B"), std::make_exception_ptr(std::runtime_error("offline")));
    playTracks({"A", "B", "C"});
    EXPECT_TRUE(loggedContaining(QStringLiteral("Gapless arm resolve failed for B")));
    // Cleared before the end of file, so that B can be resolved when it is opened after all.
    resolver->failures.clear();

    player().setCompleted(true);
    endOfFile();
    clock.advance(300);
    endOfFile(); // twice: one advance
    // The second end came at 300 ms and restarted the wait, so the confirmation is due at 700 ms.
    // This stops at 699 ms; the 1 ms step below reaches it.
    clock.advance(399);
    settle();
    EXPECT_EQ(opens(), QStringList({"A"}));
    clock.advance(1);
    settle();
    EXPECT_TRUE(logged(LogLevel::debug, QStringLiteral("Music: completed confirmed (cursor 0)")));
    EXPECT_EQ(opens(), QStringList({"A", "B"}));
    EXPECT_EQ(service->currentIndex(), 1);
    // Well past another 400 ms wait, to show that the first end of file left no second advance
    // behind.
    clock.advance(5000);
    settle();
    EXPECT_EQ(opens(), QStringList({"A", "B"}));
}

TEST_F(MusicGaplessTest, EndOfTrackSleepWithdrawsTheArmAndParksAtTheEnd)
{
    playTracks({"A", "B", "C"});
    ASSERT_EQ(arms().last(), "B");
    service->setSleepTimer(std::nullopt, /*endOfTrack=*/true);
    settle();
    // The arm has to go, or the player would roll into B by itself and never stop at the end of A.
    EXPECT_EQ(arms().last(), "none");
    EXPECT_TRUE(service->sleepTimerEndOfTrack());
    EXPECT_TRUE(logged(LogLevel::debug, QStringLiteral("Music: clearing arm (queue end / end-of-track sleep)")));

    player().setCompleted(true);
    endOfFile();
    clock.advance(400);
    settle();
    EXPECT_EQ(service->status(), MusicPlaybackStatus::paused);
    // The timer is spent once it has parked the queue. The cursor stays on A and all three tracks
    // remain.
    EXPECT_FALSE(service->sleepTimerEndOfTrack());
    EXPECT_EQ(service->currentIndex(), 0);
    EXPECT_EQ(service->queue().size(), 3);
    EXPECT_EQ(opens(), QStringList({"A"}));
}

TEST_F(MusicGaplessTest, ClearingEndOfTrackSleepArmsTheNextTrackAgain)
{
    playTracks({"A", "B"});
    service->setSleepTimer(std::nullopt, true);
    settle();
    // A timed sleep replaces the end-of-track one, so A may run on into B again and the arm
    // returns.
    service->setSleepTimer(30min);
    settle();
    EXPECT_FALSE(service->sleepTimerEndOfTrack());
    EXPECT_TRUE(service->sleepTimerActive());
    EXPECT_EQ(arms().last(), "B");
}

// A player that takes withdrawals but refuses every arm.
class RefusingArmsPlayer final : public test::FakePlayer
{
public:
    QCoro::Task<> setNext(std::optional<Media> media) override
    {
        // Thrown inside the coroutine, so the error comes out where the returned task is awaited.
        // The base class is not reached, and the refused media is not passed on to it.
        if (media)
            throw std::runtime_error("refused");
        co_await FakePlayer::setNext(std::move(media));
    }
};

TEST_F(MusicGaplessTest, AFailedArmIsDroppedSoTheEndOfFileOpensTheNextTrack)
{
    MusicPlaybackServiceDependencies deps = dependencies();
    // Only the player factory is replaced; the clock and the resolver stay those of the fixture,
    // so `clock.advance` still drives the wait.
    deps.playerFactory = []() -> std::unique_ptr<Player> {
        auto made = std::make_unique<RefusingArmsPlayer>();
        made->applyCommands = true;
        return made;
    };
    service.reset();
    makeService(std::move(deps));
    playTracks({"A", "B"});
    EXPECT_TRUE(logged(LogLevel::warning, QStringLiteral("setNext failed")));

    player().setCompleted(true);
    endOfFile();
    // B was resolved but its arm was refused, so it must not count as armed. Otherwise the service
    // would wait for a transition that this player cannot make, and playback would stop after A.
    EXPECT_TRUE(logged(LogLevel::debug, QStringLiteral("Music: completed received (armed=false, cursor 0)")));
    clock.advance(400);
    settle();
    EXPECT_EQ(opens(), QStringList({"A", "B"}));
    EXPECT_EQ(service->currentIndex(), 1);
}

} // namespace
} // namespace zorvan
