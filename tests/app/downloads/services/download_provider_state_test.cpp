// The downloads state over the real engine: what each profile sees of the
// downloads of the device, the aggregates of containers, queueing (claims,
// caps, profile switches, the cellular refusal) and the release rule that
// keeps a download for its other owners, the sync rules it holds for the
// active profile, and the download location it has the engine install.

#include "app/downloads/services/download_metadata_pinning.h"
#include "app/downloads/services/download_provider.h"
#include "app/downloads/services/download_sync_rules.h"
#include "app/downloads/services/offline_mode_provider.h"
#include "app/media/events/deletion_notifier.h"
#include "app/media/events/watch_patch_promotion_notifier.h"
#include "app/media/events/watch_state_notifier.h"
#include "app/services/servers/multi_server_manager.h"
#include "app/services/settings/settings_keys.h"
#include "app/widgets/dialogs/provider_download_requests.h"
#include "tests/app/downloads/services/download_engine_test_support.h"

#include <QSignalSpy>

using namespace zorvan;
using zorvan::test::runTask;

namespace zorvan::test {

namespace {

// These ids go into owner rows and form the first part of a sync rule's key. The auto-delete test
// also spells "pA" out inside its SQL, so a new value here has to be repeated there.
const QString kProfileA = QStringLiteral("pA");
const QString kProfileB = QStringLiteral("pB");

// Every episode sits in season number 1 on server "srv", so its global key is "srv:" plus the id.
// The season and show ids are what tie an episode to its container when containers are summed up
// or deleted. Pass other ids to get an episode that belongs elsewhere.
MediaItem numberedEpisode(const QString &id, int number, const QString &season = QStringLiteral("sea"),
                          const QString &show = QStringLiteral("show"))
{
    return MediaItem::create(MediaBackend::plex, id, MediaKind::episode,
                             {.title = QStringLiteral("Episode ") + id,
                              .parentId = season,
                              .parentIndex = 1,
                              .index = number,
                              .grandparentId = show,
                              .grandparentTitle = QStringLiteral("The Show"),
                              .serverId = QStringLiteral("srv")});
}

// The default id equals the default grandparentId of numberedEpisode, which makes those episodes
// the leaves of this show.
MediaItem showItem(const QString &id = QStringLiteral("show"))
{
    return MediaItem::create(MediaBackend::plex, id, MediaKind::show,
                             {.title = QStringLiteral("The Show"), .serverId = QStringLiteral("srv")});
}

// Total bytes and artwork keep their defaults. A test that needs them sets them on the returned
// value, and an event without artwork can then pass for one that moved only figures.
DownloadProgress providerProgressOf(const QString &key, DownloadStatus status, int percent = 0, qint64 bytes = 0)
{
    DownloadProgress p;
    p.globalKey = key;
    p.status = status;
    p.progress = percent;
    p.downloadedBytes = bytes;
    return p;
}

// The servers a rule run reaches: the engine test's client, online.
class ProviderRuleServers final : public SyncRuleServers
{
public:
    // The client must not be null, since getClient reads its server id without a check.
    explicit ProviderRuleServers(std::shared_ptr<MediaServerClient> client) : m_client(std::move(client)) {}
    std::shared_ptr<MediaServerClient> getClient(const QString &serverId) const override
    {
        // Any id other than the client's own gives null, which a rule run has to treat as an
        // unknown server.
        return serverId == m_client->serverId().value() ? m_client : nullptr;
    }
    // Being online means nothing more here than that getClient finds the server.
    bool isServerOnline(const QString &serverId) const override { return bool(getClient(serverId)); }

private:
    std::shared_ptr<MediaServerClient> m_client;
};

// A rule that keeps `count` episodes of the show. The item goes along so that the rule can be
// given a title; the title checks expect "The Show".
SyncRuleCreation showRuleKeeping(int count)
{
    return SyncRuleCreation{.serverId = QStringLiteral("srv"),
                            .ratingKey = QStringLiteral("show"),
                            .targetType = QStringLiteral("show"),
                            .episodeCount = count,
                            .item = showItem()};
}

} // namespace

// Aggregates need no engine: leaves are put straight into the state.
TEST(DownloadProviderAggregateTest, FoldsTheLeavesOfAContainer)
{
    using S = DownloadStatus;
    // One downloaded episode of the container, reduced to the two values that the fold reads from
    // it.
    struct Leaf
    {
        S status;
        int percent;
    };
    struct Case
    {
        const char *name;
        std::vector<Leaf> leaves;
        std::optional<S> status; // none: no aggregate
        int percent;
        QString currentFile;
    };
    // The percentage is the mean over the leaves: 100 and 30 give 65, and 100, 100, 40 and 10 give
    // 62.5, which becomes 63. Three at 100 and one at 99 give 99.75, yet 99 is expected, because a
    // container that is still downloading must not read 100. Two paused leaves yield no aggregate
    // at all, while a paused one beside a completed one yields partial.
    const std::vector<Case> cases{
            {"all completed", {{S::completed, 100}, {S::completed, 100}}, S::completed, 100, "2/2 episodes"},
            {"completed and paused", {{S::completed, 100}, {S::paused, 30}}, S::partial, 65, "1/2 episodes"},
            {"downloading and completed",
             {{S::downloading, 50}, {S::completed, 100}},
             S::downloading,
             75,
             "1/2 episodes"},
            {"queued and failed", {{S::queued, 0}, {S::failed, 30}}, S::queued, 15, "0/2 episodes"},
            {"paused and paused", {{S::paused, 10}, {S::paused, 20}}, std::nullopt, 0, {}},
            {"capped below 100",
             {{S::completed, 100}, {S::completed, 100}, {S::completed, 100}, {S::downloading, 99}},
             S::downloading,
             99,
             "3/4 episodes"},
            {"partial rounds half up",
             {{S::completed, 100}, {S::completed, 100}, {S::paused, 40}, {S::failed, 10}},
             S::partial,
             63,
             "2/4 episodes"},
            {"failed alone", {{S::failed, 20}}, S::failed, 20, "0/1 episodes"},
    };
    for (const Case &c : cases) {
        // A new provider for each case keeps the leaves of the previous case out of the sums,
        // since the ids e0, e1 and so on repeat.
        DownloadProvider provider;
        provider.setActiveProfileId(kProfileA);
        for (std::size_t i = 0; i < c.leaves.size(); ++i) {
            const QString id = QStringLiteral("e%1").arg(i);
            const QString key = QStringLiteral("srv:") + id;
            provider.metadataStore().put(key, numberedEpisode(id, int(i) + 1));
            provider.progress().put(key, providerProgressOf(key, c.leaves[i].status, c.leaves[i].percent));
            // Progress alone is not enough: getProgress shows a download only to a profile that
            // owns it, so the key has to be bound as well.
            provider.binding().addOwned(key);
        }
        // The season by its metadata, the show by its leaves alone.
        provider.metadataStore().put(QStringLiteral("srv:sea"),
                                     MediaItem::create(MediaBackend::plex, QStringLiteral("sea"), MediaKind::season,
                                                       {.serverId = QStringLiteral("srv")}));
        // Both containers hold the same leaves and must give the same result, although only the
        // season has an entry in the metadata store.
        for (const QString &key : {QStringLiteral("srv:sea"), QStringLiteral("srv:show")}) {
            const std::optional<DownloadProgress> aggregate = provider.progress().getProgress(key);
            if (!c.status) {
                EXPECT_FALSE(aggregate) << c.name;
                // This skips only the field checks of this container. The isDownloaded check after
                // the inner loop still runs for the case.
                continue;
            }
            ASSERT_TRUE(aggregate) << c.name;
            EXPECT_EQ(aggregate->status, *c.status) << c.name;
            EXPECT_EQ(aggregate->progress, c.percent) << c.name;
            EXPECT_EQ(aggregate->currentFile, c.currentFile) << c.name;
            // The aggregate carries the container's key, not the key of one of its leaves.
            EXPECT_EQ(aggregate->globalKey, key) << c.name;
        }
        // An empty optional compares unequal to completed, so the case without an aggregate
        // expects false here. Partial is not downloaded either.
        EXPECT_EQ(provider.progress().isDownloaded(QStringLiteral("srv:show")), c.status == S::completed) << c.name;
    }
}

TEST(DownloadProviderAggregateTest, AlbumsOnlyThroughTheirMetadataAndTracksInDiscOrder)
{
    DownloadProvider provider;
    provider.setActiveProfileId(kProfileA);
    // All tracks share the album "alb" and the artist "art". The disc goes into parentIndex and
    // the track number into index.
    const auto track = [](const QString &id, int disc, int number) {
        return MediaItem::create(MediaBackend::plex, id, MediaKind::track,
                                 {.title = id,
                                  .parentId = QStringLiteral("alb"),
                                  .parentIndex = disc,
                                  .index = number,
                                  .grandparentId = QStringLiteral("art"),
                                  .serverId = QStringLiteral("srv")});
    };
    // Stored in reverse of the expected order. t3 and t1 are both number 1, so sorting by number
    // without the disc could not tell them apart.
    const std::vector<MediaItem> tracks{track(QStringLiteral("t3"), 2, 1), track(QStringLiteral("t2"), 1, 2),
                                        track(QStringLiteral("t1"), 1, 1)};
    for (const MediaItem &t : tracks) {
        provider.metadataStore().put(t.globalKey(), t);
        provider.progress().put(t.globalKey(), providerProgressOf(t.globalKey(), DownloadStatus::completed, 100));
        provider.binding().addOwned(t.globalKey());
    }
    // Unlike the show above, which is recognised by its leaves alone, an album key gives nothing
    // until the album's own metadata is stored, even with three completed tracks.
    EXPECT_FALSE(provider.progress().getProgress(QStringLiteral("srv:alb"))) << "no album metadata";
    provider.metadataStore().put(
            QStringLiteral("srv:alb"),
            MediaItem::create(MediaBackend::plex, QStringLiteral("alb"), MediaKind::album,
                              {.title = QStringLiteral("Album"), .serverId = QStringLiteral("srv")}));
    const std::optional<DownloadProgress> album = provider.progress().getProgress(QStringLiteral("srv:alb"));
    ASSERT_TRUE(album);
    EXPECT_EQ(album->currentFile, QStringLiteral("3/3 tracks"));
    QStringList order;
    // This lookup takes the bare album id, whereas getProgress takes the global key with the
    // server in front.
    for (const MediaItem &t : provider.progress().downloadedTracksForAlbum(QStringLiteral("alb")))
        order << t.id();
    // Disc first, then number: (1,1), (1,2), (2,1).
    EXPECT_EQ(order, (QStringList{"t1", "t2", "t3"}));
}

// The provider over the engine, the engine's scripted client and a real
// database; the profiles table stays empty, so every owner row is valid.
class DownloadProviderStateTest : public DownloadEngineTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, because the engine and the client used below belong to it.
        DownloadEngineTest::SetUp();
        useFolderOccupancy();
        // Recovery is started before a test inserts its rows.
        runDetached(engine->recoverInterruptedDownloads(), QStringLiteral("recovery"));
        // The client starts without items that can be fetched by id. A test that needs them adds
        // its own, as the rule run does.
        client->items.clear();
    }
    void TearDown() override
    {
        // The order matters: dispose first, then deliver the events still waiting while the object
        // exists, and only then destroy it. The base goes last, because the provider was handed
        // its database, storage and engine.
        if (provider)
            provider->dispose();
        drainEvents();
        provider.reset();
        DownloadEngineTest::TearDown();
    }

    // The provider for `profile`, loaded.
    DownloadProvider &makeProvider(const std::optional<QString> &profile = kProfileA)
    {
        // The provider gets plain addresses of the fixture's members and a function for the
        // database, so it must not outlive the fixture. A second call replaces the provider of the
        // first, and references returned earlier must not be used after that.
        provider = std::make_unique<DownloadProvider>(
                DownloadProviderServices{.database = [this]() -> AppDatabase & { return *database; },
                                         .caches = &caches,
                                         .storage = storage.get(),
                                         .watchEvents = &watchEvents,
                                         .watchPromotions = &promotions,
                                         .deletions = &deletions});
        // The profile is set before the load so that ensureLoaded reads the right owner's rows.
        // Rows that a test inserts after this function returns are not part of that load.
        provider->setActiveProfileId(profile);
        provider->setOfflineSource(&offline);
        provider->attachEngine(*engine);
        runTask(provider->ensureLoaded());
        // Lets work that the load has left on the event loop finish, so that a test starts from a
        // quiet state.
        settle();
        return *provider;
    }

    // Writes the row directly, past the engine, so it has to happen before makeProvider if the
    // load is to see it. The status is the stored number: in these tests 1 is downloading, 2
    // paused, 3 completed, 4 failed and 5 cancelled. A row without an owner belongs to no profile
    // until own() is called.
    void insertRecord(const QString &id, const char *type, int status, const std::optional<QString> &path = {},
                      qint64 bytes = 0)
    {
        const QString key = keyOf(id);
        // A missing path is bound as SQL NULL and not as an empty string.
        auto text = [](const std::optional<QString> &value) { return value ? db::sqlText(*value) : db::sqlNull(); };
        auto job = [&](db::Connection &c) {
            c.execute("INSERT INTO downloaded_media (server_id, client_scope_id, rating_key, global_key, type, status, "
                      "video_file_path, downloaded_bytes) VALUES ('srv', 'srv', ?, ?, ?, ?, ?, ?)",
                      {db::sqlText(id), db::sqlText(key), std::string(type), qint64(status), text(path), bytes});
        };
        // The job captures this function's locals by reference, so it has to be waited for here
        // and cannot be left running.
        runTask(database->run(job));
    }
    // Ownership goes through the engine's own records, and the row is the same for each profile
    // but for the profile id. Calling it for two profiles is how a test gets a shared download.
    void own(const QString &profile, const QString &id)
    {
        runTask(engine->records().addDownloadOwner(QStringLiteral("plex"), QStringLiteral("srv"), keyOf(id), profile));
    }
    // Reads the table and not the provider's state, so it shows what was really stored, for every
    // profile and not just the active one.
    QStringList ownersOf(const QString &id)
    {
        QStringList profiles;
        auto job = [&](db::Connection &c) {
            const db::SqlValue params[] = {db::sqlText(keyOf(id))};
            for (const db::DownloadOwnerItem &row :
                 db::selectRows<db::DownloadOwnerItem>(c, {.where = "global_key = ?", .params = params}))
                profiles << row.profileId;
        };
        runTask(database->run(job));
        // The query sets no order, so the names are sorted to make them comparable with a fixed
        // list.
        profiles.sort();
        return profiles;
    }
    // Puts a real file where the storage expects the movie's video, so that a test can see whether
    // a deletion reaches the disk. The path returned is absolute; the record wants it relative to
    // the storage.
    QString storeMovieFile(const QString &id)
    {
        const QString video = runTask(storage->getMovieVideoPath(movie(id, QStringLiteral("Film ") + id), "mkv"));
        // The storage only names the path, so the folder is created here before the file is
        // opened.
        QDir().mkpath(QFileInfo(video).path());
        QFile file(video);
        // A non-fatal check, because an ASSERT returns without a value and cannot be used in a
        // function that returns a string.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("video");
        return video;
    }
    // Switches and waits for the new profile's load. Tests that look at the moment between the two
    // call setActiveProfileId themselves.
    void switchProfile(const QString &profile)
    {
        provider->setActiveProfileId(profile);
        settle();
    }

    // The download keys linked to the rule, sorted.
    QStringList linksOf(const QString &ruleKey)
    {
        // Works in two steps, since links refer to the rule by its row id and not by its key. A
        // rule that does not exist gives the same empty list as one without links, so check for
        // the rule separately where the difference matters.
        QStringList keys;
        auto job = [&](db::Connection &c) {
            const db::SqlValue key[] = {db::sqlText(ruleKey)};
            const std::optional<db::SyncRuleItem> rule = db::selectOne<db::SyncRuleItem>(c, "global_key = ?", key);
            if (!rule)
                return;
            const db::SqlValue params[] = {rule->id};
            for (const db::SyncRuleDownloadItem &row :
                 db::selectRows<db::SyncRuleDownloadItem>(c, {.where = "sync_rule_id = ?", .params = params}))
                keys << row.downloadGlobalKey;
        };
        runTask(database->run(job));
        keys.sort();
        return keys;
    }
    // The profile is part of the key: "pA|srv:show" and "pB|srv:show" are two rules for the same
    // show.
    static QString ruleKeyOf(const QString &profile, const QString &id)
    {
        return profile + QStringLiteral("|srv:") + id;
    }

    // The provider holds pointers to the objects declared here. It is declared last and so would
    // be destroyed first, even without the reset in TearDown.
    WatchStateNotifier watchEvents;
    WatchPatchPromotionNotifier promotions;
    DeletionNotifier deletions;
    OfflineModeProvider offline;
    std::unique_ptr<DownloadProvider> provider;
};

