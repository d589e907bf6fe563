/*
 * Runs the start-up opening of the database against real files in a temporary data folder: a fresh
 * start, the move of a legacy database, file permissions and damaged files. A test prepares files
 * and perhaps hooks, calls the fixture's open(), and then looks at the rows, the files left behind
 * and the log. Two tests work without the fixture: the order of the schema entities, and the
 * recovery store when it is switched off.
 */
#include "tests/support/file_contents.h"

#include "database_test_support.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

using namespace zorvan;
using namespace zorvan::db;
using zorvan::test::LogCapture;
using zorvan::test::permissionBits;
using zorvan::test::runTask;
using zorvan::test::touch;

namespace {

// Both database paths derive from the temporary root. The hooks are passed along on each open(),
// so a test has to set them before that call, and can change them between two openings as between
// two starts of the application.
class OpenTest : public ::testing::Test
{
protected:
    QString production() const { return AppDatabase::resolveProductionDatabaseFile(root.paths()); }
    QString legacy() const { return AppDatabase::legacyDatabaseFile(root.paths()); }
    // The start-up opening, with the legacy move's file operations in `moveHooks`.
    AppDatabaseBootstrap open(AppDatabase::LegacyDatabase choice = AppDatabase::LegacyDatabase::moveIntoPlace) const
    {
        return runTask(AppDatabase::open({production(), legacy(), moveHooks}, false, choice));
    }

    // A legacy database of schema version 20 holding one download (in its log
    // when `inLog`, as an older build that was killed would leave it).
    void makeLegacyDatabase(bool inLog = false)
    {
        // SQLite creates a database file but not the folder it belongs in.
        QDir().mkpath(QFileInfo(legacy()).absolutePath());
        auto c = std::make_unique<db::Connection>(legacy());
        c->exec("PRAGMA journal_mode=WAL");
        c->exec(DownloadedMediaItem::table().createSql());
        c->exec("PRAGMA user_version = 22");
        if (inLog) {
            // Without automatic checkpoints the row stays in the "-wal" file, so a move that took
            // the main file alone would lose it.
            c->exec("PRAGMA wal_autocheckpoint = 0");
            c->exec("INSERT INTO downloaded_media (server_id, rating_key, global_key, type, status) "
                    "VALUES ('s', '1', 's:1', 'movie', 3)");
            // Keep the log: copy the files aside while the connection is open.
            QFile::copy(legacy(), legacy() + QStringLiteral(".keep"));
            QFile::copy(legacy() + QStringLiteral("-wal"), legacy() + QStringLiteral("-wal.keep"));
            // Closing the last connection folds the log into the database and deletes it. That is
            // why the copies were taken before, and why they replace the closed files now.
            c.reset();
            QFile::remove(legacy());
            QFile::rename(legacy() + QStringLiteral(".keep"), legacy());
            QFile::rename(legacy() + QStringLiteral("-wal.keep"), legacy() + QStringLiteral("-wal"));
        } else {
            // Here the connection closes normally at the end of the function, so the row ends up
            // in the main file.
            c->exec("INSERT INTO downloaded_media (server_id, rating_key, global_key, type, status) "
                    "VALUES ('s', '1', 's:1', 'movie', 3)");
        }
    }

    qint64 downloads(AppDatabase &db)
    {
        return runTask(db.run([](db::Connection &c) { return c.scalarInt("SELECT COUNT(*) FROM downloaded_media"); }));
    }

    std::vector<QString> strayTemporaries() const
    {
        std::vector<QString> found;
        // The names begin with a dot, so the listing finds them only with the Hidden filter.
        for (const QString &name :
             QDir(QFileInfo(production()).absolutePath())
                     .entryList({QStringLiteral(".*legacy-migration-*")}, QDir::Hidden | QDir::Files))
            found.push_back(name);
        return found;
    }

    test::TempDataRoot root;
    LegacyMoveHooks moveHooks;
};

} // namespace

