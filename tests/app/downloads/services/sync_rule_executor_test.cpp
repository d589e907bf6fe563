/*
 * Checks how SyncRuleExecutor turns stored sync rules into downloads: it takes a rule from the
 * database, gets the candidates from a fake server client, sets off what is already held and hands
 * the shortfall to a queue callback. A run covers the profile's rules, with a cooldown unless
 * forced, or a single rule by its key. SyncRuleRunInputs carries the profile, the held downloads,
 * the servers and the callbacks the fixture records. The inputs take the held downloads as they
 * are at that moment, so hold() has to come before inputs().
 */
#include "app/downloads/services/sync_rule_executor.h"

#include "sync_rule_test_support.h"
#include "tests/support/memory_log.h"

using namespace zorvan;
using namespace zorvan::test;

namespace {

// Queueing an episode does not make it held: the callback records the id but leaves owned alone. A
// test that wants a queued episode to count in the next run must call hold() for it.
class SyncRuleExecutorTest : public SyncRuleFixture
{
protected:
    // Inputs whose queue callback records each leaf (and its version index)
    // and answers true; links are recorded as "rule id:key".
    SyncRuleRunInputs inputs()
    {
        // Built anew for each run, so that the run sees the current held downloads; the servers
        // are passed by pointer, so changes to them are seen even afterwards.
        SyncRuleRunInputs in;
        in.link = [this](db::SyncRuleItem rule, QString key) -> QCoro::Task<void> {
            links_.append(QString::number(rule.id) + QLatin1Char(':') + key);
            co_return;
        };
        in.queue = [this](MediaItem item, std::shared_ptr<MediaServerClient>, int mediaIndex) -> QCoro::Task<bool> {
            // The client argument is ignored. The true returned at the end is what makes the item
            // count in queuedCount.
            queued.append(item.id());
            indexes.append(mediaIndex);
            if (duringQueue) {
                // The hook is taken out before it runs, so it fires once and a nested run that
                // reached this callback could not start it again. Holding it in a local also keeps
                // the lambda's captures alive while its coroutine is suspended.
                auto hook = std::exchange(duringQueue, {});
                co_await hook();
            }
            co_return true;
        };
        in.ownedDownloads = owned;
        in.profileId = QStringLiteral("p1");
        in.servers = &servers;
        return in;
    }
    // Keys have the form server:id, so ep1 becomes s1:ep1. The status defaults to completed, but a
    // queued download counts as held too.
    void hold(const QString &id, DownloadStatus status = DownloadStatus::completed)
    {
        const QString key = QStringLiteral("s1:") + id;
        owned.insert(key, progressOf(key, status));
    }
    // The same episodes are served under the show and under season1, so either kind of rule finds
    // them; the show item supplies the title reported in results.
    void serveShow(const QList<MediaItem> &episodes)
    {
        client->descendants.insert(QStringLiteral("show"), episodes);
        client->descendants.insert(QStringLiteral("season1"), episodes);
        client->items.insert(QStringLiteral("show"), syncShow());
    }
    QList<MediaItem> fiveEpisodes() const
    {
        QList<MediaItem> list;
        for (int n = 1; n <= 5; ++n)
            list << syncEpisode(n);
        return list;
    }

    SyncRuleExecutor executor{executorServices()};
    DownloadProgressSnapshot owned;
    QStringList queued;
    QList<int> indexes;
    // Recorded links between rules and downloads, not to be confused with links, which holds the
    // network kinds.
    QStringList links_;
    // Runs once, in the middle of a run, when the next item is queued; left empty, it has no
    // effect.
    std::function<QCoro::Task<void>()> duringQueue;
};

} // namespace

