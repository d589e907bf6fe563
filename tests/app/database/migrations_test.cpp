/*
 * Rebuilds database files as older schema versions left them, lets AppDatabase upgrade them, and
 * checks that schema and stored rows come out as expected. buildFixture writes a file through a
 * raw connection, upgrade() opens and closes it through AppDatabase, and a second raw connection
 * then inspects what is on disk. A log capture set up before the upgrade shows which steps ran,
 * and shapeOf reduces a schema to comparable values so an upgraded file can be matched against a
 * newly created one. The parameterized test walks single-version fixtures, while the later tests
 * cover current and newer files, repeated steps, bad cache data and the rebuild of the connections
 * table. Connections are opened one after another, each being closed before the next one works on
 * the same file.
 */
#include "database_test_support.h"

#include "app/database/migrations.h"

#include <map>
#include <set>
#include <tuple>

using namespace zorvan;
using namespace zorvan::db;
using zorvan::test::LogCapture;
using zorvan::test::runTask;

namespace {

// The schema as builds of each older version left it: the statements of
// version N apply to every file of version N and above.
const std::vector<std::pair<int, const char *>> kHistory = {
        {1,
         "CREATE TABLE downloaded_media (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, server_id TEXT NOT NULL, "
         "rating_key TEXT NOT NULL, global_key TEXT NOT NULL UNIQUE, type TEXT NOT NULL, parent_rating_key TEXT NULL, "
         "grandparent_rating_key TEXT NULL, status INTEGER NOT NULL, progress INTEGER NOT NULL DEFAULT 0, "
         "total_bytes INTEGER NULL, downloaded_bytes INTEGER NOT NULL DEFAULT 0, video_file_path TEXT NULL, "
         "thumb_path TEXT NULL, downloaded_at INTEGER NULL, error_message TEXT NULL, "
         "retry_count INTEGER NOT NULL DEFAULT 0)"},
        {1,
         "CREATE TABLE download_queue (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
         "media_global_key TEXT NOT NULL UNIQUE, priority INTEGER NOT NULL DEFAULT 0, added_at INTEGER NOT NULL, "
         "download_subtitles INTEGER NOT NULL DEFAULT 1 CHECK (download_subtitles IN (0, 1)), "
         "download_artwork INTEGER NOT NULL DEFAULT 1 CHECK (download_artwork IN (0, 1)))"},
        {1,
         "CREATE TABLE api_cache (cache_key TEXT NOT NULL, data TEXT NOT NULL, "
         "cached_at INTEGER NOT NULL DEFAULT (CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER)), "
         "pinned INTEGER NOT NULL DEFAULT 0 CHECK (pinned IN (0, 1)), PRIMARY KEY (cache_key))"},
        {7,
         "CREATE TABLE offline_watch_progress (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
         "server_id TEXT NOT NULL, rating_key TEXT NOT NULL, global_key TEXT NOT NULL, action_type TEXT NOT NULL, "
         "view_offset INTEGER NULL, duration INTEGER NULL, should_mark_watched INTEGER NOT NULL DEFAULT 0 "
         "CHECK (should_mark_watched IN (0, 1)), created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, "
         "sync_attempts INTEGER NOT NULL DEFAULT 0, last_error TEXT NULL)"},
        {8, "ALTER TABLE downloaded_media ADD COLUMN bg_task_id TEXT NULL"},
        {9, "ALTER TABLE downloaded_media ADD COLUMN media_index INTEGER NOT NULL DEFAULT 0"},
        {10,
         "CREATE TABLE sync_rules (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, server_id TEXT NOT NULL, "
         "rating_key TEXT NOT NULL, global_key TEXT NOT NULL UNIQUE, target_type TEXT NOT NULL, "
         "episode_count INTEGER NOT NULL, created_at INTEGER NOT NULL, last_executed_at INTEGER NULL, "
         "media_index INTEGER NOT NULL DEFAULT 0)"},
        {11, "ALTER TABLE sync_rules ADD COLUMN enabled INTEGER NOT NULL DEFAULT 1 CHECK (enabled IN (0, 1))"},
        {12, "ALTER TABLE sync_rules ADD COLUMN download_filter TEXT NOT NULL DEFAULT 'unwatched'"},
        {13, "CREATE INDEX idx_downloaded_media_status ON downloaded_media (status)"},
        {13, "CREATE INDEX idx_downloaded_media_server ON downloaded_media (server_id)"},
        {13, "CREATE INDEX idx_downloaded_media_parent ON downloaded_media (parent_rating_key)"},
        {13, "CREATE INDEX idx_downloaded_media_grandparent ON downloaded_media (grandparent_rating_key)"},
        {14,
         "CREATE TABLE connections (id TEXT NOT NULL, kind TEXT NOT NULL, display_name TEXT NOT NULL, "
         "config_json TEXT NOT NULL, is_default INTEGER NOT NULL DEFAULT 0 CHECK (is_default IN (0, 1)), "
         "created_at INTEGER NOT NULL, last_authenticated_at INTEGER NULL, PRIMARY KEY (id))"},
        {14, "CREATE INDEX idx_connections_kind ON connections (kind)"},
        {14,
         "CREATE TABLE profiles (id TEXT NOT NULL, kind TEXT NOT NULL, display_name TEXT NOT NULL, "
         "avatar_thumb_url TEXT NULL, config_json TEXT NOT NULL, sort_order INTEGER NOT NULL DEFAULT 0, "
         "created_at INTEGER NOT NULL, last_used_at INTEGER NULL, PRIMARY KEY (id))"},
        {14, "CREATE INDEX idx_profiles_kind ON profiles (kind)"},
        {14,
         "CREATE TABLE profile_connections (profile_id TEXT NOT NULL, connection_id TEXT NOT NULL "
         "REFERENCES connections (id) ON DELETE CASCADE, user_token TEXT NOT NULL DEFAULT '', "
         "user_identifier TEXT NOT NULL, is_default INTEGER NOT NULL DEFAULT 0 CHECK (is_default IN (0, 1)), "
         "token_acquired_at INTEGER NULL, last_used_at INTEGER NULL, PRIMARY KEY (profile_id, connection_id))"},
        {14, "CREATE INDEX idx_profile_connections_connection_id ON profile_connections (connection_id)"},
        {14, "CREATE INDEX idx_profile_connections_profile_id ON profile_connections (profile_id)"},
        {14,
         "CREATE TABLE download_owners (profile_id TEXT NOT NULL, global_key TEXT NOT NULL, "
         "created_at INTEGER NOT NULL, PRIMARY KEY (profile_id, global_key))"},
        {14, "CREATE INDEX idx_download_owners_profile ON download_owners (profile_id)"},
        {14, "CREATE INDEX idx_download_owners_global_key ON download_owners (global_key)"},
        {14, "ALTER TABLE downloaded_media ADD COLUMN client_scope_id TEXT NULL"},
        {14, "ALTER TABLE offline_watch_progress ADD COLUMN client_scope_id TEXT NULL"},
        {14, "ALTER TABLE sync_rules ADD COLUMN profile_id TEXT NOT NULL DEFAULT ''"},
        {14, "ALTER TABLE offline_watch_progress ADD COLUMN profile_id TEXT NULL"},
        {14, "CREATE INDEX idx_offline_watch_progress_server ON offline_watch_progress (server_id)"},
        {14, "CREATE INDEX idx_sync_rules_profile ON sync_rules (profile_id)"},
        {14, "CREATE INDEX idx_offline_watch_progress_profile ON offline_watch_progress (profile_id)"},
        {15, "ALTER TABLE downloaded_media ADD COLUMN media_source_id TEXT NULL"},
        {16,
         "ALTER TABLE sync_rules ADD COLUMN include_specials INTEGER NOT NULL DEFAULT 1 "
         "CHECK (include_specials IN (0, 1))"},
        {18, "ALTER TABLE downloaded_media ADD COLUMN saf_root_uri TEXT NULL"},
        {19, "ALTER TABLE download_owners ADD COLUMN backend TEXT NULL"},
        {19, "ALTER TABLE download_owners ADD COLUMN client_scope_id TEXT NULL"},
        {20,
         "ALTER TABLE sync_rules ADD COLUMN download_links_initialized INTEGER NOT NULL DEFAULT 0 "
         "CHECK (download_links_initialized IN (0, 1))"},
        {20,
         "CREATE TABLE sync_rule_downloads (sync_rule_id INTEGER NOT NULL REFERENCES sync_rules (id) "
         "ON DELETE CASCADE, profile_id TEXT NOT NULL, download_global_key TEXT NOT NULL, "
         "PRIMARY KEY (sync_rule_id, download_global_key))"},
        {20,
         "CREATE INDEX idx_sync_rule_downloads_profile_key ON sync_rule_downloads (profile_id, download_global_key)"},
        {21, "ALTER TABLE connections DROP COLUMN is_default"},
};

// Writes a file at the given version without running any upgrade step. The rows are plain SQL run
// after the schema, so callers also use them to drop a table, drop a column or add a trigger. The
// file must not hold these tables yet, because the CREATE statements have no IF NOT EXISTS; tests
// that loop remove it first.
void buildFixture(const QString &file, int version, const std::vector<std::string> &rows)
{
    db::Connection c(file);
    // The list is replayed in order, which matters because later entries alter or index tables
    // that earlier ones create. New entries therefore belong after the ones they build on.
    for (const auto &[since, sql] : kHistory) {
        // Version 13 takes the entries from 1 to 13, so sync_rules exists with enabled and
        // download_filter, but connections and profiles do not. Version 20 still has
        // connections.is_default, since the entry that drops it is marked 21. No entry carries 17,
        // so files of versions 16 and 17 have the same schema.
        if (since <= version)
            c.exec(sql);
    }
    for (const std::string &sql : rows)
        c.exec(sql);
    c.exec("PRAGMA user_version = " + std::to_string(version));
}

// Each table's columns (name, type, not null, default, key) and the index names.
using Shape = std::map<std::string, std::set<std::tuple<std::string, std::string, qint64, std::string, qint64>>>;

// Columns go into a set, so their order plays no part in the comparison. That is needed because
// ALTER TABLE ADD COLUMN puts a column last, while a table created whole may have it elsewhere.
// What table_info does not report, such as CHECK clauses, is not part of the shape.
std::pair<Shape, std::vector<std::string>> shapeOf(db::Connection &c)
{
    Shape shape;
    for (const std::string &table : test::schemaNames(c, "table")) {
        // The table name becomes part of the statement text, hence the quoting.
        Statement s = c.prepareUncached("PRAGMA table_info(" + quoteIdentifier(table) + ")");
        while (s.step()) {
            // Result column 0, the position of the column in its table, is left out on purpose, as
            // it differs between an altered and a newly created table. The texts are copied into
            // strings because SQLite keeps column text valid only until the next step.
            shape[table].emplace(std::string(s.textView(1)), std::string(s.textView(2)), s.int64(3),
                                 std::string(s.textView(4)), s.int64(5));
        }
    }
    return {shape, test::schemaNames(c, "index")};
}

// GoogleTest constructs a new fixture object for each test and each parameter, so every one of
// them starts with its own data root and no database from an earlier test.
class MigrationTest : public ::testing::Test
{
protected:
    // Uses the application's own path lookup on the test root, so buildFixture and upgrade() work
    // on the file the application would open there.
    QString file() const { return AppDatabase::resolveProductionDatabaseFile(root.paths()); }