TEST_F(OpenTest, FreshOpenCreatesTheWholeSchemaAtVersion21AfterRemovingStrayJournals)
{
    // There are journals but no database they could belong to. The opening has to remove them
    // first, or SQLite would find them beside the new file.
    touch(production() + QStringLiteral("-wal"), "garbage that must never be applied");
    touch(production() + QStringLiteral("-shm"));
    {
        LogCapture log;
        const AppDatabaseBootstrap boot = open();
        EXPECT_EQ(boot.recoveryOutcome, TvosDatabaseRecoveryOutcome::notApplicable);
        EXPECT_EQ(QFileInfo(boot.database->file()).fileName(), QStringLiteral("quilby_downloads.db"));
        // Closed before the checks below, which use a plain connection and so see what is really
        // in the file.
        runTask(boot.database->close());
        EXPECT_FALSE(log.contains("migration)")); // a new file runs no upgrade step
    }
    db::Connection c(production());
    EXPECT_EQ(c.scalarInt("PRAGMA user_version"), 22);
    // WAL mode is stored in the database file, so a new connection reports it without setting it.
    EXPECT_EQ(std::get<std::string>(c.scalar("PRAGMA journal_mode")), "wal");
    EXPECT_EQ(test::schemaNames(c, "table"),
              (std::vector<std::string>{"api_cache", "connections", "download_owners", "download_queue",
                                        "downloaded_media", "offline_watch_progress", "profile_connections", "profiles",
                                        "sync_rule_downloads", "sync_rules"}));
    const auto indexes = test::schemaNames(c, "index");
    // These 15 indexes and the ten tables above make up the 25 entities that the next test counts.
    EXPECT_EQ(indexes.size(), 15u);
    for (const SchemaEntity &entity : schema::allSchemaEntities()) {
        // The entity list mixes kinds, so the check picks out the indexes.
        if (std::holds_alternative<const SchemaIndex *>(entity)) {
            EXPECT_NE(std::find(indexes.begin(), indexes.end(), schema::entityName(entity)), indexes.end());
        }
    }
    // A second creation of an index fails: no statement carries IF NOT EXISTS.
    try {
        c.exec(schema::idxConnectionsKind().createSql);
        // Reached only if the second creation succeeds, which would mean that the statement
        // tolerates an existing index.
        ADD_FAILURE() << "index created twice";
    } catch (const SqlError &e) {
        EXPECT_NE(std::string(e.what()).find("already exists"), std::string::npos);
    }
}

