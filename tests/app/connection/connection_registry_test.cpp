/*
 * Exercises how saved media-server connections are stored, read back, watched and cached. Rows go
 * in either through a registry's upsert or as raw SQL, and are checked both as decoded objects and
 * as column text, so a token's stored form and its plain form can be told apart. The two builders
 * give fixed data that can be rebuilt for an equality check. Later tests add a counting vault and
 * registries with queued reads, to show when a decoding is reused and when a committed change must
 * replace it. Order matters throughout: counters are attached after the seed rows, and prefetches
 * are queued before the changes they compete with.
 */
#include "tests/app/connection/identity_registry_fixture.h"

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

using test::runTask;
using test::TempDataRoot;

// The id comes from server and user, so two calls with the same pair address one row: "srv" and
// "u1" give "srv/u1" whatever the creation time. The token embeds the user as "jf-token-u1", which
// gives the tests a fixed plain prefix to look for in stored text.
JellyfinConnection jellyfinConnection(const QString &server, const QString &user, qint64 createdAtMs,
                                      MediaBrowserDialect dialect = MediaBrowserDialect::jellyfin)
{
    return JellyfinConnection({.id = JellyfinConnection::connectionId(server, user),
                               .createdAt = QDateTime::fromMSecsSinceEpoch(createdAtMs),
                               .dialect = dialect,
                               .baseUrl = u"http://127.0.0.1:8096"_s,
                               .serverName = u"Den"_s,
                               .serverMachineId = server,
                               .userId = user,
                               .userName = u"ann"_s,
                               .accessToken = u"jf-token-"_s + user});
}

// Carries two secrets at different depths, one on the account and one on its server, so a check on
// stored text has to cover both. The id is fixed, so calls with different times still describe the
// same row, and a call with the same time can be compared with what was stored.
PlexAccountConnection plexAccountCreatedAt(qint64 createdAtMs)
{
    PlexServer server;
    server.name = u"Attic"_s;
    server.clientIdentifier = u"attic"_s;
    server.accessToken = u"server-token"_s;
    server.connections = {PlexConnection{
            .protocol = u"http"_s, .address = u"127.0.0.1"_s, .port = 32400, .uri = u"http://127.0.0.1:32400"_s}};
    return PlexAccountConnection{.id = u"plex.uuid-1"_s,
                                 .createdAt = QDateTime::fromMSecsSinceEpoch(createdAtMs),
                                 .accountToken = u"account-token"_s,
                                 .clientIdentifier = u"client"_s,
                                 .accountLabel = u"ann"_s,
                                 .servers = {server}};
}

using ConnectionRegistryTest = test::IdentityRegistryTest;

// The raw column is read with SQL, which skips the registry's decoding and shows what is really
// stored; the same rows are then read through the registry and must equal the objects that went
// in.
TEST_F(ConnectionRegistryTest, StoresTokensProtectedAndReadsThemPlain)
{
    const JellyfinConnection den = jellyfinConnection(u"srv"_s, u"u1"_s, 2000);
    runTask(connections().upsert(den));
    // Stored second but created first (1000 against 2000), so the order checked below can't come
    // from insertion order.
    runTask(connections().upsert(plexAccountCreatedAt(1000)));

    const QString jellyfinConfig = text("SELECT config_json FROM connections WHERE kind = 'jellyfin'");
    EXPECT_TRUE(jellyfinConfig.contains(u"\"accessToken\":\"enc:v1:"_s)) << jellyfinConfig.toStdString();
    EXPECT_FALSE(jellyfinConfig.contains(u"jf-token"_s));
    const QString plexConfig = text("SELECT config_json FROM connections WHERE kind = 'plex'");
    EXPECT_TRUE(plexConfig.contains(u"\"accountToken\":\"enc:v1:"_s)) << plexConfig.toStdString();
    EXPECT_FALSE(plexConfig.contains(u"account-token"_s));
    EXPECT_FALSE(plexConfig.contains(u"server-token"_s));
    EXPECT_EQ(text("SELECT display_name FROM connections WHERE kind = 'jellyfin'"), u"ann \u00b7 Den"_s);
    EXPECT_EQ(text("SELECT display_name FROM connections WHERE kind = 'plex'"), u"ann"_s);

    const std::vector<Connection> all = runTask(connections().list());
    // An assertion rather than an expectation, because the indexing below would run past the end
    // of a shorter list.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], Connection(plexAccountCreatedAt(1000))); // oldest first
    EXPECT_EQ(all[1], Connection(den));
    EXPECT_EQ(runTask(connections().get(den.id)), Connection(den));
    // Asking for a Plex account by the id of a Jellyfin row gives nothing, just as an unknown id
    // does; it is not an error.
    EXPECT_EQ(runTask(connections().getPlexAccount(den.id)), std::nullopt);
    EXPECT_EQ(runTask(connections().getPlexAccount(u"plex.uuid-1"_s)), plexAccountCreatedAt(1000));
    EXPECT_EQ(runTask(connections().get(u"missing"_s)), std::nullopt);
    EXPECT_EQ(runTask(connections().listPlexAccounts()), std::vector{plexAccountCreatedAt(1000)});
}

