/*
 * Tests how the provider loads, connects, refreshes and drops tracker accounts. An account can be
 * seen in three places, the provider's session, the profile's store and the session bound to the
 * tracker's client, and the tests check that these agree after each event. Sign-ins go to a
 * scripted relay that can deliver tokens, refuse, or hold the answer back, which leaves time to
 * cancel, switch profile, disconnect or dispose while a connect is running.
 */
#include "app/trackers/services/trackers_provider.h"
#include "tests/app/trackers/screens/trackers_fixture.h"
#include "tests/support/event_loop.h"
#include "tests/support/memory_log.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zorvan;
using zorvan::test::runTask;

namespace {

using TrackersProviderTest = test::TrackersFixture;

// The session the tracker's client is bound to; none without a client.
std::optional<TrackerSession> boundSession(const test::FakeTrackerBase &tracker)
{
    const std::shared_ptr<test::FakeTrackerClient> client = tracker.fakeClient();
    return client ? client->session() : std::nullopt;
}

} // namespace

// The two profiles hold accounts of different services, so anything left over from p1 after the
// switch to p2 would show.
TEST_F(TrackersProviderTest, BindingLoadsTheProfilesSessionsAndHandsThemToTheTrackers)
{
    const TrackerSession trakt =
            test::trackerSessionOf(TrackerService::trakt, QStringLiteral("t1"), QStringLiteral("viewer"));
    const TrackerSession mal = test::trackerSessionOf(TrackerService::mal, QStringLiteral("m2"));
    runTask(storeOf(TrackerService::trakt).save(QStringLiteral("p1"), trakt));
    runTask(storeOf(TrackerService::mal).save(QStringLiteral("p2"), mal));
    QSignalSpy changes(provider.get(), &DisposableChangeNotifier::changed);

    bind(QStringLiteral("p1"));
    EXPECT_EQ(provider->profileId(), QStringLiteral("p1"));
    EXPECT_EQ(provider->session(TrackerService::trakt), trakt);
    EXPECT_EQ(provider->usernameOf(TrackerService::trakt), QStringLiteral("viewer"));
    EXPECT_FALSE(provider->isConnected(TrackerService::mal));
    EXPECT_EQ(boundSession(fakes.trakt), trakt);
    EXPECT_FALSE(boundSession(fakes.mal).has_value());
    // Told first, then the caches go and the queue is replayed once the sessions are in.
    EXPECT_EQ(coordinator.calls,
              QStringList({QStringLiteral("profile:p1"), QStringLiteral("invalidate"), QStringLiteral("flush")}));
    // A lower bound, since the test does not fix how many notices one bind gives.
    EXPECT_GE(changes.count(), 2);

    bind(QStringLiteral("p2"));
    EXPECT_FALSE(provider->isConnected(TrackerService::trakt));
    // The switch has to take the session away from the Trakt tracker too, not merely hand the new
    // one to MyAnimeList.
    EXPECT_FALSE(boundSession(fakes.trakt).has_value());
    EXPECT_EQ(provider->session(TrackerService::mal), mal);
    EXPECT_EQ(boundSession(fakes.mal), mal);
}

TEST_F(TrackersProviderTest, NoProfileBindsTheBareKeys)
{
    const TrackerSession simkl = test::trackerSessionOf(TrackerService::simkl, QStringLiteral("s0"));
    runTask(storeOf(TrackerService::simkl).save(QString(), simkl));

    // No profile and an empty id come to the same thing: the session saved under an empty QString
    // is found, and the coordinator is told an empty id.
    bind(std::nullopt);
    EXPECT_EQ(provider->profileId(), QString());
    EXPECT_EQ(provider->session(TrackerService::simkl), simkl);
    EXPECT_EQ(coordinator.calls.first(), QStringLiteral("profile:"));
}

