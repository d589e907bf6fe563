/*
 * Supplies the out-of-line parts of the types declared in tables.h: the description of each table,
 * the builders that fill a companion for a new row, and the copy of a sync rule with some settings
 * replaced. The descriptions expand the same column lists as the C++ types, so a column is added
 * or renamed in one place. None of these functions runs a query; they only prepare values for code
 * that does.
 */
#include "app/database/tables.h"

namespace zorvan::db {

// The strings after the column list are SQL column names, not C++ field names, and have to follow
// any renaming in that list. A table without an id column, such as download_owners, names a pair
// instead.
ZORVAN_DB_TABLE_INFO(DownloadedMediaItem, "downloaded_media", ZORVAN_DOWNLOADED_MEDIA_COLUMNS, "id")
ZORVAN_DB_TABLE_INFO(DownloadOwnerItem, "download_owners", ZORVAN_DOWNLOAD_OWNERS_COLUMNS, "profile_id", "global_key")
ZORVAN_DB_TABLE_INFO(DownloadQueueItem, "download_queue", ZORVAN_DOWNLOAD_QUEUE_COLUMNS, "id")
ZORVAN_DB_TABLE_INFO(OfflineWatchProgressItem, "offline_watch_progress", ZORVAN_OFFLINE_WATCH_PROGRESS_COLUMNS, "id")

// The item id of a cached item row, "<scope>:/Users/<user>/Items/<item>": the
// text after the first "/Items/" that follows the first ":/Users/", both
// markers preceded by something; null for every other key. The Jellyfin cache
// resolver finds an item's rows through its index, then checks the whole key.
constexpr const char *kApiCacheItemIdSql =
        "CASE WHEN instr(cache_key, ':/Users/') > 1"
        " AND instr(substr(cache_key, instr(cache_key, ':/Users/') + 8), '/Items/') > 1"
        " THEN substr(substr(cache_key, instr(cache_key, ':/Users/') + 8),"
        " instr(substr(cache_key, instr(cache_key, ':/Users/') + 8), '/Items/') + 7) END";

// Written out rather than expanded from the macro, since this table also passes a generated
// column. For "srv:/Users/u1/Items/42" the first marker is at 4, so the rest starts at 4 + 8 = 12
// and reads "u1/Items/42"; there the second marker is at 3, and the text from 3 + 7 = 10 is "42".
// With no user the second marker is at 1, which fails the "> 1" test and gives null.
const TableInfo &ApiCacheData::table()
{
    // Built once, on the first call, even if several threads arrive together. It lives until the
    // program ends, so callers may keep the returned reference.
    static const TableInfo info("api_cache", {ZORVAN_API_CACHE_COLUMNS(ZORVAN_DB_COLUMN_INFO)}, {"cache_key"},
                                {GeneratedColumn{"item_id", kApiCacheItemIdSql}});
    return info;
}

ZORVAN_DB_TABLE_INFO(SyncRuleItem, "sync_rules", ZORVAN_SYNC_RULES_COLUMNS, "id")
ZORVAN_DB_TABLE_INFO(SyncRuleDownloadItem, "sync_rule_downloads", ZORVAN_SYNC_RULE_DOWNLOADS_COLUMNS, "sync_rule_id",
                     "download_global_key")
ZORVAN_DB_TABLE_INFO(ConnectionRow, "connections", ZORVAN_CONNECTIONS_COLUMNS, "id")
ZORVAN_DB_TABLE_INFO(ProfileRow, "profiles", ZORVAN_PROFILES_COLUMNS, "id")
ZORVAN_DB_TABLE_INFO(ProfileConnectionRow, "profile_connections", ZORVAN_PROFILE_CONNECTIONS_COLUMNS, "profile_id",
                     "connection_id")

DownloadQueueCompanion DownloadQueueCompanion::insert(QString mediaGlobalKey, qint64 addedAt, Slot<qint64> priority,
                                                      Slot<bool> downloadSubtitles, Slot<bool> downloadArtwork)
{
    // The id is not assigned and keeps the state of a fresh companion.
    DownloadQueueCompanion c;
    c.mediaGlobalKey = std::move(mediaGlobalKey);
    c.priority = std::move(priority);
    c.addedAt = addedAt;
    c.downloadSubtitles = std::move(downloadSubtitles);
    c.downloadArtwork = std::move(downloadArtwork);
    return c;
}

OfflineWatchProgressCompanion
OfflineWatchProgressCompanion::insert(QString serverId, QString ratingKey, QString globalKey, QString actionType,
                                      qint64 createdAt, qint64 updatedAt, Slot<QString> profileId,
                                      Slot<QString> clientScopeId, Slot<qint64> viewOffset, Slot<qint64> duration,
                                      Slot<bool> shouldMarkWatched)
{
    // id, syncAttempts and lastError are left untouched. The four leading strings share a type, as
    // do the two times, so swapped arguments compile and end up in the wrong columns.
    OfflineWatchProgressCompanion c;
    c.profileId = std::move(profileId);
    c.serverId = std::move(serverId);
    c.clientScopeId = std::move(clientScopeId);
    c.ratingKey = std::move(ratingKey);
    c.globalKey = std::move(globalKey);
    c.actionType = std::move(actionType);
    c.viewOffset = std::move(viewOffset);
    c.duration = std::move(duration);
    c.shouldMarkWatched = std::move(shouldMarkWatched);
    c.createdAt = createdAt;
    c.updatedAt = updatedAt;
    return c;
}

SyncRulesCompanion SyncRulesCompanion::insert(QString serverId, QString ratingKey, QString globalKey,
                                              QString targetType, qint64 episodeCount, qint64 createdAt,
                                              Slot<QString> profileId, Slot<qint64> mediaIndex,
                                              Slot<QString> downloadFilter, Slot<bool> includeSpecials)
{
    // id, enabled, lastExecutedAt and downloadLinksInitialized are not assigned, so a caller who
    // wants other starting values sets them on the returned companion.
    SyncRulesCompanion c;
    c.profileId = std::move(profileId);
    c.serverId = std::move(serverId);
    c.ratingKey = std::move(ratingKey);
    c.globalKey = std::move(globalKey);
    c.targetType = std::move(targetType);
    c.episodeCount = episodeCount;
    c.createdAt = createdAt;
    c.mediaIndex = std::move(mediaIndex);
    c.downloadFilter = std::move(downloadFilter);
    c.includeSpecials = std::move(includeSpecials);
    return c;
}

SyncRuleDownloadsCompanion SyncRuleDownloadsCompanion::insert(qint64 syncRuleId, QString profileId,
                                                              QString downloadGlobalKey)
{
    SyncRuleDownloadsCompanion c;
    c.syncRuleId = syncRuleId;
    c.profileId = std::move(profileId);
    c.downloadGlobalKey = std::move(downloadGlobalKey);
    return c;
}

SyncRuleItem SyncRuleItem::copyWith(const SyncRuleChanges &changes) const
{
    // The row itself stays as it was; fields outside SyncRuleChanges, such as mediaIndex, carry
    // over.
    SyncRuleItem copy = *this;
    if (changes.episodeCount)
        copy.episodeCount = *changes.episodeCount;
    // Tests whether a value was given, not the value: a held false enters the branch and disables
    // the rule in the copy.
    if (changes.enabled)
        copy.enabled = *changes.enabled;
    if (changes.downloadFilter)
        copy.downloadFilter = *changes.downloadFilter;
    if (changes.downloadLinksInitialized)
        copy.downloadLinksInitialized = *changes.downloadLinksInitialized;
    return copy;
}

} // namespace zorvan::db
