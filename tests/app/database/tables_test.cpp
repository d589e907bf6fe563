/*
 * Checks the layer between C++ structs and table rows: defaults, validation, constraints, partial
 * updates, table versions, joins, and the JSON and text forms. Writes go through companions, whose
 * slots are absent, NULL or hold a value; reads fill row structs by means of a table description.
 * The fixture's tests write to a real database and read the result back, while the plain TEST
 * cases need only structs and descriptions. Raw SQL or a ColumnMap is used where a row has to get
 * past the companions, or where columns are set behind their back.
 */
#include "database_test_support.h"

#include "app/database/tables.h"

using namespace zorvan;
using namespace zorvan::db;
using zorvan::test::runTask;

namespace {

class TablesTest : public test::DatabaseTest
{
protected:
    // The job captures its arguments by reference. That works because runTask() returns the job's
    // result and so comes back only after the job is done.
    template <typename T>
    qint64 insertRow(const T &companion, const InsertOptions &options = {})
    {
        return runTask(database->run([&](db::Connection &c) { return db::insert(c, companion, options); }));
    }
    // No order is asked for, so the tests index into the result only where they expect a single
    // row.
    template <typename Row>
    std::vector<Row> rows(std::string where = {})
    {
        return runTask(database->run([where](db::Connection &c) { return selectRows<Row>(c, {.where = where}); }));
    }
    // The names of the fields an insert was refused for, or empty when it went through.
    template <typename T>
    std::vector<QString> refusedFields(const T &companion, bool isInsert = true)
    {
        // Only InvalidDataException is turned into a list. An SqlError passes through, so a
        // refusal by the database can't be mistaken for one by validation.
        try {
            // An update takes "1" as its condition, which is true for any row; an accepted one
            // would touch the whole table.
            if (isInsert)
                insertRow(companion);
            else
                runTask(database->run([&](db::Connection &c) { return db::update(c, companion, "1"); }));
        } catch (const InvalidDataException &e) {
            std::vector<QString> fields;
            for (const auto &p : e.problems())
                fields.push_back(p.field);
            return fields;
        }
        return {};
    }
};

// Fills the columns that have neither a default nor NULL to fall back on and leaves the rest
// absent, so the defaults of the table apply.
DownloadedMediaCompanion requiredDownload(const QString &key)
{
    DownloadedMediaCompanion c;
    c.serverId = QStringLiteral("s1");
    c.ratingKey = key;
    c.globalKey = QStringLiteral("s1:") + key;
    c.type = QStringLiteral("episode");
    c.status = qint64(0);
    return c;
}

ConnectionsCompanion connectionRow(const QString &id)
{
    ConnectionsCompanion c;
    c.id = id;
    c.kind = QStringLiteral("jellyfin");
    c.displayName = QStringLiteral("Name");
    c.configJson = QStringLiteral("{}");
    c.createdAt = qint64(1);
    return c;
}

// The connection must be inserted first, since the foreign key is enforced. The profile needn't
// exist.
ProfileConnectionsCompanion linkRow(const QString &profile, const QString &connectionId)
{
    ProfileConnectionsCompanion c;
    c.profileId = profile;
    c.connectionId = connectionId;
    c.userIdentifier = QStringLiteral("u1");
    return c;
}

} // namespace