TEST_F(ConnectionRegistryTest, UpsertKeepsTheStoredCreationTime)
{
    runTask(connections().upsert(jellyfinConnection(u"srv"_s, u"u1"_s, 2000)));
    // Same server and user, so this is a second write to "srv/u1". Of its values, the 9000 must be
    // dropped in favour of the stored 2000, while the new server name and the 9500 must be taken.
    JellyfinConnection later = jellyfinConnection(u"srv"_s, u"u1"_s, 9000);
    later.serverName = u"Renamed"_s;
    later.lastAuthenticatedAt = QDateTime::fromMSecsSinceEpoch(9500);
    runTask(connections().upsert(later));
    // No WHERE is needed: both upserts share one id, so the table holds a single row.
    EXPECT_EQ(number("SELECT created_at FROM connections"), 2000);
    EXPECT_EQ(number("SELECT last_authenticated_at FROM connections"), 9500);
    const auto stored = runTask(connections().get(later.id));
    ASSERT_TRUE(stored && stored->jellyfin());
    EXPECT_EQ(stored->jellyfin()->serverName, u"Renamed"_s);
    EXPECT_EQ(stored->createdAt().toMSecsSinceEpoch(), 2000);
}

TEST_F(ConnectionRegistryTest, PlainTokensOfOlderVersionsAreRewrittenProtectedOnce)
{
    // Inserted by SQL because upsert would protect the token on its way in. The config has no
    // server name either, and the read is expected to fill in "Emby" for this kind.
    exec("INSERT INTO connections (id, kind, display_name, config_json, created_at) VALUES "
         "('srv/u1', 'emby', 'n', '{\"baseUrl\":\"http://127.0.0.1:8096\",\"accessToken\":\"plain-token\"}', 5)");
    // Attached after the insert, so the count covers only writes caused by reading.
    const auto writes = countChanges(u"connections"_s);

    const auto first = runTask(connections().get(u"srv/u1"_s));
    ASSERT_TRUE(first && first->jellyfin());
    EXPECT_EQ(first->jellyfin()->accessToken, u"plain-token"_s);
    EXPECT_EQ(first->backend(), MediaBackend::emby);
    EXPECT_EQ(first->jellyfin()->serverName, u"Emby"_s);
    // Queried as soon as get() has finished and before events are drained, so the rewrite must
    // already be visible by then.
    const QString config = text("SELECT config_json FROM connections");
    EXPECT_TRUE(config.contains(u"\"accessToken\":\"enc:v1:"_s)) << config.toStdString();
    test::drainEvents();
    EXPECT_EQ(*writes, 1);

    // Compares the whole object with the first read, which also shows that the rewritten token
    // decodes to the same plain value.
    EXPECT_EQ(runTask(connections().list()).at(0), *first);
    test::drainEvents();
    EXPECT_EQ(*writes, 1); // the second read found nothing to rewrite
}

