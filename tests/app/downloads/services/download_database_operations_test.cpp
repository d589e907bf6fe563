/*
 * Exercises the ownership side of the download tables: rows are put in place with plain SQL, the
 * operations under test run on them, and the tables are read back. Writing the rows directly
 * allows states such as an owner whose profile has no row. Each call is a task that runTask drives
 * to its end, so the steps of a test take effect in written order and many checks build on the
 * state left by the lines above them. Owner rows are compared as sorted text lines, which turns
 * the whole table into one expected value.
 */
#include "app/downloads/services/download_database_operations.h"

#include "app/utils/http/active_client_scope.h"
#include "tests/app/database/database_test_support.h"

#include <algorithm>

using namespace zorvan;
using namespace zorvan::db;
using zorvan::test::runTask;

namespace {

// A Plex Home profile of the account connection "acct".
const char *const kDownloadOwnersHomeProfile = "plex-home-acct-0123456789abcdef";

class DownloadOwnershipTest : public test::DatabaseTest
{
protected:
    void profile(const std::string &id)
    {
        // The id is pasted into the SQL text without escaping, so it must not contain a single
        // quote. A space, as in "p 1", is fine.
        exec("INSERT INTO profiles (id, kind, display_name, config_json, created_at) VALUES ('" + id
             + "', 'local', 'P', '{}', 0)");
    }
    void connection(const QString &id, const QString &kind, const QString &config = QStringLiteral("{}"))
    {
        // The job captures the parameters by reference. That holds because runTask waits for the
        // job to finish before the helper returns.
        auto job = [&](db::Connection &c) {
            c.execute("INSERT INTO connections (id, kind, display_name, config_json, created_at) "
                      "VALUES (?, ?, 'C', ?, 0)",
                      {sqlText(id), sqlText(kind), sqlText(config)});
        };
        runTask(database->run(job));
    }
    void binding(const QString &profileId, const QString &connectionId, const QString &user)
    {
        auto job = [&](db::Connection &c) {
            c.execute("INSERT INTO profile_connections (profile_id, connection_id, user_identifier) VALUES (?, ?, ?)",
                      {sqlText(profileId), sqlText(connectionId), sqlText(user)});
        };
        runTask(database->run(job));
    }
    void record(const QString &key, std::optional<QString> scope, DownloadStatus status = DownloadStatus::completed)
    {
        auto job = [&](db::Connection &c) {
            // The key is split at its first colon: "s1:1" is stored as server "s1" and rating key
            // "1". A scope of nullopt becomes NULL, not an empty string.
            c.execute("INSERT INTO downloaded_media (server_id, client_scope_id, rating_key, global_key, type, status) "
                      "VALUES (?, ?, ?, ?, 'movie', ?)",
                      {sqlText(key.section(QLatin1Char(':'), 0, 0)), scope ? sqlText(*scope) : sqlNull(),
                       sqlText(key.section(QLatin1Char(':'), 1)), sqlText(key), toIndex(status)});
        };
        runTask(database->run(job));
    }
    void owner(const QString &profileId, const QString &key, std::optional<QString> scope, qint64 createdAt = 0)
    {
        auto job = [&](db::Connection &c) {
            // The backend is fixed to 'jellyfin', which the cache scope checks and the expected
            // owner lines rely on. The creation time matters where several owners compete for a
            // record.
            c.execute("INSERT INTO download_owners (profile_id, global_key, backend, client_scope_id, created_at) "
                      "VALUES (?, ?, 'jellyfin', ?, ?)",
                      {sqlText(profileId), sqlText(key), scope ? sqlText(*scope) : sqlNull(), createdAt});
        };
        runTask(database->run(job));
    }
    std::optional<QString> recordScope(const QString &key)
    {
        // value() throws if the key has no record, so a lost record fails the test instead of
        // reading as a record without a scope.
        return runTask(ops.getDownloadedMedia(key)).value().clientScopeId;
    }
    // "<profile> <key> <backend> <scope>" of every owner row, sorted.
    std::vector<std::string> owners()
    {
        auto job = [](db::Connection &c) { return selectRows<DownloadOwnerItem>(c); };
        std::vector<std::string> rows;
        // A missing backend or scope is printed as "-", which keeps NULL apart from an empty
        // string in the expected lines.
        for (const DownloadOwnerItem &o : runTask(database->run(job)))
            rows.push_back((o.profileId + u' ' + o.globalKey + u' ' + o.backend.value_or(QStringLiteral("-")) + u' '
                            + o.clientScopeId.value_or(QStringLiteral("-")))
                                   .toStdString());
        // Sorting frees the expected lists from the order in which the rows are read.
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    // The operations receive a function rather than the database itself. This initializer runs
    // while the fixture is constructed, and the pointer is followed only when an operation asks
    // for it, so it need not be set yet.
    DownloadDatabaseOperations ops{[this]() -> AppDatabase & { return *database; }};
};

} // namespace

TEST_F(DownloadOwnershipTest, ARepeatedClaimFillsInAndNeverClears)
{
    const QString key = QStringLiteral("s1:1");
    runTask(ops.addDownloadOwner(QStringLiteral("plex"), QStringLiteral("s1/a"), key, QString()));
    EXPECT_TRUE(owners().empty()) << "no claim without a profile";
    runTask(ops.addDownloadOwner(std::nullopt, std::nullopt, key, QStringLiteral("p1")));
    // Read before the clock moves on, so the check of createdAt further down proves that claims
    // repeated 100 and 200 ms later keep the first time.
    const qint64 first = clock.nowMs();
    clock.advance(100);
    runTask(ops.addDownloadOwner(QStringLiteral("plex"), QStringLiteral("s1/a"), key, QStringLiteral("p1")));
    clock.advance(100);
    // Comes after the claim that filled in both values: nullopt here means "not given" and must
    // not erase them.
    runTask(ops.addDownloadOwner(std::nullopt, std::nullopt, key, QStringLiteral("p1")));
    EXPECT_EQ(owners(), std::vector<std::string>{"p1 s1:1 plex s1/a"});
    // A given value replaces the stored one. The scope moves from s1/a to s1/b, while the backend
    // left out stays "plex".
    runTask(ops.addDownloadOwner(std::nullopt, QStringLiteral("s1/b"), key, QStringLiteral("p1")));
    const DownloadOwnerItem row = runTask(ops.getDownloadOwner(key, QStringLiteral("p1"))).value();
    EXPECT_EQ(row.backend, QStringLiteral("plex"));
    EXPECT_EQ(row.clientScopeId, QStringLiteral("s1/b"));
    EXPECT_EQ(row.createdAt, first);

    // Unlike a claim, this update writes nullopt as it is given, so both columns end as NULL. The
    // result is the number of rows changed: 1 for p1, and 0 for p2, which owns nothing and gains
    // no row.
    EXPECT_EQ(runTask(ops.updateDownloadOwnerScope(std::nullopt, std::nullopt, key, QStringLiteral("p1"))), 1);
    EXPECT_EQ(owners(), std::vector<std::string>{"p1 s1:1 - -"});
    EXPECT_EQ(runTask(ops.updateDownloadOwnerScope(std::nullopt, std::nullopt, key, QStringLiteral("p2"))), 0);
    EXPECT_EQ(runTask(ops.getDownloadOwnerKeysForProfile(QStringLiteral("p1"))), std::set<QString>{key});
    EXPECT_EQ(runTask(ops.getDownloadOwnersForProfile(QStringLiteral("p1"))).size(), 1u);
    EXPECT_TRUE(runTask(ops.getDownloadOwnersForProfile(QString())).empty());
}

TEST_F(DownloadOwnershipTest, OwnerValidityFollowsProfilesAndHomeConnections)
{
    const QString home = QString::fromUtf8(kDownloadOwnersHomeProfile);
    struct Case
    {
        QString profileId;
        bool profilesExist;
        bool accountConnected;
        bool valid;
    };
    // An ordinary owner is valid if its profile is known or if no profile is known at all, so
    // "gone" fails beside p1 but passes with an empty set. A Home owner is judged by its account
    // connection alone; the profile set changes nothing for it.
    const Case cases[] = {
            {QStringLiteral("p1"), true, false, true},
            {QStringLiteral("gone"), true, false, false},
            {QStringLiteral("gone"), false, false, true},
            {home, true, true, true},
            {home, false, true, true},
            {home, true, false, false},
            {home, false, false, false},
            {QStringLiteral("plex-home-acct-123"), true, true, false}, // not a Home id: no row, no profile
    };
    for (const Case &c : cases) {
        DownloadOwnerItem row;
        row.profileId = c.profileId;
        const std::set<QString> profiles =
                c.profilesExist ? std::set<QString>{QStringLiteral("p1")} : std::set<QString>{};
        const std::set<QString> connections =
                c.accountConnected ? std::set<QString>{QStringLiteral("acct")} : std::set<QString>{};
        EXPECT_EQ(DownloadDatabaseOperations::_isValidDownloadOwner(row, connections, profiles), c.valid)
                << c.profileId.toStdString() << " profiles " << c.profilesExist << " account " << c.accountConnected;
    }

    // The same rule over the tables.
    const QString key = QStringLiteral("s1:1");
    // One key with three kinds of owner, each under its own scope so that the cache scope checks
    // below can single one out.
    owner(QStringLiteral("p1"), key, QStringLiteral("s1/u1"));
    owner(QStringLiteral("gone"), key, QStringLiteral("s1/u2"));
    owner(home, key, QStringLiteral("s1/u3"));
    const auto validProfiles = [&](std::optional<QString> excluding) {
        std::vector<QString> ids;
        for (const DownloadOwnerItem &row : runTask(ops._validDownloadOwnerRows(key, excluding)))
            ids.push_back(row.profileId);
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    EXPECT_EQ(validProfiles(std::nullopt), (std::vector<QString>{QStringLiteral("gone"), QStringLiteral("p1")}))
            << "while no profile exists, every owner but a Home profile without its account";
    // One stored profile is enough to make the profile table count, and "gone", which has no row
    // in it, drops out.
    profile("p1");
    EXPECT_EQ(validProfiles(std::nullopt), std::vector<QString>{QStringLiteral("p1")});
    // With its account stored, the Home owner becomes valid although it has no profile row.
    // Excluding p1 then leaves it alone in the result.
    connection(QStringLiteral("acct"), QStringLiteral("plex"));
    EXPECT_EQ(validProfiles(QStringLiteral("p1")), std::vector<QString>{home});
    // A scope counts only through a valid owner of the same backend. u3 belongs to the Home owner,
    // u2 to the invalid "gone", and u1 has a valid owner but is stored under jellyfin, not plex.
    EXPECT_TRUE(runTask(ops.hasDownloadOwnerForCacheScope(key, QStringLiteral("jellyfin"), QStringLiteral("s1/u3"))));
    EXPECT_FALSE(runTask(ops.hasDownloadOwnerForCacheScope(key, QStringLiteral("jellyfin"), QStringLiteral("s1/u2"))));
    EXPECT_FALSE(runTask(ops.hasDownloadOwnerForCacheScope(key, QStringLiteral("plex"), QStringLiteral("s1/u1"))));
}

TEST_F(DownloadOwnershipTest, ALeavingOwnerHandsAnUnfinishedDownloadToTheNextScopedOwner)
{
    profile("leaver");
    profile("pA");
    profile("pB");
    profile("pC");
    const QString key = QStringLiteral("s1:1");
    record(key, QStringLiteral("s1/leaver"), DownloadStatus::downloading);
    owner(QStringLiteral("leaver"), key, QStringLiteral("s1/leaver"), 1);
    owner(QStringLiteral("pA"), key, std::nullopt, 2); // earliest, but without a scope
    // pC is inserted before pB, so picking the next owner by insertion order would give s1/c and
    // fail the check of the record's scope.
    owner(QStringLiteral("pC"), key, QStringLiteral("s1/c"), 5);
    owner(QStringLiteral("pB"), key, QStringLiteral("s1/b"), 5); // same time as pC: profile id decides
    exec("INSERT INTO sync_rules (profile_id, server_id, rating_key, global_key, target_type, episode_count, "
         "created_at) VALUES ('leaver', 's1', 'm', 'leaver|s1:m', 'collection', 3, 0)");
    // The link names rule 1, which relies on the rule above being the first one in a fresh table.
    exec("INSERT INTO sync_rule_downloads (sync_rule_id, profile_id, download_global_key) VALUES (1, 'leaver', "
         "'s1:1')");

    // Scope is looked at first, then the creation time, then the profile id: pA (2) has no scope,
    // pB and pC tie at 5, and "pB" sorts before "pC". The record therefore moves to s1/b, and the
    // leaver's rule link goes with its owner row.
    const DownloadOwnerRemoval removal =
            runTask(ops.removeSharedDownloadOwnerAndRebindIncompleteMedia(key, QStringLiteral("leaver")));
    EXPECT_TRUE(removal.hasRemainingOwner);
    // Stops the test here if it is empty, because the next line follows it.
    ASSERT_TRUE(removal.removedOwner);
    EXPECT_EQ(removal.removedOwner->clientScopeId, QStringLiteral("s1/leaver"));
    EXPECT_EQ(recordScope(key), QStringLiteral("s1/b"));
    EXPECT_FALSE(runTask(ops.getDownloadOwner(key, QStringLiteral("leaver"))));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM sync_rule_downloads"), 0);

    // A completed download keeps its scope; a profile without a row removes nothing.
    const QString done = QStringLiteral("s1:2");
    // The record carries the scope of the very owner that leaves, so an unwanted hand-over to pC
    // would show as s1/c.
    record(done, QStringLiteral("s1/b"), DownloadStatus::completed);
    owner(QStringLiteral("pB"), done, QStringLiteral("s1/b"), 1);
    owner(QStringLiteral("pC"), done, QStringLiteral("s1/c"), 2);
    EXPECT_TRUE(runTask(ops.removeSharedDownloadOwnerAndRebindIncompleteMedia(done, QStringLiteral("pB")))
                        .hasRemainingOwner);
    EXPECT_EQ(recordScope(done), QStringLiteral("s1/b"));
    const DownloadOwnerRemoval none =
            runTask(ops.removeSharedDownloadOwnerAndRebindIncompleteMedia(done, QStringLiteral("pA")));
    EXPECT_TRUE(none.hasRemainingOwner);
    EXPECT_FALSE(none.removedOwner);
}

TEST_F(DownloadOwnershipTest, TheLastOwnerIsNotRemovedAsAShare)
{
    profile("p1");
    profile("p2");
    const QString key = QStringLiteral("s1:1");
    record(key, QStringLiteral("s1/u1"), DownloadStatus::queued);
    owner(QStringLiteral("p1"), key, QStringLiteral("s1/u1"));
    // p1 and p2 have rows, so this owner without one is invalid and must not count as remaining.
    // With an empty profile table it would count, and p1 would be removed.
    owner(QStringLiteral("gone"), key, QStringLiteral("s1/u9")); // not a valid owner
    const DownloadOwnerRemoval removal =
            runTask(ops.removeSharedDownloadOwnerAndRebindIncompleteMedia(key, QStringLiteral("p1")));
    // No remaining owner means that nothing was changed: the row of p1 and the record's scope are
    // still in place, and removing the last owner is left to the caller.
    EXPECT_FALSE(removal.hasRemainingOwner);
    EXPECT_FALSE(removal.removedOwner);
    EXPECT_TRUE(runTask(ops.getDownloadOwner(key, QStringLiteral("p1"))));
    EXPECT_EQ(recordScope(key), QStringLiteral("s1/u1"));
}

TEST_F(DownloadOwnershipTest, SignOutClearsOwnersAndLinksButKeepsRecordsAndRules)
{
    record(QStringLiteral("s1:1"), std::nullopt);
    owner(QStringLiteral("p1"), QStringLiteral("s1:1"), std::nullopt);
    owner(QStringLiteral("p2"), QStringLiteral("s1:1"), std::nullopt);
    for (const std::string profileId : {"p1", "p2"}) {
        // The flag starts at 1, so finding both rules at 0 after the sign-out proves that it was
        // reset.
        exec("INSERT INTO sync_rules (profile_id, server_id, rating_key, global_key, target_type, episode_count, "
             "created_at, download_links_initialized) VALUES ('"
             + profileId + "', 's1', 'm', '" + profileId + "|s1:m', 'collection', 3, 0, 1)");
        exec("INSERT INTO sync_rule_downloads (sync_rule_id, profile_id, download_global_key) "
             "SELECT id, profile_id, 's1:1' FROM sync_rules WHERE profile_id = '"
             + profileId + "'");
    }

    // Takes that profile's link to the download along with the owner row, which leaves one of the
    // two links.
    runTask(ops.removeDownloadOwner(QStringLiteral("s1:1"), QStringLiteral("p1")));
    EXPECT_EQ(owners(), std::vector<std::string>{"p2 s1:1 jellyfin -"});
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM sync_rule_downloads"), 1);

    runTask(ops.clearAllDownloadOwners());
    EXPECT_TRUE(owners().empty());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM sync_rule_downloads"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM sync_rules WHERE download_links_initialized = 0"), 2);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM downloaded_media"), 1);
    // A record can still be bound to a scope when it has no owner left.
    EXPECT_EQ(runTask(ops.updateDownloadedMediaClientScope(QStringLiteral("s1:1"), QStringLiteral("s1/x"))), 1);
    EXPECT_EQ(recordScope(QStringLiteral("s1:1")), QStringLiteral("s1/x"));
}