TEST_F(TablesTest, RequiredOnlyInsertsTakeTheDefaultsOfTheTableDefinitions)
{
    const qint64 id = insertRow(requiredDownload(QStringLiteral("1")));
    const auto media = rows<DownloadedMediaItem>().at(0);
    EXPECT_EQ(media.id, id);
    EXPECT_EQ(media.progress, 0);
    EXPECT_EQ(media.downloadedBytes, 0);
    EXPECT_EQ(media.retryCount, 0);
    EXPECT_EQ(media.mediaIndex, 0);
    // Nullable columns without a value come back as empty optionals, and one that is set would
    // fail the whole chain. The zeros above are different: they are real defaults.
    EXPECT_FALSE(media.clientScopeId || media.parentRatingKey || media.totalBytes || media.videoFilePath
                 || media.downloadedAt || media.errorMessage || media.bgTaskId || media.mediaSourceId);

    insertRow(DownloadQueueCompanion::insert(QStringLiteral("s1:1"), 5));
    const auto queued = rows<DownloadQueueItem>().at(0);
    EXPECT_EQ(queued.priority, 0);
    EXPECT_TRUE(queued.downloadSubtitles);
    EXPECT_TRUE(queued.downloadArtwork);

    insertRow(OfflineWatchProgressCompanion::insert(QStringLiteral("s1"), QStringLiteral("1"), QStringLiteral("s1:1"),
                                                    QStringLiteral("watched"), 10, 10));
    const auto action = rows<OfflineWatchProgressItem>().at(0);
    EXPECT_FALSE(action.shouldMarkWatched);
    EXPECT_EQ(action.syncAttempts, 0);
    EXPECT_FALSE(action.profileId || action.clientScopeId || action.viewOffset || action.duration || action.lastError);

    // The default time comes from the real clock, not the fixture's, so it can only be bracketed.
    // Whole seconds are needed on both sides: a start at 12.7 s would lie after a stored 12 s.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    ApiCacheCompanion cache;
    cache.cacheKey = QStringLiteral("s1:/x");
    cache.data = QStringLiteral("{}");
    insertRow(cache);
    const auto cached = rows<ApiCacheData>().at(0);
    EXPECT_FALSE(cached.pinned);
    EXPECT_GE(cached.cachedAt.toSecsSinceEpoch(), before);
    EXPECT_LE(cached.cachedAt.toSecsSinceEpoch(), QDateTime::currentSecsSinceEpoch());
    // The column holds seconds and the JSON form milliseconds, so the last three digits are zero.
    EXPECT_EQ(cached.toJson()["cachedAt"].get<qint64>() % 1000, 0);

    insertRow(SyncRulesCompanion::insert(QStringLiteral("s1"), QStringLiteral("9"), QStringLiteral("s1:9"),
                                         QStringLiteral("show"), 3, 7));
    const auto rule = rows<SyncRuleItem>().at(0);
    // A rule without a profile stores an empty string, unlike the watch action above, whose
    // missing profile is NULL.
    EXPECT_EQ(rule.profileId, QString());
    EXPECT_TRUE(rule.enabled);
    EXPECT_EQ(rule.mediaIndex, 0);
    EXPECT_EQ(rule.downloadFilter, QStringLiteral("unwatched"));
    EXPECT_TRUE(rule.includeSpecials);
    EXPECT_FALSE(rule.downloadLinksInitialized);
    EXPECT_FALSE(rule.lastExecutedAt);

    // The order matters: the link refers to this connection and would be refused without it.
    insertRow(connectionRow(QStringLiteral("c1")));
    insertRow(linkRow(QStringLiteral("p1"), QStringLiteral("c1")));
    const auto l = rows<ProfileConnectionRow>().at(0);
    EXPECT_EQ(l.userToken, QString());
    EXPECT_FALSE(l.isDefault);
}

// AUTOINCREMENT keeps SQLite from handing out a deleted id again. Without it the next id is the
// largest present one plus one: after rows 1 and 2, deleting 2 would make the third insert 2
// again, and whatever still held the old id would point at a different row.
TEST_F(TablesTest, IdsGrowPastDeletedRows)
{
    insertRow(requiredDownload(QStringLiteral("1")));
    const qint64 second = insertRow(requiredDownload(QStringLiteral("2")));
    exec("DELETE FROM downloaded_media WHERE id = " + std::to_string(second));
    EXPECT_GT(insertRow(requiredDownload(QStringLiteral("3"))), second);

    insertRow(SyncRulesCompanion::insert(QStringLiteral("s"), QStringLiteral("1"), QStringLiteral("s:1"),
                                         QStringLiteral("show"), 0, 0));
    const qint64 rule = insertRow(SyncRulesCompanion::insert(QStringLiteral("s"), QStringLiteral("2"),
                                                             QStringLiteral("s:2"), QStringLiteral("show"), 0, 0));
    // Links refer to rules by this id, so a reused one could attach old data to a new rule.
    exec("DELETE FROM sync_rules WHERE id = " + std::to_string(rule));
    EXPECT_GT(insertRow(SyncRulesCompanion::insert(QStringLiteral("s"), QStringLiteral("3"), QStringLiteral("s:3"),
                                                   QStringLiteral("show"), 0, 0)),
              rule);
}