TEST_F(ConnectionRegistryTest, UndecodableRowsAreLoggedAndLeftAlone)
{
    // Created at 3000 while the bad rows get 1, so in oldest-first order they come before it; a
    // list that gave up at the first failure would lose this row.
    runTask(connections().upsert(jellyfinConnection(u"srv"_s, u"good"_s, 3000)));
    // Each row fails in its own way: a kind that isn't known, valid JSON that isn't an object,
    // text that doesn't parse, and a field of the wrong type for each of the two backends.
    const struct
    {
        const char *id, *kind, *config;
    } bad[] = {{"unknown-kind", "kodi", "{}"},
               {"not-an-object", "jellyfin", "[1]"},
               {"not-json", "jellyfin", "{oops"},
               {"typed-wrong", "jellyfin", R"({"accessToken":42})"},
               {"plex-typed-wrong", "plex", R"({"accountLabel":false})"}};
    for (const auto &row : bad)
        exec("INSERT INTO connections (id, kind, display_name, config_json, created_at) VALUES (?, ?, 'n', ?, 1)",
             {std::string(row.id), std::string(row.kind), std::string(row.config)});

    const std::vector<Connection> all = runTask(connections().list());
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].id(), u"srv/good"_s);
    for (const auto &row : bad) {
        // Looked up before get() is called for the same row, so the entry must come from list().
        EXPECT_TRUE(logged(u"ConnectionRegistry: failed to decode connection "_s + QLatin1String(row.id))) << row.id;
        EXPECT_EQ(runTask(connections().get(QLatin1String(row.id))), std::nullopt);
    }
    // One good row plus five bad ones: a failed decode deletes nothing.
    EXPECT_EQ(number("SELECT COUNT(*) FROM connections"), 6);
}

TEST_F(ConnectionRegistryTest, ATokenOfAnotherVaultKeyReadsEmptyWithoutAWrite)
{
    // Declared before the context that uses its paths, so it is destroyed after it.
    TempDataRoot otherRoot;
    AppContext other(otherRoot.paths());
    const QString foreign = runTask(other.credentialVault().protect(u"their-token"_s));
    Json config = jellyfinConnection(u"srv"_s, u"u1"_s, 1).toConfigJson();
    // Swaps in a token protected by the other context's vault. The row is then inserted by SQL,
    // since upsert would treat this text as a plain token and protect it again.
    config["accessToken"] = foreign.toStdString();
    exec("INSERT INTO connections (id, kind, display_name, config_json, created_at) VALUES ('srv/u1', 'jellyfin', "
         "'n', ?, 1)",
         {config.dump()});
    const auto writes = countChanges(u"connections"_s);

    const auto read = runTask(connections().get(u"srv/u1"_s));
    ASSERT_TRUE(read && read->jellyfin());
    // The connection itself is still returned; only its token is empty.
    EXPECT_EQ(read->jellyfin()->accessToken, QString());
    test::drainEvents();
    EXPECT_EQ(*writes, 0);
    // The stored token must survive the read. Writing the empty result back would destroy text
    // that the other vault can still reveal.
    EXPECT_EQ(parseJson(text("SELECT config_json FROM connections"))["accessToken"], foreign.toStdString());
}