TEST_F(DownloadOwnershipTest, ConnectionIdentityComesFromItsIdUnlessItsConfigurationSaysOtherwise)
{
    struct Case
    {
        const char *id;
        const char *config;
        const char *machine;
        std::optional<const char *> user;
    };
    // The id is split at the slash into machine and user; without text after the slash there is no
    // user. Configuration entries override these parts when they are non-empty strings, so an
    // empty machine id and the number 7 leave m1 and u1 standing. Text that is not JSON, or JSON
    // that is not an object, changes nothing.
    const Case cases[] = {
            {"m1/u1", "{}", "m1", "u1"},
            {"m1", "{}", "m1", std::nullopt},
            {"m1/", "{}", "m1", std::nullopt},
            {"m1/u1", R"({"serverMachineId": "m2", "userId": "u2"})", "m2", "u2"},
            {"m1/u1", R"({"serverMachineId": "", "userId": 7})", "m1", "u1"},
            {"m1/u1", "not json", "m1", "u1"},
            {"m1/u1", "[1]", "m1", "u1"},
    };
    for (const Case &c : cases) {
        ConnectionRow row;
        row.id = QString::fromUtf8(c.id);
        row.kind = QStringLiteral("emby");
        row.configJson = QString::fromUtf8(c.config);
        const MediaBrowserConnectionIdentity identity =
                DownloadDatabaseOperations::_mediaBrowserConnectionIdentity(row);
        EXPECT_EQ(identity.backendId, QStringLiteral("emby"));
        EXPECT_EQ(identity.machineId, QString::fromUtf8(c.machine)) << c.id << " " << c.config;
        EXPECT_EQ(identity.userId, c.user ? std::optional<QString>(QString::fromUtf8(*c.user)) : std::nullopt)
                << c.id << " " << c.config;
    }
}

