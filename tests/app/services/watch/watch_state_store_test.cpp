/*
 * Checks the store that lays recent watch changes over media items until the server's own data has
 * caught up. Changes arrive as notifier events and become patches by item key; reading an item
 * picks the newest patch that applies to it or its parents. A patch leaves when an observation
 * with a recent enough ticket confirms it, but only if the server has acknowledged it, either from
 * the start or by a later promotion. Notifications pass through the event loop, so each test
 * delivers them before it looks at the store.
 */
#include "app/services/watch/watch_state_store.h"
#include "app/utils/clock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

using namespace zorvan;

namespace {

// Despite the name the item has no view count, only an offset of 10; a watched state seen on it
// comes from a patch. The parent ids link it to the season below and to a show.
MediaItem watchedEpisode(const char *id = "e1", const char *server = "srv")
{
    return MediaItem::create(MediaBackend::plex, QString::fromLatin1(id), MediaKind::episode,
                             {.parentId = QStringLiteral("season"),
                              .grandparentId = QStringLiteral("show"),
                              .viewOffsetMs = 10,
                              .serverId = QString::fromLatin1(server)});
}

// Has the same id and server as the parent named by the episodes, so a mark on it reaches them.
MediaItem season()
{
    return MediaItem::create(MediaBackend::plex, QStringLiteral("season"), MediaKind::season,
                             {.serverId = QStringLiteral("srv")});
}

class WatchStateStoreTest : public ::testing::Test
{
protected:
    // The store is built from the two notifiers, so they are declared before it and outlive it.
    ManualClock clock{1'000'000};
    ScopedClock scoped{clock};
    WatchStateNotifier events;
    WatchPatchPromotionNotifier promotions;
    WatchStateStore store{events, promotions};

    // Without this the store has not yet heard of a notification, and the checks would read the
    // state before it.
    void deliver() { QCoreApplication::processEvents(); }
    std::optional<WatchStateSnapshot> patch(const MediaItem &item = watchedEpisode())
    {
        return store.patchForItem(item);
    }
};

} // namespace

TEST_F(WatchStateStoreTest, ScopedEventsAreFoundThroughCandidateKeys)
{
    // Items carry only the server id, while the event is filed under "srv/u1". This map tells the
    // store which scope to try for "srv".
    store.setActiveClientScopesByServer(
            {{QStringLiteral("srv"), QStringLiteral("srv/u1")}, {QStringLiteral("other"), QStringLiteral("other")}});
    events.notifyWatched(watchedEpisode(), true, QStringLiteral("srv/u1"));
    deliver();
    EXPECT_EQ(patch(), WatchStateSnapshot::watchedState());
    EXPECT_EQ(store.apply(watchedEpisode()).viewCount(), 1);

    // Made under a third scope of the same server: ignored.
    events.notifyWatched(watchedEpisode("e2"), true, QStringLiteral("srv/u2"));
    deliver();
    EXPECT_EQ(patch(watchedEpisode("e2")), std::nullopt);
}

TEST_F(WatchStateStoreTest, LaterChangesWinAndParentsApply)
{
    // Both marks are made at the same clock time, so the one sent last has to win by order of
    // arrival.
    events.notifyWatched(watchedEpisode(), true, std::nullopt);
    events.notifyWatched(watchedEpisode(), false, std::nullopt);
    deliver();
    EXPECT_EQ(patch(), WatchStateSnapshot::unwatchedState());

    clock.advance(1000);
    events.notifyProgress(watchedEpisode(), {.positionMs = 300, .durationMs = 1000});
    deliver();
    EXPECT_EQ(patch(), (WatchStateSnapshot{std::nullopt, true, 300}));

    clock.advance(1000);
    // The season's mark is one second newer than the episode's progress, so the parent's patch
    // hides the episode's own. The progress sent another second later takes over again.
    events.notifyWatched(season(), true, std::nullopt);
    deliver();
    EXPECT_EQ(patch(), WatchStateSnapshot::watchedState());
    EXPECT_TRUE(store.apply(watchedEpisode()).isWatched());

    clock.advance(1000);
    events.notifyProgress(watchedEpisode(), {.positionMs = 500, .durationMs = 1000});
    deliver();
    EXPECT_EQ(patch(), (WatchStateSnapshot{std::nullopt, true, 500}));

    const MediaItem movie = MediaItem::create(MediaBackend::plex, QStringLiteral("m"), MediaKind::movie,
                                              {.serverId = QStringLiteral("srv")});
    // This kind of event says nothing about watched state, so it leaves no patch.
    events.notifyRemovedFromContinueWatching(movie);
    deliver();
    EXPECT_EQ(patch(movie), std::nullopt);
}

