// Sync rules and the links to the downloads each rule brought in.

#include "app/database/app_database.h"
#include "app/database/query_conditions.h"
#include "app/media/events/global_key_utils.h"
#include "app/models/download_status.h"
#include "app/utils/clock.h"

#include <algorithm>
#include <unordered_map>

namespace zorvan {

using db::SyncRuleDownloadItem;
using db::SyncRuleItem;
using db::SyncRulesCompanion;

// Parameters are taken by value here and in the methods below, so they live in the coroutine's
// frame. The jobs capture them by reference, which holds because the coroutine awaits the job
// before its frame ends.
QCoro::Task<void> AppDatabase::insertSyncRule(SyncRuleRequest rule)
{
    const qint64 now = appClock().nowMs();
    auto job = [&](db::Connection &c) {
        // An existing rule keeps its id, enabled flag, creation and last run
        // times and its links flag.
        db::insert(c,
                   SyncRulesCompanion::insert(rule.serverId, rule.ratingKey, rule.globalKey, enumName(rule.targetType),
                                              rule.episodeCount, now, rule.profileId, rule.mediaIndex,
                                              enumName(rule.downloadFilter), rule.includeSpecials),
                   {.mode = db::InsertMode::onConflictUpdate,
                    .conflictTarget = {"global_key"},
                    .keepOnConflict = {"created_at"}});
    };
    co_await run(job);
}

QCoro::Task<std::vector<SyncRuleItem>> AppDatabase::getSyncRules(QString profileId)
{
    auto job = [&](db::Connection &c) {
        // The condition gets the value as a pointer and a count, so it has to be a named local
        // that lives through the query.
        const db::SqlValue profile = db::sqlText(profileId);
        return db::selectRows<SyncRuleItem>(c, {.where = "profile_id = ?", .params = {&profile, 1}});
    };
    co_return co_await run(job);
}

QCoro::Task<std::optional<SyncRuleItem>> AppDatabase::getSyncRule(QString globalKey)
{
    auto job = [&](db::Connection &c) {
        const db::SqlValue key = db::sqlText(globalKey);
        return db::selectOne<SyncRuleItem>(c, "global_key = ?", {&key, 1});
    };
    co_return co_await run(job);
}

QCoro::Task<void> AppDatabase::deleteSyncRule(QString globalKey)
{
    auto job = [&](db::Connection &c) {
        c.execute("DELETE FROM sync_rules WHERE global_key = ?", {db::sqlText(globalKey)});
    };
    co_await run(job);
}

// The setters for the enabled flag, the count and the filter each fill one field and end here, so
// the key condition is written once.
QCoro::Task<void> AppDatabase::writeSyncRule(QString globalKey, SyncRulesCompanion changes)
{
    auto job = [&](db::Connection &c) {
        const db::SqlValue key = db::sqlText(globalKey);
        db::update(c, changes, "global_key = ?", {&key, 1});
    };
    co_await run(job);
}

QCoro::Task<void> AppDatabase::updateSyncRuleEnabled(QString globalKey, bool enabled)
{
    SyncRulesCompanion changes;
    changes.enabled = enabled;
    co_await writeSyncRule(std::move(globalKey), std::move(changes));
}

QCoro::Task<void> AppDatabase::updateSyncRuleCount(QString globalKey, qint64 episodeCount)
{
    SyncRulesCompanion changes;
    changes.episodeCount = episodeCount;
    co_await writeSyncRule(std::move(globalKey), std::move(changes));
}

QCoro::Task<void> AppDatabase::updateSyncRuleFilter(QString globalKey, SyncRuleFilter downloadFilter)
{
    SyncRulesCompanion changes;
    // Stored as the enum's name, the form insertSyncRule() also writes; the two must stay alike.
    changes.downloadFilter = enumName(downloadFilter);
    co_await writeSyncRule(std::move(globalKey), std::move(changes));
}

QCoro::Task<int> AppDatabase::completeSyncRuleExecution(QString globalKey)
{
    const qint64 now = appClock().nowMs();
    auto job = [&](db::Connection &c) {
        // One statement sets the time and the flag, so both change together or not at all. The
        // answer is 0 when no rule has the key, for instance because it was deleted during the
        // run.
        return c.execute("UPDATE sync_rules SET last_executed_at = ?, download_links_initialized = 1 "
                         "WHERE global_key = ?",
                         {now, db::sqlText(globalKey)});
    };
    co_return co_await run(job);
}

// Sets the flag alone and leaves last_executed_at as it is. SQLite counts matched rows, so a rule
// that is already marked still answers 1.
QCoro::Task<int> AppDatabase::markSyncRuleDownloadLinksInitialized(QString globalKey)
{
    auto job = [&](db::Connection &c) {
        return c.execute("UPDATE sync_rules SET download_links_initialized = 1 WHERE global_key = ?",
                         {db::sqlText(globalKey)});
    };
    co_return co_await run(job);
}

// Linking the same download to a rule twice answers the same row id both times, because the id is
// looked up by rule and download after the write, within the same job.
QCoro::Task<qint64> AppDatabase::associateSyncRuleDownload(SyncRuleItem rule, QString downloadGlobalKey)
{
    auto job = [&](db::Connection &c) {
        db::insert(c, db::SyncRuleDownloadsCompanion::insert(rule.id, rule.profileId, downloadGlobalKey),
                   {.mode = db::InsertMode::onConflictUpdate});
        // An update through the conflict clause leaves last_insert_rowid alone.
        return c.scalarInt("SELECT rowid FROM sync_rule_downloads WHERE sync_rule_id = ? AND download_global_key = ?",
                           {rule.id, db::sqlText(downloadGlobalKey)});
    };
    co_return co_await run(job);
}

QCoro::Task<std::vector<SyncRuleDownloadItem>> AppDatabase::getSyncRuleDownloadLinks(qint64 syncRuleId)
{
    auto job = [&](db::Connection &c) {
        const db::SqlValue id = syncRuleId;
        return db::selectRows<SyncRuleDownloadItem>(c, {.where = "sync_rule_id = ?", .params = {&id, 1}});
    };
    co_return co_await run(job);
}

// Finds the downloads that no other rule of the profile links to. If this rule links A and B and a
// second rule of the profile links B, the counts are A = 1 and B = 2, and only A is returned.
// Links under other profiles are not counted.
QCoro::Task<std::vector<QString>> AppDatabase::getExclusiveSyncRuleDownloadKeys(SyncRuleItem rule)
{
    auto job = [&](db::Connection &c) {
        std::vector<QString> keys; // first appearance first
        {
            db::Statement links =
                    c.prepare("SELECT download_global_key FROM sync_rule_downloads WHERE sync_rule_id = ?");
            links.bind(1, rule.id);
            while (links.step()) {
                QString key = links.text(0);
                if (std::find(keys.begin(), keys.end(), key) == keys.end())
                    keys.push_back(std::move(key));
            }
        }
        if (keys.empty())
            return keys;
        // Links of this profile to these downloads, whatever their rule.
        std::unordered_map<QString, int> counts;
        // Counts add up over the chunks. A key standing in two chunks would be counted twice,
        // which the duplicate check above prevents.
        db::forEachInList(keys, [&](const std::vector<db::SqlValue> &chunk) {
            db::Condition where;
            where.add("profile_id = ?", rule.profileId);
            where.in("download_global_key", chunk);
            // The number of placeholders follows the chunk's size, so this SQL varies and stays
            // out of the cache.
            db::Statement stmt =
                    c.prepareUncached("SELECT download_global_key FROM sync_rule_downloads WHERE " + where.sql());
            stmt.bindAll(where.params());
            while (stmt.step())
                ++counts[stmt.text(0)];
        });
        std::vector<QString> exclusive;
        for (const QString &key : keys) {
            // The one link is this rule's own, provided it carries the rule's profile_id; a key
            // without such a link counts 0 and is left out. Walking `keys` and not the map keeps
            // the order.
            if (counts[key] == 1)
                exclusive.push_back(key);
        }
        return exclusive;
    };
    co_return co_await run(job);
}

QCoro::Task<std::vector<QString>> AppDatabase::getOwnedDownloadKeysForAncestorRule(SyncRuleItem rule)
{
    // Only a show also matches by grandparent; other target types compare the direct parent alone.
    // With rating key 10, a show rule finds items whose parent or grandparent is 10, a season rule
    // only those whose parent is 10.
    const bool isShow = rule.targetType == enumName(SyncRuleTarget::show);
    auto job = [&](db::Connection &c) {
        // ?3 stands twice in the show form but is one parameter, bound once. The numbers must
        // follow the order of the values in bindAll().
        const std::string ancestor = isShow
                ? "(downloaded_media.grandparent_rating_key = ?3 OR downloaded_media.parent_rating_key = ?3)"
                : "downloaded_media.parent_rating_key = ?3";
        // Just two SQL texts can arise here, so both suit the cache. The values must be bound by
        // copy, since the list given to bindAll() is gone before the first step().
        db::Statement stmt =
                c.prepare("SELECT downloaded_media.global_key FROM downloaded_media "
                          "JOIN download_owners ON download_owners.global_key = downloaded_media.global_key "
                          "WHERE download_owners.profile_id = ?1 AND downloaded_media.server_id = ?2 "
                          "AND downloaded_media.status IN (?4, ?5, ?6, ?7) AND "
                          + ancestor);
        // Failed, cancelled and partial downloads are left out.
        stmt.bindAll({db::sqlText(rule.profileId), db::sqlText(rule.serverId), db::sqlText(rule.ratingKey),
                      qint64(toIndex(DownloadStatus::queued)), qint64(toIndex(DownloadStatus::downloading)),
                      qint64(toIndex(DownloadStatus::completed)), qint64(toIndex(DownloadStatus::paused))});
        std::vector<QString> keys;
        while (stmt.step())
            keys.push_back(stmt.text(0));
        return keys;
    };
    co_return co_await run(job);
}

QCoro::Task<std::vector<SyncRuleItem>> AppDatabase::getUninitializedSyncRulesForServer(QString profileId,
                                                                                       QString serverId)
{
    auto job = [&](db::Connection &c) {
        const db::SqlValue params[] = {db::sqlText(profileId), db::sqlText(serverId)};
        // Show and season rules are returned even when their flag is set; rules of other types
        // only while it is 0.
        return db::selectRows<SyncRuleItem>(
                c,
                {.where = "profile_id = ? AND server_id = ? AND "
                          "(download_links_initialized = 0 OR target_type IN ('show', 'season'))",
                 .params = params});
    };
    co_return co_await run(job);
}

QCoro::Task<void> AppDatabase::adoptLegacySyncRulesForProfile(QString profileId)
{
    if (profileId.isEmpty())
        co_return;
    auto readLegacy = [](db::Connection &c) { return db::selectRows<SyncRuleItem>(c, {.where = "profile_id = ''"}); };
    const auto legacyRules = co_await run(readLegacy);
    // Each rule is adopted in its own transaction. An error ends the loop, and a later call reads
    // just the rules still left.
    for (const SyncRuleItem &rule : legacyRules) {
        const ServerId serverId(rule.serverId); // a blank one stops here; rules adopted before stay adopted
        const QString newKey = buildProfileScopedGlobalKey(profileId, serverId.value(), rule.ratingKey);
        // Re-keying a rule and re-tagging its links happen together or not at all.
        auto adopt = [&](db::Connection &c) {
            // When a rule already stands under the new key, the legacy one is deleted, as
            // re-keying it would give two rules the same key.
            if (c.scalarInt("SELECT COUNT(*) FROM sync_rules WHERE global_key = ?", {db::sqlText(newKey)}) > 0) {
                c.execute("DELETE FROM sync_rules WHERE id = ?", {rule.id});
                return;
            }
            c.execute("UPDATE sync_rules SET profile_id = ?, global_key = ? WHERE id = ?",
                      {db::sqlText(profileId), db::sqlText(newKey), rule.id});
            // The rule's id does not change, so its links are still found by it. Their profile_id
            // has to follow, because getExclusiveSyncRuleDownloadKeys() counts links by profile.
            c.execute("UPDATE sync_rule_downloads SET profile_id = ? WHERE sync_rule_id = ?",
                      {db::sqlText(profileId), rule.id});
        };
        co_await transaction(adopt);
    }
}

QCoro::Task<void> AppDatabase::deleteSyncRulesForProfile(QString profileId)
{
    auto job = [&](db::Connection &c) {
        // Matches on the profile_id column, so legacy rules that this profile has not adopted
        // stay.
        c.execute("DELETE FROM sync_rules WHERE profile_id = ?", {db::sqlText(profileId)});
    };
    co_await run(job);
}

QCoro::Task<void> AppDatabase::clearAllSyncRules()
{
    auto job = [](db::Connection &c) { c.execute("DELETE FROM sync_rules"); };
    co_await run(job);
}

} // namespace zorvan