TEST_F(TrackersProviderTest, OnlyTheServicesThatRefreshGetTheSessionUpdatedCallback)
{
    // Each service needs an account here, because a tracker without a session has no client and
    // the loop below uses fakeClient() without a check.
    for (TrackerService service : allTrackerServices)
        runTask(storeOf(service).save(QStringLiteral("p1"), test::trackerSessionOf(service, enumName(service))));
    bind(QStringLiteral("p1"));
    const struct
    {
        TrackerService service;
        bool refreshes;
    } cases[] = {{TrackerService::mal, true},
                 {TrackerService::anilist, false},
                 {TrackerService::simkl, false},
                 {TrackerService::trakt, true},
                 {TrackerService::mdblist, true}};
    for (const auto &c : cases)
        EXPECT_EQ(fakes.byService(c.service).fakeClient()->hasSessionUpdatedCallback(), c.refreshes)
                << enumName(c.service).toStdString();
}

TEST_F(TrackersProviderTest, ARelayConnectSavesTheSessionBindsItAndReplaysTheQueue)
{
    bind(QStringLiteral("p1"));
    // The bind has already left its own entries; clearing them leaves only what the connect
    // causes.
    coordinator.calls.clear();
    relay.pending(2).result(QStringLiteral("mal-access"), QStringLiteral("mal-refresh"), 2'592'000);

    const auto call = connectMal();
    // Checked without spinning first, so the slot has to be taken as soon as the connect starts
    // and not when the relay answers.
    EXPECT_EQ(provider->connectingService(), TrackerService::mal);
    EXPECT_TRUE(finish(call));

    EXPECT_EQ(pages.size(), 1);
    EXPECT_FALSE(provider->connectingService().has_value());
    ASSERT_TRUE(provider->isConnected(TrackerService::mal));
    EXPECT_EQ(provider->session(TrackerService::mal)->accessToken, QStringLiteral("mal-access"));
    // No account name in this build: the session stays as the sign-in made it.
    EXPECT_FALSE(provider->usernameOf(TrackerService::mal).has_value());
    EXPECT_EQ(stored(TrackerService::mal, QStringLiteral("p1")), provider->session(TrackerService::mal));
    EXPECT_EQ(boundSession(fakes.mal), provider->session(TrackerService::mal));
    // No profile entry appears, because a connect leaves the bound profile as it is.
    EXPECT_EQ(coordinator.calls, QStringList({QStringLiteral("invalidate"), QStringLiteral("flush")}));
}

// A connect is refused for two separate reasons, a slot that is taken and an account that already
// exists, and in neither case does the relay get a request.
TEST_F(TrackersProviderTest, OneConnectRunsAtATimeAndAConnectedServiceDoesNotConnectAgain)
{
    bind(QStringLiteral("p1"));
    relay.hold();
    const auto running = connectMal();
    // The page arrives after the start request has been answered, so the count of one below
    // already includes the running connect.
    ASSERT_TRUE(test::spinUntil([&] { return pages.size() == 1; }));

    // Another service and the same one give false at once, sending nothing.
    EXPECT_FALSE(runTask(provider->connectAnilist([](const OAuthProxyStart &) {})));
    EXPECT_FALSE(runTask(provider->connectMal([](const OAuthProxyStart &) {})));
    EXPECT_EQ(relay.startRequests().size(), 1);
    EXPECT_EQ(provider->connectingService(), TrackerService::mal);
    provider->cancelConnect();
    EXPECT_FALSE(finish(running));

    runTask(storeOf(TrackerService::anilist)
                    .save(QStringLiteral("p1"), test::trackerSessionOf(TrackerService::anilist, QStringLiteral("a"))));
    // The slot is free again after the cancel, so the refusal that follows can only come from the
    // AniList account loaded here.
    bind(QStringLiteral("p1"));
    EXPECT_FALSE(runTask(provider->connectAnilist([](const OAuthProxyStart &) {})));
    EXPECT_EQ(relay.startRequests().size(), 1);
}