TEST_F(TablesTest, ValidationRefusesBeforeAnyStatementRuns)
{
    // This companion is filled by hand, because the insert() helper asks for the required values
    // and would leave nothing out.
    DownloadQueueCompanion queue;
    queue.mediaGlobalKey = QStringLiteral("s1:1");
    EXPECT_EQ(refusedFields(queue), std::vector<QString>{QStringLiteral("addedAt")});

    OfflineWatchProgressCompanion action = OfflineWatchProgressCompanion::insert(
            QStringLiteral("s"), QStringLiteral("1"), QStringLiteral("s:1"), QStringLiteral("watched"), 1, 1);
    // Assigning {} makes the slot absent again, which is not the same as null().
    action.updatedAt = {};
    EXPECT_EQ(refusedFields(action), std::vector<QString>{QStringLiteral("updatedAt")});

    SyncRulesCompanion rule = SyncRulesCompanion::insert(QStringLiteral("s"), QStringLiteral("1"),
                                                         QStringLiteral("s:1"), QStringLiteral("show"), 1, 1);
    rule.createdAt = {};
    EXPECT_EQ(refusedFields(rule), std::vector<QString>{QStringLiteral("createdAt")});

    ConnectionsCompanion c = connectionRow(QStringLiteral("c1"));
    c.displayName = {};
    // An explicit NULL is refused because the column doesn't allow it; the absent name is refused
    // because an insert needs a value there. These are separate checks, and one doesn't hide the
    // other.
    c.kind = Slot<QString>::null();
    // Every problem is listed: the NULL first (column order), then the missing value.
    EXPECT_EQ(refusedFields(c), (std::vector<QString>{QStringLiteral("kind"), QStringLiteral("displayName")}));

    // An update tests only NULLs in non-nullable columns.
    DownloadedMediaCompanion status;
    // The companion lacks the other required columns and still passes, since an update leaves
    // absent columns as they are.
    status.status = qint64(3);
    EXPECT_TRUE(refusedFields(status, /*isInsert=*/false).empty());
    status.serverId = Slot<QString>::null();
    EXPECT_EQ(refusedFields(status, false), std::vector<QString>{QStringLiteral("serverId")});

    // Four counts that add up to 0 show that none of the refused inserts left a row.
    EXPECT_EQ(scalar("SELECT (SELECT COUNT(*) FROM download_queue) + (SELECT COUNT(*) FROM connections) + "
                     "(SELECT COUNT(*) FROM sync_rules) + (SELECT COUNT(*) FROM offline_watch_progress)"),
              0);
}