// The rule wants 2 episodes and ep1 is held, so one is missing and ep2, the next in order, is
// queued.
TEST_F(SyncRuleExecutorTest, ShowRuleTopsUpHeldEpisodesAndCoolsDownUnlessForced)
{
    serveShow(fiveEpisodes());
    const db::SyncRuleItem rule = addRule(QStringLiteral("show"), SyncRuleTarget::show, 2);
    hold(QStringLiteral("ep1"));

    const QList<SyncRuleResult> first = runTask(executor.executeSyncRules(inputs(), true));
    EXPECT_EQ(queued, QStringList{QStringLiteral("ep2")});
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first.first().title, QStringLiteral("The Show"));
    EXPECT_EQ(first.first().queuedCount, 1);
    EXPECT_TRUE(logged(QStringLiteral("Sync rule p1|s1:show: queued 1 episodes (had 1/2)")));
    // The held episode and the queued one are linked to the rule.
    const QString id = QString::number(rule.id);
    EXPECT_EQ(links_, (QStringList{id + QStringLiteral(":s1:ep1"), id + QStringLiteral(":s1:ep2")}));
    const db::SyncRuleItem stored = *runTask(database->getSyncRule(rule.globalKey));
    // The fake clock has not moved since the run, so the stored time must match exactly.
    EXPECT_EQ(stored.lastExecutedAt, clock.nowMs());
    EXPECT_TRUE(stored.downloadLinksInitialized);

    // Ten minutes later on Wi-Fi an unforced run waits; on a mobile link the
    // wait is three hours; forced, it runs.
    queued.clear();
    clock.advance(10 * 60'000);
    EXPECT_TRUE(runTask(executor.executeSyncRules(inputs(), false)).isEmpty());
    EXPECT_TRUE(logged(QStringLiteral("Sync rules cooldown active (10m < 30m, hasWifi=true) — skipping")));
    // Now 35 minutes after the first run: past the 30 for Wi-Fi but short of the 180 for a mobile
    // link. The log says 35m and not 25m, so the run skipped at 10 minutes did not restart the
    // wait.
    clock.advance(25 * 60'000);
    links = {connectivity::mobile};
    EXPECT_TRUE(runTask(executor.executeSyncRules(inputs(), false)).isEmpty());
    EXPECT_TRUE(logged(QStringLiteral("Sync rules cooldown active (35m < 180m, hasWifi=false) — skipping")));
    EXPECT_TRUE(queued.isEmpty());
    // Marks ep2 as held by hand, with the download only queued. That makes 2 of 2, so even the
    // forced run has nothing to add and returns no result.
    hold(QStringLiteral("ep2"), DownloadStatus::queued);
    EXPECT_TRUE(runTask(executor.executeSyncRules(inputs(), true)).isEmpty()); // nothing missing now
    EXPECT_TRUE(queued.isEmpty());
    EXPECT_TRUE(logged(QStringLiteral("Sync rule p1|s1:show: no deficit (2/2 already have)")));
}

TEST_F(SyncRuleExecutorTest, SingleRuleRunIgnoresTheCooldownAndGatesOnOfflineAndCellular)
{
    serveShow(fiveEpisodes());
    const db::SyncRuleItem rule = addRule(QStringLiteral("show"), SyncRuleTarget::show, 1);
    // This run has just taken place when the single run below starts, and the clock does not move
    // in between, so a cooldown would stop the second one if it applied.
    runTask(executor.executeSyncRules(inputs(), true));
    EXPECT_EQ(queued, QStringList{QStringLiteral("ep1")});

    hold(QStringLiteral("ep1"));
    // With the count raised to 2 and ep1 held, 2 - 1 leaves one to queue, which is ep2.
    runTask(database->updateSyncRuleCount(rule.globalKey, 2));
    const std::optional<SyncRuleResult> single = runTask(executor.executeSingleRule(inputs(), rule.globalKey));
    ASSERT_TRUE(single);
    EXPECT_EQ(single->queuedCount, 1);
    EXPECT_EQ(queued, (QStringList{QStringLiteral("ep1"), QStringLiteral("ep2")}));

    // Offline, or mobile only with "download_on_wifi_only": nothing runs.
    SyncRuleRunInputs offline = inputs();
    // Offline is a flag of the inputs, separate from the network kinds, which are changed only for
    // the next check.
    offline.offline = true;
    EXPECT_FALSE(runTask(executor.executeSingleRule(offline, rule.globalKey)));
    EXPECT_TRUE(logged(QStringLiteral("Skipping single sync rule p1|s1:show — offline")));
    wifiOnly = true;
    links = {connectivity::mobile};
    EXPECT_FALSE(runTask(executor.executeSingleRule(inputs(), rule.globalKey)));
    // Forcing a run skips the cooldown but not the block on mobile downloads.
    EXPECT_TRUE(runTask(executor.executeSyncRules(inputs(), true)).isEmpty());
    EXPECT_TRUE(logged(QStringLiteral("Skipping sync rules — cellular download blocked")));
    // Another profile's rule, or an unknown key, does not run for p1.
    links = {connectivity::wifi};
    // The rule key still names p1; it is the profile in the inputs that no longer matches.
    SyncRuleRunInputs other = inputs();
    other.profileId = QStringLiteral("p2");
    EXPECT_FALSE(runTask(executor.executeSingleRule(other, rule.globalKey)));
    EXPECT_FALSE(runTask(executor.executeSingleRule(inputs(), QStringLiteral("p1|s1:none"))));
    // Still the two from the start, so none of the five refused runs queued anything.
    EXPECT_EQ(queued.size(), 2);
}

TEST_F(SyncRuleExecutorTest, EpisodeCandidatesFollowCountSpecialsAndOfflineWatchedMarks)
{
    // A count of 0 means no limit. The expected ids are in the order in which they are queued, and
    // the comparison is sensitive to it.
    struct Case
    {
        const char *name;
        SyncRuleTarget type;
        qint64 count;
        bool includeSpecials;
        QStringList held;
        bool ep1WatchedOffline;
        QStringList expected;
    };
    // Two cases traced: with count 2 and ep4 held, one slot is left and goes to ep1, the first in
    // order. With ep1 held but watched offline, it no longer fills a slot, so both are free and go
    // to ep2 and ep4, since ep3 is watched on the server.
    const QList<Case> cases{
            {"count 0 takes every unwatched episode not held",
             SyncRuleTarget::show,
             0,
             true,
             {QStringLiteral("ep2")},
             false,
             {QStringLiteral("ep1"), QStringLiteral("ep4"), QStringLiteral("sp1")}},
            {"specials excluded from a show",
             SyncRuleTarget::show,
             0,
             false,
             {},
             false,
             {QStringLiteral("ep1"), QStringLiteral("ep2"), QStringLiteral("ep4")}},
            {"a season rule takes its specials",
             SyncRuleTarget::season,
             0,
             false,
             {},
             false,
             {QStringLiteral("ep1"), QStringLiteral("ep2"), QStringLiteral("ep4"), QStringLiteral("sp1")}},
            {"held episodes later in order count",
             SyncRuleTarget::show,
             2,
             true,
             {QStringLiteral("ep4")},
             false,
             {QStringLiteral("ep1")}},
            {"an episode watched offline frees its slot",
             SyncRuleTarget::show,
             2,
             true,
             {QStringLiteral("ep1")},
             true,
             {QStringLiteral("ep2"), QStringLiteral("ep4")}},
    };
    // Episode 3 is watched on the server; the special sorts last.
    const QList<MediaItem> episodes{syncEpisode(1, 0), syncEpisode(1), syncEpisode(2), syncEpisode(3, 1, true),
                                    syncEpisode(4)};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears rules and offline marks between cases: the show cases reuse the same rule key,
        // and a leftover mark would hide ep1 from the cases after it.
        runTask(database->run([](db::Connection &connection) {
            connection.exec("DELETE FROM sync_rules");
            connection.exec("DELETE FROM offline_watch_progress");
        }));
        // A new executor for each case, so nothing remembered from an earlier run can affect this
        // one.
        SyncRuleExecutor fresh(executorServices());
        client->descendants.insert(QStringLiteral("show"), episodes);
        client->descendants.insert(QStringLiteral("season1"), episodes);
        // The rule's key has to fit its type, because a season rule asks the client for the
        // descendants of season1.
        addRule(c.type == SyncRuleTarget::show ? QStringLiteral("show") : QStringLiteral("season1"), c.type, c.count,
                SyncRuleFilter::unwatched, c.includeSpecials);
        owned.clear();
        for (const QString &id : c.held)
            hold(id);
        if (c.ep1WatchedOffline) {
            // Written straight to the database, while the server's list still shows ep1 as
            // unwatched. The executor can learn of the mark only from the stored action.
            const WatchActionItem item{.serverId = ServerId(QStringLiteral("s1")),
                                       .ratingKey = QStringLiteral("ep1"),
                                       .profileId = QStringLiteral("p1"),
                                       .clientScopeId = client->scope};
            runTask(database->insertWatchAction(item, WatchMark::watched));
        }
        queued.clear();
        runTask(fresh.executeSyncRules(inputs(), true));
        EXPECT_EQ(queued, c.expected);
    }
}

