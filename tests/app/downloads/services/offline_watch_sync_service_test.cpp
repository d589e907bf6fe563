#include "app/downloads/services/offline_mode_provider.h"
#include "app/downloads/services/offline_watch_sync_service.h"
#include "app/services/watch/watch_state_resolver.h"
#include "app/utils/errors.h"
#include "tests/app/downloads/services/offline_watch_fixture.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

using namespace zorvan;
using namespace Qt::StringLiterals;

namespace {

class OfflineWatchSyncTest : public test::OfflineWatchFixture
{
protected:
    // Pushes once and lets the published events arrive.
    void push()
    {
        test::runTask(sync.syncPendingItems());
        test::drainEvents();
    }
    QStringList promoted;
    NotifierSubscription promotionsHeard =
            promotions.listen([this](const WatchPatchPromotion &p) { promoted << p.patchId.value(); });
    QList<WatchStateEvent> events;
    NotifierSubscription eventsHeard = watchStates.listen([this](const WatchStateEvent &e) { events << e; });
};

// An item's queue: one progress row whose revision moves on every rewrite
// (attempts reset), replaced by a mark, followed by newer progress; the
// push replays the mark first.
TEST_F(OfflineWatchSyncTest, NewerActionsReplaceOrFollowOlderOnes)
{
    const auto progress = [&](qint64 offset) {
        return test::runTask(sync.queueProgressUpdate(1'000'000, u"7"_s, u"P"_s, offset));
    };
    const OfflineQueueReceipt first = progress(100'000);
    EXPECT_EQ(first.clientScopeId, u"P/~plex-profile/p1"_s);
    EXPECT_EQ(first.profileId, u"p1"_s);
    test::runTask(database->updateSyncAttemptIfUnchanged(first.rowId, first.revision, u"boom"_s));
    const OfflineQueueReceipt second = progress(200'000); // the same millisecond
    clock.advance(5);
    const OfflineQueueReceipt third = progress(300'000);
    EXPECT_EQ(second.rowId, first.rowId);
    EXPECT_EQ(third.rowId, first.rowId);
    EXPECT_EQ(second.revision, first.revision + 1);
    EXPECT_GT(third.revision, second.revision);
    EXPECT_EQ(queued(), QStringList{u"progress P:7"_s});
    EXPECT_EQ(test::runTask(sync.getLocalViewOffset(u"P:7"_s)), 300'000);

    clock.advance(1000);
    test::runTask(sync.queueMarkWatched(u"7"_s, u"P"_s));
    EXPECT_EQ(queued(), QStringList{u"watched P:7"_s});
    EXPECT_EQ(test::runTask(sync.getLocalViewOffset(u"P:7"_s)), std::nullopt);
    test::drainEvents(); // the mark's own event would come from the screens; none here
    clock.advance(1000);
    progress(400'000);
    EXPECT_EQ(queued(), (QStringList{u"watched P:7"_s, u"progress P:7"_s}));

    push();
    EXPECT_EQ(plexClient->calls,
              (QStringList{u"fetchItem"_s, u"markWatched"_s, u"reportPlaybackStarted"_s, u"reportPlaybackStopped"_s}));
    EXPECT_TRUE(queued().isEmpty());
}

// Playing offline past the server's threshold queues a progress row that
// counts as watched: no resume offset, watched in the batched read.
TEST_F(OfflineWatchSyncTest, TheThresholdComesFromTheClientOrTheSetting)
{
    struct Case
    {
        const char *name;
        QString serverId;
        bool settingsLoaded;
        std::optional<int> settingPercent;
        double threshold;
    };
    jellyfinClient->threshold = 0.5;
    const Case cases[] = {
            {"Plex client without server preferences: the setting", u"P"_s, true, 80, 0.8},
            {"Jellyfin: the client's own", u"J"_s, true, 80, 0.5},
            {"no client: the setting's default", u"X"_s, true, std::nullopt, 0.9},
            {"no client, no settings", u"X"_s, false, std::nullopt, 0.9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settings = c.settingsLoaded ? test::runTask(preferences.settings()) : nullptr;
        if (c.settingPercent)
            test::runTask(
                    settings->write(SettingsCatalogue::watchedThresholdPref(c.serverId), qint64(*c.settingPercent)));
        EXPECT_DOUBLE_EQ(sync.getWatchedThreshold(c.serverId), c.threshold);
    }

    settings = test::runTask(preferences.settings());
    test::runTask(settings->write(SettingsCatalogue::watchedThresholdPref(u"P"_s), qint64(90)));
    test::runTask(sync.queueProgressUpdate(1'000'000, u"8"_s, u"P"_s, 950'000));
    EXPECT_EQ(queued(), QStringList{u"progress P:8 watched-by-progress"_s});
    EXPECT_EQ(test::runTask(sync.getLocalViewOffset(u"P:8"_s)), std::nullopt);
    const auto statuses = test::runTask(sync.getLocalWatchStatusesBatched({u"P:8"_s, u"P:9"_s}));
    EXPECT_EQ(statuses.at(u"P:8"_s), true);
    EXPECT_EQ(statuses.at(u"P:9"_s), std::nullopt);
}

// What each queued action sends to its server and its trackers.
TEST_F(OfflineWatchSyncTest, EachActionIsReplayedAsItsBackendExpects)
{
    struct Case
    {
        const char *name;
        QString serverId;
        const char *action; // "watched", "unwatched" or a progress percentage
        QStringList calls;
        QStringList reports;
        QStringList trackerMarks;
    };
    const Case cases[] = {
            {"Plex mark", u"P"_s, "watched", {u"fetchItem"_s, u"markWatched"_s}, {}, {u"watched 5"_s}},
            {"Jellyfin unmark", u"J"_s, "unwatched", {u"fetchItem"_s, u"markUnwatched"_s}, {}, {u"unwatched 5"_s}},
            {"Plex progress past the threshold: no start, stopped at the end, marked",
             u"P"_s,
             "95",
             {u"fetchItem"_s, u"reportPlaybackStopped"_s, u"markWatched"_s},
             {u"stopped 1000000/1000000 offline"_s},
             {u"watched 5"_s}},
            {"Plex progress",
             u"P"_s,
             "40",
             {u"reportPlaybackStarted"_s, u"reportPlaybackStopped"_s},
             {u"started 400000/1000000"_s, u"stopped 400000/1000000 offline"_s},
             {}},
            {"Jellyfin progress past the threshold: the server marks it on stop",
             u"J"_s,
             "95",
             {u"fetchItem"_s, u"reportPlaybackStarted"_s, u"reportPlaybackStopped"_s},
             {u"started 1000000/1000000"_s, u"stopped 1000000/1000000 offline"_s},
             {u"watched 5"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        plexClient->calls.clear();
        plexClient->reports.clear();
        jellyfinClient->calls.clear();
        jellyfinClient->reports.clear();
        trackers.marks.clear();
        promoted.clear();
        const QString action = QString::fromLatin1(c.action);
        OfflineQueueReceipt receipt;
        if (action == u"watched")
            receipt = test::runTask(sync.queueMarkWatched(u"5"_s, c.serverId));
        else if (action == u"unwatched")
            receipt = test::runTask(sync.queueMarkUnwatched(u"5"_s, c.serverId));
        else
            receipt = test::runTask(
                    sync.queueProgressUpdate(1'000'000, u"5"_s, c.serverId, action.toLongLong() * 10'000));
        push();
        const bool plex = c.serverId == u"P";
        EXPECT_EQ(plex ? plexClient->calls : jellyfinClient->calls, c.calls);
        EXPECT_EQ(plex ? plexClient->reports : jellyfinClient->reports, c.reports);
        EXPECT_EQ(trackers.marks, c.trackerMarks);
        EXPECT_TRUE(queued().isEmpty());
        EXPECT_EQ(promoted, QStringList{u"o:p1:%1:%2"_s.arg(receipt.rowId).arg(receipt.revision)});
        clock.advance(1000);
    }
}

// A replay that reached the server while a newer revision of its row was
// written deletes nothing and promotes nothing: the newer one stays queued.
TEST_F(OfflineWatchSyncTest, AReplayOvertakenByANewerRevisionKeepsIt)
{
    test::runTask(sync.queueProgressUpdate(1'000'000, u"5"_s, u"J"_s, 100'000));
    Promise<void> gate;
    jellyfinClient->beforeCall = [&gate](QString method) -> QCoro::Task<void> {
        if (method == u"reportPlaybackStopped")
            co_await gate.future();
    };
    QCoro::Task<void> pushing = sync.syncPendingItems();
    ASSERT_TRUE(test::spinUntil([&] { return jellyfinClient->calls.contains(u"reportPlaybackStopped"_s); }));
    ASSERT_TRUE(sync.isPushing());
    clock.advance(10);
    const OfflineQueueReceipt newer = test::runTask(sync.queueProgressUpdate(1'000'000, u"5"_s, u"J"_s, 200'000));
    gate.setValue();
    test::runTask(std::move(pushing));
    const auto rows = rowsOf(u"J:5"_s);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].updatedAt, newer.revision);
    EXPECT_EQ(rows[0].viewOffset, 200'000);
    EXPECT_EQ(rows[0].syncAttempts, 0);
    test::drainEvents();
    EXPECT_TRUE(promoted.isEmpty());
}

// Failed replays count attempts until five, after which the row is skipped
// on every push; a server that cannot be reached, or an unscoped Jellyfin
// action, waits without counting.
TEST_F(OfflineWatchSyncTest, FailuresCountUntilTheRowIsGivenUp)
{
    plexClient->failures.insert(u"markWatched"_s, std::make_exception_ptr(StateError(u"server said no"_s)));
    test::runTask(sync.queueMarkWatched(u"5"_s, u"P"_s));
    for (int i = 0; i < 5; ++i)
        push();
    EXPECT_EQ(queued(), QStringList{u"watched P:5 attempts 5"_s});
    EXPECT_TRUE(rowsOf(u"P:5"_s)[0].lastError.value_or(QString()).contains(u"server said no"_s));
    plexClient->calls.clear();
    push();
    EXPECT_FALSE(plexClient->calls.contains(u"markWatched"_s));
    EXPECT_TRUE(test::loggedContaining(LogLevel::warning, u"exceeded retry limit (5 attempts)"_s));

    // Unreachable: kept without an attempt.
    test::runTask(sync.queueMarkWatched(u"6"_s, u"J"_s));
    jellyfinClient->health = HealthStatus::offline;
    test::runTask(manager->checkServerHealth());
    push();
    EXPECT_EQ(queued().last(), u"watched J:6"_s);

    // A Jellyfin row queued without its user is never sent as whoever is signed in.
    const WatchActionItem unscoped{.serverId = ServerId(u"J"_s), .ratingKey = u"7"_s, .profileId = u"p1"_s};
    test::runTask(database->insertWatchAction(unscoped, WatchMark::watched));
    jellyfinClient->health = HealthStatus::online;
    test::runTask(manager->checkServerHealth());
    jellyfinClient->calls.clear();
    push();
    push();
    EXPECT_EQ(jellyfinClient->calls, (QStringList{u"fetchItem"_s, u"markWatched"_s}));
    EXPECT_EQ(queued(), (QStringList{u"watched P:5 attempts 5"_s, u"watched J:7"_s}));
    EXPECT_TRUE(test::loggedContaining(LogLevel::warning, u"Refusing to sync unscoped MediaBrowser action"_s));
}

// A profile switch during a push stops it before the next row; the rest is
// pushed once that profile is active again.
TEST_F(OfflineWatchSyncTest, AProfileSwitchStopsThePushBeforeTheNextRow)
{
    test::runTask(sync.queueMarkWatched(u"1"_s, u"P"_s));
    clock.advance(1);
    test::runTask(sync.queueMarkWatched(u"2"_s, u"P"_s));
    Promise<void> gate;
    plexClient->beforeCall = [&gate](QString method) -> QCoro::Task<void> {
        if (method == u"markWatched")
            co_await gate.future();
    };
    QCoro::Task<void> pushing = sync.syncPendingItems();
    ASSERT_TRUE(test::spinUntil([&] { return plexClient->calls.contains(u"markWatched"_s); }));
    sync.setActiveProfileId(u"p2"_s, 2);
    gate.setValue();
    test::runTask(std::move(pushing));
    EXPECT_EQ(queued(), QStringList{u"watched P:2"_s});
    sync.setActiveProfileId(u"p1"_s, 2);
    push();
    EXPECT_TRUE(queued().isEmpty());
}

// Rows written before profiles existed are pushed and read only once the
// installation's single profile has adopted them.
TEST_F(OfflineWatchSyncTest, LegacyRowsWaitForTheSingleProfile)
{
    const WatchActionItem legacy{
            .serverId = ServerId(u"P"_s), .ratingKey = u"3"_s, .clientScopeId = u"P/~plex-profile/p1"_s};
    test::runTask(database->insertWatchAction(legacy, WatchMark::watched));
    sync.setActiveProfileId(u"p3"_s, 2);
    push();
    EXPECT_FALSE(plexClient->calls.contains(u"markWatched"_s));
    EXPECT_EQ(test::runTask(sync.getLocalWatchStatusesBatched({u"P:3"_s})).at(u"P:3"_s), std::nullopt);

    sync.setActiveProfileId(u"p3"_s, 1);
    EXPECT_EQ(test::runTask(sync.getLocalWatchStatusesBatched({u"P:3"_s})).at(u"P:3"_s), true);
    push();
    EXPECT_TRUE(plexClient->calls.contains(u"markWatched"_s));
    EXPECT_TRUE(queued(u"p3"_s).isEmpty());
}

// The pull reads each downloaded item's server state (a season's episodes
// with one request), publishes what differs from the cached copy as
// acknowledged by the server, tells the trackers, and then runs the pulled
// callback. A server mark drops the item's queued progress.
TEST_F(OfflineWatchSyncTest, ThePullPublishesServerChangesAndDropsSupersededProgress)
{
    downloaded(u"P"_s, u"m1"_s, u"movie"_s);
    downloaded(u"P"_s, u"e1"_s, u"episode"_s, u"s1"_s);
    downloaded(u"P"_s, u"e2"_s, u"episode"_s, u"s1"_s);
    downloaded(u"J"_s, u"m2"_s, u"movie"_s);
    plexClient->items.insert(u"m1"_s, item(MediaBackend::plex, u"P"_s, u"m1"_s, MediaKind::movie, 1));
    plexClient->children.insert(u"s1"_s,
                                {item(MediaBackend::plex, u"P"_s, u"e1"_s, MediaKind::episode, 2, u"s1"_s),
                                 item(MediaBackend::plex, u"P"_s, u"e2"_s, MediaKind::episode, 0, u"s1"_s),
                                 item(MediaBackend::plex, u"P"_s, u"e3"_s, MediaKind::episode, 1, u"s1"_s)});
    jellyfinClient->items.insert(u"m2"_s, item(MediaBackend::jellyfin, u"J"_s, u"m2"_s, MediaKind::movie, 0));
    test::runTask(sync.queueProgressUpdate(1'000'000, u"m1"_s, u"P"_s, 100'000));
    int pulled = 0;
    sync.setOnWatchStatesPulled([&pulled]() -> QCoro::Task<void> {
        ++pulled;
        co_return;
    });

    test::runTask(sync.syncWatchStatesFromServer());
    test::drainEvents(20);
    EXPECT_EQ(plexClient->calls.count(u"fetchChildren"_s), 1);
    // The key is a season's: a backend needs not guess the kind of parent.
    EXPECT_EQ(plexClient->childrenParentKinds, QList<std::optional<MediaKind>>{MediaKind::season});
    QStringList published;
    for (const WatchStateEvent &e : std::as_const(events))
        published << u"%1 %2%3"_s.arg(e.globalKey, enumName(e.changeType),
                                      e.serverAcknowledged ? u" acknowledged"_s : QString());
    published.sort();
    // No cached copies here: only what the server holds as watched differs.
    EXPECT_EQ(published, (QStringList{u"P:m1 watched acknowledged"_s}));
    EXPECT_EQ(trackers.marks, QStringList{u"watched m1"_s});
    EXPECT_EQ(pulled, 1);
    // The server's mark supersedes the queued position.
    EXPECT_TRUE(test::spinUntil([&] { return queued().isEmpty(); }));
    EXPECT_TRUE(test::logged(LogLevel::info, u"Synced watch states: 1 seasons, 2 other items (4 total)"_s));
}

// Two-way syncs: the start-up one runs once per run, a resume within 120 s
// of a pull pushes without pulling, and nothing runs without an online server.
TEST_F(OfflineWatchSyncTest, TriggersPushAlwaysAndPullAtMostEveryTwoMinutes)
{
    downloaded(u"P"_s, u"m1"_s, u"movie"_s);
    plexClient->items.insert(u"m1"_s, item(MediaBackend::plex, u"P"_s, u"m1"_s, MediaKind::movie));
    const auto run = [&](auto trigger) {
        plexClient->calls.clear();
        trigger();
        test::spinUntil([&] { return !sync.isTwoWaySyncRunning(); });
        test::drainEvents(20);
        return plexClient->calls;
    };
    OfflineModeProvider mode; // network present, no server status: not offline
    sync.startConnectivityMonitoring(mode);

    test::runTask(sync.queueMarkWatched(u"m1"_s, u"P"_s));
    EXPECT_EQ(run([&] { sync.onServersConnected(); }), (QStringList{u"fetchItem"_s, u"markWatched"_s, u"fetchItem"_s}));
    EXPECT_EQ(run([&] { sync.onServersConnected(); }), QStringList{});

    clock.advance(119'000);
    test::runTask(sync.queueMarkUnwatched(u"m1"_s, u"P"_s));
    EXPECT_EQ(run([&] { sync.onAppResumed(); }), (QStringList{u"fetchItem"_s, u"markUnwatched"_s}));
    EXPECT_TRUE(test::logged(LogLevel::debug, u"Skipping server pull - last sync was 1m ago (min: 2m)"_s));
    clock.advance(1000);
    EXPECT_EQ(run([&] { sync.onAppResumed(); }), QStringList{u"fetchItem"_s});

    // Offline: a resume does nothing; connectivity coming back syncs.
    clock.advance(200'000);
    mode.applyConnectivityResults({connectivity::none});
    EXPECT_EQ(run([&] { sync.onAppResumed(); }), QStringList{});
    EXPECT_EQ(run([&] { mode.applyConnectivityResults({connectivity::wifi}); }), QStringList{u"fetchItem"_s});

    plexClient->health = HealthStatus::offline;
    jellyfinClient->health = HealthStatus::offline;
    test::runTask(manager->checkServerHealth());
    EXPECT_EQ(run([&] { test::runTask(sync.performBidirectionalSync(true)); }), QStringList{});
    EXPECT_TRUE(test::logged(LogLevel::debug, u"Skipping watch sync - no connected servers available yet"_s));
}

} // namespace