TEST_F(TablesTest, DatabaseConstraintsHoldKeysChecksAndCascades)
{
    DownloadOwnersCompanion owner;
    owner.profileId = QStringLiteral("p1");
    owner.globalKey = QStringLiteral("s1:nothing-downloaded"); // no downloaded_media row is needed
    owner.createdAt = qint64(1);
    insertRow(owner);
    // The key is the pair of profile and download, so a second profile may own the same download.
    // Repeating the same pair is what fails.
    owner.profileId = QStringLiteral("p2");
    insertRow(owner);
    EXPECT_THROW(insertRow(owner), SqlError);

    // Sets the columns by name, which gets a 2 past the typed struct. The row is otherwise
    // complete, so the CHECK for 0 or 1 is what refuses it.
    ColumnMap badFlag(DownloadQueueItem::table());
    badFlag.set("media_global_key", std::string("s1:1"));
    badFlag.set("added_at", qint64(1));
    badFlag.set("download_artwork", qint64(2));
    EXPECT_THROW(runTask(database->run([&](db::Connection &c) { return insertColumns(c, badFlag); })), SqlError);

    // SQLite enforces foreign keys only where a connection has switched them on, so this also
    // shows that the database's own connection does so.
    EXPECT_THROW(insertRow(linkRow(QStringLiteral("p1"), QStringLiteral("missing"))), SqlError);

    insertRow(connectionRow(QStringLiteral("c1")));
    insertRow(connectionRow(QStringLiteral("c2")));
    insertRow(linkRow(QStringLiteral("p1"), QStringLiteral("c1")));
    insertRow(linkRow(QStringLiteral("p1"), QStringLiteral("c2")));
    ProfilesCompanion profile;
    profile.id = QStringLiteral("p1");
    profile.kind = QStringLiteral("local");
    profile.displayName = QStringLiteral("P");
    profile.configJson = QStringLiteral("{}");
    profile.createdAt = qint64(1);
    insertRow(profile);
    // Takes the link to c1 along. Deleting the profile on the next line removes no link, so the
    // one to c2 is left: links follow their connection, not their profile.
    exec("DELETE FROM connections WHERE id = 'c1'");
    exec("DELETE FROM profiles WHERE id = 'p1'");
    const auto links = rows<ProfileConnectionRow>();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].connectionId, QStringLiteral("c2"));

    // The two rules have the same server and item and are both accepted, because uniqueness rests
    // on the global key, which differs by prefix.
    const qint64 r1 = insertRow(SyncRulesCompanion::insert(QStringLiteral("s"), QStringLiteral("1"),
                                                           QStringLiteral("p1|s:1"), QStringLiteral("show"), 0, 0));
    const qint64 r2 = insertRow(SyncRulesCompanion::insert(QStringLiteral("s"), QStringLiteral("1"),
                                                           QStringLiteral("p2|s:1"), QStringLiteral("show"), 0, 0));
    insertRow(SyncRuleDownloadsCompanion::insert(r1, QStringLiteral("p1"), QStringLiteral("s:5")));
    insertRow(SyncRuleDownloadsCompanion::insert(r2, QStringLiteral("p2"), QStringLiteral("s:5")));
    // No rule has the id 99, so the foreign key refuses the link.
    EXPECT_THROW(insertRow(SyncRuleDownloadsCompanion::insert(99, QStringLiteral("p1"), QStringLiteral("s:5"))),
                 SqlError);
    // Both links name the download s:5, but only the one that belongs to the deleted rule goes
    // with it.
    exec("DELETE FROM sync_rules WHERE id = " + std::to_string(r1));
    const auto ruleLinks = rows<SyncRuleDownloadItem>();
    ASSERT_EQ(ruleLinks.size(), 1u);
    EXPECT_EQ(ruleLinks[0].syncRuleId, r2);
}

