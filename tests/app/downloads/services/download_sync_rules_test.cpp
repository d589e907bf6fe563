/*
 * Runs DownloadSyncRules against a fake host, scripted list contents and a real rule table. A test
 * fills client->children with the leaves of a list, creates a rule and runs it; the host then
 * shows what was queued, deleted and announced, and the database holds the links from rule to
 * download. Removing a rule with its downloads relies on those links, so a test that expects
 * deletions has to run the rules first. Rule keys have the form profile|server:item, and
 * host.profile decides which rules are loaded.
 */
#include "app/downloads/services/download_sync_rules.h"

#include "app/media/events/watch_state_notifier.h"
#include "sync_rule_test_support.h"
#include "tests/support/memory_log.h"

using namespace zorvan;
using namespace zorvan::test;

namespace {

MediaItem syncRuleMovie(const QString &id)
{
    return MediaItem::create(MediaBackend::plex, id, MediaKind::movie,
                             {.title = QStringLiteral("Movie ") + id, .serverId = QStringLiteral("s1")});
}

// Carries no server id, unlike the movies. The rule's creation names the server separately.
MediaItem syncRulePlaylist(const QString &id)
{
    return MediaItem::create(MediaBackend::plex, id, MediaKind::playlist, {.title = QStringLiteral("List ") + id});
}

class DownloadSyncRulesTest : public SyncRuleFixture
{
protected:
    // The item is a playlist even when type says "collection"; the rule goes by targetType. Title
    // and key both come from id: "pl" gives "List pl" and, under profile p1, the key p1|s1:pl.
    void createList(const QString &id, const QString &type = QStringLiteral("playlist"),
                    const QString &filter = QStringLiteral("all"))
    {
        const SyncRuleCreation creation{.serverId = QStringLiteral("s1"),
                                        .ratingKey = id,
                                        .targetType = type,
                                        .item = syncRulePlaylist(id),
                                        .downloadFilter = filter};
        runTask(rules.createSyncRule(creation));
    }
    // Returns the failure instead of throwing it. A null pointer means success, so ASSERT_FALSE on
    // the result reads as "the removal worked".
    std::exception_ptr removeWithDownloads(const QString &key)
    {
        return failureOf(rules.deleteSyncRuleAndDownloads(key, static_cast<const SyncRuleServers &>(servers)));
    }

    // Declared before rules, which is built on it and is destroyed first.
    FakeSyncRuleHost host;
    DownloadSyncRules rules{host, executorServices()};
};

// A null pointer gives false, so a call that succeeded does not pass for one that failed. Types
// derived from E match as well, and an error of another type is swallowed and gives false.
template <typename E>
bool failedWithError(const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const E &) {
        return true;
    } catch (...) {}
    return false;
}

} // namespace

