/*
 * Describes each table as a list of X(...) entries and expands that list into a row type for
 * reading and a companion type for writing, while tables.cpp expands it again into the table's
 * description. Because one list feeds all of them, a changed entry reaches the C++ fields and the
 * SQL side together. Macros named EXTRA add hand-written members to the generated types, and their
 * bodies are in tables.cpp. The column lists, the EXTRA macros and SyncRuleChanges have to come
 * before the ZORVAN_DB_TABLE lines that use them.
 */
#pragma once

// The ten tables of the application database, one description each.
// Times are milliseconds since the Unix epoch, except api_cache.cached_at,
// which holds whole seconds.

#include "app/database/table_schema.h"

namespace zorvan::db {

// clang-format off

// X(field, "sql_name", kind, nullability, "default SQL", "constraint")
#define ZORVAN_DOWNLOADED_MEDIA_COLUMNS(X) \
    X(id,                   "id",                     integer, notNull,  "",  "PRIMARY KEY AUTOINCREMENT") \
    X(serverId,             "server_id",              text,    notNull,  "",  "") \
    X(clientScopeId,        "client_scope_id",        text,    nullable, "",  "") \
    X(ratingKey,            "rating_key",             text,    notNull,  "",  "") \
    X(globalKey,            "global_key",             text,    notNull,  "",  "UNIQUE") \
    X(type,                 "type",                   text,    notNull,  "",  "") \
    X(parentRatingKey,      "parent_rating_key",      text,    nullable, "",  "") \
    X(grandparentRatingKey, "grandparent_rating_key", text,    nullable, "",  "") \
    X(status,               "status",                 integer, notNull,  "",  "") \
    X(progress,             "progress",               integer, notNull,  "0", "") \
    X(totalBytes,           "total_bytes",            integer, nullable, "",  "") \
    X(downloadedBytes,      "downloaded_bytes",       integer, notNull,  "0", "") \
    X(videoFilePath,        "video_file_path",        text,    nullable, "",  "") \
    X(safRootUri,           "saf_root_uri",           text,    nullable, "",  "") \
    X(thumbPath,            "thumb_path",             text,    nullable, "",  "") \
    X(downloadedAt,         "downloaded_at",          integer, nullable, "",  "") \
    X(errorMessage,         "error_message",          text,    nullable, "",  "") \
    X(retryCount,           "retry_count",            integer, notNull,  "0", "") \
    X(bgTaskId,             "bg_task_id",             text,    nullable, "",  "") \
    X(mediaIndex,           "media_index",            integer, notNull,  "0", "") \
    X(mediaSourceId,        "media_source_id",        text,    nullable, "",  "")

// Links a profile to a download, so one global_key can appear once for each of several profiles
// that share the same download. The columns carry no REFERENCES clause: deleting a
// downloaded_media row does not cascade to its owners here.
#define ZORVAN_DOWNLOAD_OWNERS_COLUMNS(X) \
    X(profileId,     "profile_id",      text,    notNull,  "", "") \
    X(globalKey,     "global_key",      text,    notNull,  "", "") \
    X(backend,       "backend",         text,    nullable, "", "") \
    X(clientScopeId, "client_scope_id", text,    nullable, "", "") \
    X(createdAt,     "created_at",      integer, notNull,  "", "")

// media_global_key is UNIQUE, so an item can wait in the queue only once, and a plain second
// insert of the same key fails. added_at has no default and must be supplied, while an insert that
// omits the last two columns and priority gets priority 0 with subtitles and artwork both on.
#define ZORVAN_DOWNLOAD_QUEUE_COLUMNS(X) \
    X(id,                "id",                 integer, notNull, "",  "PRIMARY KEY AUTOINCREMENT") \
    X(mediaGlobalKey,    "media_global_key",   text,    notNull, "",  "UNIQUE") \
    X(priority,          "priority",           integer, notNull, "0", "") \
    X(addedAt,           "added_at",           integer, notNull, "",  "") \
    X(downloadSubtitles, "download_subtitles", boolean, notNull, "1", "") \
    X(downloadArtwork,   "download_artwork",   boolean, notNull, "1", "")

// Unlike in the download queue, global_key is not UNIQUE here, so several actions for one item can
// be stored side by side, told apart by id. view_offset and duration are nullable because an
// action may come without a position. updated_at has no default and no automatic refresh in this
// list, so whoever changes a row also writes the new time.
#define ZORVAN_OFFLINE_WATCH_PROGRESS_COLUMNS(X) \
    X(id,                "id",                  integer, notNull,  "",  "PRIMARY KEY AUTOINCREMENT") \
    X(profileId,         "profile_id",          text,    nullable, "",  "") \
    X(serverId,          "server_id",           text,    notNull,  "",  "") \
    X(clientScopeId,     "client_scope_id",     text,    nullable, "",  "") \
    X(ratingKey,         "rating_key",          text,    notNull,  "",  "") \
    X(globalKey,         "global_key",          text,    notNull,  "",  "") \
    X(actionType,        "action_type",         text,    notNull,  "",  "") \
    X(viewOffset,        "view_offset",         integer, nullable, "",  "") \
    X(duration,          "duration",            integer, nullable, "",  "") \
    X(shouldMarkWatched, "should_mark_watched", boolean, notNull,  "0", "") \
    X(createdAt,         "created_at",          integer, notNull,  "",  "") \
    X(updatedAt,         "updated_at",          integer, notNull,  "",  "") \
    X(syncAttempts,      "sync_attempts",       integer, notNull,  "0", "") \
    X(lastError,         "last_error",          text,    nullable, "",  "")

// api_cache also has "item_id", generated from cache_key (tables.cpp).
#define ZORVAN_API_CACHE_COLUMNS(X) \
    X(cacheKey, "cache_key", text,    notNull, "", "") \
    X(data,     "data",      text,    notNull, "", "") \
    X(cachedAt, "cached_at", seconds, notNull, "(CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER))", "") \
    X(pinned,   "pinned",    boolean, notNull, "0", "")

// global_key is UNIQUE by itself, not together with profile_id, so two rules with the same key
// conflict even when their profiles differ. last_executed_at is null until a run is recorded. The
// inner single quotes in the default of download_filter belong to the SQL text, as the macro
// argument is a piece of SQL rather than a plain value.
#define ZORVAN_SYNC_RULES_COLUMNS(X) \
    X(id,                       "id",                         integer, notNull,  "",            "PRIMARY KEY AUTOINCREMENT") \
    X(profileId,                "profile_id",                 text,    notNull,  "''",          "") \
    X(serverId,                 "server_id",                  text,    notNull,  "",            "") \
    X(ratingKey,                "rating_key",                 text,    notNull,  "",            "") \
    X(globalKey,                "global_key",                 text,    notNull,  "",            "UNIQUE") \
    X(targetType,               "target_type",                text,    notNull,  "",            "") \
    X(episodeCount,             "episode_count",              integer, notNull,  "",            "") \
    X(enabled,                  "enabled",                    boolean, notNull,  "1",           "") \
    X(createdAt,                "created_at",                 integer, notNull,  "",            "") \
    X(lastExecutedAt,           "last_executed_at",           integer, nullable, "",            "") \
    X(mediaIndex,               "media_index",                integer, notNull,  "0",           "") \
    X(downloadFilter,           "download_filter",            text,    notNull,  "'unwatched'", "") \
    X(includeSpecials,          "include_specials",           boolean, notNull,  "1",           "") \
    X(downloadLinksInitialized, "download_links_initialized", boolean, notNull,  "0",           "")

// Records which downloads belong to a rule. Deleting the rule removes its rows through the
// cascade, but SQLite applies that only on connections where foreign key enforcement is switched
// on. download_global_key has no such reference, so a row here can outlive the download it names.
#define ZORVAN_SYNC_RULE_DOWNLOADS_COLUMNS(X) \
    X(syncRuleId,        "sync_rule_id",        integer, notNull, "", "REFERENCES sync_rules (id) ON DELETE CASCADE") \
    X(profileId,         "profile_id",          text,    notNull, "", "") \
    X(downloadGlobalKey, "download_global_key", text,    notNull, "", "")

// The id is text without AUTOINCREMENT, so the caller provides it. profile_connections refers to
// this id with a cascade: with foreign keys enforced, an INSERT OR REPLACE of an existing
// connection deletes the old row first and takes its profile links along, whereas an UPDATE or an
// upsert keeps them.
#define ZORVAN_CONNECTIONS_COLUMNS(X) \
    X(id,                  "id",                    text,    notNull,  "", "") \
    X(kind,                "kind",                  text,    notNull,  "", "") \
    X(displayName,         "display_name",          text,    notNull,  "", "") \
    X(configJson,          "config_json",           text,    notNull,  "", "") \
    X(createdAt,           "created_at",            integer, notNull,  "", "") \
    X(lastAuthenticatedAt, "last_authenticated_at", integer, nullable, "", "")

// sort_order defaults to 0, so profiles inserted without one tie, and a query that needs a stable
// order has to sort by a second column as well. last_used_at is null for a profile whose use has
// not been recorded.
#define ZORVAN_PROFILES_COLUMNS(X) \
    X(id,             "id",               text,    notNull,  "",  "") \
    X(kind,           "kind",             text,    notNull,  "",  "") \
    X(displayName,    "display_name",     text,    notNull,  "",  "") \
    X(avatarThumbUrl, "avatar_thumb_url", text,    nullable, "",  "") \
    X(configJson,     "config_json",      text,    notNull,  "",  "") \
    X(sortOrder,      "sort_order",       integer, notNull,  "0", "") \
    X(createdAt,      "created_at",       integer, notNull,  "",  "") \
    X(lastUsedAt,     "last_used_at",     integer, nullable, "",  "")

// Joins profiles to connections, with the token and user that belong to the pair. Only
// connection_id cascades: deleting a connection clears its links, while deleting a profile leaves
// the rows with its profile_id in place unless they are deleted separately. No constraint in this
// list limits is_default to one row per profile, so code that moves the default also clears the
// old one.
#define ZORVAN_PROFILE_CONNECTIONS_COLUMNS(X) \
    X(profileId,       "profile_id",        text,    notNull,  "",   "") \
    X(connectionId,    "connection_id",     text,    notNull,  "",   "REFERENCES connections (id) ON DELETE CASCADE") \
    X(userToken,       "user_token",        text,    notNull,  "''", "") \
    X(userIdentifier,  "user_identifier",   text,    notNull,  "",   "") \
    X(isDefault,       "is_default",        boolean, notNull,  "0",  "") \
    X(tokenAcquiredAt, "token_acquired_at", integer, nullable, "",   "") \
    X(lastUsedAt,      "last_used_at",      integer, nullable, "",   "")

// clang-format on

// The settings of a sync rule that the downloads provider changes on a cached row.
struct SyncRuleChanges
{
    // An unset optional means "leave as is", so a held 0 is a real new count and gets copied.
    std::optional<qint64> episodeCount;
    // Has three states: unset keeps the current setting, while true and false both replace it.
    std::optional<bool> enabled;
    // A filter can be replaced but not removed, which matches the notNull column behind it.
    std::optional<QString> downloadFilter;
    // Can be set in either direction; a held false marks the links as not initialised again.
    std::optional<bool> downloadLinksInitialized;
};

// Comments inside these macros have to use the block form: the backslashes join the lines before
// comments are removed, so a line comment would swallow the rest of the macro. Defaulted slots let
// a caller name just the key and the time.
#define ZORVAN_DOWNLOAD_QUEUE_COMPANION_EXTRA                                                                          \
    /* A new queue entry; SQLite assigns the id. */                                                                    \
    static DownloadQueueCompanion insert(QString mediaGlobalKey, qint64 addedAt, Slot<qint64> priority = {},           \
                                         Slot<bool> downloadSubtitles = {}, Slot<bool> downloadArtwork = {});

// The six parameters without a default are the notNull columns that have no SQL default, apart
// from id. The optional ones are positional: to pass shouldMarkWatched, a caller also fills the
// four slots before it, with {} for those it does not want to give.
#define ZORVAN_OFFLINE_WATCH_PROGRESS_COMPANION_EXTRA                                                                  \
    /* A new action: no id, no attempts, no error. */                                                                  \
    static OfflineWatchProgressCompanion insert(                                                                       \
            QString serverId, QString ratingKey, QString globalKey, QString actionType, qint64 createdAt,              \
            qint64 updatedAt, Slot<QString> profileId = {}, Slot<QString> clientScopeId = {},                          \
            Slot<qint64> viewOffset = {}, Slot<qint64> duration = {}, Slot<bool> shouldMarkWatched = {});

// Goes into the row type rather than the companion, since it derives one complete row from another
// instead of describing a write.
#define ZORVAN_SYNC_RULE_ROW_EXTRA SyncRuleItem copyWith(const SyncRuleChanges &changes) const;

// Required parameters again mirror the notNull columns without a default. A new notNull column
// without one needs a parameter here too, or rows built this way would lack a value for it.
#define ZORVAN_SYNC_RULES_COMPANION_EXTRA                                                                              \
    /* A new rule: fresh id, enabled, never run, links not yet initialised. */                                         \
    static SyncRulesCompanion insert(QString serverId, QString ratingKey, QString globalKey, QString targetType,       \
                                     qint64 episodeCount, qint64 createdAt, Slot<QString> profileId = {},              \
                                     Slot<qint64> mediaIndex = {}, Slot<QString> downloadFilter = {},                  \
                                     Slot<bool> includeSpecials = {});

// None of the three columns has a default or accepts null, so no parameter is optional.
#define ZORVAN_SYNC_RULE_DOWNLOADS_COMPANION_EXTRA                                                                     \
    static SyncRuleDownloadsCompanion insert(qint64 syncRuleId, QString profileId, QString downloadGlobalKey);

// The last two arguments are extra members for the row type and for the companion; an empty
// argument adds nothing, but its comma must stay. The four tables with an integer AUTOINCREMENT id
// use ZORVAN_DB_NO_ROWID_SLOT, as in SQLite such an id is itself the rowid. The other six have no
// column of that kind and use ZORVAN_DB_ROWID_SLOT. A table that gains or loses such an id needs
// this argument changed with it.
ZORVAN_DB_TABLE(DownloadedMediaItem, DownloadedMediaCompanion, ZORVAN_DOWNLOADED_MEDIA_COLUMNS, ZORVAN_DB_NO_ROWID_SLOT,
                , )
ZORVAN_DB_TABLE(DownloadOwnerItem, DownloadOwnersCompanion, ZORVAN_DOWNLOAD_OWNERS_COLUMNS, ZORVAN_DB_ROWID_SLOT, , )
ZORVAN_DB_TABLE(DownloadQueueItem, DownloadQueueCompanion, ZORVAN_DOWNLOAD_QUEUE_COLUMNS, ZORVAN_DB_NO_ROWID_SLOT, ,
                ZORVAN_DOWNLOAD_QUEUE_COMPANION_EXTRA)
ZORVAN_DB_TABLE(OfflineWatchProgressItem, OfflineWatchProgressCompanion, ZORVAN_OFFLINE_WATCH_PROGRESS_COLUMNS,
                ZORVAN_DB_NO_ROWID_SLOT, , ZORVAN_OFFLINE_WATCH_PROGRESS_COMPANION_EXTRA)
ZORVAN_DB_TABLE(ApiCacheData, ApiCacheCompanion, ZORVAN_API_CACHE_COLUMNS, ZORVAN_DB_ROWID_SLOT, , )
ZORVAN_DB_TABLE(SyncRuleItem, SyncRulesCompanion, ZORVAN_SYNC_RULES_COLUMNS, ZORVAN_DB_NO_ROWID_SLOT,
                ZORVAN_SYNC_RULE_ROW_EXTRA, ZORVAN_SYNC_RULES_COMPANION_EXTRA)
ZORVAN_DB_TABLE(SyncRuleDownloadItem, SyncRuleDownloadsCompanion, ZORVAN_SYNC_RULE_DOWNLOADS_COLUMNS,
                ZORVAN_DB_ROWID_SLOT, , ZORVAN_SYNC_RULE_DOWNLOADS_COMPANION_EXTRA)
ZORVAN_DB_TABLE(ConnectionRow, ConnectionsCompanion, ZORVAN_CONNECTIONS_COLUMNS, ZORVAN_DB_ROWID_SLOT, , )
ZORVAN_DB_TABLE(ProfileRow, ProfilesCompanion, ZORVAN_PROFILES_COLUMNS, ZORVAN_DB_ROWID_SLOT, , )
ZORVAN_DB_TABLE(ProfileConnectionRow, ProfileConnectionsCompanion, ZORVAN_PROFILE_CONNECTIONS_COLUMNS,
                ZORVAN_DB_ROWID_SLOT, , )

} // namespace zorvan::db