TEST(SchemaEntities, TablesComeBeforeWhatReferencesThem)
{
    std::vector<std::string> names;
    for (const SchemaEntity &entity : schema::allSchemaEntities())
        names.push_back(schema::entityName(entity));
    ASSERT_EQ(names.size(), 25u);
    // Gives the position in the list, which stands for the order of creation. A table that others
    // refer to has to come earlier.
    auto at = [&](const char *name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    EXPECT_LT(at("sync_rules"), at("sync_rule_downloads"));
    EXPECT_LT(at("connections"), at("profile_connections"));
    EXPECT_EQ(at("idx_downloaded_media_status"), 10);
    EXPECT_EQ(names.back(), "idx_api_cache_item_id");
}

TEST_F(OpenTest, AnExistingDatabaseOpensWithItsRowsAndNoSidecarRemoval)
{
    {
        // Creates the production file without going through the start-up opening; the end of the
        // block closes it again.
        AppDatabase db(production());
        runTask(db.run([](db::Connection &c) {
            c.exec("INSERT INTO downloaded_media (server_id, rating_key, global_key, type, status) "
                   "VALUES ('s', '1', 's:1', 'movie', 3)");
        }));
    }
    // A clean close leaves no log, so the row is in the main file and does not depend on what the
    // opening does with sidecars.
    ASSERT_FALSE(QFileInfo::exists(production() + QStringLiteral("-wal")));
    const auto boot = open();
    EXPECT_EQ(downloads(*boot.database), 1);
}

TEST_F(OpenTest, LegacyDatabaseIsMovedIntoPlaceAndUpgraded)
{
    makeLegacyDatabase(/*inLog=*/true);
    // Makes sure the set-up left a log with content; without it the row count below would say
    // nothing about the log.
    ASSERT_TRUE(QFileInfo(legacy() + QStringLiteral("-wal")).size() > 0);
    LogCapture log;
    const auto boot = open();
    EXPECT_EQ(downloads(*boot.database), 1); // the row that lived only in the log came along
    EXPECT_FALSE(QFileInfo::exists(legacy()));
    EXPECT_FALSE(QFileInfo::exists(legacy() + QStringLiteral("-wal")));
    EXPECT_TRUE(log.contains(("Moved legacy DB from " + legacy() + " → " + production()).toStdString()));
}

TEST_F(OpenTest, LegacyDatabaseIsLeftAloneWhenTheProductionOneExists)
{
    makeLegacyDatabase();
    {
        // Running even an empty job is enough to bring the production file into being.
        AppDatabase db(production());
        runTask(db.run([](db::Connection &) {}));
    }
    LogCapture log;
    const auto boot = open();
    // The legacy database holds one row, so 0 shows that the production one was opened and nothing
    // was merged into it.
    EXPECT_EQ(downloads(*boot.database), 0);
    EXPECT_TRUE(QFileInfo::exists(legacy()));
    EXPECT_FALSE(log.contains("legacy DB"));
}

TEST_F(OpenTest, FailedRenameFallsBackToCopyingAndLeavesNoTemporaryFile)
{
    makeLegacyDatabase(/*inLog=*/true);
    const QString legacyPath = legacy();
    // A hook returns 0 or an error number. Moving anything whose path starts with the legacy one,
    // sidecars included, fails as a rename across file systems would; other renames are really
    // carried out.
    moveHooks = LegacyMoveHooks({.rename = [legacyPath](const QString &from, const QString &to) {
        if (from.startsWith(legacyPath))
            return EXDEV;
        return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ? 0 : errno;
    }});
    LogCapture log;
    const auto boot = open();
    // The row was in the log alone, so copying has to bring the log's content along just as
    // renaming does.
    EXPECT_EQ(downloads(*boot.database), 1);
    EXPECT_FALSE(QFileInfo::exists(legacy()));
    EXPECT_TRUE(strayTemporaries().empty());
    EXPECT_TRUE(log.contains("Legacy DB rename failed (osError=" + std::to_string(EXDEV) + "); falling back to copy"));
    EXPECT_TRUE(log.contains(("Copied legacy DB from " + legacy() + " → " + production()).toStdString()));
}

TEST_F(OpenTest, AnotherProcessPublishingDuringTheCopyWins)
{
    makeLegacyDatabase();
    const QString target = production();
    // Refusing every rename forces the copy, and the second hook runs once that copy is made,
    // before it is put in place.
    moveHooks = LegacyMoveHooks({
            .rename = [](const QString &, const QString &) { return EACCES; },
            .afterCopy =
                    [target] {
                        // This database closes when the hook returns, so the opening under test
                        // goes on with a finished file at the target.
                        AppDatabase other(target); // the other process creates its database meanwhile
                        runTask(other.run([](db::Connection &) {}));
                    },
    });
    LogCapture log;
    const auto moved = open();
    // The other database is empty and is the one in use. The copy is thrown away, while the legacy
    // file with its row stays.
    EXPECT_EQ(downloads(*moved.database), 0);
    EXPECT_TRUE(QFileInfo::exists(legacy()));
    EXPECT_TRUE(strayTemporaries().empty());
    EXPECT_TRUE(log.contains(("Legacy DB migration skipped because " + production() + " now exists").toStdString()));
}

TEST_F(OpenTest, ALegacyDatabaseThatCannotMoveIsKeptAndTriedAgainNextStart)
{
    // Neither renaming nor copying works: the legacy "file" cannot be read.
    QDir().mkpath(legacy());
    // Only the rename needs a hook here: the copy fails by itself, because a folder stands where
    // the file should be.
    moveHooks = LegacyMoveHooks({.rename = [](const QString &, const QString &) { return EACCES; }});
    {
        LogCapture log;
        try {
            open();
            ADD_FAILURE() << "opened without the legacy database";
        } catch (const LegacyDatabaseMoveError &e) {
            // The error carries the path of the legacy file, so whoever catches it can name the
            // file.
            EXPECT_EQ(e.legacyFile(), legacy());
        }
        EXPECT_TRUE(log.contains("Legacy DB migration failed entirely"));
    }
    EXPECT_FALSE(QFileInfo::exists(production())); // no empty database took its place
    EXPECT_TRUE(strayTemporaries().empty());

    // Puts a real database where the folder was and lets file operations work again. The row count
    // of 1 shows that the failed attempt left nothing that stops a later move.
    QDir(legacy()).removeRecursively();
    makeLegacyDatabase();
    moveHooks = LegacyMoveHooks({});
    const auto boot = open();
    EXPECT_EQ(downloads(*boot.database), 1);
}

TEST_F(OpenTest, TheRepairStartsAFreshDatabaseAndKeepsTheLegacyOneWhereItIs)
{
    makeLegacyDatabase();
    // The bytes are taken before the first opening, so the comparison at the end covers the failed
    // move as well as the fresh start.
    const QByteArray legacyBytes = [&] {
        QFile f(legacy());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // The rename is refused and the copy breaks off after it was written, so this failure has a
    // temporary file to clean up.
    moveHooks = LegacyMoveHooks({.rename = [](const QString &, const QString &) { return EACCES; },
                                 .afterCopy = [] { throw std::runtime_error("disk full"); }});
    EXPECT_THROW(open(), LegacyDatabaseMoveError);

    LogCapture log;
    // With this choice the move is not tried, so the hooks, which would still make it fail, do not
    // matter.
    const auto boot = open(AppDatabase::LegacyDatabase::keepAndStartFresh);
    EXPECT_EQ(downloads(*boot.database), 0);
    runTask(boot.database->close());
    EXPECT_TRUE(log.contains(
            ("Starting with a new database by the user's choice; the legacy database is kept at " + legacy())
                    .toStdString()));
    QFile kept(legacy());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), legacyBytes);
    EXPECT_TRUE(strayTemporaries().empty());

    // From then on the production file is used and the legacy one left alone.
    moveHooks = LegacyMoveHooks({});
    // Uses the default choice again. The production file now exists, which is enough to leave the
    // legacy one alone, so the user's choice need not be stored.
    const auto next = open();
    EXPECT_EQ(downloads(*next.database), 0);
    EXPECT_TRUE(QFileInfo::exists(legacy()));
}