TEST_F(DownloadSyncRulesTest, CreatingAnExistingRuleUpdatesItInPlace)
{
    // Sets no filter and nothing about specials, so the log line below also pins the defaults:
    // unwatched, specials included.
    const SyncRuleCreation creation{.serverId = QStringLiteral("s1"),
                                    .ratingKey = QStringLiteral("show"),
                                    .targetType = QStringLiteral("show"),
                                    .episodeCount = 10,
                                    .mediaIndex = 1,
                                    .item = MediaItem::create(MediaBackend::plex, QStringLiteral("show"),
                                                              MediaKind::show, {.title = QStringLiteral("The Show")})};
    runTask(rules.createSyncRule(creation));
    const QString key = QStringLiteral("p1|s1:show");
    ASSERT_TRUE(rules.hasSyncRule(key));
    EXPECT_EQ(host.notifications, 1);
    // The item is kept with its server, so the rule's title shows offline.
    ASSERT_TRUE(host.metadataFor(QStringLiteral("s1:show")));
    EXPECT_EQ(host.metadataFor(QStringLiteral("s1:show"))->serverId(), QStringLiteral("s1"));
    EXPECT_EQ(rules.syncRuleTitle(key), QStringLiteral("The Show"));
    EXPECT_TRUE(logged(QStringLiteral("Created sync rule: p1|s1:show (show, filter=unwatched, keep 10, "
                                      "includeSpecials=true)")));

    // Switched off before the second creation, to show that updating a rule does not switch it on
    // again.
    runTask(rules.setSyncRuleEnabled(key, false));
    const qint64 createdAt = rules.syncRule(key)->createdAt;
    // One minute passes, so a creation time that was written anew would differ from the saved one.
    clock.advance(60'000);
    SyncRuleCreation again = creation;
    again.episodeCount = 3;
    again.mediaIndex = 2;
    again.downloadFilter = QStringLiteral("all");
    runTask(rules.createSyncRule(again));
    ASSERT_EQ(rules.syncRules().size(), 1);
    const db::SyncRuleItem rule = rules.syncRules().first();
    EXPECT_EQ(rule.episodeCount, 3);
    EXPECT_EQ(rule.mediaIndex, 2);
    EXPECT_EQ(rule.downloadFilter, QStringLiteral("all"));
    EXPECT_FALSE(rule.enabled);
    EXPECT_EQ(rule.createdAt, createdAt);

    // A new mirror reads the same rule back; without a profile nothing is kept.
    DownloadSyncRules reloaded(host, executorServices());
    runTask(reloaded.loadSyncRules());
    EXPECT_EQ(reloaded.syncRules().size(), 1);
    host.profile.reset();
    // The row is still in the database; without a profile the reload empties the mirror instead of
    // keeping the rules of the last one.
    runTask(reloaded.loadSyncRules());
    EXPECT_TRUE(reloaded.syncRules().isEmpty());
    EXPECT_TRUE(failedWithError<StateError>(failureOf(rules.updateSyncRuleCount(key, 4))));
}

TEST_F(DownloadSyncRulesTest, KeysFollowTheActiveProfile)
{
    WatchStateEvent event;
    event.itemId = QStringLiteral("ep1");
    event.serverId = QStringLiteral("s1");
    event.parents = {QStringLiteral("season1"), QStringLiteral("show")};
    // No rule exists in this test, so the keys are built from the event and not looked up. The
    // item comes first, then its parents in their order.
    EXPECT_EQ(
            rules.syncRuleKeysForWatchEvent(event),
            (QStringList{QStringLiteral("p1|s1:ep1"), QStringLiteral("p1|s1:season1"), QStringLiteral("p1|s1:show")}));
    // A profile passed in wins over the active one, p1.
    EXPECT_EQ(rules.syncRuleKeyFor(QStringLiteral("s1"), QStringLiteral("9"), QStringLiteral("p2")),
              QStringLiteral("p2|s1:9"));
    // The profile is set but holds no text. A single key then loses its prefix, while a watch
    // event yields no keys at all.
    host.profile = QString();
    EXPECT_EQ(rules.syncRuleKeyFor(QStringLiteral("s1"), QStringLiteral("9")), QStringLiteral("s1:9"));
    EXPECT_TRUE(rules.syncRuleKeysForWatchEvent(event).isEmpty());
}

TEST_F(DownloadSyncRulesTest, RemovingAPlaylistRuleDeletesOnlyItsExclusiveDownloads)
{
    client->children.insert(QStringLiteral("pl"),
                            {syncRuleMovie(QStringLiteral("mA")), syncRuleMovie(QStringLiteral("mB"))});
    client->children.insert(QStringLiteral("pl2"), {syncRuleMovie(QStringLiteral("mB"))});
    createList(QStringLiteral("pl"));
    createList(QStringLiteral("pl2"));
    host.metadata.insert(QStringLiteral("s1:mA"), syncRuleMovie(QStringLiteral("mA")));
    // Both rules run: mA and mB are queued and linked; pl2 links mB too.
    EXPECT_EQ(runTask(rules.executeSyncRules(static_cast<const SyncRuleServers &>(servers), true)),
              (QStringList{QStringLiteral("List pl (2)")}));
    // mB is wanted by both lists but queued once. pl2 adds nothing new, which is why only "List pl
    // (2)" is reported above.
    EXPECT_EQ(host.queued, (QStringList{QStringLiteral("s1:mA"), QStringLiteral("s1:mB")}));

    const int before = host.notifications;
    ASSERT_FALSE(removeWithDownloads(QStringLiteral("p1|s1:pl")));
    // mB stays because pl2 still links it; mA was linked by pl alone.
    EXPECT_EQ(host.deleted, QStringList{QStringLiteral("s1:mA")});
    EXPECT_EQ(host.announced, QStringList{QStringLiteral("s1:mA")});
    // Back at zero, so the bulk section opened for the deletion was closed again.
    EXPECT_EQ(host.bulkDepth, 0);
    EXPECT_FALSE(rules.hasSyncRule(QStringLiteral("p1|s1:pl")));
    EXPECT_FALSE(runTask(database->getSyncRule(QStringLiteral("p1|s1:pl"))));
    EXPECT_FALSE(host.metadata.contains(QStringLiteral("s1:pl")));
    EXPECT_GT(host.notifications, before);
    EXPECT_TRUE(logged(QStringLiteral("Deleted sync rule and 1 associated downloads: p1|s1:pl")));

    // A list without any download goes too.
    client->children.insert(QStringLiteral("empty"), {});
    createList(QStringLiteral("empty"), QStringLiteral("collection"));
    ASSERT_FALSE(removeWithDownloads(QStringLiteral("p1|s1:empty")));
    EXPECT_FALSE(rules.hasSyncRule(QStringLiteral("p1|s1:empty")));
    // Still the one deletion of mA from before.
    EXPECT_EQ(host.deleted.size(), 1);
}

TEST_F(DownloadSyncRulesTest, CleanupIsRefusedDuringARunOrWhenLinksCannotBeKnown)
{
    client->children.insert(QStringLiteral("pl"), {syncRuleMovie(QStringLiteral("mA"))});
    client->children.insert(QStringLiteral("pl2"), {syncRuleMovie(QStringLiteral("mB"))});
    createList(QStringLiteral("pl"));
    const QString key = QStringLiteral("p1|s1:pl");

    // During a rule run the removal is refused and nothing changes.
    std::exception_ptr during;
    // The hook runs while the rule is queueing its leaf, which puts the removal attempt in the
    // middle of the run. The failure is kept and checked after the run has ended.
    host.duringQueue = [&]() -> QCoro::Task<void> {
        during = removeWithDownloads(key);
        co_return;
    };
    ASSERT_TRUE(runTask(rules.executeSyncRuleFor(key, static_cast<const SyncRuleServers &>(servers))));
    EXPECT_TRUE(failedWithError<SyncRuleCleanupBusyException>(during));
    EXPECT_TRUE(rules.hasSyncRule(key));
    // A refused removal must not leave the rule switched off.
    EXPECT_TRUE(rules.syncRule(key)->enabled);
    EXPECT_TRUE(host.deleted.isEmpty());

    // Another list rule on the server still lacks its links and the server is
    // offline: the downloads cannot be told apart.
    createList(QStringLiteral("pl2"));
    servers.offline.insert(QStringLiteral("s1"));
    EXPECT_TRUE(failedWithError<SyncRuleCleanupUnavailableException>(removeWithDownloads(key)));
    EXPECT_TRUE(rules.hasSyncRule(key));
    EXPECT_TRUE(host.deleted.isEmpty());
    // The running mark is cleared on failure too; otherwise later removals would be refused as
    // busy.
    EXPECT_FALSE(rules.isCleanupRunning());
}

TEST_F(DownloadSyncRulesTest, ShowRulesAreRemovedWithoutTheirDownloads)
{
    const SyncRuleCreation creation{.serverId = QStringLiteral("s1"),
                                    .ratingKey = QStringLiteral("show"),
                                    .targetType = QStringLiteral("show"),
                                    .episodeCount = 2,
                                    .item = syncShow()};
    runTask(rules.createSyncRule(creation));
    host.hold(QStringLiteral("s1:ep1"));
    const QString key = QStringLiteral("p1|s1:show");
    // Removal together with downloads is refused for a show target, and the rule stays. Plain
    // deleteSyncRule below removes the rule and leaves ep1 alone.
    EXPECT_TRUE(failedWithError<ArgumentError>(removeWithDownloads(key)));
    EXPECT_TRUE(rules.hasSyncRule(key));

    runTask(rules.deleteSyncRule(key));
    EXPECT_FALSE(rules.hasSyncRule(key));
    EXPECT_TRUE(host.owned.contains(QStringLiteral("s1:ep1")));
    // The show itself has no download: its metadata goes with the rule. A
    // downloaded target keeps it.
    EXPECT_FALSE(host.metadata.contains(QStringLiteral("s1:show")));
    runTask(rules.createSyncRule(creation));
    // Now the show's own key counts as a download, the one difference from the first deletion.
    host.hold(QStringLiteral("s1:show"));
    runTask(rules.deleteSyncRule(key));
    EXPECT_TRUE(host.metadata.contains(QStringLiteral("s1:show")));
}

TEST_F(DownloadSyncRulesTest, RunsNameTheirRulesAndStopForAProfileSwitch)
{
    client->children.insert(QStringLiteral("pl"),
                            {syncRuleMovie(QStringLiteral("mA")), syncRuleMovie(QStringLiteral("mB"))});
    createList(QStringLiteral("pl"));
    // The rule's title is read from this metadata, so without it the result has no title.
    host.metadata.remove(QStringLiteral("s1:pl"));
    // The second leaf is asked for after a profile switch: it is not queued.
    host.duringQueue = [&]() -> QCoro::Task<void> {
        // A changed generation is how the run notices the switch. mA is queued, the hook raises
        // the number, and mB is no longer queued: 1 of 2.
        ++host.generation;
        co_return;
    };
    const std::optional<SyncRuleResult> result = runTask(
            rules.executeSyncRuleFor(QStringLiteral("p1|s1:pl"), static_cast<const SyncRuleServers &>(servers)));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->title, std::nullopt);
    EXPECT_EQ(result->queuedCount, 1);
    EXPECT_EQ(host.queued, QStringList{QStringLiteral("s1:mA")});
    // No link is written under the stale run.
    const db::SyncRuleItem rule = *rules.syncRule(QStringLiteral("p1|s1:pl"));
    EXPECT_TRUE(runTask(database->getSyncRuleDownloadLinks(rule.id)).empty());

    // Titles fall back to "Unknown".
    host.generation = 0;
    client->children.insert(QStringLiteral("pl"), {syncRuleMovie(QStringLiteral("mC"))});
    EXPECT_EQ(runTask(rules.executeSyncRules(static_cast<const SyncRuleServers &>(servers), true)),
              QStringList{QStringLiteral("Unknown (1)")});
    // No run while a profile is missing.
    host.profile.reset();
    EXPECT_TRUE(runTask(rules.executeSyncRules(static_cast<const SyncRuleServers &>(servers), true)).isEmpty());
}
