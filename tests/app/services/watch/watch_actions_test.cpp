/*
 * Exercises marking items watched and removing them from continue watching, then how stored
 * actions turn back into a watch state, and the local record of what was played. A mark goes to
 * the server's client when online, or into the offline queue in the database, and the tests follow
 * its traces: the requests logged by a scripted server, the events published on the notifier and
 * the marks passed to the trackers. Rows queued offline are read from the same database and handed
 * to the resolver, which closes the loop. Time comes from a manual clock, so ages and ties are
 * exact.
 */
#include "app/services/watch/watch_actions.h"

#include "app/database/tables.h"
#include "app/downloads/services/download_provider.h"
#include "app/downloads/services/offline_watch_provider.h"
#include "app/downloads/services/offline_watch_sync_service.h"
#include "app/i18n/locale_settings.h"
#include "app/media/events/watch_state_notifier.h"
#include "app/services/servers/provider_extensions.h"
#include "app/services/settings/settings_service.h"
#include "app/services/watch/local_playback_history.h"
#include "app/services/watch/watch_state_resolver.h"
#include "app/trackers/services/tracker_coordinator.h"
#include "tests/app/services/playback_report_fixture.h"
#include "tests/app/services/prefs_fixture.h"
#include "tests/support/temp_data_root.h"

#include <gtest/gtest.h>

using namespace zorvan;
using namespace zorvan::test;

namespace {

// Tests swap the served client at will. The id is compared too, so an item of another server gets
// null even while a client is set.
class ServedLookup : public ServerClientLookup
{
public:
    std::shared_ptr<MediaServerClient> served;
    std::shared_ptr<MediaServerClient> client(const QString &id) const override
    {
        return served && served->serverId() == id ? served : nullptr;
    }
    std::shared_ptr<ManagedPlexClient> plexClient(const QString &) const override { return nullptr; }
    QStringList visibleOnlineServerIds() const override { return {}; }
};

// Stands in for the real trackers and finishes without suspending, so a mark is in the list as
// soon as the task has run.
class RecordingTrackers : public TrackerCoordinator
{
public:
    QStringList marks;
    QCoro::Task<void> markWatched(MediaItem item, std::shared_ptr<MediaServerClient>) override
    {
        marks << QStringLiteral("watched ") + item.id();
        co_return;
    }
    QCoro::Task<void> markUnwatched(MediaItem item, std::shared_ptr<MediaServerClient>) override
    {
        marks << QStringLiteral("unwatched ") + item.id();
        co_return;
    }
};

// Without an offset the field stays empty, which is not the same as an offset of 0.
db::OfflineWatchProgressItem action(const char *type, qint64 updatedAt, std::optional<qint64> offset = std::nullopt,
                                    bool marksWatched = false)
{
    db::OfflineWatchProgressItem a;
    a.actionType = QString::fromLatin1(type);
    a.updatedAt = updatedAt;
    a.viewOffset = offset;
    a.shouldMarkWatched = marksWatched;
    return a;
}

class WatchActionsTest : public ::testing::Test
{
protected:
    // Queued rows carry the active profile, which the first test reads back as "p1".
    WatchActionsTest() { offlineSync.setActiveProfileId(QStringLiteral("p1"), 2); }
    // The offline provider and the trackers are passed by address, so the fixture has to outlive a
    // task started with this context; runTask finishes each one inside the test.
    WatchActionsContext context() { return {lookups, &offlineWatch, notifier, &trackers}; }
    // The id is "42" for every item, which is where the 42 in the expected requests, tracker marks
    // and database key comes from.
    MediaItem item(MediaBackend backend, std::optional<QString> serverId) const
    {
        MediaItem::Changes fields;
        fields.serverId = serverId;
        return MediaItem::create(backend, QStringLiteral("42"), MediaKind::movie, fields);
    }
    // Writes each event as change type, the first two characters of the patch id ("-" without one)
    // and " acknowledged" if the server confirmed it. A confirmed mark reads "watched s:
    // acknowledged", a queued one "watched o:". The list keeps growing, so a test that needs only
    // new events clears it first.
    QStringList published()
    {
        drainEvents(20);
        QStringList out;
        for (const WatchStateEvent &e : events)
            out << QStringLiteral("%1 %2%3").arg(enumName(e.changeType),
                                                 e.patchId ? e.patchId->value().left(2) : QStringLiteral("-"),
                                                 e.serverAcknowledged ? QStringLiteral(" acknowledged") : QString());
        return out;
    }

