/*
 * Checks the notifiers that announce watch state, deletions and library changes, and the key
 * matching by which a listener decides whether an event concerns it. Notifying only queues an
 * event, so each test sends, runs the Qt event loop and then looks at what was recorded. Watch
 * state and deletion events need a server id, because their global key joins it with the item id.
 */
#include "app/media/events/deletion_notifier.h"
#include "app/media/events/library_refresh_notifier.h"
#include "app/media/events/media_event_keys.h"
#include "app/media/events/watch_state_notifier.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace zorvan;

namespace {

// Builds item e1 inside season and show, so a server id of srv gives the global key srv:e1.
// Without a server id, or with a blank one, there is nothing to build that key from.
MediaItem episodeOn(const std::optional<QString> &serverId, const MediaItem::Changes &more = {})
{
    return MediaItem::create(MediaBackend::plex, QStringLiteral("e1"), MediaKind::episode, more)
            .copyWith({.parentId = QStringLiteral("season"),
                       .grandparentId = QStringLiteral("show"),
                       .serverId = serverId});
}

// Collects what a notifier delivers, for as long as the recorder exists. The listener captures
// this, so a recorder must stay where it was built.
template <typename Notifier, typename Event>
struct Recorder
{
    QList<Event> events;
    // Declared after events so that it is destroyed first, while the list the listener writes to
    // still exists.
    NotifierSubscription subscription;
    explicit Recorder(Notifier &n) : subscription(n.listen([this](const Event &e) { events << e; })) {}
};

using zorvan::test::loggedContaining;

} // namespace

TEST(WatchStateNotifier, SkipsItemsWithoutServerIdWithAWarning)
{
    WatchStateNotifier notifier;
    Recorder<WatchStateNotifier, WatchStateEvent> rec(notifier);
    // Lines logged by an earlier test must not satisfy the checks below.
    MemoryLogOutput::clearLogs();
    EXPECT_EQ(notifier.notifyWatched(episodeOn(std::nullopt), true, std::nullopt), std::nullopt);
    EXPECT_EQ(notifier.notifyProgress(episodeOn(QStringLiteral("  ")), {.positionMs = 1, .durationMs = 2}),
              std::nullopt);
    // An empty list proves nothing until queued deliveries have had their turn.
    QCoreApplication::processEvents();
    EXPECT_TRUE(rec.events.isEmpty());
    EXPECT_TRUE(
            loggedContaining(QStringLiteral("WatchStateNotifier: missing serverId for e1, skipping watched event")));
    EXPECT_TRUE(
            loggedContaining(QStringLiteral("WatchStateNotifier: missing serverId for e1, skipping progress event")));
    // A skipped event uses up no patch number.
    EXPECT_EQ(notifier.patchCounter(), 0u);
}

// Each watched or progress event without an id of its own takes the next session number. An id
// passed in is returned as it is and takes none, and a removal from continue watching has none at
// all, so seven events leave the counter at 5.
TEST(WatchStateNotifier, NumbersSessionPatchesAndBuildsEvents)
{
    WatchStateNotifier notifier;
    Recorder<WatchStateNotifier, WatchStateEvent> rec(notifier);
    const MediaItem item = episodeOn(QStringLiteral("srv"));
    EXPECT_EQ(notifier.notifyWatched(item, true, QStringLiteral("srv/u1"), {.serverAcknowledged = true}),
              WatchPatchId::session(1));
    EXPECT_EQ(notifier.notifyWatched(item, false, std::nullopt), WatchPatchId::session(2));
    // 900 of 1000 counts as watched and 899 does not: the default threshold is 90 percent, with
    // the limit itself included.
    EXPECT_EQ(notifier.notifyProgress(item, {.positionMs = 900, .durationMs = 1000}), WatchPatchId::session(3));
    EXPECT_EQ(notifier.notifyProgress(item, {.positionMs = 899, .durationMs = 1000}), WatchPatchId::session(4));
    // A threshold of 0 would make any position count as watched if the comparison alone decided;
    // the missing duration has to win.
    const ProgressUpdate noDuration{.positionMs = 5,
                                    .durationMs = 0,
                                    .watchedThreshold = 0.0,
                                    .cacheServerId = QStringLiteral("srv/u2"),
                                    .serverAcknowledged = true};
    EXPECT_EQ(notifier.notifyProgress(item, noDuration), WatchPatchId::session(5));
    const WatchPatchId given = WatchPatchId::offlineAction(std::nullopt, 7, 12);
    // The part for the absent first argument stays empty, and the two numbers appear in reverse
    // order of the arguments.
    EXPECT_EQ(given.value(), QStringLiteral("o::12:7"));
    EXPECT_EQ(notifier.notifyWatched(item, true, std::nullopt, {.patchId = given}), given);
    notifier.notifyRemovedFromContinueWatching(item);
    EXPECT_TRUE(rec.events.isEmpty()); // delivered in a later turn of the event loop
    QCoreApplication::processEvents();

    ASSERT_EQ(rec.events.size(), 7);
    const WatchStateEvent &first = rec.events[0];
    EXPECT_EQ(first.globalKey, QStringLiteral("srv:e1"));
    // The scoped id travels beside the global key, which is still built from the item's own server
    // id.
    EXPECT_EQ(first.cacheServerId, QStringLiteral("srv/u1"));
    EXPECT_TRUE(first.serverAcknowledged);
    EXPECT_EQ(first.toString(),
              QStringLiteral("WatchStateEvent(WatchStateChangeType.watched, srv:e1, parents: [season, show])"));
    EXPECT_EQ(rec.events[1].changeType, WatchStateChangeType::unwatched);
    EXPECT_EQ(rec.events[2].isNowWatched, true);
    EXPECT_EQ(rec.events[2].viewOffset, 900);
    EXPECT_EQ(rec.events[3].isNowWatched, false);
    EXPECT_EQ(rec.events[4].isNowWatched, false); // never watched without a duration
    EXPECT_EQ(rec.events[4].cacheServerId, QStringLiteral("srv/u2"));
    EXPECT_TRUE(rec.events[4].serverAcknowledged);
    EXPECT_EQ(rec.events[5].patchId, given);
    EXPECT_EQ(rec.events[6].changeType, WatchStateChangeType::removedFromContinueWatching);
    EXPECT_FALSE(rec.events[6].patchId);
    EXPECT_EQ(notifier.patchCounter(), 5u);
}

