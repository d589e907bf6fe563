/*
 * Runs the lobby's state object without any interface, over a scripted environment that supplies
 * dialog answers, relay results and a settings store, and records the calls made. Rooms are
 * written to the store before the lobby starts, because the lobby is expected to list what it
 * finds there. A flow is then either launched and left hanging on a result not yet set, to look at
 * the busy state, or run to its end with runTask. Checks compare what the lobby shows with what
 * the environment recorded and what the store holds.
 */
#include "app/services/settings/settings_keys.h"
#include "app/utils/errors.h"
#include "app/watch_together/screens/watch_together_lobby.h"
#include "app/watch_together/services/recent_rooms_service.h"
#include "app/watch_together/watch_together_relay_endpoint.h"
#include "tests/app/watch_together/screens/scripted_screen_environment.h"
#include "tests/support/event_loop.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

using namespace zorvan;
using namespace zorvan::test;

namespace {

// Serves both as the relay setting and as the base of the expected health address, which is this
// text plus "/health".
const QString kRelay = QStringLiteral("https://relay.example");

class WatchTogetherLobbyTest : public ::testing::Test
{
protected:
    WatchTogetherLobbyTest()
    {
        // The log is shared by the whole process, so lines of an earlier test could otherwise
        // satisfy a later check.
        MemoryLogOutput::clearLogs();
        env.setRelaySetting(kRelay);
    }

    // The result is dereferenced without a check, so kRelay has to stay an address that resolve
    // accepts.
    WatchTogetherRelayEndpoint endpoint() const { return *WatchTogetherRelayEndpoint::resolve(kRelay); }
    // Reads the store directly instead of asking the lobby, so a test can tell what was saved from
    // what is shown. The profile id is fixed here and does not follow env.profileId.
    QList<RecentRoom> stored() const
    {
        return RecentRoomsService::getRecentRooms(env.settingsStore.get(), endpoint(), QStringLiteral("local-1"));
    }
    // Runs the write to its end before returning. A later room is listed before an earlier one:
    // adding HOSTD and then PLAIN gives PLAIN at index 0.
    void addRoom(const QString &code, std::optional<ControlMode> mode = std::nullopt)
    {
        runTask(RecentRoomsService::addOrUpdateRoom(env.settingsStore.get(), code, mode, endpoint(),
                                                    QStringLiteral("local-1")));
    }
    // The lobby is built on env, which is a fixture member and so outlives a lobby held by the
    // test body.
    std::unique_ptr<NotInSessionViewState> startLobby()
    {
        auto lobby = std::make_unique<NotInSessionViewState>(env);
        lobby->start();
        drainEvents();
        return lobby;
    }

    ScriptedScreenEnvironment env;
};

} // namespace

TEST_F(WatchTogetherLobbyTest, TheHealthCardFollowsTheAnswerAndNeverBlocksTheButtons)
{
    struct Case
    {
        std::optional<bool> answer; // none: still pending
        bool card;
    };
    const Case cases[] = {{std::nullopt, false}, {true, false}, {false, true}};
    for (const Case &c : cases) {
        // A separate environment for each case keeps one case's health answer and request list out
        // of the next.
        ScriptedScreenEnvironment local;
        local.setRelaySetting(kRelay);
        NotInSessionViewState lobby(local);
        lobby.start();
        // Without an answer the request stays open: health is then unknown, which must not show
        // the card. An answer of false shows it, yet sessions can still be started.
        if (c.answer)
            local.health.setValue(*c.answer);
        drainEvents();
        EXPECT_EQ(local.healthRequests, QStringList{QStringLiteral("https://relay.example/health")});
        EXPECT_EQ(lobby.showsRelayUnreachable(), c.card);
        EXPECT_EQ(lobby.relayHealthy(), c.answer);
        EXPECT_TRUE(lobby.canStartSessions());
        EXPECT_TRUE(lobby.relayProblem().isEmpty());
    }
}