TEST_F(ConnectionRegistryTest, WatchEmitsNowAndAfterEveryCommittedChange)
{
    // The callback appends here by reference, so this must outlive the subscription; being
    // declared first, it does.
    std::vector<std::vector<QString>> seen;
    auto ids = [](const std::vector<Connection> &list) {
        std::vector<QString> out;
        for (const Connection &c : list)
            out.push_back(c.id());
        return out;
    };
    auto subscription = connections().watchConnections([&](const auto &list) { seen.push_back(ids(list)); });
    // Waits for the opening emission before the first write. Otherwise that emission could already
    // hold the new row, and each index below would shift.
    ASSERT_TRUE(test::spinUntil([&] { return seen.size() == 1; }));
    EXPECT_TRUE(seen[0].empty());

    runTask(connections().upsert(jellyfinConnection(u"srv"_s, u"b"_s, 2)));
    ASSERT_TRUE(test::spinUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[1], std::vector{u"srv/b"_s});

    // Created at 1 against 2 for "b", so it is listed first although it was added later.
    runTask(connections().upsert(jellyfinConnection(u"srv"_s, u"a"_s, 1)));
    ASSERT_TRUE(test::spinUntil([&] { return seen.size() == 3; }));
    EXPECT_EQ(seen[2], (std::vector{u"srv/a"_s, u"srv/b"_s}));

    runTask(connections().remove(u"srv/a"_s));
    ASSERT_TRUE(test::spinUntil([&] { return seen.size() == 4; }));
    EXPECT_EQ(seen[3], std::vector{u"srv/b"_s});

    // A write of another table, or one rolled back, is not a change of this one.
    runTask(profiles().upsert(LocalProfile{.id = u"local-1"_s, .displayName = u"Ann"_s}));
    // Throwing from the job undoes the delete, and the exception still reaches the caller.
    EXPECT_THROW(runTask(database().transaction([](db::Connection &c) {
                     c.exec("DELETE FROM connections");
                     throw StateError(u"undo"_s);
                 })),
                 StateError);
    // There is no condition to wait for when nothing should happen, so events are run for a while
    // and the count must still be 4.
    test::drainEvents(20);
    EXPECT_EQ(seen.size(), 4u);

    runTask(connections().clear());
    ASSERT_TRUE(test::spinUntil([&] { return seen.size() == 5; }));
    EXPECT_TRUE(seen[4].empty());

    subscription.cancel();
    // The row is written, but the cancelled subscription must not report it.
    runTask(connections().upsert(jellyfinConnection(u"srv"_s, u"c"_s, 3)));
    test::drainEvents(20);
    EXPECT_EQ(seen.size(), 5u);
}