// A playlist rule takes members of the list itself. The movies are built without a server id, yet
// the expected link keys start with s1, the server in the rule's key.
TEST_F(SyncRuleExecutorTest, ListRulesQueueMembersByFilterAtVersionZero)
{
    const MediaItem movieA = MediaItem::create(MediaBackend::plex, QStringLiteral("mA"), MediaKind::movie,
                                               {.title = QStringLiteral("A")});
    // The only movie already viewed, which is what tells the two filters apart.
    const MediaItem movieB = MediaItem::create(MediaBackend::plex, QStringLiteral("mB"), MediaKind::movie,
                                               {.title = QStringLiteral("B"), .viewCount = 1});
    const MediaItem movieC = MediaItem::create(MediaBackend::plex, QStringLiteral("mC"), MediaKind::movie,
                                               {.title = QStringLiteral("C")});
    client->children.insert(QStringLiteral("pl"), {movieA, movieB, movieC});
    // The same members under a second id, so the second rule gets a key of its own and does not
    // share the state of the first.
    client->children.insert(QStringLiteral("pl2"), {movieA, movieB, movieC});
    const db::SyncRuleItem all = addRule(QStringLiteral("pl"), SyncRuleTarget::playlist, 0, SyncRuleFilter::all);
    hold(QStringLiteral("mC"));

    const std::optional<SyncRuleResult> result = runTask(executor.executeSingleRule(inputs(), all.globalKey));
    ASSERT_TRUE(result);
    // Of three members, mC is held, which leaves mA and mB; with the filter set to all, mB is
    // queued although it was viewed.
    EXPECT_EQ(result->queuedCount, 2);
    EXPECT_EQ(queued, (QStringList{QStringLiteral("mA"), QStringLiteral("mB")}));
    EXPECT_EQ(indexes, (QList<int>{0, 0}));
    // The held member is linked before anything is queued.
    EXPECT_EQ(links_.first(), QString::number(all.id) + QStringLiteral(":s1:mC"));

    const db::SyncRuleItem unwatched = addRule(QStringLiteral("pl2"), SyncRuleTarget::playlist, 0);
    queued.clear();
    runTask(executor.executeSingleRule(inputs(), unwatched.globalKey));
    EXPECT_EQ(queued, QStringList{QStringLiteral("mA")});
    // The candidates are counted after the filter but before held items are taken out: mA and mC
    // are unwatched, and mC is held, so 1 of 2 is queued.
    EXPECT_TRUE(logged(QStringLiteral("Sync rule p1|s1:pl2: queued 1 items from 2 candidates")));
}