TEST_F(TrackersProviderTest, CancellingAWaitingSignInEndsItAtOnceWithNothingSaved)
{
    bind(QStringLiteral("p1"));
    relay.hold();
    const auto call = connectMal();
    // Waits for the first request for a result, so that the cancel meets a connect waiting for the
    // user and not one that is still starting.
    ASSERT_TRUE(test::spinUntil([&] { return relay.resultRequests().size() == 1; }));

    provider->cancelConnect();
    EXPECT_FALSE(finish(call));
    EXPECT_FALSE(provider->connectingService().has_value());
    EXPECT_FALSE(provider->isConnected(TrackerService::mal));
    EXPECT_FALSE(stored(TrackerService::mal, QStringLiteral("p1")).has_value());
    // A cancel is no failure.
    EXPECT_FALSE(test::logged(QStringLiteral("mal connect failed")));

    // The next service can connect straight away.
    relay.result(QStringLiteral("ani-access"));
    EXPECT_TRUE(runTask(provider->connectAnilist([](const OAuthProxyStart &) {})));
}

TEST_F(TrackersProviderTest, AProfileSwitchDuringAConnectSavesNothingForEitherProfile)
{
    bind(QStringLiteral("p1"));
    relay.hold();
    const auto call = connectMal();
    ASSERT_TRUE(test::spinUntil([&] { return pages.size() == 1; }));

    // The sign-in began under p1. Its tokens must not land in p2's store, nor in p1's once that
    // profile has been left, so the connect ends with false.
    bind(QStringLiteral("p2"));
    EXPECT_FALSE(finish(call));
    EXPECT_FALSE(stored(TrackerService::mal, QStringLiteral("p1")).has_value());
    EXPECT_FALSE(stored(TrackerService::mal, QStringLiteral("p2")).has_value());
    EXPECT_FALSE(provider->isConnected(TrackerService::mal));
}

TEST_F(TrackersProviderTest, DisconnectingAnotherServiceLeavesTheConnectRunningAndTheSameOneCancelsIt)
{
    runTask(storeOf(TrackerService::simkl)
                    .save(QStringLiteral("p1"), test::trackerSessionOf(TrackerService::simkl, QStringLiteral("s"))));
    bind(QStringLiteral("p1"));
    // The relay is set to keep the sign-in pending for a while, so that the Simkl disconnect falls
    // into the running connect.
    relay.pending(3).result(QStringLiteral("mal-access"), QStringLiteral("mal-refresh"));
    const auto first = connectMal();
    runTask(provider->disconnectSimkl());
    EXPECT_FALSE(provider->isConnected(TrackerService::simkl));
    EXPECT_FALSE(stored(TrackerService::simkl, QStringLiteral("p1")).has_value());
    EXPECT_TRUE(finish(first));
    EXPECT_TRUE(provider->isConnected(TrackerService::mal));

    // The first connect left an account behind. It has to go, or the second connect would be
    // refused at once.
    runTask(provider->disconnectMal());
    relay.hold();
    const auto second = connectMal();
    // pages still holds the page of the first connect, so the second one brings the count to two.
    ASSERT_TRUE(test::spinUntil([&] { return pages.size() == 2; }));
    runTask(provider->disconnectMal());
    EXPECT_FALSE(finish(second));
    EXPECT_FALSE(stored(TrackerService::mal, QStringLiteral("p1")).has_value());
}

