/*
 * Checks sync rules and the links that tie a rule to its downloads, from insertion through
 * settings and execution to adoption by a profile and removal. Rules are looked up by global key
 * but links by the rule's numeric id, so the tests keep the row that rule() returns and use its id
 * even after the key has changed or the rule is gone. A legacy rule has an empty profile id and a
 * key without a profile prefix. Adoption changes both, along with the profile id stored in each
 * link.
 */
#include "database_test_support.h"

using namespace zorvan;
using namespace zorvan::db;
using zorvan::test::runTask;

namespace {

class SyncRuleTest : public test::DatabaseTest
{
protected:
    // Reads the rule back after the insert, so callers see the stored state, including defaults
    // and, for a key that was already there, the kept id and settings.
    SyncRuleItem rule(const QString &profile, const QString &item, SyncRuleTarget type = SyncRuleTarget::show,
                      qint64 count = 3)
    {
        // Profile p1 and item 9 give "p1|s1:9"; an empty profile gives the legacy form "s1:9".
        const QString key = (profile.isEmpty() ? QString() : profile + QLatin1Char('|')) + QStringLiteral("s1:") + item;
        const SyncRuleRequest request{.globalKey = key,
                                      .profileId = profile,
                                      .serverId = ServerId(QStringLiteral("s1")),
                                      .ratingKey = item,
                                      .targetType = type,
                                      .episodeCount = count};
        runTask(database->insertSyncRule(request));
        return *runTask(database->getSyncRule(key));
    }
    // Goes by id and not by key, so it can also show that a deleted rule left no links. Sorting
    // takes the order of the query out of the comparison.
    std::vector<QString> linkKeys(qint64 ruleId)
    {
        std::vector<QString> keys;
        for (const auto &l : runTask(database->getSyncRuleDownloadLinks(ruleId)))
            keys.push_back(l.downloadGlobalKey);
        std::sort(keys.begin(), keys.end());
        return keys;
    }
};

} // namespace