TEST_F(ConnectionRegistryTest, ReadsShareOneDecodingUntilTheTableChanges)
{
    runTask(connections().upsert(jellyfinConnection(u"srv"_s, u"u1"_s, 2000)));
    runTask(connections().upsert(plexAccountCreatedAt(1000)));
    // Wraps the fixture's vault and counts reveals. Only the registry below uses it, so reads and
    // writes through connections() leave the count alone.
    test::CountingVault counting(vault());
    ConnectionRegistry registry(databaseAccess(), counting);
    auto ids = [&] {
        std::vector<QString> out;
        for (const Connection &c : runTask(registry.list()))
            out.push_back(c.id());
        return out;
    };

    EXPECT_EQ(ids(), (std::vector{u"plex.uuid-1"_s, u"srv/u1"_s}));
    EXPECT_EQ(counting.reveals, 2);
    // Every read after it is answered from the same decoding, and still
    // answers in a later turn, as a read of the table does.
    auto later = registry.list();
    EXPECT_FALSE(later.isReady());
    EXPECT_EQ(runTask(std::move(later)), runTask(connections().list()));
    EXPECT_EQ(runTask(registry.get(u"srv/u1"_s)), Connection(jellyfinConnection(u"srv"_s, u"u1"_s, 2000)));
    EXPECT_EQ(runTask(registry.get(u"missing"_s)), std::nullopt);
    EXPECT_EQ(runTask(registry.listPlexAccounts()), std::vector{plexAccountCreatedAt(1000)});
    EXPECT_EQ(runTask(registry.getPlexAccount(u"plex.uuid-1"_s)), plexAccountCreatedAt(1000));
    EXPECT_EQ(counting.reveals, 2);
    // Readers that only look share the very rows; a change leaves those as
    // they were for whoever still holds them.
    const ConnectionRegistry::ConnectionsSnapshot shared = runTask(registry.listShared());
    // Compares the handles themselves; the next check dereferences one to compare the rows.
    EXPECT_EQ(runTask(registry.listShared()), shared);
    EXPECT_EQ(*shared, runTask(connections().list()));

    // Whoever commits a change, the next read sees it; what changes nothing
    // keeps the decoding.
    JellyfinConnection renamed = jellyfinConnection(u"srv"_s, u"u1"_s, 2000);
    renamed.serverName = u"Renamed"_s;
    // The steps build on each other, so their order matters. Creation times start at 1000 for Plex
    // and 2000 for "srv/u1"; the SQL step sets the latter to 1, which flips the order, and the
    // last step leaves "srv/u1" alone.
    const struct
    {
        const char *what;
        std::function<void()> change;
        std::vector<QString> expected;
        bool decodedAgain;
    } steps[] = {
            {"another registry's upsert",
             [&] { runTask(connections().upsert(renamed)); },
             {u"plex.uuid-1"_s, u"srv/u1"_s},
             true},
            {"a statement of SQL",
             [&] { exec("UPDATE connections SET created_at = 1 WHERE id = 'srv/u1'"); },
             {u"srv/u1"_s, u"plex.uuid-1"_s},
             true},
            {"a rolled-back transaction",
             [&] {
                 auto job = [](db::Connection &c) {
                     // Matches each row, so a delete that escaped the rollback would show as an
                     // empty list.
                     c.exec("DELETE FROM connections WHERE 1");
                     throw StateError(u"undo"_s);
                 };
                 EXPECT_THROW(runTask(database().transaction(job)), StateError);
             },
             {u"srv/u1"_s, u"plex.uuid-1"_s},
             false},
            {"a write of another table",
             [&] { runTask(profiles().upsert(LocalProfile{.id = u"local-1"_s, .displayName = u"Ann"_s})); },
             {u"srv/u1"_s, u"plex.uuid-1"_s},
             false},
            {"a prepared removal in a transaction of its own",
             [&] { runTask(database().transaction(ConnectionRegistry::removeWrite(u"plex.uuid-1"_s))); },
             {u"srv/u1"_s},
             true},
    };
    for (const auto &step : steps) {
        // Taken before the change, and compared only for growth, because the number of reveals
        // depends on how many rows remain.
        const int before = counting.reveals;
        step.change();
        EXPECT_EQ(ids(), step.expected) << step.what;
        EXPECT_EQ(counting.reveals > before, step.decodedAgain) << step.what;
    }
    const auto read = runTask(registry.get(u"srv/u1"_s));
    ASSERT_TRUE(read && read->jellyfin());
    EXPECT_EQ(read->jellyfin()->serverName, u"Renamed"_s);
    // The old snapshot still has both rows, the original order and the original server name,
    // despite the rename, the new time and the removal.
    EXPECT_EQ(*shared,
              (std::vector<Connection>{plexAccountCreatedAt(1000), jellyfinConnection(u"srv"_s, u"u1"_s, 2000)}));
    const ConnectionRegistry::ConnectionsSnapshot now = runTask(registry.listShared());
    EXPECT_NE(now, shared);
    EXPECT_EQ(now->size(), 1u);
    EXPECT_EQ(runTask(registry.get(u"plex.uuid-1"_s)), std::nullopt);

    // A read that left a row out keeps nothing: the next one decodes (and
    // logs) it again.
    exec("INSERT INTO connections (id, kind, display_name, config_json, created_at) "
         "VALUES ('broken', 'jellyfin', 'n', '{oops', 3)");
    // Drops earlier entries, so the count below covers just the two reads that follow.
    MemoryLogOutput::clearLogs();
    EXPECT_EQ(ids(), std::vector{u"srv/u1"_s});
    EXPECT_EQ(ids(), std::vector{u"srv/u1"_s});
    const auto logs = MemoryLogOutput::getLogs();
    EXPECT_EQ(std::count_if(logs.begin(), logs.end(),
                            [](const LogEntry &e) {
                                return e.message == u"ConnectionRegistry: failed to decode connection broken"_s;
                            }),
              2);
}

} // namespace
} // namespace zorvan