TEST_F(WatchTogetherLobbyTest, WithoutARelayItSaysSoAsksNothingAndOffersNothing)
{
    env.setRelaySetting(std::nullopt);
    addRoom(QStringLiteral("AAAAA")); // a room of a relay no longer set
    auto lobby = startLobby();
    EXPECT_EQ(lobby->relayProblem(), watchTogetherNotConfiguredText());
    EXPECT_TRUE(env.healthRequests.isEmpty());
    EXPECT_FALSE(lobby->canStartSessions());
    // The room is in the store under kRelay's endpoint, but with no relay set there is no endpoint
    // to list rooms for.
    EXPECT_FALSE(lobby->hasRecentRooms());
    // The flows are called directly, past any disabled button, so their own guard has to stop them
    // before a dialog or a call.
    runTask(lobby->runCreateSession());
    runTask(lobby->runJoinSession());
    EXPECT_EQ(env.dialogsShown, 0);
    EXPECT_TRUE(env.calls.empty());
}

TEST_F(WatchTogetherLobbyTest, AStoredAddressThatCannotBeReadLeavesTheLobbyWithoutARelay)
{
    // Written past the settings' own check, as an older build might have left it.
    runTask(env.settingsStore->store().setString(QStringLiteral("custom_relay_url"), QStringLiteral("ftp://x")));
    auto lobby = startLobby();
    EXPECT_EQ(lobby->relayProblem(), QStringLiteral("Invalid Watch Together relay base URL"));
    EXPECT_FALSE(lobby->canStartSessions());
    EXPECT_TRUE(env.healthRequests.isEmpty());
}

TEST_F(WatchTogetherLobbyTest, CancellingTheControlModeQuestionStartsNothing)
{
    auto lobby = startLobby();
    // An answer without a value is a dismissed dialog. One dialog shown and no call made proves
    // the question comes before the relay is contacted.
    env.controlModeAnswers = {std::nullopt};
    runTask(lobby->runCreateSession());
    EXPECT_EQ(env.dialogsShown, 1);
    EXPECT_TRUE(env.calls.empty());
    EXPECT_FALSE(lobby->isBusy());
}

TEST_F(WatchTogetherLobbyTest, CreateIsBusyWhileItRunsThenRecordsTheRoomWithItsMode)
{
    auto lobby = startLobby();
    env.controlModeAnswers = {ControlMode::hostOnly};
    // Launched without waiting. createResult has no value yet, so the flow stops inside the relay
    // call and the busy state can be examined.
    lobby->createSession();
    drainEvents();
    ASSERT_EQ(env.calls.size(), 1u);
    EXPECT_EQ(env.calls[0].what, QStringLiteral("create"));
    EXPECT_EQ(env.calls[0].controlMode, ControlMode::hostOnly);
    EXPECT_EQ(env.calls[0].displayName, QStringLiteral("Ada"));
    EXPECT_EQ(env.calls[0].endpoint, kRelay);
    EXPECT_TRUE(lobby->isCreating());
    EXPECT_TRUE(lobby->isBusy());
    EXPECT_FALSE(lobby->canStartSessions());

    env.createResult.setValue(QStringLiteral("K7Q2M"));
    // Waits for the busy flag to fall; by then the room has to be listed already, because the next
    // line looks at once.
    spinUntil([&] { return !lobby->isBusy(); });
    ASSERT_EQ(lobby->recentRooms().size(), 1);
    EXPECT_EQ(lobby->recentRooms()[0].code, QStringLiteral("K7Q2M"));
    EXPECT_EQ(lobby->recentRooms()[0].controlMode, ControlMode::hostOnly);
    EXPECT_TRUE(env.errorSnackBars.isEmpty());
}