TEST_F(SyncRuleTest, ReinsertingARuleUpdatesItsSettingsAndKeepsItsState)
{
    const SyncRuleItem first = rule(QStringLiteral("p1"), QStringLiteral("9"));
    EXPECT_EQ(first.createdAt, clock.nowMs());
    // Target and filter are stored by name; the filter and specials take their defaults.
    EXPECT_EQ(first.targetType, QStringLiteral("show"));
    EXPECT_EQ(first.downloadFilter, QStringLiteral("unwatched"));
    EXPECT_TRUE(first.includeSpecials);
    // Gives the rule state that a new row would not have: disabled, executed, links initialised. A
    // reinsert that deleted and recreated the row would lose it, and the id that the links refer
    // to as well.
    runTask(database->updateSyncRuleEnabled(first.globalKey, false));
    EXPECT_EQ(runTask(database->completeSyncRuleExecution(first.globalKey)), 1);
    // Without this step, old and new timestamps would be equal and the checks on createdAt and
    // lastExecutedAt would prove nothing.
    clock.advance(10'000);
    const SyncRuleItem again = rule(QStringLiteral("p1"), QStringLiteral("9"), SyncRuleTarget::show, 8);
    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(again.episodeCount, 8);
    EXPECT_EQ(again.createdAt, first.createdAt);
    EXPECT_FALSE(again.enabled);
    // completeSyncRuleExecution() set this mark as well as the execution time.
    EXPECT_TRUE(again.downloadLinksInitialized);
    EXPECT_EQ(again.lastExecutedAt, first.createdAt);
    EXPECT_EQ(runTask(database->getSyncRules(QStringLiteral("p1"))).size(), 1u);

    runTask(database->updateSyncRuleCount(first.globalKey, 2));
    runTask(database->updateSyncRuleFilter(first.globalKey, SyncRuleFilter::all));
    const SyncRuleItem changed = *runTask(database->getSyncRule(first.globalKey));
    EXPECT_EQ(changed.episodeCount, 2);
    EXPECT_EQ(changed.downloadFilter, QStringLiteral("all"));

    // Setters and markers on an unknown key change nothing.
    runTask(database->updateSyncRuleEnabled(QStringLiteral("nope"), true));
    EXPECT_EQ(runTask(database->markSyncRuleDownloadLinksInitialized(QStringLiteral("nope"))), 0);
    // The count shows that an unknown key doesn't create a rule either.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM sync_rules"), 1);
}

// A key is exclusive to a rule when no other rule of the same profile links it. Links from other
// profiles don't count.
TEST_F(SyncRuleTest, ExclusiveKeysCountOnlyLinksOfTheSameProfile)
{
    const SyncRuleItem mine = rule(QStringLiteral("p1"), QStringLiteral("1"), SyncRuleTarget::playlist);
    const SyncRuleItem sibling = rule(QStringLiteral("p1"), QStringLiteral("2"), SyncRuleTarget::collection);
    const SyncRuleItem foreign = rule(QStringLiteral("p2"), QStringLiteral("1"), SyncRuleTarget::playlist);
    EXPECT_TRUE(runTask(database->getExclusiveSyncRuleDownloadKeys(mine)).empty());

    const qint64 linkA = runTask(database->associateSyncRuleDownload(mine, QStringLiteral("s1:A")));
    // Linking the same download again returns the existing link's id, so repeating the step adds
    // nothing.
    EXPECT_EQ(runTask(database->associateSyncRuleDownload(mine, QStringLiteral("s1:A"))), linkA);
    runTask(database->associateSyncRuleDownload(mine, QStringLiteral("s1:B")));
    runTask(database->associateSyncRuleDownload(sibling, QStringLiteral("s1:B")));
    runTask(database->associateSyncRuleDownload(foreign, QStringLiteral("s1:A")));
    // The rule links A and B. B is shared with a sibling in p1 and drops out; A is also linked by
    // p2, which is another profile, so A remains.
    EXPECT_EQ(runTask(database->getExclusiveSyncRuleDownloadKeys(mine)), std::vector<QString>{QStringLiteral("s1:A")});

    // Takes the rule's own two links along, while links to the same downloads under other rules
    // stay.
    runTask(database->deleteSyncRule(mine.globalKey));
    EXPECT_TRUE(linkKeys(mine.id).empty());
    EXPECT_EQ(linkKeys(sibling.id), std::vector<QString>{QStringLiteral("s1:B")});
    EXPECT_EQ(linkKeys(foreign.id), std::vector<QString>{QStringLiteral("s1:A")});
}

TEST_F(SyncRuleTest, OwnedDownloadsUnderAShowOrSeasonAreFound)
{
    // Apart from the two expected rows, each row fails one condition of the show rule: e2 by its
    // status, e3 by its owner, e4 by its server.
    exec("INSERT INTO downloaded_media (server_id, rating_key, global_key, type, status, parent_rating_key, "
         "grandparent_rating_key) VALUES "
         "('s1', 'e1', 's1:e1', 'episode', 3, 'season1', 'show'), "
         "('s1', 'e2', 's1:e2', 'episode', 4, 'season1', 'show'), " // failed
         "('s1', 'x', 's1:x', 'season', 2, 'show', NULL), " // parent is the show
         "('s1', 'e3', 's1:e3', 'episode', 0, 'season1', 'show'), " // owned by p2 only
         "('s2', 'e4', 's2:e4', 'episode', 1, 'season1', 'show')");
    exec("INSERT INTO download_owners (profile_id, global_key, created_at) VALUES "
         "('p1', 's1:e1', 1), ('p1', 's1:e2', 1), ('p1', 's1:x', 1), ('p2', 's1:e3', 1), ('p1', 's2:e4', 1)");
    auto sorted = [](std::vector<QString> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    const SyncRuleItem show = rule(QStringLiteral("p1"), QStringLiteral("show"), SyncRuleTarget::show);
    const SyncRuleItem season = rule(QStringLiteral("p1"), QStringLiteral("season1"), SyncRuleTarget::season);
    // Both ancestor columns are searched: e1 names the show as grandparent, the season x names it
    // as parent.
    EXPECT_EQ(sorted(runTask(database->getOwnedDownloadKeysForAncestorRule(show))),
              (std::vector<QString>{QStringLiteral("s1:e1"), QStringLiteral("s1:x")}));
    // Here the match is on the parent. Both e1 and e2 belong to season1, and e2 is dropped for its
    // status again.
    EXPECT_EQ(runTask(database->getOwnedDownloadKeysForAncestorRule(season)),
              std::vector<QString>{QStringLiteral("s1:e1")});
}

TEST_F(SyncRuleTest, UninitialisedRulesIncludeEveryShowAndSeasonRule)
{
    const SyncRuleItem show = rule(QStringLiteral("p1"), QStringLiteral("1"), SyncRuleTarget::show);
    const SyncRuleItem list = rule(QStringLiteral("p1"), QStringLiteral("2"), SyncRuleTarget::playlist);
    rule(QStringLiteral("p1"), QStringLiteral("3"), SyncRuleTarget::collection);
    // The mark makes no difference for a show rule: item 1 is still reported below. The playlist
    // drops out once its execution is completed, and the collection stays because nothing has
    // marked it.
    runTask(database->markSyncRuleDownloadLinksInitialized(show.globalKey));
    runTask(database->completeSyncRuleExecution(list.globalKey));
    std::vector<QString> keys;
    for (const auto &r :
         runTask(database->getUninitializedSyncRulesForServer(QStringLiteral("p1"), QStringLiteral("s1"))))
        keys.push_back(r.ratingKey);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<QString>{QStringLiteral("1"), QStringLiteral("3")}));
}