TEST_F(TrackersProviderTest, ARefreshReportedByAnOlderClientChangesNothing)
{
    const TrackerSession first = test::trackerSessionOf(TrackerService::trakt, QStringLiteral("t1"));
    runTask(storeOf(TrackerService::trakt).save(QStringLiteral("p1"), first));
    bind(QStringLiteral("p1"));
    // Kept beyond the disconnect, so that the test can still speak as a client the provider has
    // let go.
    const std::shared_ptr<test::FakeTrackerClient> current = fakes.trakt.fakeClient();

    // The current client's refresh is taken and stored.
    const TrackerSession refreshed = test::trackerSessionOf(TrackerService::trakt, QStringLiteral("t2"));
    current->updateSession(refreshed);
    EXPECT_EQ(provider->session(TrackerService::trakt), refreshed);
    // The provider takes the new session at once but writes it to the store later, hence the wait
    // here and not above.
    ASSERT_TRUE(test::spinUntil([&] { return stored(TrackerService::trakt, QStringLiteral("p1")) == refreshed; }));

    // After a disconnect the old client's answer is late.
    runTask(provider->disconnectTrakt());
    // Taking t3 would bring back an account the user has just disconnected, so both late reports
    // have to be ignored.
    current->updateSession(test::trackerSessionOf(TrackerService::trakt, QStringLiteral("t3")));
    current->invalidate();
    EXPECT_FALSE(provider->isConnected(TrackerService::trakt));
    EXPECT_FALSE(stored(TrackerService::trakt, QStringLiteral("p1")).has_value());
}

TEST_F(TrackersProviderTest, AnInvalidatedSessionIsRemovedFromTheBoundProfile)
{
    runTask(storeOf(TrackerService::mdblist)
                    .save(QStringLiteral("p1"), test::trackerSessionOf(TrackerService::mdblist, QStringLiteral("d"))));
    bind(QStringLiteral("p1"));
    const std::shared_ptr<test::FakeTrackerClient> client = fakes.mdblist.fakeClient();
    QSignalSpy changes(provider.get(), &DisposableChangeNotifier::changed);

    // The account leaves the provider and the tracker within this call; the stored copy goes
    // later, which is why only the last check spins.
    client->invalidate();
    EXPECT_FALSE(provider->isConnected(TrackerService::mdblist));
    EXPECT_FALSE(boundSession(fakes.mdblist).has_value());
    EXPECT_GE(changes.count(), 1);
    ASSERT_TRUE(test::spinUntil([&] { return !stored(TrackerService::mdblist, QStringLiteral("p1")).has_value(); }));
}

TEST_F(TrackersProviderTest, FailuresEndInTheWarningAndLeaveTheSlotEmpty)
{
    bind(QStringLiteral("p1"));
    relay.failStart(500);
    // finish rethrows errors, so a plain false shows that the provider turned the refused start
    // into a result and a warning.
    EXPECT_FALSE(finish(connectMal()));
    EXPECT_TRUE(test::logged(LogLevel::warning, QStringLiteral("mal connect failed")));
    EXPECT_FALSE(provider->isConnected(TrackerService::mal));

    // A service this build has no settings for sends nothing.
    EXPECT_FALSE(provider->isConfigured(TrackerService::trakt));
    EXPECT_TRUE(provider->isConfigured(TrackerService::mal));
    // Trakt has no client id in the fixture's deployment. The connect still ends in the same way
    // as a refused one, with false, a warning and a free slot.
    EXPECT_FALSE(runTask(provider->connectTrakt([](const DeviceCode &) {})));
    EXPECT_TRUE(test::logged(LogLevel::warning, QStringLiteral("trakt connect failed")));
    EXPECT_FALSE(provider->connectingService().has_value());
}

TEST_F(TrackersProviderTest, NothingIsToldAfterDispose)
{
    bind(QStringLiteral("p1"));
    relay.hold();
    const auto call = connectMal();
    ASSERT_TRUE(test::spinUntil([&] { return pages.size() == 1; }));
    // Made only after the connect is under way, so that the notices from its start are not
    // counted.
    QSignalSpy changes(provider.get(), &DisposableChangeNotifier::changed);

    // The waiting connect has to end with false and not hang. The fixture's destructor disposes
    // the provider again, so a second call must do no harm.
    provider->dispose();
    EXPECT_FALSE(finish(call));
    EXPECT_EQ(changes.count(), 0);
    // After dispose a new connect is turned down as well, although the cancelled one no longer
    // holds the slot.
    EXPECT_FALSE(runTask(provider->connectAnilist([](const OAuthProxyStart &) {})));
}