TEST_F(WatchTogetherLobbyTest, AFailedFlowSaysWhyAndLeavesTheLobbyAsItWas)
{
    // Joining by code and entering a listed room show the same message to the user, so the log
    // line is what tells the two apart.
    struct Case
    {
        QString flow;
        QString snackBar;
        QString logLine;
    };
    const Case cases[] = {
            {QStringLiteral("create"), QStringLiteral("Failed to create session: Relay refused"),
             QStringLiteral("Failed to create session")},
            {QStringLiteral("join"), QStringLiteral("Failed to join session: Relay refused"),
             QStringLiteral("Failed to join session")},
            {QStringLiteral("enter"), QStringLiteral("Failed to join session: Relay refused"),
             QStringLiteral("Failed to enter room")},
    };
    addRoom(QStringLiteral("AAAAA"));
    for (const Case &c : cases) {
        ScriptedScreenEnvironment local;
        local.setRelaySetting(kRelay);
        // The room goes into this case's own store before its lobby starts. The fixture's
        // endpoint() fits, since both environments are set to kRelay.
        runTask(RecentRoomsService::addOrUpdateRoom(local.settingsStore.get(), QStringLiteral("AAAAA"), std::nullopt,
                                                    endpoint(), QStringLiteral("local-1")));
        // Cleared for each case, so a line logged by the previous flow cannot pass for this one.
        MemoryLogOutput::clearLogs();
        NotInSessionViewState lobby(local);
        lobby.start();
        local.controlModeAnswers = {ControlMode::anyone};
        local.joinAnswers = {QStringLiteral("BBBBB")};
        // Both results fail in advance, so whichever flow runs meets the error as soon as it waits
        // for the relay.
        local.createResult.setException(std::make_exception_ptr(StateError(QStringLiteral("Relay refused"))));
        local.joinResult.setException(std::make_exception_ptr(StateError(QStringLiteral("Relay refused"))));
        if (c.flow == QStringLiteral("create"))
            runTask(lobby.runCreateSession());
        else if (c.flow == QStringLiteral("join"))
            runTask(lobby.runJoinSession());
        else
            runTask(lobby.runEnterRoom(lobby.recentRooms().at(0)));
        EXPECT_EQ(local.errorSnackBars, QStringList{c.snackBar}) << c.flow.toStdString();
        EXPECT_TRUE(logged(LogLevel::error, c.logLine)) << c.flow.toStdString();
        EXPECT_FALSE(lobby.isBusy());
        EXPECT_TRUE(lobby.canStartSessions());
        // Only AAAAA may be listed. A second entry, such as the typed BBBBB, would mean a room was
        // recorded before its call succeeded.
        EXPECT_EQ(lobby.recentRooms().size(), 1) << "nothing recorded for " << c.flow.toStdString();
    }
}

TEST_F(WatchTogetherLobbyTest, EnteringUsesTheStoredModeOrAnyoneAndNeverChangesIt)
{
    addRoom(QStringLiteral("HOSTD"), ControlMode::hostOnly);
    addRoom(QStringLiteral("PLAIN"));
    auto lobby = startLobby();
    ASSERT_EQ(lobby->recentRooms().size(), 2);
    EXPECT_EQ(lobby->recentRooms()[0].code, QStringLiteral("PLAIN"));

    // joinResult is still unset, so entering PLAIN hangs in the call and leaves the lobby busy for
    // the checks below.
    lobby->enterRoom(0);
    drainEvents();
    // While it runs: that room alone is being entered, nothing can start.
    EXPECT_EQ(lobby->enteringRoomCode(), QStringLiteral("PLAIN"));
    EXPECT_TRUE(lobby->isBusy());
    EXPECT_FALSE(lobby->canStartSessions());
    const QModelIndex first = lobby->recentRoomsModel()->index(0);
    const QModelIndex second = lobby->recentRoomsModel()->index(1);
    EXPECT_TRUE(first.data(RecentRoomsModel::enteringRole).toBool());
    EXPECT_FALSE(second.data(RecentRoomsModel::enteringRole).toBool());
    runTask(lobby->runEnterRoom(lobby->recentRooms()[1])); // refused while busy
    EXPECT_EQ(env.calls.size(), 1u);

    // The result stays set, so the second entry below can finish too. PLAIN was already in front,
    // which leaves HOSTD at index 1.
    env.joinResult.setValue();
    spinUntil([&] { return !lobby->isBusy(); });
    runTask(lobby->runEnterRoom(lobby->recentRooms()[1]));
    ASSERT_EQ(env.calls.size(), 2u);
    // PLAIN has no stored mode, so the call falls back to anyone. The fallback must not be saved:
    // the last check still finds no mode for it.
    EXPECT_EQ(env.calls[0].controlMode, ControlMode::anyone);
    EXPECT_EQ(env.calls[1].code, QStringLiteral("HOSTD"));
    EXPECT_EQ(env.calls[1].controlMode, ControlMode::hostOnly);
    // The entered room moved to the front and kept its mode.
    EXPECT_EQ(lobby->recentRooms()[0].code, QStringLiteral("HOSTD"));
    EXPECT_EQ(lobby->recentRooms()[0].controlMode, ControlMode::hostOnly);
    EXPECT_EQ(lobby->recentRooms()[1].controlMode, std::nullopt);
}