    // Opens the fixture through the database (so every step runs) and closes it.
    void upgrade()
    {
        AppDatabase db(file());
        // The job itself is empty; waiting for it is what brings out the result of opening. The
        // refusal test relies on the same call to receive NewerSchemaError.
        runTask(db.run([](db::Connection &) {}));
    }

    // Gives the reference for comparison: the shape AppDatabase produces when it starts from no
    // file at all. It uses its own file name in the same root, so the upgraded database is left
    // alone.
    std::pair<Shape, std::vector<std::string>> freshShape()
    {
        const QString fresh = root.path() + QStringLiteral("/fresh.db");
        {
            // The inner block closes this database before the raw connection reads the finished
            // file.
            AppDatabase db(fresh);
            runTask(db.run([](db::Connection &) {}));
        }
        db::Connection c(fresh);
        return shapeOf(c);
    }

    test::TempDataRoot root;
};

// One old file and what must hold after its upgrade. The rows have to fit the schema of that
// version: the version 6 rows, for example, cannot name media_index, which arrives with 9, but an
// expectation may query it.
struct FixtureCase
{
    int version;
    std::vector<std::string> rows;
    // One number can cover several columns. The version 13 fixture stores episode_count 5 and
    // enabled 0 and expects episode_count + enabled * 100 to be 5; had the upgrade reset enabled
    // to its default of 1, the query would give 105.
    std::vector<std::pair<std::string, qint64>> expectations; // SQL giving a number, and the number
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of FixtureCase. Without it, the parameter would be shown as raw bytes.
void PrintTo(const FixtureCase &fixture, std::ostream *os)
{
    *os << "a file at version " << fixture.version;
}

class UpgradeFromVersion : public MigrationTest, public ::testing::WithParamInterface<FixtureCase>
{};

} // namespace

// Checks one fixture from four sides: the steps logged, the consistency SQLite itself reports, the
// schema against a fresh file, and the stored rows.
TEST_P(UpgradeFromVersion, ReachesTheCurrentSchemaKeepingRows)
{
    const FixtureCase &fixture = GetParam();
    buildFixture(file(), fixture.version, fixture.rows);
    {
        // The capture has to exist before the upgrade starts, since the steps write their messages
        // while the file is being opened.
        LogCapture log;
        upgrade();
        // Both directions are tested: a skipped step and a needlessly repeated one each fail. For
        // a file at 13, the messages of steps 7 to 13 must be absent and those of 14 to 22
        // present. A new schema version needs the upper bound here raised, along with the 22 in
        // the checks below and in the other tests.
        for (int step = 7; step <= 22; ++step) {
            EXPECT_EQ(log.contains("(v" + std::to_string(step) + " migration)"), step > fixture.version)
                    << "step " << step;
        }
    }
    db::Connection c(file());
    EXPECT_EQ(c.scalarInt("PRAGMA user_version"), 22);
    EXPECT_EQ(c.scalarInt("SELECT COUNT(*) FROM pragma_foreign_key_check"), 0);
    // SQLite answers with the single text "ok" when it finds no damage. A result of another type
    // would make std::get throw, which also fails the test.
    EXPECT_EQ(std::get<std::string>(c.scalar("PRAGMA integrity_check")), "ok");
    // Upgraded and new installations must end up alike. A column added to the create statement
    // without a matching step, or the other way round, shows up here.
    EXPECT_EQ(shapeOf(c), freshShape());
    // The seven cache rows of the version 21 fixture split into two with item id i1, one with
    // a_b%, and four with none: a query instead of an item path, an empty server part, an empty
    // user part, and a key of another form.
    for (const auto &[sql, expected] : fixture.expectations)
        EXPECT_EQ(c.scalarInt(sql), expected) << sql;
}

// Test names are made from the version, as in Version16, so each version can appear once in this
// list. In the version 16 fixture, item 42 has owner p1 and its row moves to the p1 scope with
// viewCount kept, while item 43 has no owner and its children row moves to the transfer scope with
// viewOffset removed. The unpinned row of item 44 disappears, and the deeper key ending in
// /children/extra stays as it was.
INSTANTIATE_TEST_SUITE_P(
        Migrations, UpgradeFromVersion,
        ::testing::Values(
                FixtureCase{6,
                            {"INSERT INTO downloaded_media (server_id, rating_key, global_key, type, status, progress) "
                             "VALUES ('s1', '1', 's1:1', 'movie', 3, 100)",
                             "INSERT INTO download_queue (media_global_key, added_at) VALUES ('s1:1', 5)",
                             "INSERT INTO api_cache (cache_key, data, pinned) VALUES ('s1:/hubs', '{}', 0)"},
                            {{"SELECT progress FROM downloaded_media WHERE global_key = 's1:1'", 100},
                             {"SELECT media_index FROM downloaded_media", 0},
                             {"SELECT COUNT(*) FROM download_queue", 1},
                             {"SELECT COUNT(*) FROM api_cache", 1}}},
                FixtureCase{7,
                            {"INSERT INTO downloaded_media (server_id, rating_key, global_key, type, status) "
                             "VALUES ('srv', '1', 'srv:1', 'movie', 3)",
                             "INSERT INTO offline_watch_progress (server_id, rating_key, global_key, action_type, "
                             "view_offset, created_at, updated_at) VALUES ('srv', '1', 'srv:1', 'progress', 42, 1, 2)"},
                            {{"SELECT view_offset FROM offline_watch_progress WHERE profile_id IS NULL AND "
                              "client_scope_id IS NULL",
                              42},
                             {"SELECT COUNT(*) FROM downloaded_media WHERE client_scope_id IS NULL", 1}}},
                FixtureCase{
                        13,
                        {"INSERT INTO sync_rules (server_id, rating_key, global_key, target_type, episode_count, "
                         "created_at, enabled, download_filter) VALUES ('s1', '9', 's1:9', 'show', 5, 1, 0, 'all')",
                         "INSERT INTO downloaded_media (server_id, rating_key, global_key, type, status, bg_task_id) "
                         "VALUES ('s1', '10', 's1:10', 'episode', 1, 'task')"},
                        {{"SELECT episode_count + enabled * 100 FROM sync_rules WHERE global_key = 's1:9' AND "
                          "profile_id = '' AND include_specials = 1 AND download_links_initialized = 0 AND "
                          "download_filter = 'all'",
                          5},
                         {"SELECT COUNT(*) FROM downloaded_media WHERE bg_task_id = 'task'", 1}}},
                // Version 16: pinned bare Plex metadata is re-scoped to its owners and
                // the transfer scope, and the bare rows go.
                FixtureCase{
                        16,
                        {"INSERT INTO downloaded_media (server_id, rating_key, global_key, type, status) "
                         "VALUES ('s1', '42', 's1:42', 'movie', 3)",
                         "INSERT INTO downloaded_media (server_id, rating_key, global_key, type, status) "
                         "VALUES ('s1', '43', 's1:43', 'show', 3)",
                         "INSERT INTO download_owners (profile_id, global_key, created_at) VALUES ('p1', 's1:42', 1)",
                         "INSERT INTO api_cache (cache_key, data, pinned, cached_at) VALUES "
                         "('s1:/library/metadata/42', '{\"title\":\"A\",\"viewCount\":2}', 1, 100)",
                         "INSERT INTO api_cache (cache_key, data, pinned, cached_at) VALUES "
                         "('s1:/library/metadata/43/children', '{\"Metadata\":[{\"viewOffset\":5,\"i\":1}]}', 1, 100)",
                         "INSERT INTO api_cache (cache_key, data, pinned) VALUES "
                         "('s1:/library/metadata/42/children/extra', '{}', 1)",
                         "INSERT INTO api_cache (cache_key, data, pinned) VALUES ('s1:/library/metadata/44', '{}', 0)"},
                        {{"SELECT COUNT(*) FROM api_cache WHERE cache_key = 's1/~plex-profile/p1:/library/metadata/42' "
                          "AND data = '{\"title\":\"A\",\"viewCount\":2}' AND pinned = 1 AND cached_at = 100",
                          1},
                         {"SELECT COUNT(*) FROM api_cache WHERE cache_key = "
                          "'s1/~plex-transfer:/library/metadata/43/children' AND data = '{\"Metadata\":[{\"i\":1}]}'",
                          1},
                         {"SELECT COUNT(*) FROM api_cache WHERE cache_key IN ('s1:/library/metadata/42', "
                          "'s1:/library/metadata/43/children', 's1:/library/metadata/44')",
                          0},
                         {"SELECT COUNT(*) FROM api_cache WHERE cache_key = 's1:/library/metadata/42/children/extra'",
                          1},
                         // No transfer row of item 43's own metadata: its scope stays.
                         {"SELECT COUNT(*) FROM downloaded_media WHERE global_key = 's1:43' AND client_scope_id IS "
                          "NULL",
                          1}}},
                // Version 20: only the rebuild of connections runs.
                FixtureCase{20,
                            {"INSERT INTO connections (id, kind, display_name, config_json, is_default, created_at, "
                             "last_authenticated_at) VALUES ('plex.1', 'plex', 'Me', '{\"a\":1}', 1, 10, 20)",
                             "INSERT INTO connections (id, kind, display_name, config_json, created_at) "
                             "VALUES ('s1/u1', 'jellyfin', 'U', '{}', 11)",
                             "INSERT INTO profile_connections (profile_id, connection_id, user_identifier) "
                             "VALUES ('p1', 'plex.1', 'uuid')",
                             "INSERT INTO profile_connections (profile_id, connection_id, user_identifier) "
                             "VALUES ('p1', 's1/u1', 'u1')"},
                            {{"SELECT COUNT(*) FROM connections WHERE id = 'plex.1' AND display_name = 'Me' AND "
                              "config_json = '{\"a\":1}' AND created_at = 10 AND last_authenticated_at = 20",
                              1},
                             {"SELECT COUNT(*) FROM connections", 2},
                             {"SELECT COUNT(*) FROM profile_connections", 2},
                             {"SELECT COUNT(*) FROM pragma_table_info('connections') WHERE name = 'is_default'", 0}}},
                // Version 21: the stored rows get their item ids, every other row none;
                // nothing stored changes.
                FixtureCase{21,
                            {"INSERT INTO api_cache (cache_key, data, pinned, cached_at) VALUES "
                             "('srv/u1:/Users/u1/Items/i1', '{\"Id\":\"i1\"}', 1, 100)",
                             "INSERT INTO api_cache (cache_key, data) VALUES ('srv:/Users/u2/Items/i1', '{}')",
                             "INSERT INTO api_cache (cache_key, data) VALUES ('srv:/Users/u2/Items/a_b%', '{}')",
                             "INSERT INTO api_cache (cache_key, data) VALUES ('srv:/Users/u2/Items?ParentId=i1', '{}')",
                             "INSERT INTO api_cache (cache_key, data) VALUES (':/Users/u2/Items/i1', '{}')",
                             "INSERT INTO api_cache (cache_key, data) VALUES ('srv:/Users//Items/i1', '{}')",
                             "INSERT INTO api_cache (cache_key, data) VALUES ('s1:/library/metadata/42', '{}')"},
                            {{"SELECT COUNT(*) FROM api_cache", 7},
                             {"SELECT COUNT(*) FROM api_cache WHERE item_id = 'i1'", 2},
                             {"SELECT COUNT(*) FROM api_cache WHERE item_id = 'a_b%'", 1},
                             {"SELECT COUNT(*) FROM api_cache WHERE item_id IS NULL", 4},
                             {"SELECT COUNT(*) FROM api_cache WHERE cache_key = 'srv/u1:/Users/u1/Items/i1' AND "
                              "data = '{\"Id\":\"i1\"}' AND pinned = 1 AND cached_at = 100",
                              1}}}),
        [](const auto &info) { return "Version" + std::to_string(info.param.version); });

// Takes the current version and a higher one. The file keeps its version 20 schema under the
// higher number, so any step that ran would leave a visible trace.
TEST_F(MigrationTest, AFileAtTheCurrentOrANewerVersionRunsNoStepAndKeepsItsVersion)
{
    for (int version : {22, 25}) {
        // The second pass needs an empty place, or the CREATE TABLE statements would fail. On the
        // first pass there is nothing to remove and the result is ignored.
        QFile::remove(file());
        // Building with 20 and restamping afterwards is deliberate: passing 22 would also replay
        // the entry that drops is_default, the column used below as evidence. The extra table
        // stands for something a later version added, which must not prevent opening.
        buildFixture(file(), 20, {"CREATE TABLE later_table (x)"});
        {
            db::Connection c(file());
            c.exec("PRAGMA user_version = " + std::to_string(version));
        }
        LogCapture log;
        upgrade();
        // The plain word matches the step messages as well as the "already exists during
        // migration" ones, so no kind of step can slip through.
        EXPECT_FALSE(log.contains("migration")) << version;
        db::Connection c(file());
        EXPECT_EQ(c.scalarInt("PRAGMA user_version"), version); // a newer file is never stamped down
        // Step 21 would have removed this column, so a count of 1 shows that it did not run.
        EXPECT_EQ(c.scalarInt("SELECT COUNT(*) FROM pragma_table_info('connections') WHERE name = 'is_default'"), 1);
    }
}

// A higher version number alone is accepted, as the previous test shows. Here the file also lacks
// a table or column, and opening must then fail with NewerSchemaError and change nothing.
TEST_F(MigrationTest, ANewerFileThisBuildCannotReadIsRefusedUntouched)
{
    // The name labels failures, and the change is one SQL statement run after the version 20
    // schema is built.
    struct Case
    {
        const char *name;
        const char *change;
    };
    for (const Case &c : {Case{"a table dropped", "DROP TABLE sync_rule_downloads"},
                          Case{"a column dropped", "ALTER TABLE downloaded_media DROP COLUMN saf_root_uri"}}) {
        QFile::remove(file());
        buildFixture(file(), 20, {c.change});
        // The temporary connection is closed at the end of this statement, before AppDatabase
        // opens the file.
        db::Connection(file()).exec("PRAGMA user_version = 30");
        {
            AppDatabase db(file());
            try {
                runTask(db.run([](db::Connection &) {}));
                // Reached only if opening succeeded. The failure is recorded without leaving the
                // test, so the checks on the file still run.
                ADD_FAILURE() << c.name << ": opened";
            } catch (const NewerSchemaError &e) {
                EXPECT_EQ(e.storedVersion(), 30);
                // Only the fixed beginning is compared, with 30 as the stored version and 22 as
                // the highest readable one. The reason after the colon depends on what is missing.
                EXPECT_TRUE(e.message().startsWith(
                        QStringLiteral("The database was written by a newer version of the application (schema version "
                                       "30; this version reads up to 22) and cannot be read: ")))
                        << e.message().toStdString();
            }
        }
        // Opened after the block above has closed the database, to see what is really stored.
        // Version 30 and the surviving is_default column show that neither the stamp nor the
        // schema was touched.
        db::Connection after(file());
        EXPECT_EQ(after.scalarInt("PRAGMA user_version"), 30) << c.name;
        EXPECT_EQ(after.scalarInt("SELECT COUNT(*) FROM pragma_table_info('connections') WHERE name = 'is_default'"), 1)
                << c.name;
    }
}

// Covers the overlap between steps that create a table and later steps that add columns to it. A
// version 6 file has none of sync_rules, offline_watch_progress or download_owners, so the upgrade
// creates them with their later columns already in place.
TEST_F(MigrationTest, AVersion6FileSkipsTheColumnsOfTablesCreatedWhole)
{
    buildFixture(file(), 6, {});
    LogCapture log;
    upgrade();
    // Step 11, for example, wants to add enabled to sync_rules, but the table made in step 10 of
    // the same run already has it. The step must log this and go on instead of failing the
    // upgrade.
    for (const char *label :
         {"SyncRules.enabled column", "SyncRules.downloadFilter column", "SyncRules.profileId column",
          "OfflineWatchProgress.clientScopeId column", "OfflineWatchProgress.profileId column",
          "SyncRules.includeSpecials column", "SyncRules.downloadLinksInitialized column",
          "DownloadOwners.backend column", "DownloadOwners.clientScopeId column"}) {
        EXPECT_TRUE(log.contains(std::string(label) + " already exists during migration: ")) << label;
    }
    // The contrast case: downloaded_media dates from version 1 and lacks this column in the file,
    // so step 8 really has to add it.
    EXPECT_FALSE(log.contains("DownloadedMedia.bgTaskId column already exists"));
    EXPECT_TRUE(log.contains("Adding OfflineWatchProgress table (v7 migration)"));
    EXPECT_TRUE(log.contains("Dropping unused Connections.isDefault column (v21 migration)"));
}

// Runs steps 14 to 22 on a schema that already contains the work of 14 to 20, then looks at the
// values two of these steps fill in.
TEST_F(MigrationTest, RepeatedStepsAreToleratedAndBackFillsOnlyFillEmptyValues)
{
    // A file whose upgrade ran once already, marked 13 again by an older build.
    buildFixture(file(), 20,
                 {"INSERT INTO connections (id, kind, display_name, config_json, created_at) "
                  "VALUES ('s2/u7', 'jellyfin', 'J', '{}', 1)",
                  "INSERT INTO downloaded_media (server_id, rating_key, global_key, type, status, client_scope_id) "
                  "VALUES ('s1', '1', 's1:1', 'episode', 3, 's1/~plex-profile/p1')",
                  "INSERT INTO downloaded_media (server_id, rating_key, global_key, type, status) "
                  "VALUES ('s2', '5', 's2:5', 'movie', 3)",
                  "INSERT INTO download_owners (profile_id, global_key, created_at) VALUES ('p2', 's1:1', 1)"});
    {
        db::Connection c(file());
        // Lowering the number alone is enough to make the steps run again; tables, columns and
        // rows stay at version 20.
        c.exec("PRAGMA user_version = 13");
    }
    LogCapture log;
    upgrade();
    // A sample from steps 14 and 18, with both indexes and columns. Each object is already there
    // from the version 20 schema, so the repeated step has to report it and continue.
    for (const char *label : {"Index idx_connections_kind", "Index idx_download_owners_global_key",
                              "Index idx_offline_watch_progress_profile", "DownloadedMedia.clientScopeId column",
                              "OfflineWatchProgress.profileId column", "DownloadedMedia.safRootUri column"}) {
        EXPECT_TRUE(log.contains(std::string(label) + " already exists during migration: ")) << label;
    }
    db::Connection c(file());
    EXPECT_EQ(c.scalarInt("PRAGMA user_version"), 22);
    // Step 14: a download of a Jellyfin server takes that connection's scope.
    EXPECT_EQ(std::get<std::string>(c.scalar("SELECT client_scope_id FROM downloaded_media WHERE global_key = 's2:5'")),
              "s2/u7");
    // Step 19: an owner of a Plex-profile download gets its own profile scope.
    EXPECT_EQ(std::get<std::string>(c.scalar("SELECT client_scope_id || ' ' || backend FROM download_owners")),
              "s1/~plex-profile/p2 plex");
}

// Three transfer rows are stored: valid JSON that is not an object, text that is not JSON, and a
// usable object. The first two must be dropped with a message, without stopping the upgrade.
TEST_F(MigrationTest, AnUndecodableTransferRowIsDiscardedAndTheOthersKept)
{
    buildFixture(file(), 16,
                 {"INSERT INTO api_cache (cache_key, data, pinned) VALUES "
                  "('s1/~plex-transfer:/library/metadata/7', '[]', 1)",
                  "INSERT INTO api_cache (cache_key, data, pinned) VALUES "
                  "('s1/~plex-transfer:/library/metadata/8', 'not json', 1)",
                  "INSERT INTO api_cache (cache_key, data, pinned) VALUES "
                  "('s1/~plex-transfer:/library/metadata/9', '{\"userRating\":5,\"t\":1}', 1)",
                  "INSERT INTO downloaded_media (server_id, rating_key, global_key, type, status) "
                  "VALUES ('s1', '9', 's1:9', 'movie', 3)"});
    LogCapture log;
    upgrade();
    EXPECT_TRUE(
            log.contains("Discarding invalid legacy Plex transfer metadata for s1/~plex-transfer:/library/metadata/7"));
    EXPECT_TRUE(
            log.contains("Discarding invalid legacy Plex transfer metadata for s1/~plex-transfer:/library/metadata/8"));
    db::Connection c(file());
    // group_concat joins rows with commas, so this one text proves both that a single row is left
    // and that userRating was removed from it. A second surviving row would make it longer.
    EXPECT_EQ(std::get<std::string>(c.scalar("SELECT group_concat(data) FROM api_cache")), "{\"t\":1}");
    // Item 9 has a surviving transfer row for its own metadata, so its download takes the transfer
    // scope. In the version 16 fixture, item 43 has just a children row and its scope stays NULL.
    EXPECT_EQ(std::get<std::string>(c.scalar("SELECT client_scope_id FROM downloaded_media")), "s1/~plex-transfer");
}

// Dropping a table in SQLite also drops its indexes and triggers, so a rebuild has to put them
// back. It must also keep the rows of profile_connections, which refer to connections with ON
// DELETE CASCADE and could vanish along with the old table.
TEST_F(MigrationTest, TheRebuildKeepsDependentIndexesTriggersAndForeignKeyEnforcement)
{
    buildFixture(file(), 20,
                 {"INSERT INTO connections (id, kind, display_name, config_json, created_at) "
                  "VALUES ('c1', 'plex', 'n', '{}', 1)",
                  "INSERT INTO profile_connections (profile_id, connection_id, user_identifier) "
                  "VALUES ('p1', 'c1', 'u')",
                  "CREATE TRIGGER connections_touch AFTER UPDATE ON connections BEGIN "
                  "UPDATE profile_connections SET last_used_at = 1 WHERE connection_id = new.id; END"});
    upgrade();
    db::Connection c(file());
    // SQLite keeps this setting per connection and leaves it off by default. Without it, the
    // DELETE below would not cascade, whatever the schema says.
    c.exec("PRAGMA foreign_keys = ON");
    // One trigger and one index make 2; losing either gives 1.
    EXPECT_EQ(c.scalarInt("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('connections_touch', "
                          "'idx_connections_kind')"),
              2);
    // Nothing may remain under the temporary name used during the copy.
    EXPECT_EQ(c.scalarInt("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'tmp_for_copy_%'"), 0);
    c.exec("UPDATE connections SET display_name = 'm'");
    // Shows that the trigger works and is not merely listed: the update on connections fires it,
    // and it sets last_used_at of the c1 row from NULL to 1. It also shows that the row outlived
    // the rebuild.
    EXPECT_EQ(c.scalarInt("SELECT last_used_at FROM profile_connections"), 1);
    c.exec("DELETE FROM connections WHERE id = 'c1'");
    EXPECT_EQ(c.scalarInt("SELECT COUNT(*) FROM profile_connections"), 0); // the cascade still points at it
}