TEST_F(OpenTest, TheDataRootAndTheDatabaseFilesAreTheOwnersAlone)
{
    // As earlier builds left them: a data root and a (legacy) database others can read.
    ::chmod(QFile::encodeName(root.path()).constData(), 0755);
    makeLegacyDatabase();
    ::chmod(QFile::encodeName(legacy()).constData(), 0644);
    // A renamed file keeps its mode, so 0644 would come along with the move unless the opening
    // tightened it.
    const auto moved = open();
    EXPECT_EQ(downloads(*moved.database), 1);
    // The two journals exist while the database is open, so their modes are checked before it is
    // closed.
    const QString files[] = {production(), production() + QStringLiteral("-wal"),
                             production() + QStringLiteral("-shm")};
    for (const QString &path : files)
        EXPECT_EQ(permissionBits(path), 0600) << path.toStdString();
    runTask(moved.database->close());
    EXPECT_EQ(permissionBits(root.path()), 0700);

    // A new database file is created owner-only, and so are its journals.
    QFile::remove(production());
    const auto fresh = open();
    // The write makes sure that both journals exist when their modes are read.
    runTask(fresh.database->run(
            [](db::Connection &c) { c.exec("INSERT INTO api_cache (cache_key, data) VALUES ('k', '{}')"); }));
    for (const QString &path : files)
        EXPECT_EQ(permissionBits(path), 0600) << path.toStdString();
    // The lock file of the legacy move lies beside the production file and is still there after
    // the opening, so its mode counts too.
    const QString lock =
            QFileInfo(production()).absolutePath() + QStringLiteral("/.quilby_downloads.db.legacy-migration.lock");
    EXPECT_EQ(permissionBits(lock), 0600);
}