TEST_F(WatchTogetherLobbyTest, JoiningTwentyOneRoomsKeepsTheTwentyNewest)
{
    auto lobby = startLobby();
    // Set once before the loop; the finished result serves all 21 joins.
    env.joinResult.setValue();
    for (int i = 0; i < 21; ++i) {
        // Pads the number to four decimal digits, giving R0000 to R0020. With a limit of 20 the
        // first join, R0000, is the one dropped, so R0001 ends up last.
        env.joinAnswers = {QStringLiteral("R%1").arg(i, 4, 10, QLatin1Char('0'))};
        runTask(lobby->runJoinSession());
    }
    ASSERT_EQ(lobby->recentRooms().size(), 20);
    EXPECT_EQ(lobby->recentRoomsModel()->rowCount(), 20);
    EXPECT_EQ(lobby->recentRooms().first().code, QStringLiteral("R0020"));
    EXPECT_EQ(lobby->recentRooms().last().code, QStringLiteral("R0001"));
    EXPECT_EQ(stored().size(), 20);
}

TEST_F(WatchTogetherLobbyTest, RenameAndRemoveGoThroughTheActions)
{
    addRoom(QStringLiteral("ROOM1"));
    auto lobby = startLobby();
    struct Case
    {
        std::optional<QString> typed;
        QString title;
        QString subtitle;
    };
    // The cases build on each other and must keep their order: the cancelled rename expects the
    // three spaces left by the case before it.
    const Case cases[] = {
            {QStringLiteral("Movie night"), QStringLiteral("Movie night"), QStringLiteral("ROOM1")},
            {QStringLiteral("   "), QStringLiteral("   "), QStringLiteral("ROOM1")}, // kept as typed
            {std::nullopt, QStringLiteral("   "), QStringLiteral("ROOM1")}, // cancelled: unchanged
            {QString(), QStringLiteral("ROOM1"), QString()}, // empty clears the name
    };
    for (const Case &c : cases) {
        env.actionAnswers = {QStringLiteral("rename")};
        env.renameAnswers = {c.typed};
        runTask(lobby->runRoomActions(lobby->recentRooms().at(0)));
        // Fetched again for each case, because a QModelIndex is not meant to be kept across
        // changes to its model.
        const QModelIndex tile = lobby->recentRoomsModel()->index(0);
        EXPECT_EQ(tile.data(RecentRoomsModel::titleRole).toString(), c.title);
        EXPECT_EQ(tile.data(RecentRoomsModel::subtitleRole).toString(), c.subtitle);
    }
    // A cleared name is saved as no name at all, not as an empty string.
    EXPECT_EQ(stored().at(0).name, std::nullopt);

    env.actionAnswers = {QStringLiteral("remove")};
    runTask(lobby->runRoomActions(lobby->recentRooms().at(0)));
    EXPECT_FALSE(lobby->hasRecentRooms());
    EXPECT_TRUE(stored().isEmpty());
}

TEST_F(WatchTogetherLobbyTest, WithoutAProfileNothingIsListedOrStored)
{
    env.profileId.reset();
    // addRoom writes under its own fixed profile id, so the store does hold a room that a lobby
    // without a profile must not list.
    addRoom(QStringLiteral("ROOM1"));
    auto lobby = startLobby();
    EXPECT_FALSE(lobby->hasRecentRooms());
    env.joinResult.setValue();
    env.joinAnswers = {QStringLiteral("ROOM2")};
    runTask(lobby->runJoinSession());
    ASSERT_EQ(env.calls.size(), 1u);
    // A missing profile does not stop the join; the call simply carries no display name.
    EXPECT_EQ(env.calls[0].displayName, std::nullopt);
    EXPECT_FALSE(lobby->hasRecentRooms());
    EXPECT_EQ(stored().size(), 1); // only the room added before
}

TEST_F(WatchTogetherLobbyTest, ARoomIsRecordedEvenWhenTheLobbyWentDuringTheCall)
{
    auto lobby = startLobby();
    env.joinAnswers = {QStringLiteral("LATE1")};
    // Launched without waiting, so the flow is still inside the relay call when its lobby is
    // destroyed. The recording must therefore work without the lobby.
    lobby->joinSession();
    drainEvents();
    ASSERT_EQ(env.calls.size(), 1u);
    lobby.reset(); // the room view replaced the lobby
    env.joinResult.setValue();
    // The lobby is gone and has no flag to wait on, so the store itself is watched.
    spinUntil([&] { return stored().size() == 1; });
    EXPECT_EQ(stored().at(0).code, QStringLiteral("LATE1"));
    EXPECT_TRUE(env.errorSnackBars.isEmpty());
}