TEST_F(DownloadOwnershipTest, AdoptionGivesEachUnownedDownloadToTheProfileItBelongsTo)
{
    profile("p 1");
    profile("p2");
    const QString me = QStringLiteral("p 1");
    // Jellyfin: one user of mine on m1 (its machine id named by the configuration), two on m2.
    connection(QStringLiteral("old-id/u1"), QStringLiteral("jellyfin"), QStringLiteral(R"({"serverMachineId": "m1"})"));
    connection(QStringLiteral("m2/u1"), QStringLiteral("jellyfin"));
    connection(QStringLiteral("m2/u2"), QStringLiteral("emby"));
    connection(QStringLiteral("plexacct"), QStringLiteral("plex"));
    binding(me, QStringLiteral("old-id/u1"), QStringLiteral("u1"));
    binding(me, QStringLiteral("m2/u1"), QStringLiteral("u1"));
    binding(me, QStringLiteral("m2/u2"), QStringLiteral("u2"));
    binding(QStringLiteral("p2"), QStringLiteral("m2/u1"), QStringLiteral("u1"));

    // A profile scope names its profile, so px:mine is adopted and px:theirs is not. The transfer
    // scope names no profile and goes to whoever adopts.
    record(QStringLiteral("px:mine"), QString(PlexProfileScopeId(QStringLiteral("px"), me)));
    record(QStringLiteral("px:theirs"), QString(PlexProfileScopeId(QStringLiteral("px"), QStringLiteral("p2"))));
    record(QStringLiteral("px:transfer"), QString(PlexTransferScopeId(QStringLiteral("px"))));
    record(QStringLiteral("m1:one"), QStringLiteral("m1/someone"));
    // Both m2 records stay unowned, because the profile has two users on that machine. That holds
    // even for m2:scoped, whose scope matches one of them.
    record(QStringLiteral("m2:two"), std::nullopt);
    record(QStringLiteral("m2:scoped"), QStringLiteral("m2/u2"));
    record(QStringLiteral("other:plain"), QStringLiteral("plexacct"));
    record(QStringLiteral("other:bare"), std::nullopt);
    // Not adopted: the scope names a user on a server for which the profile has no connection.
    record(QStringLiteral("other:user"), QStringLiteral("other/u5"));
    record(QStringLiteral("other:owned"), std::nullopt);
    record(QStringLiteral("other:orphaned"), std::nullopt);
    owner(QStringLiteral("p2"), QStringLiteral("other:owned"), std::nullopt);
    // Its profile has no row, so the record counts as unowned. Adoption adds a row beside this one
    // and does not delete it.
    owner(QStringLiteral("deleted-profile"), QStringLiteral("other:orphaned"), std::nullopt);

    runTask(ops.adoptLegacyDownloadsForProfile(me));
    const std::string mine = me.toStdString();
    const QString myPlexScope = PlexProfileScopeId(QStringLiteral("px"), me);
    // Four of the eleven records are absent from the list and stay without an owner: px:theirs,
    // m2:two, m2:scoped and other:user.
    EXPECT_EQ(owners(),
              (std::vector<std::string>{
                      "deleted-profile other:orphaned jellyfin -",
                      mine + " m1:one jellyfin m1/u1",
                      mine + " other:bare - -",
                      mine + " other:orphaned - -",
                      mine + " other:plain plex plexacct",
                      mine + " px:mine plex " + myPlexScope.toStdString(),
                      mine + " px:transfer plex px/~plex-transfer",
                      "p2 other:owned jellyfin -",
              }));
    EXPECT_EQ(recordScope(QStringLiteral("m1:one")), QStringLiteral("m1/u1")) << "rebound to the one user";
    EXPECT_EQ(recordScope(QStringLiteral("m2:scoped")), QStringLiteral("m2/u2")) << "two users: not adopted";
}

