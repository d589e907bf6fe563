/*
 * Tests the screen's state object without QML: which of its two views exists, lobby or active
 * session, and what the active session shows and does. The fixture plays the session provider by
 * setting a room and its people in the environment and emitting changed, upon which the screen
 * switches views. Leaving, copying and joining playback are then run on the active view, with
 * scripted answers going in and recorded effects coming out.
 */
#include "app/utils/errors.h"
#include "app/watch_together/screens/watch_together_screen.h"
#include "tests/app/watch_together/screens/scripted_screen_environment.h"
#include "tests/support/event_loop.h"
#include "tests/support/memory_log.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zorvan;
using namespace zorvan::test;

namespace {

Participant person(const QString &peerId, const QString &name, bool host = false, bool buffering = false)
{
    return Participant{.peerId = peerId, .displayName = name, .isHost = host, .isBuffering = buffering};
}

// State and host id are filled in by hand, because no relay answers here to set them.
WatchSession guestRoom()
{
    WatchSession room = WatchSession::joinAsGuest(QStringLiteral("K7Q2M"));
    room.state = SessionState::connected;
    room.hostPeerId = QStringLiteral("host-peer");
    return room;
}

class WatchTogetherScreenTest : public ::testing::Test
{
protected:
    WatchTogetherScreenTest()
    {
        MemoryLogOutput::clearLogs();
        env.setRelaySetting(QStringLiteral("https://relay.example"));
    }

    // Room and people are both in place before the signal, so a listener does not see a new room
    // with the old people. Events are not drained: tests read activeSession() straight afterwards
    // and expect the switch to have happened within the signal.
    void enterRoom(WatchSession room, QList<Participant> people)
    {
        env.room = std::move(room);
        env.people = std::move(people);
        Q_EMIT env.changed();
    }

    // Declared before screen, which is constructed from it.
    ScriptedScreenEnvironment env;
    WatchTogetherScreenState screen{env};
};

} // namespace

TEST_F(WatchTogetherScreenTest, TheViewFollowsTheProviderAndBackFollowsTheRole)
{
    screen.mount();
    ASSERT_NE(screen.lobby(), nullptr);
    EXPECT_EQ(screen.activeSession(), nullptr);
    EXPECT_TRUE(screen.canLeavePage());

    enterRoom(WatchSession::createAsHost(QStringLiteral("HOST1"), ControlMode::anyone, QStringLiteral("me")),
              {person(QStringLiteral("me"), QStringLiteral("Ada"), true)});
    drainEvents();
    EXPECT_EQ(screen.lobby(), nullptr);
    ASSERT_NE(screen.activeSession(), nullptr);
    EXPECT_TRUE(screen.canLeavePage()) << "a host may leave the page and stays in the room";

    enterRoom(guestRoom(), {});
    // The role is followed from room to room as well, with no return to the lobby in between.
    EXPECT_FALSE(screen.canLeavePage()) << "a guest may not";

    env.room.reset();
    Q_EMIT env.changed();
    drainEvents();
    EXPECT_EQ(screen.activeSession(), nullptr);
    ASSERT_NE(screen.lobby(), nullptr);
    // A new lobby: it asks the relay again.
    EXPECT_EQ(env.healthRequests.size(), 2);
}

TEST_F(WatchTogetherScreenTest, TheRoomShowsItsParticipantsHostAndControl)
{
    screen.mount();
    WatchSession room = guestRoom();
    room.controlMode = ControlMode::hostOnly;
    enterRoom(room,
              {person(QStringLiteral("host-peer"), QStringLiteral("Ada"), true),
               person(QStringLiteral("me"), QStringLiteral("Bob"), false, true)});
    ActiveSessionContentState *view = screen.activeSession();
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->isHost());
    EXPECT_EQ(view->sessionCode(), QStringLiteral("K7Q2M"));
    EXPECT_FALSE(view->anyoneCanControl());
    EXPECT_EQ(view->participantCount(), 2);
    // Rows follow the order of the list passed in, so the host given first is row 0.
    const QModelIndex host = view->participantsModel()->index(0);
    const QModelIndex guest = view->participantsModel()->index(1);
    EXPECT_TRUE(host.data(ParticipantsModel::isHostRole).toBool());
    EXPECT_FALSE(guest.data(ParticipantsModel::isHostRole).toBool());
    EXPECT_TRUE(guest.data(ParticipantsModel::isBufferingRole).toBool());
    EXPECT_EQ(guest.data(ParticipantsModel::displayNameRole).toString(), QStringLiteral("Bob"));

    // Alone in a room the count is 1.
    enterRoom(WatchSession::createAsHost(QStringLiteral("HOST1"), ControlMode::anyone, QStringLiteral("me")),
              {person(QStringLiteral("me"), QStringLiteral("Ada"), true)});
    // The pointer taken in the guest's room is used again, so moving from one room to another has
    // to keep the same view object.
    EXPECT_EQ(view->participantCount(), 1);
    EXPECT_TRUE(view->anyoneCanControl());
}

