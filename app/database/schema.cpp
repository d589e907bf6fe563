/*
 * Defines the indexes of the database and gathers them with the tables into one ordered list. Each
 * index is a function-local static built on first use, so its address stays valid for the rest of
 * the program and the list can hold plain pointers. entityName, createSql and create take an entry
 * of that list and hide whether it is a table or an index.
 */
#include "app/database/schema.h"

namespace zorvan::db::schema {

namespace {
// For idxApiCacheItemId this gives "CREATE INDEX idx_api_cache_item_id ON api_cache (item_id)".
// There is no IF NOT EXISTS, so running it where the index is present fails with an "already
// exists" error, unlike the table statements.
SchemaIndex makeIndex(const char *name, const char *table, const char *columns)
{
    return {name, table, std::string("CREATE INDEX ") + name + " ON " + table + " (" + columns + ")"};
}
} // namespace

// Defines one accessor per index. The column text goes into the statement unchanged, so an index
// over several columns is written as one comma-separated string, and the order in it is the order
// of the index.
#define ZORVAN_DB_INDEX(member, name, table, columns)                                                                  \
    const SchemaIndex &member()                                                                                        \
    {                                                                                                                  \
        static const SchemaIndex index = makeIndex(name, table, columns);                                              \
        return index;                                                                                                  \
    }

ZORVAN_DB_INDEX(idxDownloadedMediaStatus, "idx_downloaded_media_status", "downloaded_media", "status")
ZORVAN_DB_INDEX(idxDownloadedMediaServer, "idx_downloaded_media_server", "downloaded_media", "server_id")
ZORVAN_DB_INDEX(idxDownloadedMediaParent, "idx_downloaded_media_parent", "downloaded_media", "parent_rating_key")
ZORVAN_DB_INDEX(idxDownloadedMediaGrandparent, "idx_downloaded_media_grandparent", "downloaded_media",
                "grandparent_rating_key")
ZORVAN_DB_INDEX(idxDownloadOwnersProfile, "idx_download_owners_profile", "download_owners", "profile_id")
ZORVAN_DB_INDEX(idxDownloadOwnersGlobalKey, "idx_download_owners_global_key", "download_owners", "global_key")
ZORVAN_DB_INDEX(idxOfflineWatchProgressServer, "idx_offline_watch_progress_server", "offline_watch_progress",
                "server_id")
ZORVAN_DB_INDEX(idxOfflineWatchProgressProfile, "idx_offline_watch_progress_profile", "offline_watch_progress",
                "profile_id")
ZORVAN_DB_INDEX(idxSyncRulesProfile, "idx_sync_rules_profile", "sync_rules", "profile_id")
ZORVAN_DB_INDEX(idxSyncRuleDownloadsProfileKey, "idx_sync_rule_downloads_profile_key", "sync_rule_downloads",
                "profile_id, download_global_key")
ZORVAN_DB_INDEX(idxConnectionsKind, "idx_connections_kind", "connections", "kind")
ZORVAN_DB_INDEX(idxProfilesKind, "idx_profiles_kind", "profiles", "kind")
ZORVAN_DB_INDEX(idxProfileConnectionsConnectionId, "idx_profile_connections_connection_id", "profile_connections",
                "connection_id")
ZORVAN_DB_INDEX(idxProfileConnectionsProfileId, "idx_profile_connections_profile_id", "profile_connections",
                "profile_id")
ZORVAN_DB_INDEX(idxApiCacheItemId, "idx_api_cache_item_id", "api_cache", "item_id")

#undef ZORVAN_DB_INDEX

std::vector<SchemaEntity> allSchemaEntities()
{
    // Tables come first because CREATE INDEX fails when its table does not exist. A new index
    // needs its accessor above, a declaration in the header and an entry here; without the entry,
    // code that walks this list does not create it.
    return {
            &DownloadedMediaItem::table(),
            &DownloadOwnerItem::table(),
            &DownloadQueueItem::table(),
            &ApiCacheData::table(),
            &OfflineWatchProgressItem::table(),
            &SyncRuleItem::table(),
            &SyncRuleDownloadItem::table(),
            &ConnectionRow::table(),
            &ProfileRow::table(),
            &ProfileConnectionRow::table(),
            &idxDownloadedMediaStatus(),
            &idxDownloadedMediaServer(),
            &idxDownloadedMediaParent(),
            &idxDownloadedMediaGrandparent(),
            &idxDownloadOwnersProfile(),
            &idxDownloadOwnersGlobalKey(),
            &idxOfflineWatchProgressServer(),
            &idxOfflineWatchProgressProfile(),
            &idxSyncRulesProfile(),
            &idxSyncRuleDownloadsProfileKey(),
            &idxConnectionsKind(),
            &idxProfilesKind(),
            &idxProfileConnectionsConnectionId(),
            &idxProfileConnectionsProfileId(),
            &idxApiCacheItemId(),
    };
}

std::string entityName(const SchemaEntity &entity)
{
    // get_if gives null when the entity is an index. The variant has just these two alternatives,
    // so the std::get that follows finds the one it asks for. createSql uses the same pattern.
    if (const auto *table = std::get_if<const TableInfo *>(&entity))
        return (*table)->name();
    return std::get<const SchemaIndex *>(entity)->name;
}

std::string createSql(const SchemaEntity &entity)
{
    if (const auto *table = std::get_if<const TableInfo *>(&entity))
        return (*table)->createSql();
    return std::get<const SchemaIndex *>(entity)->createSql;
}

void create(Connection &c, const SchemaEntity &entity)
{
    // Any error from the statement goes to the caller, including the one for an index that is
    // already there.
    c.exec(createSql(entity));
}

} // namespace zorvan::db::schema