// A table's version tells a reader whether its rows may have changed. It moves with committed row
// changes, including those of a cascade, and not with statements that change nothing. It has moved
// by the time the writing call returns, so the writer already sees the new version.
TEST_F(TablesTest, ACommitMovesItsTablesVersionsBeforeTheWriterResumes)
{
    const TableInfo *tables[] = {&database->connections(), &database->profiles(), &database->profileConnections()};
    // Without this, the set-up's writes would fall into the first step, and a mere read would seem
    // to have changed the tables.
    exec("SELECT 1"); // opened: what the schema set-up wrote is behind us
    // The steps share one database and depend on their order: the insert creates connection c, the
    // link needs it, and the last step deletes it and takes the link along.
    const struct
    {
        const char *what;
        std::function<void()> run;
        bool moves[3]; // connections, profiles, profile_connections
    } steps[] = {
            {"a read", [&] { scalar("SELECT COUNT(*) FROM connections"); }, {false, false, false}},
            {"an insert",
             [&] {
                 exec("INSERT INTO connections (id, kind, display_name, config_json, created_at) "
                      "VALUES ('c', 'jellyfin', 'n', '{}', 1)");
             },
             {true, false, false}},
            {"a link",
             [&] {
                 exec("INSERT INTO profile_connections (profile_id, connection_id, user_token, user_identifier, "
                      "is_default) VALUES ('p', 'c', '', '', 1)");
             },
             {false, false, true}},
            {"an update matching no row",
             [&] { exec("UPDATE profiles SET kind = 'x' WHERE id = 'none'"); },
             {false, false, false}},
            {"a rolled-back transaction",
             [&] {
                 auto job = [](db::Connection &c) {
                     // The condition makes SQLite visit the rows one by one. Without a WHERE it
                     // may empty the table in one go, with no visit to single rows.
                     c.exec("DELETE FROM connections WHERE 1");
                     // Thrown after the delete, so there was a real change, and only the rollback
                     // keeps it from counting.
                     throw StateError(QStringLiteral("rolled back"));
                 };
                 EXPECT_THROW(runTask(database->transaction(job)), StateError);
             },
             {false, false, false}},
            {"a delete that cascades", [&] { exec("DELETE FROM connections WHERE id = 'c'"); }, {true, false, true}},
    };
    for (const auto &step : steps) {
        // Taken anew for each step, and for all three tables, so a move can't be put down to the
        // wrong step and a table that moved without reason is noticed too. Only the fact of a move
        // is tested, not its size.
        TableVersion before[3];
        for (int i = 0; i < 3; ++i)
            before[i] = database->tableVersion(*tables[i]);
        step.run();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(database->tableVersion(*tables[i]) != before[i], step.moves[i])
                    << step.what << " / " << tables[i]->name();
    }
    // Confirms that the cascade did remove the link, which is why the last step expects the third
    // table to move.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM profile_connections"), 0);

    // A database made later (say, over the same file after a repair) never
    // shows a version of this one.
    AppDatabase again(database->file());
    EXPECT_NE(again.tableVersion(*tables[0]), database->tableVersion(*tables[0]));
    EXPECT_NE(again.tableVersion(*tables[1]), database->tableVersion(*tables[1]));
}

// An absent slot leaves its column out of the UPDATE; a NULL slot clears the column.
TEST_F(TablesTest, CompanionsWriteExactlyTheirPresentSlots)
{
    const qint64 id = insertRow(requiredDownload(QStringLiteral("1")));
    // Both columns get values other than their defaults of 0 and NULL, so an update that wrote the
    // whole row would be noticed.
    exec("UPDATE downloaded_media SET progress = 40, error_message = 'e'");
    DownloadedMediaCompanion status;
    status.status = qint64(3);
    runTask(database->run([&](db::Connection &c) {
        // The update receives a pointer to this one value and a count of 1, so the value has to
        // live until the call returns.
        const SqlValue key = id;
        return db::update(c, status, "id = ?", {&key, 1});
    }));
    const auto row = rows<DownloadedMediaItem>().at(0);
    EXPECT_EQ(row.status, 3);
    EXPECT_EQ(row.progress, 40);
    EXPECT_EQ(row.errorMessage, QStringLiteral("e"));

    // A whole-row companion clears a column whose field is empty.
    db::ProfileRow profile{QStringLiteral("p1"),
                           QStringLiteral("local"),
                           QStringLiteral("P"),
                           QStringLiteral("http://a"),
                           QStringLiteral("{}"),
                           0,
                           1,
                           std::nullopt};
    // Stores the avatar first, or clearing it below would prove nothing.
    insertRow(profile);
    profile.avatarThumbUrl.reset();
    // The emptied field becomes an explicit NULL, so the update overwrites the old avatar. The
    // rowid is not a field of the row and stays absent.
    ProfilesCompanion clear = profile.toCompanion();
    EXPECT_TRUE(clear.avatarThumbUrl.isNull());
    EXPECT_FALSE(clear.rowid.present());
    runTask(database->run([&](db::Connection &c) { return db::update(c, clear, "id = 'p1'"); }));
    EXPECT_FALSE(rows<db::ProfileRow>().at(0).avatarThumbUrl);

    // A companion made from scratch has only the slot that is set, so the name survives this
    // update, unlike a field emptied in a whole-row companion.
    ProfilesCompanion used;
    used.lastUsedAt = qint64(99);
    runTask(database->run([&](db::Connection &c) { return db::update(c, used, "id = 'p1'"); }));
    const auto after = rows<db::ProfileRow>().at(0);
    EXPECT_EQ(after.lastUsedAt, 99);
    EXPECT_EQ(after.displayName, QStringLiteral("P"));

    // api_cache: an update without the pinned slot leaves the row pinned.
    exec("INSERT INTO api_cache (cache_key, data, pinned) VALUES ('s:/a', '{}', 1)");
    // The row went in with pinned = 1 while the default is off, so an update that fell back on the
    // default would unpin it.
    ApiCacheCompanion data;
    data.data = QStringLiteral("{\"a\":1}");
    runTask(database->run([&](db::Connection &c) { return db::update(c, data, "cache_key = 's:/a'"); }));
    EXPECT_TRUE(rows<ApiCacheData>().at(0).pinned);
}

