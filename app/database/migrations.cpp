/*
 * Brings a database file to the schema the program reads: it creates it, upgrades it step by step,
 * or accepts a newer file as it stands. The stored user_version selects the path, and the new
 * number is written only after the work has succeeded, so an upgrade that throws starts again from
 * the same version at the next opening. Upgrade steps therefore have to bear repetition: schema
 * statements run through a wrapper that tolerates what is already there, and the back-fills fill
 * empty columns or overwrite their own earlier results. Steps run in ascending order on one
 * connection, and later ones rely on tables, columns and scopes left by earlier ones.
 */
#include "app/database/migrations.h"

#include "app/database/database_log.h"
#include "app/database/plex_metadata_recovery.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

#include <set>
#include <vector>

namespace zorvan::db {

namespace {

// The back-fills of the upgrade steps, as the stored files expect them.
// clang-format off
constexpr const char *kBackfillDownloadScopes =
    R"sql(UPDATE downloaded_media SET client_scope_id = ( SELECT id FROM connections WHERE kind = 'jellyfin' AND substr(id, 1, length(downloaded_media.server_id) + 1) = downloaded_media.server_id || '/' LIMIT 1 ) WHERE client_scope_id IS NULL AND EXISTS ( SELECT 1 FROM connections WHERE kind = 'jellyfin' AND substr(id, 1, length(downloaded_media.server_id) + 1) = downloaded_media.server_id || '/' ))sql";

// Matches a Jellyfin connection whose id starts with the server id and a slash: server "abc" takes
// "abc/u1" but not "abcd/u1". Comparing with substr instead of LIKE keeps % and _ in an id
// literal. Rows without a match, or with a scope already, stay untouched; with several matches
// LIMIT 1 takes one in no defined order.
constexpr const char *kBackfillWatchActionScopes =
    R"sql(UPDATE offline_watch_progress SET client_scope_id = ( SELECT id FROM connections WHERE kind = 'jellyfin' AND substr(id, 1, length(offline_watch_progress.server_id) + 1) = offline_watch_progress.server_id || '/' LIMIT 1 ) WHERE client_scope_id IS NULL AND EXISTS ( SELECT 1 FROM connections WHERE kind = 'jellyfin' AND substr(id, 1, length(offline_watch_progress.server_id) + 1) = offline_watch_progress.server_id || '/' ))sql";

// Covers each download's own id plus its parent and grandparent, both the item row and its
// /children row, once per owning profile. The substr drops the server id and the colon: for server
// "s1" and profile "p", "s1:/library/metadata/42" is copied to
// "s1/~plex-profile/p:/library/metadata/42". An existing target row is overwritten, which lets the
// copy run twice.
constexpr const char *kCopyPinnedToProfileScopes =
    R"sql(WITH download_metadata_ids AS ( SELECT global_key, server_id, rating_key AS metadata_id FROM downloaded_media UNION SELECT global_key, server_id, parent_rating_key AS metadata_id FROM downloaded_media WHERE parent_rating_key IS NOT NULL AND parent_rating_key != '' UNION SELECT global_key, server_id, grandparent_rating_key AS metadata_id FROM downloaded_media WHERE grandparent_rating_key IS NOT NULL AND grandparent_rating_key != '' ) INSERT INTO api_cache (cache_key, data, pinned, cached_at) SELECT DISTINCT metadata.server_id || '/~plex-profile/' || owner.profile_id || ':' || substr(source.cache_key, length(metadata.server_id) + 2), source.data, source.pinned, source.cached_at FROM download_metadata_ids AS metadata JOIN download_owners AS owner ON owner.global_key = metadata.global_key JOIN api_cache AS source ON source.cache_key = metadata.server_id || ':/library/metadata/' || metadata.metadata_id OR source.cache_key = metadata.server_id || ':/library/metadata/' || metadata.metadata_id || '/children' WHERE source.pinned = 1 ON CONFLICT(cache_key) DO UPDATE SET data = excluded.data, pinned = excluded.pinned, cached_at = excluded.cached_at)sql";

// The same selection for downloads that no profile owns; "s1:/library/metadata/42" becomes
// "s1/~plex-transfer:/library/metadata/42". A show with one owned and one ownerless episode gets
// its show row in both kinds of scope.
constexpr const char *kCopyPinnedToTransferScope =
    R"sql(WITH download_metadata_ids AS ( SELECT global_key, server_id, rating_key AS metadata_id FROM downloaded_media UNION SELECT global_key, server_id, parent_rating_key AS metadata_id FROM downloaded_media WHERE parent_rating_key IS NOT NULL AND parent_rating_key != '' UNION SELECT global_key, server_id, grandparent_rating_key AS metadata_id FROM downloaded_media WHERE grandparent_rating_key IS NOT NULL AND grandparent_rating_key != '' ) INSERT INTO api_cache (cache_key, data, pinned, cached_at) SELECT DISTINCT metadata.server_id || '/~plex-transfer:' || substr(source.cache_key, length(metadata.server_id) + 2), source.data, source.pinned, source.cached_at FROM download_metadata_ids AS metadata JOIN api_cache AS source ON source.cache_key = metadata.server_id || ':/library/metadata/' || metadata.metadata_id OR source.cache_key = metadata.server_id || ':/library/metadata/' || metadata.metadata_id || '/children' WHERE source.pinned = 1 AND NOT EXISTS ( SELECT 1 FROM download_owners AS owner WHERE owner.global_key = metadata.global_key ) ON CONFLICT(cache_key) DO UPDATE SET data = excluded.data, pinned = excluded.pinned, cached_at = excluded.cached_at)sql";

// The scope is the text before the first colon, so the marker is looked for there only and a match
// later in the key does not count.
constexpr const char *kSelectTransferRows =
    R"sql(SELECT cache_key, data FROM api_cache WHERE instr( substr(cache_key, 1, instr(cache_key, ':') - 1), '/~plex-transfer' ) > 0 AND instr(cache_key, ':/library/metadata/') > 0)sql";

constexpr const char *kUpdateCacheData =
    R"sql(UPDATE api_cache SET data = ? WHERE cache_key = ?)sql";

constexpr const char *kDeleteCacheRow =
    R"sql(DELETE FROM api_cache WHERE cache_key = ?)sql";

// Requires the download's own pinned transfer row, so a download never points at a scope that
// holds no metadata for it. An existing client_scope_id is replaced here, unlike in the back-fills
// that test for NULL.
constexpr const char *kBindOwnerlessToTransfer =
    R"sql(UPDATE downloaded_media SET client_scope_id = server_id || '/~plex-transfer' WHERE NOT EXISTS ( SELECT 1 FROM download_owners AS owner WHERE owner.global_key = downloaded_media.global_key ) AND EXISTS ( SELECT 1 FROM api_cache AS transfer WHERE transfer.cache_key = downloaded_media.server_id || '/~plex-transfer:/library/metadata/' || downloaded_media.rating_key AND transfer.pinned = 1 ))sql";

// Deletes pinned and unpinned rows alike, but only the item itself and its children list. GLOB's *
// also matches slashes, so the NOT GLOB halves limit the depth: ".../42" and ".../42/children" go,
// ".../42/similar" stays.
constexpr const char *kDeleteBarePlexMetadata =
    R"sql(WITH legacy_plex_metadata AS ( SELECT cache_key, substr(cache_key, instr(cache_key, ':') + 1) AS endpoint FROM api_cache WHERE instr(cache_key, ':/library/metadata/') > 0 AND instr( substr(cache_key, 1, instr(cache_key, ':') - 1), '/~plex-profile/' ) = 0 AND instr( substr(cache_key, 1, instr(cache_key, ':') - 1), '/~plex-transfer' ) = 0 ) DELETE FROM api_cache WHERE cache_key IN ( SELECT cache_key FROM legacy_plex_metadata WHERE ( endpoint GLOB '/library/metadata/?*' AND endpoint NOT GLOB '/library/metadata/*/*' ) OR ( endpoint GLOB '/library/metadata/?*/children' AND endpoint NOT GLOB '/library/metadata/*/*/*' ) ))sql";

// The first matching case wins. A record in a Plex profile scope gives each owner the scope of
// that owner's own profile. Otherwise a Jellyfin connection of the owner for the same server is
// used: an id equal to the server id gets "/<user_identifier>" appended, a longer id is taken
// whole. Among several, the default one comes first, then the most recently used, then the lowest
// id. With no match the scope stays NULL.
constexpr const char *kBackfillOwnerScopes =
    R"sql(UPDATE download_owners SET client_scope_id = CASE WHEN EXISTS ( SELECT 1 FROM downloaded_media WHERE downloaded_media.global_key = download_owners.global_key AND downloaded_media.client_scope_id LIKE '%/~plex-profile/%' ) THEN ( SELECT downloaded_media.server_id || '/~plex-profile/' || download_owners.profile_id FROM downloaded_media WHERE downloaded_media.global_key = download_owners.global_key ) WHEN EXISTS ( SELECT 1 FROM downloaded_media JOIN profile_connections ON profile_connections.profile_id = download_owners.profile_id JOIN connections ON connections.id = profile_connections.connection_id WHERE downloaded_media.global_key = download_owners.global_key AND connections.kind = 'jellyfin' AND profile_connections.user_identifier != '' AND ( connections.id = downloaded_media.server_id OR substr(connections.id, 1, length(downloaded_media.server_id) + 1) = downloaded_media.server_id || '/' ) ) THEN ( SELECT CASE WHEN connections.id = downloaded_media.server_id THEN downloaded_media.server_id || '/' || profile_connections.user_identifier ELSE connections.id END FROM downloaded_media JOIN profile_connections ON profile_connections.profile_id = download_owners.profile_id JOIN connections ON connections.id = profile_connections.connection_id WHERE downloaded_media.global_key = download_owners.global_key AND connections.kind = 'jellyfin' AND profile_connections.user_identifier != '' AND ( connections.id = downloaded_media.server_id OR substr(connections.id, 1, length(downloaded_media.server_id) + 1) = downloaded_media.server_id || '/' ) ORDER BY profile_connections.is_default DESC, profile_connections.last_used_at DESC, connections.id LIMIT 1 ) ELSE NULL END WHERE client_scope_id IS NULL)sql";

// Derives the backend from the owner's scope, so it must run after the scope back-fill. An owner
// that fits neither case keeps NULL, since the CASE has no ELSE.
constexpr const char *kBackfillOwnerBackends =
    R"sql(UPDATE download_owners SET backend = CASE WHEN client_scope_id LIKE '%/~plex-profile/%' THEN 'plex' WHEN client_scope_id IS NOT NULL AND EXISTS ( SELECT 1 FROM downloaded_media JOIN profile_connections ON profile_connections.profile_id = download_owners.profile_id JOIN connections ON connections.id = profile_connections.connection_id WHERE downloaded_media.global_key = download_owners.global_key AND connections.kind = 'jellyfin' AND ( connections.id = downloaded_media.server_id OR substr(connections.id, 1, length(downloaded_media.server_id) + 1) = downloaded_media.server_id || '/' ) ) THEN 'jellyfin' END WHERE backend IS NULL)sql";

// clang-format on

void createTable(Connection &c, const TableInfo &table, const char *label)
{
    // Uses the current table definition, not the one of the step's version. A table created here
    // already has the columns that later steps add, and those steps then end in a tolerated
    // duplicate.
    ignoreAlreadyExists(QString::fromLatin1(label), [&] { c.exec(table.createSql()); });
}

// The column name must be the SQL name found in the table's definition; the label serves the log
// only. The table has to exist by now, because a missing table is not among the tolerated errors.
void addColumn(Connection &c, const TableInfo &table, const char *column, const char *label)
{
    ignoreAlreadyExists(QString::fromLatin1(label), [&] { c.exec(table.addColumnSql(column)); });
}

void createIndex(Connection &c, const SchemaIndex &index)
{
    ignoreAlreadyExists(QStringLiteral("Index ") + QString::fromStdString(index.name),
                        [&] { c.exec(index.createSql); });
}

// Runs the actions when the file is older than the step: a file at version 17 skips steps up to 17
// and runs 18 onwards. An exception leaves the function, so no later step runs on a half-upgraded
// schema.
void step(int number, int from, const char *infoLine, const std::function<void()> &actions)
{
    if (from >= number)
        return;
    appLogger(lcDatabase()).info(QString::fromUtf8(infoLine));
    actions();
}

// Step 17: pinned bare Plex metadata moves to the profile scopes of its owners
// and, without per-user fields, to the transfer scope of ownerless downloads;
// then every bare Plex metadata row goes.
void scopeLegacyPlexMetadata(Connection &c)
{
    // Both copies read the bare rows, so they have to come before the final delete, which removes
    // their source.
    c.execute(kCopyPinnedToProfileScopes);
    c.execute(kCopyPinnedToTransferScope);

    // The rows are collected first and the statement is closed at the end of its block, so the
    // loop can update and delete in api_cache without a read still open on it.
    std::vector<std::pair<std::string, std::string>> transferRows;
    {
        Statement select = c.prepare(kSelectTransferRows);
        while (select.step())
            transferRows.emplace_back(select.textView(0), select.textView(1));
    }
    for (const auto &[key, data] : transferRows) {
        Json decoded;
        // The exception thrown for a non-object lands in the catch just below, so both kinds of
        // bad payload take the same path.
        try {
            decoded = parseJson(data);
            if (!decoded.is_object())
                throw FormatException(QStringLiteral("Invalid Plex metadata cache payload"));
        } catch (const std::exception &) { // text that is not JSON, or not an object
            appLogger(lcDatabase())
                    .warning(QStringLiteral("Discarding invalid legacy Plex transfer metadata for ")
                                     + QString::fromStdString(key),
                             errorText(std::current_exception()));
            // One unreadable payload costs only its own row and not the upgrade. If it was the
            // download's own item row, the binding below finds nothing and leaves that download's
            // scope as it was.
            c.execute(kDeleteCacheRow, {key});
            continue;
        }
        // This stands outside the try, so an error while cleaning is not taken for a bad payload:
        // it ends the upgrade, and the version number stays unchanged.
        const std::string cleaned = sanitizePlexMetadataMapForOwnerlessTransfer(decoded).dump();
        c.execute(kUpdateCacheData, {cleaned, key});
    }

    // Binding waits until the loop has removed the unreadable rows, because it checks that the
    // transfer row still exists.
    c.execute(kBindOwnerlessToTransfer);
    c.execute(kDeleteBarePlexMetadata);
}

// The target version is ignored: every step above `from` runs. A new step needs its own higher
// number, and the target passed to runOpeningDecision has to rise with it, or files already at the
// old target never reach the step.
void upgrade(Connection &c, int from, int /*to*/)
{
    const TableInfo &downloadedMedia = DownloadedMediaItem::table();
    const TableInfo &offlineProgress = OfflineWatchProgressItem::table();
    const TableInfo &syncRules = SyncRuleItem::table();
    const TableInfo &owners = DownloadOwnerItem::table();

    step(7, from, "Adding OfflineWatchProgress table (v7 migration)",
         [&] { createTable(c, offlineProgress, "OfflineWatchProgress table"); });
    step(8, from, "Adding bgTaskId column to DownloadedMedia (v8 migration)",
         [&] { addColumn(c, downloadedMedia, "bg_task_id", "DownloadedMedia.bgTaskId column"); });
    step(9, from, "Adding mediaIndex column to DownloadedMedia (v9 migration)",
         [&] { addColumn(c, downloadedMedia, "media_index", "DownloadedMedia.mediaIndex column"); });
    step(10, from, "Adding SyncRules table (v10 migration)", [&] { createTable(c, syncRules, "SyncRules table"); });
    // A file older than version 10 got this column together with the table one step earlier; the
    // duplicate error is then logged and passed over. The same holds for the other SyncRules
    // columns below.
    step(11, from, "Adding enabled column to SyncRules (v11 migration)",
         [&] { addColumn(c, syncRules, "enabled", "SyncRules.enabled column"); });
    step(12, from, "Adding downloadFilter column to SyncRules (v12 migration)",
         [&] { addColumn(c, syncRules, "download_filter", "SyncRules.downloadFilter column"); });
    step(13, from, "Adding indexes on DownloadedMedia hot-queried columns (v13 migration)", [&] {
        createIndex(c, schema::idxDownloadedMediaStatus());
        createIndex(c, schema::idxDownloadedMediaServer());
        createIndex(c, schema::idxDownloadedMediaParent());
        createIndex(c, schema::idxDownloadedMediaGrandparent());
    });
    step(14, from,
         "Adding Connections, Profiles, ProfileConnections, DownloadOwners + scope/profile columns (v14 migration)",
         [&] {
             createTable(c, ConnectionRow::table(), "Connections table");
             createIndex(c, schema::idxConnectionsKind());
             createTable(c, ProfileRow::table(), "Profiles table");
             createIndex(c, schema::idxProfilesKind());
             createTable(c, ProfileConnectionRow::table(), "ProfileConnections table");
             createIndex(c, schema::idxProfileConnectionsConnectionId());
             createIndex(c, schema::idxProfileConnectionsProfileId());
             createTable(c, owners, "DownloadOwners table");
             createIndex(c, schema::idxDownloadOwnersProfile());
             createIndex(c, schema::idxDownloadOwnersGlobalKey());
             addColumn(c, downloadedMedia, "client_scope_id", "DownloadedMedia.clientScopeId column");
             addColumn(c, offlineProgress, "client_scope_id", "OfflineWatchProgress.clientScopeId column");
             addColumn(c, syncRules, "profile_id", "SyncRules.profileId column");
             addColumn(c, offlineProgress, "profile_id", "OfflineWatchProgress.profileId column");
             // The back-fills read connections and write client_scope_id, so they can only follow
             // the table creation and the column additions above.
             c.execute(kBackfillDownloadScopes);
             c.execute(kBackfillWatchActionScopes);
             createIndex(c, schema::idxOfflineWatchProgressServer());
             createIndex(c, schema::idxSyncRulesProfile());
             createIndex(c, schema::idxOfflineWatchProgressProfile());
         });
    step(15, from, "Adding mediaSourceId column to DownloadedMedia (v15 migration)",
         [&] { addColumn(c, downloadedMedia, "media_source_id", "DownloadedMedia.mediaSourceId column"); });
    step(16, from, "Adding includeSpecials column to SyncRules (v16 migration)",
         [&] { addColumn(c, syncRules, "include_specials", "SyncRules.includeSpecials column"); });
    // Needs download_owners and client_scope_id from step 14. When that step has just created an
    // empty owners table, every download counts as ownerless here and its pinned metadata goes to
    // the transfer scope.
    step(17, from, "Scoping pinned legacy Plex metadata before removing bare cache rows (v17 migration)",
         [&] { scopeLegacyPlexMetadata(c); });
    step(18, from, "Adding safRootUri column to DownloadedMedia (v18 migration)",
         [&] { addColumn(c, downloadedMedia, "saf_root_uri", "DownloadedMedia.safRootUri column"); });
    step(19, from, "Adding backend metadata scope columns to DownloadOwners (v19 migration)", [&] {
        addColumn(c, owners, "backend", "DownloadOwners.backend column");
        addColumn(c, owners, "client_scope_id", "DownloadOwners.clientScopeId column");
        // Scopes first, backends second: the second statement reads the values the first one
        // writes.
        c.execute(kBackfillOwnerScopes);
        c.execute(kBackfillOwnerBackends);
    });
    step(20, from, "Adding sync rule download associations (v20 migration)", [&] {
        addColumn(c, syncRules, "download_links_initialized", "SyncRules.downloadLinksInitialized column");
        createTable(c, SyncRuleDownloadItem::table(), "SyncRuleDownloads table");
        createIndex(c, schema::idxSyncRuleDownloadsProfileKey());
    });
    // The copy takes only the columns of the current definition, so a column it no longer lists
    // disappears. A table created by step 14 in the same run never had it and is simply copied.
    step(21, from, "Dropping unused Connections.isDefault column (v21 migration)",
         [&] { rebuildTable(c, ConnectionRow::table()); });
    // The column is computed from cache_key, so every stored row has its
    // value at once; the index is built over all of them.
    step(22, from, "Adding the indexed itemId column to ApiCache (v22 migration)", [&] {
        addColumn(c, ApiCacheData::table(), "item_id", "ApiCache.itemId column");
        createIndex(c, schema::idxApiCacheItemId());
    });
}

} // namespace

const MigrationStrategy &appMigrationStrategy()
{
    // Built on the first call and shared from then on. A new file gets the whole current schema at
    // once and runs no upgrade steps.
    static const MigrationStrategy strategy{
            .onCreate =
                    [](Connection &c) {
                        // Entities are created in list order, so a table must be listed before its
                        // indexes.
                        for (const SchemaEntity &entity : schema::allSchemaEntities())
                            schema::create(c, entity);
                    },
            .onUpgrade = upgrade,
            .beforeOpen = [](Connection &c) { c.exec("PRAGMA foreign_keys = ON"); },
    };
    return strategy;
}

// WAL mode is stored in the file, while the other two settings belong to this connection and have
// to be set again for each one. NORMAL under WAL may lose the last commits in a power failure but
// does not corrupt the file.
void applyConnectionSettings(Connection &c)
{
    c.exec("PRAGMA journal_mode=WAL");
    c.exec("PRAGMA synchronous=NORMAL");
    c.exec("PRAGMA foreign_keys = ON");
}

// The detail is substituted last, so a percent sign followed by a digit inside it cannot be
// replaced by a later arg(). The supported version appears in the text only; the stored one is
// also kept as a member.
NewerSchemaError::NewerSchemaError(int storedVersion, int supportedVersion, const QString &detail)
    : Error(QStringLiteral("The database was written by a newer version of the application (schema version %1; this "
                           "version reads up to %2) and cannot be read: %3")
                    .arg(storedVersion)
                    .arg(supportedVersion)
                    .arg(detail)),
      m_storedVersion(storedVersion)
{}

namespace {

// Every table of this build's schema, with every column it reads, must be in
// the newer file; its own additions are left alone.
void requireReadableTables(Connection &c, int stored, int targetVersion)
{
    for (const SchemaEntity &entity : schema::allSchemaEntities()) {
        // Only tables are checked, so a newer file that lacks one of this build's indexes can
        // still be opened.
        const TableInfo *const *table = std::get_if<const TableInfo *>(&entity);
        if (!table)
            continue;
        const QString name = QString::fromStdString((*table)->name());
        std::set<std::string> present;
        Statement columns = c.prepare("SELECT name FROM pragma_table_info(?)");
        columns.bind(1, (*table)->name());
        while (columns.step())
            present.emplace(columns.textView(0));
        if (present.empty())
            throw NewerSchemaError(stored, targetVersion, QStringLiteral("the table %1 is missing").arg(name));
        for (const ColumnInfo &column : (*table)->columns()) {
            if (!present.contains(column.sqlName))
                throw NewerSchemaError(stored, targetVersion,
                                       QStringLiteral("the column %1.%2 is missing")
                                               .arg(name, QString::fromStdString(column.sqlName)));
        }
    }
}

} // namespace

// Example with target 22: stored 0 creates the schema, 17 runs steps 18 to 22, 22 only runs
// beforeOpen, and 23 is checked and opened with its number left alone.
void runOpeningDecision(Connection &c, const MigrationStrategy &strategy, int targetVersion)
{
    // SQLite reports 0 for a file whose version was never set, so 0 stands for a new database.
    const int stored = int(c.scalarInt("PRAGMA user_version"));
    if (stored > targetVersion) {
        // Writing this build's version over it would make the newer build
        // replay its upgrade steps over a schema that has them already.
        requireReadableTables(c, stored, targetVersion);
        appLogger(lcDatabase())
                .warning(QStringLiteral("The database has schema version %1, newer than %2; it is opened as it is")
                                 .arg(stored)
                                 .arg(targetVersion));
        strategy.beforeOpen(c);
        return;
    }
    if (stored == 0)
        strategy.onCreate(c);
    else if (stored != targetVersion)
        strategy.onUpgrade(c, stored, targetVersion);
    strategy.beforeOpen(c);
    if (stored != targetVersion)
        c.exec("PRAGMA user_version = " + std::to_string(targetVersion));
}

// Give it one statement per call: an exception skips whatever follows in the same function. Only
// names are compared, so an existing table or index passes even when its definition differs.
void ignoreAlreadyExists(const QString &label, const std::function<void()> &step)
{
    try {
        step();
    } catch (const std::exception &) {
        const QString text = errorText(std::current_exception());
        const QString lower = text.toLower();
        // Recognised by SQLite's message text, in lower case: "already exists" for tables and
        // indexes, "duplicate column name" for added columns. Anything else is rethrown unchanged.
        if (!lower.contains(QLatin1String("already exists")) && !lower.contains(QLatin1String("duplicate column name")))
            throw;
        appLogger(lcDatabase()).warning(label + QStringLiteral(" already exists during migration: ") + text);
    }
}

// Copies the rows into a new table of the given definition, drops the old one and renames the
// copy. Each column of the definition must already exist in the stored table, because the copy
// selects them all by name; a new column has to be added first.
void rebuildTable(Connection &c, const TableInfo &table)
{
    // Both settings are read beforehand so that a connection that had foreign keys off, or legacy
    // renaming on, is left that way.
    const bool foreignKeys = c.scalarInt("PRAGMA foreign_keys") != 0;
    const bool legacyAlter = c.scalarInt("PRAGMA legacy_alter_table") != 0;
    // Dropping the old table must not cascade into the tables that reference it.
    if (foreignKeys)
        c.exec("PRAGMA foreign_keys = OFF;");
    // SQLite ignores changes to foreign_keys inside a transaction, so the switch happens before it
    // begins and is undone after it ends.
    try {
        c.transaction([&] {
            // Holds the SQL of the table's indexes and triggers. It must be read before the drop,
            // which removes them along with the table.
            std::vector<std::string> dependents;
            {
                Statement entries = c.prepare("SELECT type, name, sql FROM sqlite_master WHERE tbl_name = ?;");
                entries.bind(1, table.name());
                while (entries.step()) {
                    if (entries.isNull(2) || entries.textView(0) == "table")
                        continue; // SQLite's automatic indexes have no SQL text
                    dependents.emplace_back(entries.textView(2));
                }
            }
            const TableInfo copy = table.alias("tmp_for_copy_" + table.name());
            c.exec(copy.createSql());
            std::string columns;
            for (const ColumnInfo &column : table.columns())
                columns += (columns.empty() ? "" : ", ") + quoteIdentifier(column.sqlName);
            // Naming the columns on both sides makes the copy independent of their order in the
            // old table.
            c.exec("INSERT INTO " + quoteIdentifier(copy.name()) + " (" + columns + ") SELECT " + columns + " FROM "
                   + quoteIdentifier(table.name()));
            c.exec("DROP TABLE " + quoteIdentifier(table.name()));

            bool switchedLegacyAlter = false;
            std::vector<std::string> droppedViews;
            // While the old table is gone, a view that names it would make the rename fail; legacy
            // renaming skips that check. If the setting was already on, there is nothing to switch
            // or restore.
            if (!legacyAlter) {
                try {
                    c.exec("pragma legacy_alter_table = 1;");
                    switchedLegacyAlter = true;
                } catch (const SqlError &) {
                    // Without legacy renaming, views that name the table would
                    // block the rename: take them out and put them back after.
                    appLogger(lcDatabase())
                            .debug(QStringLiteral("Legacy table renaming unavailable; views are "
                                                  "taken out for the rebuild"),
                                   errorText(std::current_exception()));
                    Statement views = c.prepare("SELECT name, sql FROM sqlite_master WHERE type = 'view'");
                    std::vector<std::string> names;
                    while (views.step()) {
                        names.emplace_back(views.textView(0));
                        // Takes every view in the database, whether or not it names this table,
                        // and keeps the SQL outside the catch for the recreation after the rename.
                        droppedViews.emplace_back(views.textView(1));
                    }
                    for (const std::string &name : names)
                        c.exec("DROP VIEW " + quoteIdentifier(name));
                }
            }
            c.exec("ALTER TABLE " + quoteIdentifier(copy.name()) + " RENAME TO " + quoteIdentifier(table.name()));
            if (switchedLegacyAlter)
                c.exec("pragma legacy_alter_table = 0;");
            // The saved statements name the original table, so they can run only once the copy
            // bears that name. An index over a column that the new definition lacks fails here and
            // ends the rebuild.
            for (const std::string &sql : dependents)
                c.exec(sql);
            for (const std::string &sql : droppedViews)
                c.exec(sql);
        });
    } catch (...) {
        if (foreignKeys)
            c.exec("PRAGMA foreign_keys = ON;");
        throw;
    }
    // Turning enforcement back on does not examine stored rows. References from other tables still
    // hold because the key values were copied unchanged.
    if (foreignKeys)
        c.exec("PRAGMA foreign_keys = ON;");
}

} // namespace zorvan::db