TEST_F(SyncRuleExecutorTest, SkipsWithoutEffectWhenServerOfflineOrAlreadyRunning)
{
    serveShow(fiveEpisodes());
    const db::SyncRuleItem rule = addRule(QStringLiteral("show"), SyncRuleTarget::show, 1);
    servers.offline.insert(QStringLiteral("s1"));
    EXPECT_TRUE(runTask(executor.executeSyncRules(inputs(), true)).isEmpty());
    EXPECT_TRUE(logged(QStringLiteral("Skipping sync rule p1|s1:show — server offline or unavailable")));
    // A skipped rule gets no execution time, so it is not recorded as having run.
    EXPECT_FALSE(runTask(database->getSyncRule(rule.globalKey))->lastExecutedAt);

    // A run, a single run or a backfill asked for during a run is skipped.
    servers.offline.clear();
    // The outer optional tells whether the hook got as far as the call; the inner value is what
    // the call returned.
    std::optional<QList<SyncRuleResult>> nested;
    std::optional<std::optional<SyncRuleResult>> nestedSingle;
    std::optional<bool> nestedBackfill;
    // Called from the queue callback, so the outer run is still in progress. Capturing by
    // reference is fine because runTask() returns only after that run has finished.
    duringQueue = [&]() -> QCoro::Task<void> {
        EXPECT_TRUE(executor.isRunning());
        nested = co_await executor.executeSyncRules(inputs(), true);
        nestedSingle = co_await executor.executeSingleRule(inputs(), rule.globalKey);
        // The copy is turned into a playlist rule because the backfill is for list rules; its
        // false answer should come from the run in progress and not from the kind of rule.
        db::SyncRuleItem list = rule;
        list.targetType = QStringLiteral("playlist");
        nestedBackfill = co_await executor.backfillListRuleDownloadLinks(inputs(), list);
    };
    const QList<SyncRuleResult> outer = runTask(executor.executeSyncRules(inputs(), true));
    EXPECT_EQ(outer.size(), 1);
    // Without this a hook that never ran would leave the optionals empty, and the checks below
    // would dereference them.
    ASSERT_TRUE(nested && nestedSingle && nestedBackfill);
    EXPECT_TRUE(nested->isEmpty());
    EXPECT_FALSE(*nestedSingle);
    EXPECT_FALSE(*nestedBackfill);
    // The flag is cleared once the outer run ends, so later runs are not locked out.
    EXPECT_FALSE(executor.isRunning());
    // A single ep1: the outer run completed, and the nested calls added nothing.
    EXPECT_EQ(queued, QStringList{QStringLiteral("ep1")});
}