// Both tables have an id column, so plain names would clash in the join. Each select list carries
// a prefix, and the reader must be given the same one to find its columns.
TEST_F(TablesTest, RowsOfJoinsReadByTablePrefix)
{
    insertRow(requiredDownload(QStringLiteral("1")));
    insertRow(DownloadQueueCompanion::insert(QStringLiteral("s1:1"), 5, qint64(2)));
    const auto [queued, media] = runTask(database->run([](db::Connection &c) {
        Statement s =
                c.prepare("SELECT " + DownloadQueueItem::table().selectList("q") + ", "
                          + DownloadedMediaItem::table().selectList("m")
                          + " FROM download_queue q JOIN downloaded_media m ON m.global_key = q.media_global_key");
        // Values can be read only once a step has reached a row. Both structs are filled before
        // the lambda ends, because the statement is gone after that.
        EXPECT_TRUE(s.step());
        return std::pair{DownloadQueueItem::read(RowReader(s, DownloadQueueItem::table(), "q")),
                         DownloadedMediaItem::read(RowReader(s, DownloadedMediaItem::table(), "m"))};
    }));
    // The queue row was inserted with priority 2 and not the default 0, so the value must have
    // come from the q columns.
    EXPECT_EQ(queued.priority, 2);
    EXPECT_EQ(queued.id, 1);
    EXPECT_EQ(media.globalKey, QStringLiteral("s1:1"));
}

TEST(TableRows, JsonFormKeysFieldsInColumnOrderWithNullsAndBooleans)
{
    DownloadedMediaItem media;
    media.globalKey = QStringLiteral("s:1");
    // An empty field is missing from the columns but present as null in the JSON below.
    EXPECT_FALSE(media.toColumns().contains("total_bytes"));
    EXPECT_TRUE(media.toColumns().contains("global_key"));
    const Json j = media.toJson();
    EXPECT_TRUE(j["totalBytes"].is_null());
    std::vector<std::string> keys;
    // The order of the keys is part of the form. A JSON object that sorted its keys would not
    // begin with "id".
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys.size(), 21u);
    EXPECT_EQ(keys.front(), "id");
    EXPECT_EQ(keys[4], "globalKey");
    EXPECT_EQ(keys.back(), "mediaSourceId");

    // Flags are written as true and false here, although the table stores them as 1 and 0.
    DownloadQueueItem queued{1, QStringLiteral("s:1"), 0, 5, true, false};
    EXPECT_EQ(
            queued.toJson().dump(),
            R"({"id":1,"mediaGlobalKey":"s:1","priority":0,"addedAt":5,"downloadSubtitles":true,"downloadArtwork":false})");

    ConnectionRow conn{QStringLiteral("c"), QStringLiteral("plex"), QStringLiteral("N"), QStringLiteral("{\"a\":1}"), 3,
                       std::nullopt};
    EXPECT_TRUE(conn.toJson()["lastAuthenticatedAt"].is_null());
    // The configuration stays a string, even though its text is JSON itself; it is not unpacked
    // into a nested object.
    EXPECT_TRUE(conn.toJson()["configJson"].is_string());
    EXPECT_FALSE(conn.toColumns().contains("last_authenticated_at"));

    ApiCacheData cached{QStringLiteral("k"), QStringLiteral("{}"), QDateTime::fromMSecsSinceEpoch(1'500'000, Qt::UTC),
                        true};
    // The two forms use different units: 1500000 ms in the JSON is 1500 s in the column.
    EXPECT_EQ(cached.toJson()["cachedAt"], 1'500'000);
    EXPECT_EQ(std::get<qint64>(*cached.toColumns().find("cached_at")), 1500);
}