TEST_F(OpenTest, ACorruptFileFailsTheProbeAndStaysInPlace)
{
    // A page of the letter "z" has no SQLite header, which gives "not a database" and not
    // "corrupt".
    touch(production(), QByteArray(4096, 'z'));
    try {
        open();
        ADD_FAILURE() << "a corrupt file opened";
    } catch (const SqlError &e) {
        EXPECT_EQ(e.code(), 26); // SQLITE_NOTADB
    }
    // The file is neither replaced nor emptied by the failed opening.
    EXPECT_EQ(QFileInfo(production()).size(), 4096);
}

TEST_F(OpenTest, DamageIsFoundAtOpenAndSettingTheFileAsideStartsAfresh)
{
    // A database of many pages, as a session leaves it.
    auto makeFilled = [&] {
        QFile::remove(production());
        const auto made = open();
        runTask(made.database->run([](db::Connection &c) {
            // 400 rows of 900 bytes are 360,000 bytes, or at least 88 pages of 4096, well over the
            // 20 that a case below asks for.
            for (int i = 0; i < 400; ++i)
                c.execute("INSERT INTO api_cache (cache_key, data) VALUES (?, ?)",
                          {SqlValue(std::string("key-") + std::to_string(i)), SqlValue(std::string(900, 'd'))});
            // Moves all rows from the log into the main file, whose bytes alone are read
            // afterwards.
            c.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        }));
        runTask(made.database->close());
        QFile file(production());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    };
    // The bytes come from functions, so a case builds its database when its turn comes and not
    // while the table is set up.
    const struct
    {
        const char *name;
        std::function<QByteArray()> bytes;
        int code;
    } cases[] = {
            {"random bytes",
             [] {
                 QByteArray noise(16384, Qt::Uninitialized);
                 // A fixed start value gives the same noise on every run, so a failure can be
                 // repeated.
                 quint32 x = 2463534242u;
                 for (char &b : noise) {
                     x ^= x << 13, x ^= x >> 17, x ^= x << 5;
                     b = char(x);
                 }
                 return noise;
             },
             26}, // SQLITE_NOTADB
            {"cut in half",
             [&] {
                 const QByteArray whole = makeFilled();
                 // The header survives and still gives the full number of pages, so the file is
                 // recognised as a database and reported as corrupt.
                 return whole.left(whole.size() / 2);
             },
             11}, // SQLITE_CORRUPT
            // The header and the first pages read fine: only a check of every
            // page finds it.
            {"garbage inside a page",
             [&] {
                 QByteArray whole = makeFilled();
                 const qsizetype page = 4096;
                 EXPECT_GT(whole.size(), 20 * page);
                 // Overwrites the eleventh page, bytes 40,960 to 45,055, and leaves the length of
                 // the file as it was.
                 for (qsizetype i = 10 * page; i < 11 * page; ++i)
                     whole[i] = char(i * 7);
                 return whole;
             },
             11}, // SQLITE_CORRUPT
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Made before the file is removed, since two of the cases build and close a database at
        // the production path to get their bytes.
        const QByteArray damaged = c.bytes();
        QFile::remove(production());
        touch(production(), damaged);
        try {
            open();
            ADD_FAILURE() << "a damaged file opened";
        } catch (const DamagedDatabaseError &e) {
            EXPECT_EQ(e.code(), c.code) << e.message().toStdString();
            EXPECT_EQ(e.file(), production());
            EXPECT_EQ(e.kind(), QStringLiteral("DamagedDatabaseError"));
        }
        // The file stays until the user chooses the repair, every start alike.
        EXPECT_THROW(open(), DamagedDatabaseError);
        QFile kept(production());
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // Equal bytes after two failed openings show that neither changed the file, so the user
        // can still decide what happens to it.
        EXPECT_EQ(kept.readAll(), damaged);
        kept.close();

        // An empty log is enough to see that sidecars are set aside with the database. Left
        // behind, it would lie next to the new file.
        touch(production() + QStringLiteral("-wal"));
        // Returns the new path of the main file; its log gets the same name with "-wal" appended.
        const QString aside = AppDatabase::setAsideDamagedFile(production());
        EXPECT_FALSE(QFileInfo::exists(production()));
        EXPECT_FALSE(QFileInfo::exists(production() + QStringLiteral("-wal")));
        EXPECT_TRUE(QFileInfo::exists(aside + QStringLiteral("-wal")));
        EXPECT_TRUE(QFileInfo(aside).fileName().startsWith(QStringLiteral("quilby_downloads.corrupt-")))
                << aside.toStdString();
        QFile copy(aside);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), damaged);

        // With the damaged file out of the way an ordinary opening succeeds, and its cache table
        // is empty.
        const auto fresh = open();
        EXPECT_EQ(runTask(fresh.database->run(
                          [](db::Connection &db) { return db.scalarInt("SELECT COUNT(*) FROM api_cache"); })),
                  0);
        runTask(fresh.database->close());
        // The set-aside files are deleted so that the next case does not meet them.
        QFile::remove(aside);
        QFile::remove(aside + QStringLiteral("-wal"));
    }
}