    // Members are built in the order written here, and later ones use earlier ones: the database
    // needs the root, the lookups need the servers and the locale, and the offline provider needs
    // the sync service and the notifier.
    ManualClock clock{1'700'000'000'000};
    ScopedClock scopedClock{clock};
    TempDataRoot root;
    std::shared_ptr<AppDatabase> database =
            std::make_shared<AppDatabase>(AppDatabase::resolveProductionDatabaseFile(root.paths()));
    i18n::LocaleSettings locale;
    ServedLookup servers;
    ProviderExtensions lookups{&servers, locale.currentTranslations()};
    WatchStateNotifier notifier;
    OfflineWatchSyncService offlineSync{[this]() -> AppDatabase & { return *database; }};
    DownloadProvider downloads;
    OfflineWatchProvider offlineWatch{offlineSync, downloads, notifier};
    RecordingTrackers trackers;
    QList<WatchStateEvent> events;
    // Declared last and so destroyed first: the callback can't run on an event list that is
    // already gone.
    NotifierSubscription subscription = notifier.listen([this](const WatchStateEvent &e) { events << e; });
};

} // namespace

TEST_F(WatchActionsTest, MarksGoToTheServerOrTheOfflineQueue)
{
    struct Case
    {
        const char *name;
        ReportServer::Kind kind;
        bool offline;
        bool watched;
        bool withServerId;
        WatchMarkOutcome outcome;
        QStringList wire;
        QStringList published;
        QStringList trackerMarks;
    };
    const Case cases[] = {
            {"plex online",
             ReportServer::Kind::plex,
             false,
             true,
             true,
             WatchMarkOutcome::marked,
             {"mark watched 42"},
             {"watched s: acknowledged"},
             {"watched 42"}},
            {"jellyfin online, unwatched",
             ReportServer::Kind::jellyfin,
             false,
             false,
             true,
             WatchMarkOutcome::marked,
             {"mark unwatched 42"},
             {"unwatched s: acknowledged"},
             {"unwatched 42"}},
            {"offline: queued",
             ReportServer::Kind::plex,
             true,
             true,
             true,
             WatchMarkOutcome::queuedOffline,
             {},
             {"watched o:"},
             {}},
            {"no server id", ReportServer::Kind::emby, false, true, false, WatchMarkOutcome::skipped, {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        trackers.marks.clear();
        // The log starts empty with each new server, so the requests compared below belong to this
        // case alone.
        ReportServer server(c.kind);
        servers.served = server.client();
        const QString serverId = server.client()->serverId();
        // In the "no server id" case a client is being served, yet the item can't name it, so the
        // mark is skipped without a request or an event.
        const MediaItem target = item(server.backend(), c.withServerId ? std::optional(serverId) : std::nullopt);
        // The two flags are offline, then watched. Both are bool, so swapping them would still
        // compile.
        EXPECT_EQ(runTask(WatchActions::setWatched(context(), target, c.offline, c.watched)), c.outcome);
        EXPECT_EQ(server.log(), c.wire);
        EXPECT_EQ(published(), c.published);
        EXPECT_EQ(trackers.marks, c.trackerMarks);
    }

    // The queued mark is there for the offline sync.
    const auto queued = runTask(database->getWatchActionsForKey(QStringLiteral("machine-1:42")));
    // The key is the server id and the item id joined by a colon. Of the cases above only the
    // offline one leaves a row; the assertion also stops the test before it would index an empty
    // list.
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].actionType, u"watched");
    EXPECT_EQ(queued[0].profileId, QStringLiteral("p1"));

    // A server without a client: nothing sent, nothing published.
    servers.served.reset();
    events.clear();
    EXPECT_EQ(
            runTask(WatchActions::setWatched(context(), item(MediaBackend::plex, QStringLiteral("gone")), false, true)),
            WatchMarkOutcome::skipped);
    EXPECT_TRUE(published().isEmpty());
}