TEST(TableRows, FromJsonAcceptsOnlyTheRightJsonTypes)
{
    const ProfileConnectionRow link{
            QStringLiteral("p"), QStringLiteral("c"), QString(), QStringLiteral("u"), true, std::nullopt, 4};
    const Json written = link.toJson();
    // A row has to survive the round trip unchanged, and so does its JSON, empty optional fields
    // included.
    EXPECT_EQ(ProfileConnectionRow::fromJson(written), link);
    EXPECT_EQ(ProfileConnectionRow::fromJson(written).toJson(), written);

    Json wrong = written;
    // The table stores the flag as 1, but the JSON form asks for a real boolean and doesn't
    // convert.
    wrong["isDefault"] = 1;
    EXPECT_THROW(ProfileConnectionRow::fromJson(wrong), RowJsonError);
    wrong = written;
    // A required field that is missing is an error. It doesn't fall back on a default.
    wrong.erase("userIdentifier");
    EXPECT_THROW(ProfileConnectionRow::fromJson(wrong), RowJsonError);
    wrong = written;
    // Being optional doesn't loosen the type: a number in quotes is refused.
    wrong["lastUsedAt"] = "4";
    EXPECT_THROW(ProfileConnectionRow::fromJson(wrong), RowJsonError);

    Json profile = db::ProfileRow{QStringLiteral("p"),
                                  QStringLiteral("local"),
                                  QStringLiteral("P"),
                                  QStringLiteral("a"),
                                  QStringLiteral("{}"),
                                  0,
                                  1,
                                  std::nullopt}
                           .toJson();
    // A missing nullable field reads as empty and is written out again as null. The unknown key
    // added next is ignored.
    profile.erase("avatarThumbUrl");
    profile["unknownKey"] = 5;
    const db::ProfileRow decoded = db::ProfileRow::fromJson(profile);
    EXPECT_FALSE(decoded.avatarThumbUrl);
    EXPECT_TRUE(decoded.toJson()["avatarThumbUrl"].is_null());

    Json action = OfflineWatchProgressItem{1,
                                           QStringLiteral("p"),
                                           QStringLiteral("s"),
                                           std::nullopt,
                                           QStringLiteral("1"),
                                           QStringLiteral("s:1"),
                                           QStringLiteral("progress"),
                                           10,
                                           20,
                                           true,
                                           1,
                                           2,
                                           0,
                                           QStringLiteral("boom")}
                          .toJson();
    action.erase("lastError");
    EXPECT_FALSE(OfflineWatchProgressItem::fromJson(action).lastError);
    // The flag is strict here too: 0 is refused, though the same object without lastError was
    // accepted just before.
    action["shouldMarkWatched"] = 0;
    EXPECT_THROW(OfflineWatchProgressItem::fromJson(action), RowJsonError);

    // The top level has to be an object; an empty array isn't read as a row without fields.
    EXPECT_THROW(SyncRuleItem::fromJson(Json::array()), RowJsonError);
}