TEST_F(WatchTogetherScreenTest, CopyingTheCodePutsExactlyTheCodeOnTheClipboard)
{
    screen.mount();
    enterRoom(guestRoom(), {});
    screen.activeSession()->copySessionCode();
    // Comparing the whole list also proves that the clipboard was written just once.
    EXPECT_EQ(env.clipboard, QStringList{QStringLiteral("K7Q2M")});
    EXPECT_EQ(env.infoSnackBars, QStringList{QStringLiteral("Session code copied to clipboard")});
}

TEST_F(WatchTogetherScreenTest, LeavingAsksFirstAndACancelKeepsTheRoom)
{
    screen.mount();
    enterRoom(WatchSession::createAsHost(QStringLiteral("HOST1"), ControlMode::anyone, QStringLiteral("me")), {});
    // The first answer declines and the second, further down, accepts, so the same flow is seen
    // both stopping before the leave and going through with it.
    env.confirmAnswers = {false};
    runTask(screen.activeSession()->runLeaveSession());
    EXPECT_EQ(env.confirmsAsked, std::vector<bool>{true});
    EXPECT_EQ(env.leaves, 0);
    ASSERT_NE(screen.activeSession(), nullptr);

    env.confirmAnswers = {true};
    runTask(screen.activeSession()->runLeaveSession());
    EXPECT_EQ(env.leaves, 1);
    // The switch back to the lobby is looked at after the event loop has run, not directly after
    // the leave.
    drainEvents();
    EXPECT_EQ(screen.activeSession(), nullptr);
    EXPECT_NE(screen.lobby(), nullptr);
}

TEST_F(WatchTogetherScreenTest, AGuestGetsBackIntoTheHostsPlaybackOnce)
{
    screen.mount();
    enterRoom(guestRoom(), {});
    ActiveSessionContentState *view = screen.activeSession();
    EXPECT_FALSE(view->showsJoinCurrentPlayback()) << "the host plays nothing";

    // Same room code as before, now with media. The view fetched earlier has to pick the change
    // up.
    WatchSession playing = guestRoom();
    playing.mediaRatingKey = QStringLiteral("42");
    playing.mediaServerId = QStringLiteral("s1");
    playing.mediaTitle = QStringLiteral("The Film");
    enterRoom(playing, {});
    EXPECT_TRUE(view->showsJoinCurrentPlayback());
    EXPECT_EQ(view->mediaTitle(), QStringLiteral("The Film"));

    // The navigation result is unset, so the first press hangs and the button stays in its joining
    // state.
    view->joinCurrentPlayback();
    drainEvents();
    EXPECT_TRUE(view->isJoiningCurrentPlayback());
    view->joinCurrentPlayback(); // cannot be pressed again meanwhile
    drainEvents();
    // The entry joins server id and rating key: "s1" and "42" give "s1:42". A single entry shows
    // that the second press did nothing.
    EXPECT_EQ(env.navigations, QStringList{QStringLiteral("s1:42")});

    env.navigation.setValue(true);
    spinUntil([&] { return !view->isJoiningCurrentPlayback(); });
    // Marked as handled once the navigation has succeeded; the failing case below expects this
    // list to stay empty.
    EXPECT_EQ(env.handled, QStringList{QStringLiteral("s1:42")});
    EXPECT_TRUE(env.errorSnackBars.isEmpty());
}

TEST_F(WatchTogetherScreenTest, AFailedOpeningSaysSoAndFreesTheButton)
{
    screen.mount();
    WatchSession playing = guestRoom();
    playing.mediaRatingKey = QStringLiteral("42");
    playing.mediaServerId = QStringLiteral("s1");
    playing.mediaTitle = QStringLiteral("The Film");
    enterRoom(playing, {});
    // The failure carries its own message, but the user is expected to see the fixed text; the
    // exception's wording must not reach the snack bar.
    env.navigation.setException(
            std::make_exception_ptr(StateError(QStringLiteral("Watch Together server is unavailable"))));
    runTask(screen.activeSession()->runJoinCurrentPlayback());
    EXPECT_EQ(env.errorSnackBars, QStringList{QStringLiteral("Failed to open current playback")});
    EXPECT_TRUE(logged(LogLevel::error, QStringLiteral("WatchTogether: Failed to open current playback")));
    EXPECT_FALSE(screen.activeSession()->isJoiningCurrentPlayback());
    EXPECT_TRUE(env.handled.isEmpty());
}

TEST_F(WatchTogetherScreenTest, TheHostNeverSeesTheCurrentPlaybackCard)
{
    screen.mount();
    WatchSession hosting =
            WatchSession::createAsHost(QStringLiteral("HOST1"), ControlMode::anyone, QStringLiteral("me"));
    // The same media that shows the card to a guest, so the role is what makes the difference
    // here.
    hosting.mediaRatingKey = QStringLiteral("42");
    hosting.mediaServerId = QStringLiteral("s1");
    hosting.mediaTitle = QStringLiteral("The Film");
    enterRoom(hosting, {});
    EXPECT_TRUE(screen.activeSession()->isHost());
    EXPECT_FALSE(screen.activeSession()->showsJoinCurrentPlayback());
}