TEST_F(DownloadOwnershipTest, AdoptionStopsOnceTheProfileIsNoLongerActive)
{
    profile("p1");
    connection(QStringLiteral("m1/u1"), QStringLiteral("jellyfin"));
    binding(QStringLiteral("p1"), QStringLiteral("m1/u1"), QStringLiteral("u1"));
    record(QStringLiteral("s1:a"), std::nullopt);
    // The one record on a machine where the profile has a user, so adopting it also means
    // rebinding its scope.
    record(QStringLiteral("m1:b"), std::nullopt);
    record(QStringLiteral("s1:c"), std::nullopt);

    runTask(ops.adoptLegacyDownloadsForProfile(QString()));
    runTask(ops.adoptLegacyDownloadsForProfile(QStringLiteral("p1"), [] { return false; }));
    EXPECT_TRUE(owners().empty());

    // Asked first, before a, before b and before b's rebinding: the rebinding is refused.
    int asked = 0;
    // The check answers yes three times and no the fourth. The refusal leaves b without an owner
    // row as well as without a scope, and c is not asked about any more.
    runTask(ops.adoptLegacyDownloadsForProfile(QStringLiteral("p1"), [&] { return ++asked <= 3; }));
    EXPECT_EQ(asked, 4);
    EXPECT_EQ(owners(), std::vector<std::string>{"p1 s1:a - -"});
    EXPECT_FALSE(recordScope(QStringLiteral("m1:b")));
}