TEST(TableRows, EqualityHashCopyWithAndDiagnosticText)
{
    OfflineWatchProgressItem a{1,
                               std::nullopt,
                               QStringLiteral("s"),
                               std::nullopt,
                               QStringLiteral("1"),
                               QStringLiteral("s:1"),
                               QStringLiteral("progress"),
                               std::nullopt,
                               20,
                               false,
                               1,
                               2,
                               0,
                               std::nullopt};
    OfflineWatchProgressItem b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    // An empty offset and an offset of 0 are different values, so both the comparison and the hash
    // must tell them apart.
    b.viewOffset = 0;
    EXPECT_NE(a, b);
    EXPECT_NE(a.hash(), b.hash());
    // The same empty field is left out of the columns, while the companion holds it as an explicit
    // NULL, which lets an update clear the column.
    EXPECT_FALSE(a.toColumns().contains("profile_id"));
    EXPECT_TRUE(a.toCompanion().profileId.isNull());

    const SyncRuleItem rule{7,
                            QStringLiteral("p"),
                            QStringLiteral("s"),
                            QStringLiteral("1"),
                            QStringLiteral("p|s:1"),
                            QStringLiteral("show"),
                            4,
                            true,
                            1,
                            std::nullopt,
                            0,
                            QStringLiteral("unwatched"),
                            true,
                            false};
    // Only the named field changes. Fields not named keep their values, so an empty argument
    // yields an equal row.
    const SyncRuleItem off = rule.copyWith({.enabled = false});
    EXPECT_FALSE(off.enabled);
    EXPECT_EQ(off.id, 7);
    EXPECT_EQ(off.globalKey, rule.globalKey);
    EXPECT_EQ(off.episodeCount, 4);
    EXPECT_EQ(rule.copyWith({}), rule);

    // An empty optional is printed as null, and strings appear without quotes.
    EXPECT_EQ(DownloadOwnerItem({QStringLiteral("p"), QStringLiteral("s:1"), std::nullopt, QStringLiteral("x"), 5})
                      .toString(),
              QStringLiteral("DownloadOwnerItem(profileId: p, globalKey: s:1, backend: null, clientScopeId: x, "
                             "createdAt: 5)"));
    DownloadOwnersCompanion owner;
    owner.profileId = QStringLiteral("p");
    // The text of a companion has to tell a slot that is set from one that is absent, which a bare
    // null could not do.
    EXPECT_TRUE(owner.toString().startsWith(QStringLiteral("DownloadOwnersCompanion(profileId: Value(p), "
                                                           "globalKey: Value.absent()")));
    EXPECT_TRUE(owner.toString().endsWith(QStringLiteral("rowid: Value.absent())")));
}

TEST(TableDefinitions, ColumnsKeysAndConstraintsFollowTheDescriptions)
{
    // The exact text is compared, so a change to the column order, a default or a CHECK shows up
    // here. Each of the two flags gets its own CHECK for 0 or 1.
    EXPECT_EQ(DownloadQueueItem::table().createSql(),
              "CREATE TABLE IF NOT EXISTS \"download_queue\" (\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
              "\"media_global_key\" TEXT NOT NULL UNIQUE, \"priority\" INTEGER NOT NULL DEFAULT 0, "
              "\"added_at\" INTEGER NOT NULL, \"download_subtitles\" INTEGER NOT NULL DEFAULT 1 CHECK "
              "(\"download_subtitles\" IN (0, 1)), \"download_artwork\" INTEGER NOT NULL DEFAULT 1 CHECK "
              "(\"download_artwork\" IN (0, 1)))");
    // A key over two columns can't be written beside one column, so it becomes a clause of the
    // table.
    EXPECT_NE(DownloadOwnerItem::table().createSql().find("PRIMARY KEY (\"profile_id\", \"global_key\")"),
              std::string::npos);
    // An alias gives the same description under another name.
    EXPECT_EQ(ConnectionRow::table().alias("tmp_for_copy_connections").name(), "tmp_for_copy_connections");
    const auto &cols = ApiCacheData::table().columns();
    // The key and the data have no default, so an insert must supply them. The last two columns
    // can be left out, as the first test does when it inserts a cache row.
    EXPECT_TRUE(cols[0].requiredOnInsert());
    EXPECT_TRUE(cols[1].requiredOnInsert());
    EXPECT_FALSE(cols[2].requiredOnInsert());
    EXPECT_FALSE(cols[3].requiredOnInsert());
}