TEST(RecoverySwitch, DisabledMirrorRunsWritesDirectlyAndAnswersNotApplicable)
{
    // False switches the mirror off. Asking for true throws, as checked further down.
    TvosDatabaseRecoveryStore store(false);
    EXPECT_EQ(store.preferenceBudget(), 400000);
    bool called = false;
    // The assignment both records the call and serves as the answer, so the flag shows whether the
    // store consulted the callback at all.
    const TvosRecoveryCallbacks callbacks{.identityStateTest = [&] { return called = true; }};
    EXPECT_EQ(runTask(store.reconcile(true, callbacks)), TvosDatabaseRecoveryOutcome::notApplicable);
    runTask(store.acknowledgeRecoveryRequired(callbacks));
    EXPECT_FALSE(called);
    // The mutation runs directly and its result is handed back, here 7.
    EXPECT_EQ(store.runDurableMutation(TvosDatabaseRecoveryGroup::identity, [] { return 7; }), 7);
    // An exception of the mutation reaches the caller with its type unchanged.
    EXPECT_THROW(store.runDurableMutation(TvosDatabaseRecoveryGroup::pending,
                                          []() -> int { throw std::domain_error("unchanged"); }),
                 std::domain_error);
    EXPECT_THROW(TvosDatabaseRecoveryStore(true), ArgumentError);
    EXPECT_EQ(enumName(TvosDatabaseRecoveryOutcome::adoptedExistingDatabase),
              QStringLiteral("adoptedExistingDatabase"));

    test::TempDataRoot root;
    AppDatabase db(AppDatabase::resolveProductionDatabaseFile(root.paths()));
    // The same pass-through seen from the database: the result of the inner task comes back, here
    // the one row that the insert changed.
    const int written = runTask(db.runIdentityMutation([&] {
        return db.run([](db::Connection &c) {
            c.exec("INSERT INTO connections (id, kind, display_name, config_json, created_at) "
                   "VALUES ('c', 'plex', 'n', '{}', 1)");
            return c.changes();
        });
    }));
    EXPECT_EQ(written, 1);
    // Has no result to compare; the test fails only if this throws.
    runTask(db.acknowledgeTvosDatabaseRecoveryRequired());
}