TEST_F(WatchStateStoreTest, AcknowledgedPatchGivesWayToNewerObservations)
{
    // Four events for another episode push the counter to 4, so the patch under test gets 5 and a
    // ticket of 4 is just too old.
    for (int i = 0; i < 4; ++i)
        events.notifyWatched(watchedEpisode("other"), true, std::nullopt);
    events.notifyWatched(watchedEpisode(), true, std::nullopt, {.serverAcknowledged = true});
    deliver();
    ASSERT_EQ(store.sequence(), 5);

    // A ticket is the sequence number from before the data was requested. With 4 the data may
    // predate the patch numbered 5, so the patch stays.
    store.recordObservations({{QString(), watchedEpisode()}}, store.generation(), 4);
    EXPECT_TRUE(patch());
    // The generation has to match as well: even a ticket of 9 counts for nothing under another
    // one.
    store.recordObservations({{QString(), watchedEpisode()}}, std::make_shared<const int>(0), 9); // another generation
    EXPECT_TRUE(patch());
    // Created after the two rejected observations, so the single signal below belongs to the
    // removal.
    QSignalSpy changed(&store, &WatchStateStore::changed);
    store.recordObservations({{QString(), watchedEpisode()}}, store.generation(), 5);
    EXPECT_EQ(patch(), std::nullopt);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(WatchStateStoreTest, PromotionMakesAPendingPatchAcknowledged)
{
    const auto pending = events.notifyWatched(watchedEpisode(), true, std::nullopt);
    deliver();
    const qint64 ticketBefore = store.sequence();
    store.recordObservations({{QString(), watchedEpisode()}}, store.generation(), ticketBefore);
    EXPECT_TRUE(patch()); // not acknowledged: observations do not count

    QSignalSpy changed(&store, &WatchStateStore::changed);
    // No patch holds this id, so nothing changes and no signal is sent.
    promotions.promote(WatchPatchId::session(999));
    deliver();
    EXPECT_EQ(changed.count(), 0);

    // A promotion also advances the sequence. Data requested before it may not yet contain the
    // change, which is why the old ticket no longer removes the patch.
    promotions.promote(*pending);
    deliver();
    EXPECT_EQ(changed.count(), 1);
    store.recordObservations({{QString(), watchedEpisode()}}, store.generation(), ticketBefore);
    EXPECT_TRUE(patch()); // the ticket predates the promotion
    store.recordObservations({{QString(), watchedEpisode()}}, store.generation(), store.sequence());
    EXPECT_FALSE(patch());
}

TEST_F(WatchStateStoreTest, APromotionFindsOnlyTheKeyThatHoldsItsPatchNow)
{
    // The same item is marked twice, so its key ends up holding the second id and promoting the
    // first finds nothing.
    const auto first = events.notifyWatched(watchedEpisode(), true, std::nullopt);
    const auto second = events.notifyWatched(watchedEpisode(), false, std::nullopt); // replaces the first
    const auto shared = WatchPatchId::session(500);
    events.notifyWatched(watchedEpisode("e2"), true, std::nullopt, {.patchId = shared});
    events.notifyWatched(watchedEpisode("e3"), true, std::nullopt, {.patchId = shared});
    deliver();
    // Makes acknowledgement visible: it promotes the id, then records an observation with the
    // newest ticket. Only an acknowledged patch gives way to that, so true means the promotion
    // reached this item. The check uses up the patch, so ids expected to fail are tried first.
    const auto acknowledgedBy = [&](const WatchPatchId &id, const char *itemId) {
        promotions.promote(id);
        deliver();
        store.recordObservations({{QString(), watchedEpisode(itemId)}}, store.generation(), store.sequence());
        return !patch(watchedEpisode(itemId)).has_value();
    };
    EXPECT_FALSE(acknowledgedBy(*first, "e1"));
    EXPECT_TRUE(acknowledgedBy(*second, "e1"));
    // A patch id two keys hold acknowledges the one that had a patch first.
    EXPECT_FALSE(acknowledgedBy(WatchPatchId::session(501), "e2"));
    EXPECT_TRUE(acknowledgedBy(shared, "e2"));
    EXPECT_TRUE(patch(watchedEpisode("e3")));

    // After a profile switch nothing is left to promote.
    store.setActiveProfileId(QStringLiteral("other"));
    // Watches from after the switch, because dropping the patches sends a signal of its own.
    QSignalSpy changed(&store, &WatchStateStore::changed);
    promotions.promote(shared);
    deliver();
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(WatchStateStoreTest, HydratedPatchesAndTheirOrder)
{
    const WatchStateSnapshot offset{std::nullopt, true, 42};
    QSignalSpy changed(&store, &WatchStateStore::changed);
    // All three share one key and the time 5, so the last number decides: 2 beats 1, wherever it
    // stands in the list.
    store.setHydratedPatches({{QStringLiteral("srv:e1"), WatchStateSnapshot::watchedState(), 5, 1},
                              {QStringLiteral("srv:e1"), offset, 5, 2},
                              {QStringLiteral("srv:e1"), WatchStateSnapshot::unwatchedState(), 5, 1}});
    EXPECT_EQ(patch(), offset);
    EXPECT_EQ(changed.count(), 1);
    // The signal depends on the resulting map and not on the input: one entry gives the same
    // result as the three before.
    store.setHydratedPatches({{QStringLiteral("srv:e1"), offset, 5, 2}});
    EXPECT_EQ(changed.count(), 1); // the same map

    // A live patch with the same timestamp wins over the hydrated one.
    store.setHydratedPatches({{QStringLiteral("srv:e1"), offset, clock.nowMs(), 99}});
    // The clock has not moved, so both patches have the same time, and the hydrated one's order
    // number of 99 does not help it.
    events.notifyWatched(watchedEpisode(), true, std::nullopt);
    deliver();
    EXPECT_EQ(patch(), WatchStateSnapshot::watchedState());
    // A hydrated patch from later wins over it.
    store.setHydratedPatches({{QStringLiteral("srv:e1"), offset, clock.nowMs() + 1, 1}});
    EXPECT_EQ(patch(), offset);
}

TEST_F(WatchStateStoreTest, ProfileAndScopeChanges)
{
    QSignalSpy changed(&store, &WatchStateStore::changed);
    store.setActiveProfileId(QStringLiteral("p1"));
    store.setActiveProfileId(QStringLiteral("p1"));
    store.setActiveClientScopesByServer({{QStringLiteral("srv"), QStringLiteral("srv/u1")}});
    EXPECT_EQ(changed.count(), 0); // nothing stored yet

    events.notifyWatched(watchedEpisode(), true, std::nullopt);
    deliver();
    EXPECT_EQ(changed.count(), 1);
    const QList<MediaItem> list = {watchedEpisode(), watchedEpisode("e2")};
    EXPECT_EQ(store.applyAll(list)[0].viewCount(), 1);

    // The stored patch belongs to the old profile and is dropped, which sends one more signal.
    store.setActiveProfileId(QStringLiteral("p2"));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(store.hasPatches());
    EXPECT_EQ(store.applyAll(list)[0].viewCount(), std::nullopt);
    EXPECT_GT(store.sequence(), 0); // the counter survives the profile change
}

TEST_F(WatchStateStoreTest, DisposedStoreHearsNothing)
{
    QSignalSpy changed(&store, &WatchStateStore::changed);
    store.dispose();
    events.notifyWatched(watchedEpisode(), true, std::nullopt);
    deliver();
    EXPECT_FALSE(patch());
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(WatchStateStoreTest, FreshWatchStateFollowsOnlyItsItem)
{
    // Holds a pointer to the store. As a local it is destroyed before the fixture's store.
    FreshWatchState fresh(&store, watchedEpisode());
    QSignalSpy itemChanged(&fresh, &FreshWatchState::itemChanged);
    // e2 has the same server, season and show, yet a change to it must not be announced for e1.
    events.notifyWatched(watchedEpisode("e2"), true, std::nullopt);
    deliver();
    EXPECT_EQ(itemChanged.count(), 0);
    events.notifyWatched(watchedEpisode(), true, std::nullopt);
    deliver();
    EXPECT_EQ(itemChanged.count(), 1);
    EXPECT_TRUE(fresh.item().isWatched());
    // Without a store the item comes back as it is, with no view count.
    EXPECT_EQ(WatchStateResolution::readFreshWatchState(nullptr, watchedEpisode()).viewCount(), std::nullopt);
    EXPECT_EQ(WatchStateResolution::readFreshWatchState(&store, watchedEpisode()).viewCount(), 1);
}