TEST_F(WatchActionsTest, RemovingFromContinueWatchingNeedsTheServersClient)
{
    ReportServer server(ReportServer::Kind::plex);
    server.http().on("PUT", QStringLiteral("/actions/removeFromContinueWatching"), ScriptedResponse::withStatus(200));
    servers.served = server.client();
    runTask(WatchActions::removeFromContinueWatching(context(), item(MediaBackend::plex, QStringLiteral("machine-1"))));
    EXPECT_EQ(server.log(), (QStringList{"remove from continue watching 42"}));
    // A removal carries no patch id and is not marked as acknowledged, unlike an online watched
    // mark.
    EXPECT_EQ(published(), (QStringList{"removedFromContinueWatching -"}));

    // Here a missing client is an error, whereas setWatched answers the same situation with
    // "skipped". The served client has the id "machine-1", so "other" finds none.
    const std::exception_ptr failure = failureOf(
            WatchActions::removeFromContinueWatching(context(), item(MediaBackend::plex, QStringLiteral("other"))));
    EXPECT_EQ(describeError(failure).kind, u"NoClientAvailableException");
}

TEST(WatchStateResolverFromActions, TheNewestActionDecides)
{
    struct Case
    {
        const char *name;
        std::vector<db::OfflineWatchProgressItem> actions;
        WatchStateSnapshot expected;
    };
    // The highest updatedAt among the kinds that count decides. Progress at 20 beats the watched
    // mark at 10 and brings its offset of 61000, while the rating at 90 is passed over and leaves
    // the mark at 10 standing. Both actions of the tie are at 30, so list order settles it.
    // Progress turns into a watched state only when its own flag says so.
    const Case cases[] = {
            {"watched offline, then progress online",
             {action("watched", 10), action("progress", 20, 61000)},
             {std::nullopt, true, 61000}},
            {"progress that marks watched", {action("progress", 20, 5000, true)}, WatchStateSnapshot::watchedState()},
            {"a tie: the earlier listed wins",
             {action("unwatched", 30), action("watched", 30)},
             WatchStateSnapshot::unwatchedState()},
            {"other kinds are ignored",
             {action("rating", 90), action("watched", 10)},
             WatchStateSnapshot::watchedState()},
            {"progress without an offset", {action("progress", 5)}, {std::nullopt, false, std::nullopt}},
            {"nothing", {}, WatchStateSnapshot::nothingKnown()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WatchStateResolver::fromActions(c.actions), c.expected) << c.name;

    const MediaItem resumed =
            MediaItem::create(MediaBackend::plex, QStringLiteral("1"), MediaKind::episode, {.viewOffsetMs = 120000});
    // Applying a watched state also clears the resume point: 120000 becomes 0, so a finished item
    // does not resume in the middle.
    EXPECT_EQ(WatchStateSnapshot::watchedState().apply(resumed).viewOffsetMs(), 0);
    EXPECT_TRUE(WatchStateSnapshot::watchedState().apply(resumed).isWatched());
}

class LocalPlaybackHistoryTest : public PrefsFixture
{
protected:
    ManualClock clock{1'700'000'000'000};
    ScopedClock scopedClock{clock};
};

TEST_F(LocalPlaybackHistoryTest, RecordsItemsAndSeriesOncePerMinuteKeepingTheNewest400)
{
    // The local variable has the same name as the fixture's method and is already in scope in its
    // own initialiser, so the call needs this->.
    const std::shared_ptr<SettingsService> settings = this->settings();
    LocalPlaybackHistory history(prefs());
    const MediaItem episode =
            MediaItem::create(MediaBackend::plex, QStringLiteral("e1"), MediaKind::episode,
                              {.grandparentId = QStringLiteral("show"), .serverId = QStringLiteral("s")});
    // One playback writes two entries with the same time, one for the episode and one for its
    // series, each prefixed with the server id.
    runTask(history.recordPlayback(episode));
    const qint64 first = clock.nowMs();
    clock.advance(59'999);
    runTask(history.recordPlayback(episode)); // within a minute: no write
    EXPECT_EQ(runTask(history.snapshot()),
              (QMap<QString, qint64>{{QStringLiteral("s:e1"), first}, {QStringLiteral("s:show"), first}}));
    // Reaches exactly 60,000 ms after the first record, the earliest moment at which a new write
    // is accepted.
    clock.advance(1);
    runTask(history.recordPlayback(episode));
    EXPECT_EQ(runTask(history.snapshot()).value(QStringLiteral("s:e1")), first + 60'000);

    // With 398 newer entries beside them, one more item drops the oldest one.
    QMap<QString, qint64> full = runTask(history.snapshot());
    // One millisecond older than the oldest of the entries added below, which makes this the one
    // to be dropped.
    full.insert(QStringLiteral("s:e1"), first - 1);
    // Times run from first to first + 397. Together with the episode and the show the map then
    // holds exactly 400 entries.
    for (int i = 0; i < 398; ++i)
        full.insert(QStringLiteral("s:m%1").arg(i), first + i);
    // Stored through the settings and not through the history, so the next record has to start
    // from what is stored.
    runTask(settings->write(SettingsCatalogue::localLastPlayedAt, full));
    clock.advance(1);
    // A movie has no series and adds one entry. That makes 401, so a single entry has to go.
    runTask(history.recordPlayback(MediaItem::create(MediaBackend::plex, QStringLiteral("new"), MediaKind::movie,
                                                     {.serverId = QStringLiteral("s")})));
    const QMap<QString, qint64> kept = runTask(history.snapshot());
    EXPECT_EQ(kept.size(), 400);
    EXPECT_FALSE(kept.contains(QStringLiteral("s:e1")));
    EXPECT_TRUE(kept.contains(QStringLiteral("s:show")));
    EXPECT_TRUE(kept.contains(QStringLiteral("s:new")));
}

TEST_F(WatchActionsTest, QueuedProgressReadsBackAsTheItemsWatchState)
{
    // A second sync service over the fixture's database: what it queues is read back through the
    // database and not through the service.
    OfflineWatchSyncService sync([this]() -> AppDatabase & { return *database; });
    sync.setActiveProfileId(QStringLiteral("p1"), 1);
    // Queries the database anew on each call, so every comparison sees the latest stored actions.
    const auto stateOf = [&] {
        return WatchStateResolver::fromActions(runTask(database->getWatchActionsForKey(QStringLiteral("srv:7"))));
    };
    // 500,000 out of 1,000,000 reads back as a resume offset. The later 950,000, which is 95
    // percent, reads back as watched with no offset left.
    runTask(sync.queueProgressUpdate(1'000'000, QStringLiteral("7"), QStringLiteral("srv"), 500'000));
    EXPECT_EQ(stateOf(), (WatchStateSnapshot{std::nullopt, true, 500'000}));
    // Makes the second update strictly newer, since the resolver goes by time.
    clock.advance(1000);
    runTask(sync.queueProgressUpdate(1'000'000, QStringLiteral("7"), QStringLiteral("srv"), 950'000));
    EXPECT_EQ(stateOf(), WatchStateSnapshot::watchedState());

    // A service built without a database reports the problem through the failed task, where the
    // caller can catch it.
    EXPECT_TRUE(failureOf(
            OfflineWatchSyncService().queueProgressUpdate(1000, QStringLiteral("7"), QStringLiteral("srv"), 10)));
}