TEST_F(DownloadProviderStateTest, TwoProfilesShareOneDownloadUntilTheLastOneDeletesIt)
{
    const QString video = storeMovieFile(QStringLiteral("7"));
    // The record keeps the path relative to the storage, and the deletion has to find the file
    // again from that.
    insertRecord(QStringLiteral("7"), "movie", 3, storage->toRelativePath(video), 5'000);
    own(kProfileA, QStringLiteral("7"));
    own(kProfileB, QStringLiteral("7"));
    DownloadProvider &downloads = makeProvider(kProfileB);
    ASSERT_TRUE(downloads.progress().getProgress(keyOf("7")));

    runTask(downloads.deleteDownload(keyOf("7")));
    settle();
    // With A still an owner, deleting removes B's owner row and nothing else; the record and the
    // file stay.
    EXPECT_EQ(ownersOf("7"), QStringList{kProfileA}) << "only B's share went";
    EXPECT_TRUE(record(keyOf("7")));
    EXPECT_TRUE(QFileInfo::exists(video));
    // getProgress filters by the active profile's ownership, while all() covers the whole device.
    // The pair shows that the download was hidden and not lost.
    EXPECT_FALSE(downloads.progress().getProgress(keyOf("7"))) << "hidden from B";
    EXPECT_TRUE(downloads.progress().all().contains(keyOf("7"))) << "still on the device";

    switchProfile(kProfileA);
    ASSERT_TRUE(downloads.progress().getProgress(keyOf("7")));
    // A is now the last owner, so the same call goes all the way: owner row, record, file and the
    // entry in all().
    runTask(downloads.deleteDownload(keyOf("7")));
    settle();
    EXPECT_TRUE(ownersOf("7").isEmpty());
    EXPECT_FALSE(record(keyOf("7")));
    EXPECT_FALSE(QFileInfo::exists(video));
    EXPECT_FALSE(downloads.progress().all().contains(keyOf("7")));
}

TEST_F(DownloadProviderStateTest, ANotificationSaysWhenOnlyOneDownloadsFiguresMoved)
{
    insertRecord(QStringLiteral("9"), "movie", 1, std::nullopt, 1'000);
    own(kProfileA, QStringLiteral("9"));
    DownloadProvider &downloads = makeProvider(kProfileA);
    QList<std::optional<QString>> seen;
    // The key is read inside the slot because it has a value only during the notification. Reading
    // it after the event would always give none.
    QObject::connect(&downloads, &DownloadProvider::changed, &downloads,
                     [&] { seen.append(downloads.progress().progressOnlyChangeKey()); });
    // Draining after each event has it handled before the next one is sent, so that each entry in
    // `seen` belongs to one event.
    const auto send = [&](DownloadProgress event) {
        engine->emitProgressEvent(std::move(event));
        drainEvents();
    };
    // The first event may change the status the load read (the engine's
    // recovery queues a download it finds running).
    send(providerProgressOf(keyOf("9"), DownloadStatus::downloading, 30, 3'000'000));
    seen.clear();
    // Same status and no artwork, only new figures: this is the one event whose notification names
    // the download.
    send(providerProgressOf(keyOf("9"), DownloadStatus::downloading, 40, 4'000'000));
    // The figures move here as well, but the new artwork means that more than the progress has
    // changed, so no key is given.
    DownloadProgress withArtwork = providerProgressOf(keyOf("9"), DownloadStatus::downloading, 50, 5'000'000);
    withArtwork.thumbPath = QStringLiteral("thumb");
    send(withArtwork);
    send(providerProgressOf(keyOf("9"), DownloadStatus::paused, 50, 5'000'000));
    send(providerProgressOf(keyOf("10"), DownloadStatus::paused, 50, 5'000'000)); // not owned: no notification
    // Four events lead to three entries: the key for the figures, none for the artwork, none for
    // the change to paused. Download 10 has no owner and adds nothing.
    EXPECT_EQ(seen, (QList<std::optional<QString>>{keyOf("9"), std::nullopt, std::nullopt}))
            << "the artwork and the status change what other lists show";
    EXPECT_FALSE(downloads.progress().progressOnlyChangeKey()) << "only while it notifies";
}

TEST_F(DownloadProviderStateTest, AnotherProfilesProgressCountsInTheActivityButNotifiesNobody)
{
    insertRecord(QStringLiteral("8"), "movie", 1, std::nullopt, 1'000);
    own(kProfileB, QStringLiteral("8"));
    insertRecord(QStringLiteral("9"), "movie", 1, std::nullopt, 1'000);
    own(kProfileA, QStringLiteral("9"));
    DownloadProvider &downloads = makeProvider(kProfileA);
    QSignalSpy changes(&downloads, &DownloadProvider::changed);

    DownloadProgress event = providerProgressOf(keyOf("8"), DownloadStatus::downloading, 40, 4'000'000);
    engine->emitProgressEvent(event);
    drainEvents();
    // Download 8 belongs to B, so the event is taken into the state without telling A's listeners.
    EXPECT_EQ(changes.count(), 0);
    const DownloadActivitySnapshot snapshot = downloads.connectivity().activitySnapshot();
    // The activity counts the whole device: B's download 8 and A's download 9.
    EXPECT_EQ(snapshot.downloading, 2);
    // The event raised 8 to 4,000,000 bytes, and 9 still has the 1,000 from its record, which
    // makes 4,001,000.
    EXPECT_EQ(snapshot.bytes, 4'001'000);
    EXPECT_FALSE(downloads.progress().getProgress(keyOf("8")));
    // The count is taken just before the call, so that only a transfer call caused by the pause
    // would make a difference.
    const qsizetype calls = transfers.calls.size();
    runTask(downloads.pauseDownload(keyOf("8")));
    EXPECT_EQ(transfers.calls.size(), calls) << "not B's to pause from A";

    // A terminal event without byte counts keeps the last known ones.
    DownloadProgress running = providerProgressOf(keyOf("9"), DownloadStatus::downloading, 80, 5'000'000);
    running.totalBytes = 6'000'000;
    engine->emitProgressEvent(running);
    // The event reports zero for the percentage and the bytes. Taken literally it would wipe the
    // figures of the event before it.
    engine->emitProgressEvent(providerProgressOf(keyOf("9"), DownloadStatus::completed, 0, 0));
    drainEvents();
    // A lower bound: the two events must each be announced, but further notifications are allowed.
    EXPECT_GE(changes.count(), 2);
    const std::optional<DownloadProgress> done = downloads.progress().getProgress(keyOf("9"));
    ASSERT_TRUE(done);
    EXPECT_EQ(done->status, DownloadStatus::completed);
    EXPECT_EQ(done->downloadedBytes, 5'000'000);
    EXPECT_EQ(done->totalBytes, 6'000'000);
    // The percentage stays at 80 and is not raised to 100. The status, not the percentage, tells
    // that the download is finished.
    EXPECT_EQ(done->progress, 80);
}

TEST_F(DownloadProviderStateTest, AQuickSwitchBackLeavesOnlyTheLastProfilesState)
{
    insertRecord(QStringLiteral("1"), "movie", 3);
    own(kProfileA, QStringLiteral("1"));
    insertRecord(QStringLiteral("2"), "movie", 3);
    own(kProfileB, QStringLiteral("2"));
    DownloadProvider &downloads = makeProvider(kProfileA);
    ASSERT_TRUE(downloads.progress().getProgress(keyOf("1")));

    QSignalSpy changes(&downloads, &DownloadProvider::changed);
    // Called directly and not through switchProfile, so that B's load is still under way when the
    // test goes on.
    downloads.setActiveProfileId(kProfileB);
    // The other profile's load may already have run on the database's
    // thread; it never brings back this one's rows.
    EXPECT_FALSE(downloads.progress().getProgress(keyOf("1"))) << "emptied at once";
    downloads.setActiveProfileId(kProfileA);
    settle();
    // Comparing the whole set catches a late result of B's load as well as a missing one of A's.
    EXPECT_EQ(downloads.binding().ownedKeys(), QSet<QString>{keyOf("1")});
    EXPECT_TRUE(downloads.progress().getProgress(keyOf("1")));
    EXPECT_FALSE(downloads.progress().getProgress(keyOf("2")));

    // The signal count is compared without settling, so the check covers a notification sent from
    // within the call itself.
    const int before = int(changes.count());
    downloads.setActiveProfileId(kProfileA);
    EXPECT_EQ(changes.count(), before) << "the same profile again changes nothing";

    // An empty id leaves no active profile. The state empties as on any switch, and there is no
    // owner under whom something could be queued.
    downloads.setActiveProfileId(QString());
    settle();
    EXPECT_TRUE(downloads.progress().owned().isEmpty());
    EXPECT_THROW(downloads._captureQueueOwnership(), StateError) << "an empty id is no profile";
}

TEST_F(DownloadProviderStateTest, QueueingAShowTwiceAtOnceQueuesItOnce)
{
    DownloadProvider &downloads = makeProvider();
    client->descendants.insert(QStringLiteral("show"),
                               {numberedEpisode(QStringLiteral("e1"), 1), numberedEpisode(QStringLiteral("e2"), 2),
                                numberedEpisode(QStringLiteral("e3"), 3)});
    // A QCoro task starts running as soon as it is called, up to its first suspension. The claim
    // on the show is therefore already visible on the next line, before anybody waits for the
    // task.
    QCoro::Task<int> first = downloads.queueDownload(showItem(), client);
    EXPECT_TRUE(downloads.queueing().isQueueing(keyOf("show")));
    // The second request finds the claim taken and returns 0 instead of expanding the show again.
    EXPECT_EQ(runTask(downloads.queueDownload(showItem(), client)), 0);
    EXPECT_EQ(runTask(std::move(first)), 3);
    // The claim has to be given up at the end, or the show could not be queued again later.
    EXPECT_FALSE(downloads.queueing().isQueueing(keyOf("show")));
    settle();
    // Only the episodes are owned. The show itself is kept as metadata and is not a download.
    EXPECT_EQ(downloads.progress().owned().size(), 3);
    EXPECT_TRUE(downloads.metadataSnapshot().contains(keyOf("show"))) << "the container stays stored";
    EXPECT_EQ(ownersOf("e2"), QStringList{kProfileA});
}

TEST_F(DownloadProviderStateTest, NextFiveUnwatchedSkipsWhatTheProfileHoldsAlready)
{
    QList<MediaItem> episodes;
    for (int n = 1; n <= 9; ++n)
        episodes << numberedEpisode(QStringLiteral("e%1").arg(n), n);
    client->descendants.insert(QStringLiteral("show"), episodes);
    // Two episodes are held before the provider loads, so they are known to it when the show is
    // expanded.
    for (const char *held : {"e1", "e2"}) {
        insertRecord(QString::fromLatin1(held), "episode", 3);
        own(kProfileA, QString::fromLatin1(held));
    }
    DownloadProvider &downloads = makeProvider();
    // The cap counts what is newly queued. If e1 and e2 used up places, the run would stop at e5;
    // instead it takes e3 to e7 and leaves e8 and e9.
    const DownloadQueueOptions nextFive{.unwatchedOnly = true, .maxCount = 5, .includeSpecials = true};
    EXPECT_EQ(runTask(downloads.queueDownload(showItem(), client, nextFive)), 5);
    settle();
    for (const char *queued : {"e3", "e4", "e5", "e6", "e7"})
        EXPECT_EQ(ownersOf(QString::fromLatin1(queued)), QStringList{kProfileA}) << queued;
    for (const char *left : {"e8", "e9"})
        EXPECT_TRUE(ownersOf(QString::fromLatin1(left)).isEmpty()) << left;
}

TEST_F(DownloadProviderStateTest, AMovieOnTheDeviceIsClaimedOnce)
{
    insertRecord(QStringLiteral("7"), "movie", 3);
    own(kProfileB, QStringLiteral("7"));
    DownloadProvider &downloads = makeProvider(kProfileA);
    const MediaItem film = movie(QStringLiteral("7"), QStringLiteral("Film"));
    // The movie is already on the device for B, so queueing it for A only adds an owner row, and
    // that counts as 1. The second call finds A among the owners and returns 0.
    EXPECT_EQ(runTask(downloads.queueDownload(film, client)), 1);
    EXPECT_EQ(ownersOf("7"), (QStringList{kProfileA, kProfileB}));
    EXPECT_EQ(runTask(downloads.queueDownload(film, client)), 0);
    EXPECT_TRUE(downloads.progress().isDownloaded(keyOf("7")));
    EXPECT_EQ(client->resolveCalls, 0) << "nothing new is downloaded";
}

TEST_F(DownloadProviderStateTest, AProfileSwitchMidExpansionWritesNothingForTheNewProfile)
{
    client->descendants.insert(QStringLiteral("show"),
                               {numberedEpisode(QStringLiteral("e1"), 1), numberedEpisode(QStringLiteral("e2"), 2),
                                numberedEpisode(QStringLiteral("e3"), 3)});
    DownloadProvider &downloads = makeProvider(kProfileA);
    // The gate stops the expansion at a known point, so that the profile can be switched exactly
    // in the middle of it.
    Promise<void> gate;
    int fetches = 0;
    client->beforeCall = [&](QString name) -> QCoro::Task<void> {
        // Only fetchItem calls are counted, because the name is compared first, and only the
        // fourth one waits. Later fetches pass, so a single setValue is enough to let everything
        // finish.
        if (name == QLatin1String("fetchItem") && ++fetches == 4)
            co_await gate.future();
    };
    QCoro::Task<int> expansion = downloads.queueDownload(showItem(), client);
    settle();
    ASSERT_EQ(fetches, 4) << "held at the second episode (after the first with its show and season)";
    // The switch happens while the expansion is suspended. It resumes afterwards with an ownership
    // that is no longer current.
    downloads.setActiveProfileId(kProfileB);
    gate.setValue();
    // The result is 0 although the first episode had been dealt with before the switch.
    EXPECT_EQ(runTask(std::move(expansion)), 0) << "a stale expansion reports nothing";
    settle();
    // Only B is ruled out here. e1 was handled while A was active, so an owner row of A's would be
    // legitimate.
    for (const char *id : {"e1", "e2", "e3"})
        EXPECT_FALSE(ownersOf(QString::fromLatin1(id)).contains(kProfileB)) << id;
    EXPECT_TRUE(ownersOf("e3").isEmpty()) << "never reached";
    EXPECT_TRUE(downloads.binding().ownedKeys().isEmpty());
    // The claim must not survive the switch either, or B would see the show as being queued with
    // nothing at work on it.
    EXPECT_FALSE(downloads.queueing().isQueueing(keyOf("show")));
    EXPECT_FALSE(downloads.metadataSnapshot().contains(keyOf("show")));
}

TEST_F(DownloadProviderStateTest, OnMobileOnlyWithWifiOnlyNothingIsQueued)
{
    SettingsService &settings = loadSettings();
    runTask(settings.write(SettingsCatalogue::downloadOnWifiOnly, true));
    // Mobile is made the only link before the provider exists, both in the fixture's list and in
    // the offline source that the provider is given.
    links = QStringList{connectivity::mobile};
    offline.applyConnectivityResults({connectivity::mobile});
    DownloadProvider &downloads = makeProvider();
    const MediaItem film = movie(QStringLiteral("5"), QStringLiteral("Film"));
    // Caught by hand and not with EXPECT_THROW, because the text of the exception is checked as
    // well.
    try {
        runTask(downloads.queueDownload(film, client));
        ADD_FAILURE() << "queued on cellular";
    } catch (const CellularDownloadBlockedException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Downloads are blocked on cellular. Use Wi-Fi or change the setting."));
    }
    // The refusal leaves nothing behind: no claim, no owner row and no record.
    EXPECT_FALSE(downloads.queueing().isQueueing(film.globalKey()));
    EXPECT_TRUE(ownersOf("5").isEmpty());
    EXPECT_FALSE(record(film.globalKey()));

    const DownloadProviderActions actions(&downloads);
    // Having a provider to queue with is one question and the present connection another.
    // canQueueDownloads stays true on mobile, and ensureQueueAllowed is what refuses.
    EXPECT_TRUE(actions.canQueueDownloads());
    EXPECT_THROW(actions.ensureQueueAllowed(), CellularDownloadBlockedException);
    // Wi-Fi beside mobile is enough. Only the offline source is told, so the check follows its
    // current links and needs no new provider.
    offline.applyConnectivityResults({connectivity::mobile, connectivity::wifi});
    EXPECT_NO_THROW(actions.ensureQueueAllowed());
}

TEST_F(DownloadProviderStateTest, AutoDeleteTakesOnlyWatchedFinishedEpisodesAndMovies)
{
    struct Seed
    {
        const char *id;
        MediaKind kind;
        int status;
        bool watched;
    };
    // Seed 1 meets every condition, and 2 to 5 each fail exactly one of them, so a kept record
    // points at the rule that kept it. Seed 6 counts as unwatched until the overlay is applied.
    const std::vector<Seed> seeds{
            {"1", MediaKind::movie, 3, true}, // removed
            {"2", MediaKind::movie, 3, true}, // open in the player
            {"3", MediaKind::movie, 1, true}, // still downloading
            {"4", MediaKind::movie, 3, false}, // not watched
            {"5", MediaKind::track, 3, true}, // neither episode nor movie
            {"6", MediaKind::episode, 3, false}, // watched offline, below
    };
    for (const Seed &seed : seeds) {
        // The row of the track says "episode" as well. What keeps seed 5 from being deleted is
        // therefore the kind in its metadata, put in below.
        insertRecord(QString::fromLatin1(seed.id), seed.kind == MediaKind::movie ? "movie" : "episode", seed.status);
        own(kProfileA, QString::fromLatin1(seed.id));
    }
    DownloadProvider &downloads = makeProvider();
    for (const Seed &seed : seeds) {
        const QString id = QString::fromLatin1(seed.id);
        // Stored after the load, so that these items with their view counts are the ones the
        // deletion looks at.
        downloads.metadataStore().put(keyOf(id),
                                      MediaItem::create(MediaBackend::plex, id, seed.kind,
                                                        {.title = QStringLiteral("Title ") + id,
                                                         .viewCount = seed.watched ? 1 : 0,
                                                         .serverId = QStringLiteral("srv")}));
    }
    // The mark the profile made offline, under its scope on the server.
    const std::optional<QString> scope =
            runTask(engine->metadata().profileClientScopeIdForServer(QStringLiteral("srv"), kProfileA));
    auto job = [&scope](db::Connection &c) {
        c.execute("INSERT INTO offline_watch_progress (profile_id, server_id, client_scope_id, rating_key, global_key, "
                  "action_type, should_mark_watched, created_at, updated_at) VALUES ('pA', 'srv', ?, '6', 'srv:6', "
                  "'watched', 0, 1, 1)",
                  {scope ? db::sqlText(*scope) : db::sqlNull()});
    };
    // The row arrives after the provider has loaded, which is why the overlay is applied again by
    // hand on the next line.
    runTask(database->run(job));
    runTask(downloads._applyOfflineWatchOverlay());
    // metadataSnapshot() gives the items as stored, metadata() the same items with the active
    // profile's offline marks laid over them. The deletion has to go by the second, or seed 6
    // would be kept.
    EXPECT_FALSE(downloads.metadataSnapshot().value(keyOf("6"))->isWatched()) << "the stored item stays as it was";
    EXPECT_TRUE(downloads.metadata().value(keyOf("6"))->isWatched()) << "the overlay shows the offline mark";

    // The argument is the key of the item open in the player. Seed 2 would otherwise qualify just
    // as seed 1 does.
    const QStringList removed = runTask(downloads.autoDeleteWatchedDownloads(keyOf("2")));
    settle();
    // The result holds the titles of the removed items, not their keys.
    EXPECT_EQ(removed, (QStringList{"Title 1", "Title 6"}));
    for (const char *gone : {"1", "6"})
        EXPECT_FALSE(record(keyOf(gone))) << gone;
    for (const char *kept : {"2", "3", "4", "5"})
        EXPECT_TRUE(record(keyOf(kept))) << kept;
}

TEST_F(DownloadProviderStateTest, DeletingAShowTakesItsOwnedEpisodesOnItsServerAndNotifiesOnce)
{
    for (const char *id : {"e1", "e2", "x1"}) {
        insertRecord(QString::fromLatin1(id), "episode", 3);
        own(kProfileA, QString::fromLatin1(id));
    }
    insertRecord(QStringLiteral("e3"), "episode", 3);
    own(kProfileB, QStringLiteral("e3")); // the same show, another profile's
    DownloadProvider &downloads = makeProvider();
    // Items are put in after the load because the rows inserted above carry no show id. Without
    // them nothing would tie e1 and e2 to the show.
    downloads.metadataStore().put(keyOf("show"), showItem());
    for (const char *id : {"e1", "e2", "e3"})
        downloads.metadataStore().put(keyOf(id), numberedEpisode(QString::fromLatin1(id), 1));
    downloads.metadataStore().put(
            keyOf("x1"), numberedEpisode(QStringLiteral("x1"), 1, QStringLiteral("s2"), QStringLiteral("other")));
    QStringList deleted;
    const NotifierSubscription listening =
            deletions.listen([&](const DeletionEvent &event) { deleted << event.globalKey; });
    // Created after the metadata is in place, so that the count covers the deletion alone.
    QSignalSpy changes(&downloads, &DownloadProvider::changed);

    runTask(downloads.deleteDownload(keyOf("show")));
    settle();
    // The leaves are announced first and the show itself last. e3 is missing because it belongs to
    // B and stays on the device.
    EXPECT_EQ(deleted, (QStringList{keyOf("e1"), keyOf("e2"), keyOf("show")}));
    EXPECT_EQ(changes.count(), 1) << "one notification for the whole show";
    EXPECT_FALSE(record(keyOf("e1")));
    EXPECT_FALSE(record(keyOf("e2")));
    EXPECT_TRUE(record(keyOf("e3"))) << "not this profile's";
    EXPECT_TRUE(record(keyOf("x1"))) << "another show's";
}

TEST_F(DownloadProviderStateTest, RemovingAConnectionReleasesOnlyItsServersDownloads)
{
    insertRecord(QStringLiteral("1"), "movie", 3);
    own(kProfileA, QStringLiteral("1"));
    own(kProfileB, QStringLiteral("1"));
    // insertRecord and own() are fixed to "srv", so a download on a second server needs its own
    // insert and its own owner row.
    auto otherServer = [this](const char *id) {
        auto job = [id](db::Connection &c) {
            c.execute("INSERT INTO downloaded_media (server_id, rating_key, global_key, type, status) VALUES "
                      "('far', ?, ?, 'movie', 3)",
                      {db::sqlText(QString::fromLatin1(id)), db::sqlText(QStringLiteral("far:") + id)});
        };
        runTask(database->run(job));
        runTask(engine->records().addDownloadOwner(QStringLiteral("plex"), QStringLiteral("far"),
                                                   QStringLiteral("far:") + id, kProfileA));
    };
    otherServer("2");
    DownloadProvider &downloads = makeProvider();
    // Works on the named profile and the named servers only. Download 1 loses A but keeps its
    // record because of B, and "far:2" is left alone although A owns it.
    runTask(downloads.releaseDownloadsForProfileServers(kProfileA, {QStringLiteral("srv")}));
    settle();
    EXPECT_EQ(ownersOf("1"), QStringList{kProfileB}) << "shared: only A's share went";
    EXPECT_TRUE(record(keyOf("1")));
    EXPECT_TRUE(record(QStringLiteral("far:2"))) << "another server's";
    EXPECT_TRUE(downloads.binding().ownedKeys().contains(QStringLiteral("far:2")));
    EXPECT_FALSE(downloads.binding().ownedKeys().contains(keyOf("1")));

    // Without a list of servers this releases whatever the profile still holds. Here that is
    // "far:2", which has no other owner and is therefore deleted.
    runTask(downloads.deleteDownloadsForProfile(kProfileA));
    settle();
    EXPECT_FALSE(record(QStringLiteral("far:2"))) << "A was its last owner";
    EXPECT_TRUE(downloads.binding().ownedKeys().isEmpty());
}

TEST_F(DownloadProviderStateTest, TheRulesFollowTheActiveProfile)
{
    DownloadProvider &downloads = makeProvider(kProfileA);
    // The rule is created for the active profile, which is why its key starts with "pA".
    runTask(downloads.syncRules().createSyncRule(showRuleKeeping(2)));
    const QString ruleKey = ruleKeyOf(kProfileA, QStringLiteral("show"));
    const DownloadProviderActions actions(&downloads);
    ASSERT_TRUE(actions.hasSyncRule(ruleKey));
    const std::optional<SyncRuleSummary> summary = actions.syncRule(ruleKey);
    ASSERT_TRUE(summary);
    EXPECT_TRUE(summary->enabled);
    EXPECT_EQ(summary->episodeCount, 2);
    EXPECT_EQ(downloads.syncRuleTitle(ruleKey), QStringLiteral("The Show"));
    // The event names only the episode, its server and its parents. No rule exists for e1 itself,
    // so the match has to come through the show among the parents.
    WatchStateEvent watched;
    watched.itemId = QStringLiteral("e1");
    watched.serverId = QStringLiteral("srv");
    watched.parents = {QStringLiteral("sea"), QStringLiteral("show")};
    EXPECT_TRUE(downloads.syncRuleKeysForWatchEvent(watched).contains(ruleKey)) << "the episode's show has the rule";

    // A switch empties the rules at once; B has none of its own.
    downloads.setActiveProfileId(kProfileB);
    EXPECT_TRUE(downloads.syncRules().syncRules().isEmpty()) << "cleared with the switch";
    EXPECT_FALSE(downloads.syncRuleTitle(ruleKey));
    settle();
    EXPECT_TRUE(downloads.syncRules().syncRules().isEmpty());

    // Away and back at once: only A's rules, once.
    downloads.setActiveProfileId(kProfileA);
    downloads.setActiveProfileId(kProfileB);
    downloads.setActiveProfileId(kProfileA);
    settle();
    ASSERT_EQ(downloads.syncRules().syncRules().size(), 1);
    EXPECT_TRUE(actions.hasSyncRule(ruleKey));

    // A provider started afresh loads them with the downloads.
    MemoryLogOutput::clearLogs();
    // This replaces the provider behind `downloads` and `actions`, so from here on only `again` is
    // used.
    DownloadProvider &again = makeProvider(kProfileA);
    EXPECT_TRUE(again.syncRules().hasSyncRule(ruleKey));
    EXPECT_TRUE(loggedContaining(QStringLiteral("metadata entries, and 1 sync rules")));

    // The seam removes the rule; the sign-out detach forgets whatever is left.
    runTask(DownloadProviderActions(&again).deleteSyncRule(ruleKey));
    EXPECT_FALSE(again.syncRules().hasSyncRule(ruleKey));
    // The rule must be gone from the database too, or the next load would bring it back.
    EXPECT_FALSE(runTask(database->getSyncRule(ruleKey)));
    runTask(again.syncRules().createSyncRule(showRuleKeeping(3)));
    // A second rule is created just for this step, so that there is something left for the detach
    // to clear.
    runTask(again.detachDownloadsForLogout());
    EXPECT_TRUE(again.syncRules().syncRules().isEmpty());
    EXPECT_TRUE(again.syncRuleKeysForWatchEvent(watched).isEmpty()) << "no profile, no keys";
}

TEST_F(DownloadProviderStateTest, ARuleRunQueuesTheMissingEpisodesThroughTheProvider)
{
    QList<MediaItem> episodes;
    for (int n = 1; n <= 5; ++n) {
        episodes << numberedEpisode(QStringLiteral("e%1").arg(n), n);
        // The episodes are registered by id as well as under the show, since SetUp has emptied the
        // client's items.
        client->items.insert(episodes.last().id(), episodes.last());
    }
    client->descendants.insert(QStringLiteral("show"), episodes);
    client->items.insert(QStringLiteral("show"), showItem());
    insertRecord(QStringLiteral("e1"), "episode", 3);
    own(kProfileA, QStringLiteral("e1"));
    DownloadProvider &downloads = makeProvider(kProfileA);
    // The rule keeps 2 and A holds e1, so exactly one episode is missing and the run should stop
    // after e2.
    runTask(downloads.syncRules().createSyncRule(showRuleKeeping(2)));
    const QString ruleKey = ruleKeyOf(kProfileA, QStringLiteral("show"));
    const ProviderRuleServers servers(client);
    MemoryLogOutput::clearLogs();

    // Runs with the test's own servers, which know "srv". The calls further down use a manager
    // without servers to show the opposite.
    const std::optional<SyncRuleResult> result = runTask(downloads.syncRules().executeSyncRuleFor(ruleKey, servers));
    settle();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->queuedCount, 1);
    EXPECT_EQ(result->title, QStringLiteral("The Show"));
    EXPECT_TRUE(logged(QStringLiteral("Sync rule %1: queued 1 episodes (had 1/2)").arg(ruleKey)));
    EXPECT_EQ(ownersOf("e2"), QStringList{kProfileA});
    EXPECT_TRUE(record(keyOf("e2"))) << "handed to the engine";
    EXPECT_TRUE(downloads.progress().getProgress(keyOf("e2")));
    EXPECT_TRUE(ownersOf("e3").isEmpty());
    // Links cover all that the rule keeps, not just what this run queued; e1 was there before and
    // gets its link now.
    EXPECT_EQ(linksOf(ruleKey), (QStringList{keyOf("e1"), keyOf("e2")})) << "the held episode is linked too";
    const std::optional<db::SyncRuleItem> stored = runTask(database->getSyncRule(ruleKey));
    EXPECT_TRUE(stored->lastExecutedAt);
    EXPECT_TRUE(stored->downloadLinksInitialized);

    // Held 2 of 2 now: nothing more; through the application's servers the
    // server is unknown and the run gives nothing.
    EXPECT_FALSE(runTask(downloads.syncRules().executeSyncRuleFor(ruleKey, servers))) << "no deficit";
    EXPECT_EQ(ownersOf("e3"), QStringList());
    MultiServerManager none{MultiServerManagerOptions{}};
    // Neither an unknown server nor an unknown rule throws; both end in zero new downloads.
    EXPECT_EQ(runTask(downloads.executeSyncRuleFor(ruleKey, none)).newDownloads, 0);
    EXPECT_EQ(runTask(downloads.executeSyncRuleFor(ruleKeyOf(kProfileA, QStringLiteral("nothing")), none)).newDownloads,
              0);
    EXPECT_TRUE(runTask(downloads.executeSyncRules(none, true)).isEmpty());
}

TEST_F(DownloadProviderStateTest, OnlyActiveOwnedDownloadsAreLinkedToARule)
{
    struct Seed
    {
        const char *id;
        int status;
        // Points at one of the two profile constants, which live as long as the program.
        const QString *owner;
    };
    // Five downloads of A's with five different statuses, and one completed download of B's that
    // differs from the first only in its owner.
    const std::vector<Seed> seeds{{"1", 3, &kProfileA}, {"2", 1, &kProfileA}, {"3", 2, &kProfileA},
                                  {"4", 4, &kProfileA}, {"5", 5, &kProfileA}, {"6", 3, &kProfileB}};
    for (const Seed &seed : seeds) {
        insertRecord(QString::fromLatin1(seed.id), "movie", seed.status);
        own(*seed.owner, QString::fromLatin1(seed.id));
    }
    DownloadProvider &downloads = makeProvider(kProfileA);
    runTask(downloads.syncRules().createSyncRule(
            {.serverId = QStringLiteral("srv"),
             .ratingKey = QStringLiteral("list"),
             .targetType = QStringLiteral("playlist"),
             .item = MediaItem::create(MediaBackend::plex, QStringLiteral("list"), MediaKind::playlist,
                                       {.title = QStringLiteral("Mix"), .serverId = QStringLiteral("srv")})}));
    const QString ruleKey = ruleKeyOf(kProfileA, QStringLiteral("list"));
    // Taken as a copy, since the switches below empty the provider's rules. The copy still names
    // the same stored rule when A is back.
    const db::SyncRuleItem rule = *downloads.syncRules().syncRule(ruleKey);

    // An ownership from before a switch away and back links nothing.
    const QueueOwnership stale = downloads._captureQueueOwnership();
    switchProfile(kProfileB);
    switchProfile(kProfileA);
    ASSERT_TRUE(downloads.syncRules().hasSyncRule(ruleKey));
    runTask(downloads._associateSyncRuleDownload(rule, keyOf("1"), stale));
    EXPECT_TRUE(linksOf(ruleKey).isEmpty()) << "stale ownership";

    // Captured after the last switch and therefore current. What decides now is the status and the
    // owner of each download.
    const QueueOwnership ownership = downloads._captureQueueOwnership();
    for (const Seed &seed : seeds)
        runTask(downloads._associateSyncRuleDownload(rule, keyOf(QString::fromLatin1(seed.id)), ownership));
    // Completed, downloading and paused are held; failed, cancelled and B's are not.
    EXPECT_EQ(linksOf(ruleKey), (QStringList{keyOf("1"), keyOf("2"), keyOf("3")}));
}

TEST_F(DownloadProviderStateTest, AListDownloadThroughTheDialogsRequestsLinksItsLeaves)
{
    insertRecord(QStringLiteral("m1"), "movie", 3);
    own(kProfileA, QStringLiteral("m1"));
    DownloadProvider &downloads = makeProvider(kProfileA);
    // The manager knows no servers. The requests below are given the client directly and do not
    // depend on it.
    MultiServerManager servers{MultiServerManagerOptions{}};
    ProviderDownloadRequests requests(downloads, servers);
    runTask(requests.syncRules().createSyncRule(
            {.serverId = QStringLiteral("srv"),
             .ratingKey = QStringLiteral("list"),
             .targetType = QStringLiteral("playlist"),
             .item = MediaItem::create(MediaBackend::plex, QStringLiteral("list"), MediaKind::playlist,
                                       {.title = QStringLiteral("Mix"), .serverId = QStringLiteral("srv")}),
             .downloadFilter = QStringLiteral("all")}));
    const QString ruleKey = ruleKeyOf(kProfileA, QStringLiteral("list"));
    // Starts out false, so that the later check for true proves that the list download set it.
    ASSERT_FALSE(requests.syncRules().syncRule(ruleKey)->downloadLinksInitialized);
    const QList<MediaItem> items{movie(QStringLiteral("m1"), QStringLiteral("Held")),
                                 movie(QStringLiteral("m2"), QStringLiteral("New"))};

    // The result counts only m2, because A already holds m1. The links cover both, for the rule
    // has to know each leaf of the list that it keeps.
    EXPECT_EQ(runTask(requests.queueListDownload(items, client, DownloadFilter::all,
                                                 requests.syncRules().syncRule(ruleKey))),
              1);
    settle();
    EXPECT_EQ(ownersOf("m2"), QStringList{kProfileA});
    EXPECT_EQ(linksOf(ruleKey), (QStringList{keyOf("m1"), keyOf("m2")}));
    // The flag is checked in the provider's own copy and in the database, as the two are read from
    // different places.
    EXPECT_TRUE(requests.syncRules().syncRule(ruleKey)->downloadLinksInitialized) << "the mirror too";
    EXPECT_TRUE(runTask(database->getSyncRule(ruleKey))->downloadLinksInitialized);

    // The single download of a movie goes through the same provider.
    EXPECT_EQ(runTask(requests.queueDownload(movie(QStringLiteral("m3"), QStringLiteral("Third")), client, {}, {})), 1);
    EXPECT_EQ(ownersOf("m3"), QStringList{kProfileA});
}

TEST_F(DownloadProviderStateTest, TheEngineInstallsTheLocationTheProviderIsGiven)
{
    SettingsService &settings = loadSettings();
    // The storage gets the settings before the provider is made, because the location it installs
    // is read from them and written back to them.
    storage->initialize(settings);
    DownloadProvider &downloads = makeProvider(kProfileA);
    const QString chosen = root.path() + QStringLiteral("/chosen");

    // One call has to change three things together: the stored path, its type and the path that
    // the storage uses from now on.
    runTask(downloads.setDownloadLocation(chosen));
    EXPECT_EQ(settings.read(SettingsCatalogue::customDownloadPath), chosen);
    EXPECT_EQ(settings.read(SettingsCatalogue::customDownloadPathType), QStringLiteral("file"));
    EXPECT_EQ(storage->getCurrentDownloadPathDisplay(), chosen);

    runTask(downloads.resetDownloadLocation());
    // Both settings end up unset, not empty, and the storage returns to a location of its own.
    EXPECT_FALSE(settings.read(SettingsCatalogue::customDownloadPath));
    EXPECT_FALSE(settings.read(SettingsCatalogue::customDownloadPathType));
    EXPECT_NE(storage->getCurrentDownloadPathDisplay(), chosen);

    // Given only a database and never attached to an engine. Setting and resetting both need the
    // engine, so they must fail with a StateError.
    DownloadProvider unattached([this]() -> AppDatabase & { return *database; });
    EXPECT_THROW(runTask(unattached.setDownloadLocation(chosen)), StateError) << "no engine to install it";
    EXPECT_THROW(runTask(unattached.resetDownloadLocation()), StateError);
}

} // namespace zorvan::test