namespace zorvan {
namespace {

// Registries of their own, as a start has, whose whole-table reads are queued
// before anything else is done with them.
struct FreshIdentityRegistries
{
    // The prefetches are queued during construction, so a change made once the object exists is
    // queued behind them.
    FreshIdentityRegistries(AppDatabaseAccess database, TokenVault &vault)
        : connections(database, vault), links(database, vault), profiles(database)
    {
        connections.prefetch();
        links.prefetch();
        profiles.prefetch();
    }
    // What each read gives: connection ids, "profile>connection=token", profile ids.
    std::vector<QString> read()
    {
        // The tables are appended in a fixed order, so one flat list checks all three registries.
        // With a connection, a link and a profile it reads "srv/u1", "local-1>srv/u1=first",
        // "local-1".
        std::vector<QString> out;
        for (const Connection &connection : runTask(connections.list()))
            out.push_back(connection.id());
        for (const ProfileConnection &link : runTask(links.listAll()))
            out.push_back(link.profileId + u'>' + link.connectionId + u'=' + link.userToken.value_or(QString()));
        for (const Profile &profile : runTask(profiles.list()))
            out.push_back(profile.id());
        return out;
    }

    ConnectionRegistry connections;
    ProfileConnectionRegistry links;
    ProfileRegistry profiles;
};

TEST_F(ConnectionRegistryTest, ReadsQueuedAheadGiveWayToChangesCommittedAfterThem)
{
    runTask(connections().upsert(jellyfinConnection(u"srv"_s, u"u1"_s, 2000)));
    runTask(profiles().upsert(LocalProfile{.id = u"local-1"_s, .displayName = u"Ann"_s}));
    runTask(links().upsert(
            ProfileConnection{.profileId = u"local-1"_s, .connectionId = u"srv/u1"_s, .userToken = u"first"_s}));
    const std::vector<QString> before{u"srv/u1"_s, u"local-1>srv/u1=first"_s, u"local-1"_s};

    // The baseline: with no change after the prefetches, the reads must give the rows as seeded.
    FreshIdentityRegistries untouched(databaseAccess(), vault());
    EXPECT_EQ(untouched.read(), before);

    // Each change is queued after the reads, so they see the table without
    // it; the registry's next read still gives the table as it is now.
    const struct
    {
        const char *what;
        std::function<void()> change;
        // In the order read() gives. Removing the profile drops only its own id and its link
        // stays, while deleting the connection takes the link along, which is why the SQL case
        // ends with just "local-9".
        std::vector<QString> expected;
    } cases[] = {
            {"a connection added",
             [&] { runTask(connections().upsert(jellyfinConnection(u"srv"_s, u"u2"_s, 3000))); },
             {u"srv/u1"_s, u"srv/u2"_s, u"local-1>srv/u1=first"_s, u"local-1"_s}},
            {"a link's token replaced",
             [&] {
                 runTask(links().upsert(ProfileConnection{
                         .profileId = u"local-1"_s, .connectionId = u"srv/u1"_s, .userToken = u"second"_s}));
             },
             {u"srv/u1"_s, u"local-1>srv/u1=second"_s, u"local-1"_s}},
            {"a profile removed",
             [&] { runTask(profiles().remove(u"local-1"_s)); },
             {u"srv/u1"_s, u"local-1>srv/u1=first"_s}},
            {"every table changed by SQL (the links go with their connection)",
             [&] {
                 exec("DELETE FROM connections");
                 exec("UPDATE profiles SET id = 'local-9'");
             },
             {u"local-9"_s}},
    };
    for (const auto &each : cases) {
        // Each case starts from the same three rows, since the one before may have added, removed
        // or renamed some.
        exec("DELETE FROM profile_connections");
        exec("DELETE FROM connections");
        exec("DELETE FROM profiles");
        runTask(connections().upsert(jellyfinConnection(u"srv"_s, u"u1"_s, 2000)));
        runTask(profiles().upsert(LocalProfile{.id = u"local-1"_s, .displayName = u"Ann"_s}));
        runTask(links().upsert(
                ProfileConnection{.profileId = u"local-1"_s, .connectionId = u"srv/u1"_s, .userToken = u"first"_s}));
        // Must stay ahead of the change. Built after it, the registries would prefetch the new
        // state and the check would pass without testing anything.
        FreshIdentityRegistries fresh(databaseAccess(), vault());
        each.change();
        EXPECT_EQ(fresh.read(), each.expected) << each.what;
    }
}

} // namespace
} // namespace zorvan