// Three calls give two events, since the item without a server id is skipped. The leaf count is 1
// when the item has none, and the second argument marks a deletion that concerns only the
// download.
TEST(DeletionNotifier, BuildsTheDeletionEvent)
{
    DeletionNotifier notifier;
    Recorder<DeletionNotifier, DeletionEvent> rec(notifier);
    notifier.notifyDeletedItem(episodeOn(QStringLiteral("srv")));
    notifier.notifyDeletedItem(episodeOn(QStringLiteral("srv"), {.leafCount = 8}), true);
    notifier.notifyDeletedItem(episodeOn(std::nullopt));
    QCoreApplication::processEvents();
    ASSERT_EQ(rec.events.size(), 2);
    EXPECT_EQ(rec.events[0].leafCount, 1);
    EXPECT_EQ(rec.events[0].parents, (QStringList{"season", "show"}));
    EXPECT_EQ(rec.events[0].toString(),
              QStringLiteral("DeletionEvent(deleted: srv:e1, type: episode, parents: [season, show])"));
    EXPECT_EQ(rec.events[1].leafCount, 8);
    EXPECT_TRUE(rec.events[1].isDownloadOnly);
}

// Each listener hears only its own kind of change, and two changes in a row are delivered as two
// calls, not merged into one.
TEST(LibraryRefreshNotifier, FilteredStreams)
{
    LibraryRefreshNotifier notifier;
    int collections = 0, playlists = 0;
    auto a = notifier.listenCollections([&] { ++collections; });
    auto b = notifier.listenPlaylists([&] { ++playlists; });
    notifier.notifyCollectionsChanged();
    notifier.notifyCollectionsChanged();
    notifier.notifyPlaylistsChanged();
    QCoreApplication::processEvents();
    EXPECT_EQ(collections, 2);
    EXPECT_EQ(playlists, 1);
}

// An event names its item and that item's parents, and the keys of a shown item likewise include
// its parents. A change to an episode thus reaches a screen showing the series, and a change to a
// season reaches one showing an episode of it.
TEST(HierarchicalEvents, MatchThroughParentsBothWays)
{
    WatchStateEvent forEpisode;
    forEpisode.itemId = QStringLiteral("e1");
    forEpisode.serverId = QStringLiteral("srv");
    forEpisode.globalKey = QStringLiteral("srv:e1");
    forEpisode.parents = {QStringLiteral("season"), QStringLiteral("show")};
    const MediaItem show = MediaItem::create(MediaBackend::plex, QStringLiteral("show"), MediaKind::show,
                                             {.serverId = QStringLiteral("srv")});
    EXPECT_TRUE(forEpisode.affectsAnyGlobalKey(*hierarchicalEventGlobalKeys({show})));
    EXPECT_TRUE(forEpisode.affectsAnyOf(hierarchicalEventIds({show})));

    WatchStateEvent forSeason;
    forSeason.itemId = QStringLiteral("season");
    forSeason.serverId = QStringLiteral("srv");
    forSeason.globalKey = QStringLiteral("srv:season");
    forSeason.parents = {QStringLiteral("show")};
    const auto keys = hierarchicalEventGlobalKeys({episodeOn(QStringLiteral("srv"))});
    EXPECT_TRUE(forSeason.affectsAnyGlobalKey(*keys));
    // The item and parent ids are the same here; only the server part of the key keeps them apart.
    EXPECT_FALSE(forSeason.affectsAnyGlobalKey(*hierarchicalEventGlobalKeys({episodeOn(QStringLiteral("other"))})));

    // One item without a server id makes the whole result empty, even though the show alone would
    // give a key.
    EXPECT_EQ(hierarchicalEventGlobalKeys({show, episodeOn(std::nullopt)}), std::nullopt);
    // The second argument stands in for the missing server id, for the parents' keys too.
    EXPECT_TRUE(hierarchicalEventGlobalKeys({episodeOn(std::nullopt)}, QStringLiteral("srv"))
                        ->contains(QStringLiteral("srv:show")));
    // A blank id is treated as an error, unlike an absent one.
    EXPECT_THROW(hierarchicalEventGlobalKeys({episodeOn(QStringLiteral(" "))}), ArgumentError);
}