TEST_F(SyncRuleTest, AdoptionReKeysLegacyRulesAndTheirLinksTogether)
{
    const SyncRuleItem legacy = rule(QString(), QStringLiteral("1"));
    const SyncRuleItem duplicate = rule(QString(), QStringLiteral("2"));
    // Adopting the second legacy rule would turn "s1:2" into "p1|s1:2", the key this rule already
    // holds.
    const SyncRuleItem existing = rule(QStringLiteral("p1"), QStringLiteral("2"));
    runTask(database->associateSyncRuleDownload(legacy, QStringLiteral("s1:e1")));
    runTask(database->associateSyncRuleDownload(duplicate, QStringLiteral("s1:e2")));
    runTask(database->associateSyncRuleDownload(existing, QStringLiteral("s1:e3")));

    runTask(database->adoptLegacySyncRulesForProfile(QString()));
    // An empty profile id can't adopt, so both legacy rules are still there for the real call.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM sync_rules WHERE profile_id = ''"), 2);

    runTask(database->adoptLegacySyncRulesForProfile(QStringLiteral("p1")));
    const auto adopted = runTask(database->getSyncRule(QStringLiteral("p1|s1:1")));
    ASSERT_TRUE(adopted);
    // The rule is re-keyed in place. Its id has to survive, because the links are found through
    // it.
    EXPECT_EQ(adopted->id, legacy.id);
    // Each link stores a profile id of its own, which has to move together with the rule.
    EXPECT_EQ(runTask(database->getSyncRuleDownloadLinks(legacy.id)).at(0).profileId, QStringLiteral("p1"));
    // The legacy rule for an item the profile already has is dropped with its links.
    EXPECT_FALSE(runTask(database->getSyncRule(duplicate.globalKey)));
    EXPECT_TRUE(linkKeys(duplicate.id).empty());
    // The dropped rule's link to e2 is not handed over: the existing rule still has only e3.
    EXPECT_EQ(linkKeys(existing.id), std::vector<QString>{QStringLiteral("s1:e3")});
    EXPECT_EQ(runTask(database->getSyncRule(existing.globalKey))->id, existing.id);
}

TEST_F(SyncRuleTest, AdoptionOfOneRuleIsAllOrNothing)
{
    const SyncRuleItem legacy = rule(QString(), QStringLiteral("1"));
    // The trigger fires for each updated row, so without a link there would be nothing to make the
    // adoption fail.
    runTask(database->associateSyncRuleDownload(legacy, QStringLiteral("s1:e1")));
    // Re-tagging the links fails after the rule was re-keyed in the same job.
    exec("CREATE TRIGGER refuse_retag BEFORE UPDATE OF profile_id ON sync_rule_downloads "
         "BEGIN SELECT RAISE(ABORT, 'links refused'); END");
    // The trigger's ABORT arrives as SqlError. The re-keying that came before it must be undone
    // too, or the rule would belong to p1 while its link still had no profile.
    EXPECT_THROW(runTask(database->adoptLegacySyncRulesForProfile(QStringLiteral("p1"))), SqlError);
    const auto kept = runTask(database->getSyncRule(legacy.globalKey));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->profileId, QString());
    EXPECT_EQ(runTask(database->getSyncRuleDownloadLinks(legacy.id)).at(0).profileId, QString());

    // A failed adoption leaves nothing in the way: the same call succeeds once the cause is gone.
    exec("DROP TRIGGER refuse_retag");
    runTask(database->adoptLegacySyncRulesForProfile(QStringLiteral("p1")));
    EXPECT_EQ(runTask(database->getSyncRule(QStringLiteral("p1|s1:1")))->id, legacy.id);
    EXPECT_EQ(runTask(database->getSyncRuleDownloadLinks(legacy.id)).at(0).profileId, QStringLiteral("p1"));
}

// All-or-nothing holds for one rule, not for the whole run: a rule adopted before the error stays
// adopted.
TEST_F(SyncRuleTest, AdoptionStopsAtABlankServerIdKeepingEarlierRules)
{
    rule(QString(), QStringLiteral("1"));
    // Raw SQL is needed because the fixture's helper makes a ServerId, which refuses a blank
    // value. The checks below rely on this later row being reached after the good one.
    exec("INSERT INTO sync_rules (server_id, rating_key, global_key, target_type, episode_count, created_at) "
         "VALUES ('  ', '2', '  :2', 'show', 1, 1)");
    try {
        runTask(database->adoptLegacySyncRulesForProfile(QStringLiteral("p1")));
        ADD_FAILURE() << "a blank server id was adopted";
    } catch (const ArgumentError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("ServerId cannot be empty or blank"));
    }
    EXPECT_TRUE(runTask(database->getSyncRule(QStringLiteral("p1|s1:1"))));
    // The rule that caused the error is still found under its old key.
    EXPECT_TRUE(runTask(database->getSyncRule(QStringLiteral("  :2"))));
}

TEST_F(SyncRuleTest, ProfileAndGlobalClearsTakeTheLinksAlong)
{
    const SyncRuleItem a = rule(QStringLiteral("p1"), QStringLiteral("1"));
    const SyncRuleItem b = rule(QStringLiteral("p2"), QStringLiteral("1"));
    // Both profiles link the same download, so a remaining count of 1 shows that the removal goes
    // by profile and not by download key.
    runTask(database->associateSyncRuleDownload(a, QStringLiteral("s1:e")));
    runTask(database->associateSyncRuleDownload(b, QStringLiteral("s1:e")));
    runTask(database->deleteSyncRulesForProfile(QStringLiteral("p1")));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM sync_rule_downloads"), 1);
    runTask(database->clearAllSyncRules());
    // Counts can't be negative, so a sum of 0 means that both tables are empty.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM sync_rules") + scalar("SELECT COUNT(*) FROM sync_rule_downloads"), 0);
}
