/*
 * Runs the pinning of offline metadata against a real database file, both API caches and fake
 * media clients, and checks under which client scope cached items are found, pinned and deleted. A
 * test plants cache, connection and download rows, calls the pinning object, then reads back a
 * title or a row's pinned flag. Two client maps stand behind the resolver handed to the pinning
 * object, so registering or clearing a client halfway through a test changes what the next call
 * sees. Rows and clients pile up within a test, which makes the order of its steps part of what is
 * checked.
 */
#include "app/downloads/services/download_metadata_pinning.h"

#include "app/downloads/services/download_database_operations.h"
#include "app/services/jellyfin/jellyfin_api_cache.h"
#include "app/services/plex/plex_api_cache.h"
#include "app/services/profiles/credential_vault.h"
#include "app/utils/http/active_client_scope.h"
#include "tests/app/database/database_test_support.h"
#include "tests/app/services/prefs_fixture.h"
#include "tests/support/fake_media_server_client.h"

#include <map>

using namespace zorvan;
using zorvan::test::runTask;

namespace {

using PinningFakeClient = test::FakeMediaServerClientT<>;

class DownloadMetadataPinningTest : public test::PrefsFixture
{
protected:
    void SetUp() override
    {
        // The database comes first because both caches and the pinning object are built on it, and
        // the pinning object also takes a reference to the operations object.
        database = std::make_shared<AppDatabase>(AppDatabase::resolveProductionDatabaseFile(m_root.paths()));
        plex = PlexApiCache::initialize(registry, database);
        jellyfin = JellyfinApiCache::initialize(registry, database, context().credentialVault());
        operations = std::make_unique<DownloadDatabaseOperations>([this]() -> AppDatabase & { return *database; });
        // Stands in for client lookup. An absent or empty scope means the server's current client;
        // a given scope has to name a client of that same server, so scope "jf1/u1" asked for with
        // server "px" yields null.
        auto resolve = [this](const QString &serverId,
                              const std::optional<QString> &scope) -> std::shared_ptr<MediaServerClient> {
            // Counts lookups that end in null too, so a count of zero proves that no client was
            // asked for at all.
            ++resolved;
            if (!scope || scope->isEmpty()) {
                const auto it = clientsByServer.find(serverId);
                return it == clientsByServer.end() ? nullptr : it->second;
            }
            const auto it = clientsByScope.find(*scope);
            if (it == clientsByScope.end() || it->second->id != serverId)
                return nullptr;
            return it->second;
        };
        // The fallback is read from the fixture when called, so a test may set it long after this
        // setup.
        pinning = std::make_unique<DownloadMetadataPinning>(database, *operations, registry, resolve,
                                                            [this] { return fallback; });
    }
    void TearDown() override
    {
        // Users go before what they use: the pinning object refers to the operations, and all of
        // them work on the database. The database is closed before the base fixture's teardown
        // because its file path comes from that fixture's root.
        pinning.reset();
        operations.reset();
        plex.reset();
        jellyfin.reset();
        runTask(database->close());
        PrefsFixture::TearDown();
    }

    // Registers a fake client under its scope and, when current, as the server's current client. A
    // later current client of the same server replaces the earlier one in clientsByServer, while
    // the earlier one stays reachable by its own scope.
    std::shared_ptr<PinningFakeClient> client(const QString &serverId, MediaBackend backend, const QString &scope,
                                              bool current = true)
    {
        auto made = std::make_shared<PinningFakeClient>(serverId, backend);
        made->scope = scope;
        clientsByScope[scope] = made;
        if (current)
            clientsByServer[serverId] = made;
        return made;
    }
    void exec(const std::string &sql, std::vector<db::SqlValue> params = {})
    {
        // Captures by reference, which is enough because runTask finishes the job before this
        // method returns.
        auto job = [&](db::Connection &c) { c.execute(sql, params); };
        runTask(database->run(job));
    }
    // Writes through the Plex cache instead of raw SQL. Scope "px" with rating key "1" ends up
    // under "px:/library/metadata/1", the key that pinnedFlag is asked for later. Pinning is a
    // second step, so pinned = false leaves a plain cached row.
    void plexRow(const QString &scope, const QString &ratingKey, const QString &title, bool pinned = true,
                 int year = 2017)
    {
        const Json metadata = {{"ratingKey", ratingKey.toStdString()},
                               {"title", title.toStdString()},
                               {"type", "movie"},
                               {"year", year}};
        runTask(plex->put(scope, QStringLiteral("/library/metadata/") + ratingKey,
                          Json{{"MediaContainer", {{"Metadata", Json::array({metadata})}}}}));
        if (pinned)
            runTask(plex->pinForOffline(scope, ratingKey));
    }
    // The connection id is the user scope, such as "jf1/u1"; the bare server id "jf1" stands on
    // its own only in the JSON config.
    void jellyfinConnection(const QString &id, const QString &machine)
    {
        const Json config = {{"baseUrl", "http://127.0.0.1:9"}, {"serverMachineId", machine.toStdString()}};
        exec("INSERT INTO connections (id, kind, display_name, config_json, created_at) VALUES (?, 'jellyfin', 'J', ?, "
             "0)",
             {db::sqlText(id), config.dump()});
    }
    // Takes the complete cache key and bypasses the cache classes, so the caller has to spell out
    // scope, user and path exactly as the Jellyfin cache looks them up.
    void row(const QString &key, const Json &data, bool pinned)
    {
        exec("INSERT INTO api_cache (cache_key, data, cached_at, pinned) VALUES (?, ?, 0, ?)",
             {db::sqlText(key), data.dump(), qint64(pinned)});
    }
    // The pinned flag of a cache row; none when there is no row.
    std::optional<bool> pinnedFlag(const QString &key)
    {
        auto job = [&](db::Connection &c) -> std::optional<bool> {
            const db::SqlValue value = c.scalar("SELECT pinned FROM api_cache WHERE cache_key = ?", {db::sqlText(key)});
            // A missing row gives nullopt and an unpinned row gives false. EXPECT_FALSE on the
            // bare result therefore means that the row is gone; a row that is merely unpinned has
            // to be compared with false.
            if (db::isSqlNull(value))
                return std::nullopt;
            return std::get<qint64>(value) != 0;
        };
        return runTask(database->run(job));
    }
    // Splits the key at its first colon: "jf1:i1" becomes server "jf1" and rating key "i1", and
    // further colons would stay in the rating key. An absent scope is stored as NULL, which is how
    // a download without a scope is set up.
    void record(const QString &key, std::optional<QString> scope, DownloadStatus status = DownloadStatus::completed)
    {
        exec("INSERT INTO downloaded_media (server_id, client_scope_id, rating_key, global_key, type, status) "
             "VALUES (?, ?, ?, ?, 'movie', ?)",
             {db::sqlText(key.section(QLatin1Char(':'), 0, 0)), scope ? db::sqlText(*scope) : db::sqlNull(),
              db::sqlText(key.section(QLatin1Char(':'), 1)), db::sqlText(key), toIndex(status)});
    }
    // An absent item and an item without a title both give nullopt, so comparing with an expected
    // title fails for either.
    std::optional<QString> title(const std::optional<MediaItem> &item) { return item ? item->title() : std::nullopt; }

    std::shared_ptr<AppDatabase> database;
    ApiCacheRegistry registry;
    std::shared_ptr<PlexApiCache> plex;
    std::shared_ptr<JellyfinApiCache> jellyfin;
    std::unique_ptr<DownloadDatabaseOperations> operations;
    std::unique_ptr<DownloadMetadataPinning> pinning;
    // The current client of a server, found when no scope is given.
    std::map<QString, std::shared_ptr<PinningFakeClient>> clientsByServer;
    // Clients by scope, including those that are not, or no longer, current.
    std::map<QString, std::shared_ptr<PinningFakeClient>> clientsByScope;
    // Null until a test sets it.
    std::shared_ptr<MediaServerClient> fallback;
    int resolved = 0;
    // Has the form "px/~plex-profile/p1": the server id, a marker and the profile id.
    const QString p1Scope = PlexProfileScopeId(QStringLiteral("px"), QStringLiteral("p1"));
};

} // namespace

TEST_F(DownloadMetadataPinningTest, PinsUnderTheClientsOwnScopeAfterRefreshing)
{
    test::LogCapture log;
    const auto plexClient = client(QStringLiteral("px"), MediaBackend::plex, p1Scope);
    // The same item is cached unpinned under two scopes, so a pin that lands under the wrong one
    // shows up.
    plexRow(p1Scope, QStringLiteral("1"), QStringLiteral("Night Train"), false);
    plexRow(QStringLiteral("px"), QStringLiteral("1"), QStringLiteral("Night Train"), false);
    MediaItem::Changes onServer;
    onServer.serverId = QStringLiteral("px");
    const MediaItem item = MediaItem::create(MediaBackend::plex, QStringLiteral("1"), MediaKind::movie, onServer);

    // The refresh fails: pinning goes on with what the cache holds.
    plexClient->failures[QStringLiteral("fetchItem")] = std::make_exception_ptr(StateError(QStringLiteral("offline")));
    runTask(pinning->saveMetadata(item, plexClient));
    // The failed call is still recorded, which proves that a refresh was tried before the pin.
    EXPECT_EQ(plexClient->calls, QStringList{QStringLiteral("fetchItem")});
    EXPECT_EQ(pinnedFlag(p1Scope + QStringLiteral(":/library/metadata/1")), true);
    EXPECT_EQ(pinnedFlag(QStringLiteral("px:/library/metadata/1")), false) << "only the client's own scope";
    EXPECT_TRUE(log.contains("fetchItem failed during offline-pin for px:1"));

    // Jellyfin refreshes through the playback extras and pins the item and its segments.
    const auto jellyfinClient = client(QStringLiteral("jf1"), MediaBackend::jellyfin, QStringLiteral("jf1/u1"));
    // The scope "jf1/u1" is the key's prefix and its user part "u1" turns up again in the path.
    // Both rows start unpinned, so a true flag below can come only from the call under test.
    row(QStringLiteral("jf1/u1:/Users/u1/Items/i1"), Json{{"Id", "i1"}, {"Type", "Movie"}}, false);
    row(QStringLiteral("jf1/u1:/MediaSegments/i1"), Json{{"Items", Json::array()}}, false);
    MediaItem::Changes onJellyfin;
    onJellyfin.serverId = QStringLiteral("jf1");
    runTask(pinning->_pinMetadataForOffline(
            jellyfinClient,
            MediaItem::create(MediaBackend::jellyfin, QStringLiteral("i1"), MediaKind::movie, onJellyfin)));
    EXPECT_EQ(jellyfinClient->calls, QStringList{QStringLiteral("fetchPlaybackExtras")});
    EXPECT_EQ(pinnedFlag(QStringLiteral("jf1/u1:/Users/u1/Items/i1")), true);
    EXPECT_EQ(pinnedFlag(QStringLiteral("jf1/u1:/MediaSegments/i1")), true);

    // Without a server id nothing is fetched or pinned.
    const MediaItem loose = MediaItem::create(MediaBackend::plex, QStringLiteral("2"), MediaKind::movie);
    runTask(pinning->saveMetadata(loose, plexClient));
    runTask(pinning->_pinMetadataForOffline(plexClient, loose));
    // The single call is the failed refresh from the start of the test; neither attempt with the
    // loose item added one.
    EXPECT_EQ(plexClient->calls.size(), 1);
    EXPECT_TRUE(log.contains("Cannot save metadata without serverId"));
    EXPECT_TRUE(log.contains("Cannot pin metadata without serverId"));
}

TEST_F(DownloadMetadataPinningTest, LookupTriesTheDownloadsScopeThenTheCurrentClientThenTheServer)
{
    // A Jellyfin download whose user client is gone: the stored scope is read,
    // the backend known from the stored connection.
    jellyfinConnection(QStringLiteral("jf1/u1"), QStringLiteral("jf1"));
    row(QStringLiteral("jf1/u1:/Users/u1/Items/i1"), Json{{"Id", "i1"}, {"Type", "Movie"}, {"Name", "Harbor"}}, true);
    record(QStringLiteral("jf1:i1"), QStringLiteral("jf1/u1"));
    // No client is registered yet, so the resolver returns null for jf1 and the title can come
    // only from the cached row.
    EXPECT_EQ(title(runTask(pinning->lookupMetadata(QStringLiteral("jf1"), QStringLiteral("i1")))),
              QStringLiteral("Harbor"));

    // The server id as candidate: under the current client's scope while there is one.
    plexRow(p1Scope, QStringLiteral("1"), QStringLiteral("Profile copy"));
    plexRow(QStringLiteral("px"), QStringLiteral("1"), QStringLiteral("Server copy"));
    // With no px client registered yet, this row is what tells that px is a Plex server.
    exec("INSERT INTO connections (id, kind, display_name, config_json, created_at) VALUES ('px', 'plex', 'P', '{}', "
         "0)");
    record(QStringLiteral("px:1"), std::nullopt);
    // The download has no stored scope and there is no current client, which leaves the bare
    // server id "px" as the place to look.
    EXPECT_EQ(title(runTask(pinning->lookupMetadata(QStringLiteral("px"), QStringLiteral("1")))),
              QStringLiteral("Server copy"));
    // Registering p1's client is the sole change before the same lookup is repeated. Both copies
    // are still cached, so the new answer shows that the client's scope now goes ahead of the bare
    // server id.
    client(QStringLiteral("px"), MediaBackend::plex, p1Scope);
    EXPECT_EQ(title(runTask(pinning->lookupMetadata(QStringLiteral("px"), QStringLiteral("1")))),
              QStringLiteral("Profile copy"));
    // A stored scope takes the first place and the server id stays as the last resort. With the
    // transfer scope stored, the current client's p1 scope is not added to the list.
    const QString transfer = PlexTransferScopeId(QStringLiteral("px"));
    EXPECT_EQ(pinning->_metadataScopeCandidates(QStringLiteral("px"), transfer),
              (std::vector<QString>{transfer, QStringLiteral("px")}));
    EXPECT_EQ(pinning->_metadataScopeCandidates(QStringLiteral("px"), p1Scope),
              (std::vector<QString>{p1Scope, QStringLiteral("px")}));
    // An empty stored scope counts as none, so the current client's scope moves into the first
    // place.
    EXPECT_EQ(pinning->_metadataScopeCandidates(QStringLiteral("px"), QString()),
              (std::vector<QString>{p1Scope, QStringLiteral("px")}));

    // preferActiveScope: only the profile's own scope, nothing else.
    EXPECT_FALSE(runTask(pinning->lookupMetadata(QStringLiteral("jf1"), QStringLiteral("i1"), QStringLiteral("p1"),
                                                 /*preferActiveScope=*/true)));
    // p1's client is current for px, but without a profile id there is no profile scope to prefer,
    // and the lookup does not fall back to the cached copies.
    EXPECT_FALSE(runTask(pinning->lookupMetadata(QStringLiteral("px"), QStringLiteral("1"), std::nullopt,
                                                 /*preferActiveScope=*/true)));
    EXPECT_EQ(title(runTask(pinning->lookupMetadata(QStringLiteral("px"), QStringLiteral("1"), QStringLiteral("p1"),
                                                    /*preferActiveScope=*/true))),
              QStringLiteral("Profile copy"));
    // 2017 is the default year that plexRow puts into its metadata. Without a rating key there is
    // nothing to look up and the year is absent.
    EXPECT_EQ(runTask(pinning->_fetchShowYear(QStringLiteral("px"), QStringLiteral("1"), std::nullopt)), 2017);
    EXPECT_FALSE(runTask(pinning->_fetchShowYear(QStringLiteral("px"), std::nullopt, std::nullopt)));
    EXPECT_EQ(title(runTask(pinning->_resolveMetadata(QStringLiteral("px:1")))), QStringLiteral("Profile copy"));
    // A server id of blanks alone is an argument error, unlike an unknown item, which gives an
    // empty result.
    EXPECT_THROW(runTask(pinning->lookupMetadata(QStringLiteral(" "), QStringLiteral("1"))), ArgumentError);
}

TEST_F(DownloadMetadataPinningTest, AServerOfUnknownBackendIsLookedUpInEveryCache)
{
    test::LogCapture log;
    // "ghost" has neither a connection row nor a client, so nothing tells its backend. The row
    // sits in the Plex cache under the bare server id.
    plexRow(QStringLiteral("ghost"), QStringLiteral("5"), QStringLiteral("Found"));
    EXPECT_EQ(title(runTask(pinning->_lookupMetadata(QStringLiteral("ghost"), QStringLiteral("5"), QString()))),
              QStringLiteral("Found"));
    EXPECT_TRUE(
            log.contains("Cache lookup for ghost:5 \xE2\x80\x94 backend unresolved; trying all registered backends"));
    // An item that no cache holds ends in an empty result, not in an exception.
    EXPECT_FALSE(runTask(pinning->_lookupMetadata(QStringLiteral("ghost"), QStringLiteral("6"), std::nullopt)));
}

TEST_F(DownloadMetadataPinningTest, FetchAndPinUsesOnlyTheProfilesOwnView)
{
    // The current px client belongs to p2, while the call below asks for p1.
    const auto other = client(QStringLiteral("px"), MediaBackend::plex,
                              PlexProfileScopeId(QStringLiteral("px"), QStringLiteral("p2")));
    MediaItem::Changes fetched;
    fetched.title = QStringLiteral("Fetched");
    other->items.insert(QStringLiteral("1"),
                        MediaItem::create(MediaBackend::plex, QStringLiteral("1"), MediaKind::movie, fetched));
    // p1 has a cached copy already, unpinned. It must neither be returned in place of a fetch nor
    // be pinned when p1 has no client.
    plexRow(p1Scope, QStringLiteral("1"), QStringLiteral("Cached"), false);
    EXPECT_FALSE(
            runTask(pinning->fetchAndPinMetadata(QStringLiteral("px"), QStringLiteral("1"), QStringLiteral("p1"))));
    // p2's client holds item "1" and could have answered, so the empty call list proves that it
    // was not asked.
    EXPECT_TRUE(other->calls.isEmpty());
    EXPECT_EQ(pinnedFlag(p1Scope + QStringLiteral(":/library/metadata/1")), false);

    // Replaces p2's client as the current one for px; from here the current client's scope matches
    // the requested profile.
    const auto mine = client(QStringLiteral("px"), MediaBackend::plex, p1Scope);
    mine->items = other->items;
    const std::optional<MediaItem> item =
            runTask(pinning->fetchAndPinMetadata(QStringLiteral("px"), QStringLiteral("1"), QStringLiteral("p1")));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title(), QStringLiteral("Fetched"));
    // The fake item was created without a server id, so "px" is filled in on the way to the
    // caller.
    EXPECT_EQ(item->serverId(), QStringLiteral("px"));
    EXPECT_EQ(pinnedFlag(p1Scope + QStringLiteral(":/library/metadata/1")), true);

    // Item "404" is not among the fake client's items: a fetch that finds nothing gives an empty
    // result.
    EXPECT_FALSE(
            runTask(pinning->fetchAndPinMetadata(QStringLiteral("px"), QStringLiteral("404"), QStringLiteral("p1"))));
    // A failing fetch is swallowed and gives an empty result, although the row for item "1" is
    // cached and pinned by now. saveMetadata differs here, as it carries on with the cached row.
    mine->failures[QStringLiteral("fetchItem")] = std::make_exception_ptr(StateError(QStringLiteral("down")));
    EXPECT_FALSE(
            runTask(pinning->fetchAndPinMetadata(QStringLiteral("px"), QStringLiteral("1"), QStringLiteral("p1"))));
    // An empty profile id gives an empty result as well.
    EXPECT_FALSE(runTask(pinning->fetchAndPinMetadata(QStringLiteral("px"), QStringLiteral("1"), QString())));
}

TEST_F(DownloadMetadataPinningTest, PinnedMetadataOfAProfileComesFromItsCompletedOwnedDownloads)
{
    EXPECT_TRUE(runTask(pinning->getAllPinnedMetadata(QString())).empty());
    EXPECT_TRUE(runTask(pinning->getAllPinnedMetadata(std::nullopt)).empty());
    EXPECT_EQ(resolved, 0) << "nothing is read without a profile";

    // All three servers get a current client in p1's scope, and below all three get a pinned row.
    // A download left out of the result is thus left out for its status or its owner, not for want
    // of a client or of metadata.
    client(QStringLiteral("px"), MediaBackend::plex, p1Scope);
    client(QStringLiteral("py"), MediaBackend::plex, PlexProfileScopeId(QStringLiteral("py"), QStringLiteral("p1")));
    client(QStringLiteral("pz"), MediaBackend::plex, PlexProfileScopeId(QStringLiteral("pz"), QStringLiteral("p1")));
    // px: completed and owned; py: owned but queued; pz: completed, another profile's.
    record(QStringLiteral("px:1"), p1Scope);
    record(QStringLiteral("py:1"), std::nullopt, DownloadStatus::queued);
    record(QStringLiteral("pz:1"), std::nullopt);
    // Ownership is stored apart from the download record, keyed by global key and profile. The two
    // calls with nullopt cover owners without a stored backend or scope.
    runTask(operations->addDownloadOwner(QStringLiteral("plex"), p1Scope, QStringLiteral("px:1"),
                                         QStringLiteral("p1")));
    runTask(operations->addDownloadOwner(std::nullopt, std::nullopt, QStringLiteral("py:1"), QStringLiteral("p1")));
    runTask(operations->addDownloadOwner(std::nullopt, std::nullopt, QStringLiteral("pz:1"), QStringLiteral("p2")));
    plexRow(p1Scope, QStringLiteral("1"), QStringLiteral("X"));
    plexRow(PlexProfileScopeId(QStringLiteral("py"), QStringLiteral("p1")), QStringLiteral("1"), QStringLiteral("Y"));
    plexRow(PlexProfileScopeId(QStringLiteral("pz"), QStringLiteral("p1")), QStringLiteral("1"), QStringLiteral("Z"));
    // A Jellyfin download of p1, found under the user scope of p1's binding.
    jellyfinConnection(QStringLiteral("jf1/u1"), QStringLiteral("jf1"));
    // Binds profile p1 to the Jellyfin connection as user u1. No jf1 client is registered, so the
    // scope "jf1/u1" cannot come from one.
    exec("INSERT INTO profile_connections (profile_id, connection_id, user_identifier) VALUES ('p1', 'jf1/u1', 'u1')");
    row(QStringLiteral("jf1/u1:/Users/u1/Items/i1"), Json{{"Id", "i1"}, {"Type", "Movie"}, {"Name", "J"}}, true);
    record(QStringLiteral("jf1:i1"), QStringLiteral("jf1/u1"));
    runTask(operations->addDownloadOwner(QStringLiteral("jellyfin"), QStringLiteral("jf1/u1"), QStringLiteral("jf1:i1"),
                                         QStringLiteral("p1")));

    const std::map<QString, MediaItem> pinned = runTask(pinning->getAllPinnedMetadata(QStringLiteral("p1")));
    QStringList titles;
    for (const auto &[key, item] : pinned)
        titles << item.title().value_or(QString());
    // The map is ordered by global key, so sorting the titles keeps the comparison independent of
    // that order.
    titles.sort();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("J"), QStringLiteral("X")}));
    // Results are keyed by global key, server id included, since px, py and pz all use the rating
    // key "1".
    EXPECT_TRUE(pinned.contains(QStringLiteral("px:1")));
}

TEST_F(DownloadMetadataPinningTest, AnOwnersEntriesGoOnlyWithTheLastOwnerOfThatScope)
{
    jellyfinConnection(QStringLiteral("jf1/u1"), QStringLiteral("jf1"));
    exec("INSERT INTO profiles (id, kind, display_name, config_json, created_at) VALUES ('p1', 'local', 'A', '{}', 0)");
    exec("INSERT INTO profiles (id, kind, display_name, config_json, created_at) VALUES ('p2', 'local', 'B', '{}', 0)");
    const QString key = QStringLiteral("jf1:i1");
    const QString itemRow = QStringLiteral("jf1/u1:/Users/u1/Items/i1");
    // One cached row serves both owners, because their downloads share the scope "jf1/u1".
    // Deleting it on the first release would take the metadata away from the other profile.
    row(itemRow, Json{{"Id", "i1"}}, true);
    const QString scope = QStringLiteral("jf1/u1");
    runTask(operations->addDownloadOwner(QStringLiteral("jellyfin"), scope, key, QStringLiteral("p1")));
    runTask(operations->addDownloadOwner(QStringLiteral("jellyfin"), scope, key, QStringLiteral("p2")));

    // p1 releases (its row is gone first): p2 still needs the entries.
    runTask(operations->removeDownloadOwner(key, QStringLiteral("p1")));
    runTask(pinning->deleteMetadataForOwner(QStringLiteral("jellyfin"), QStringLiteral(" jf1/u1 "), key,
                                            QStringLiteral("i1"), QStringLiteral("p1"), QStringLiteral("jf1")));
    EXPECT_EQ(pinnedFlag(itemRow), true);
    // The owner row has to go before the metadata call here too: the remaining owners decide
    // whether the entries may be deleted, and now none is left.
    runTask(operations->removeDownloadOwner(key, QStringLiteral("p2")));
    runTask(pinning->deleteMetadataForOwner(QStringLiteral("jellyfin"), scope, key, QStringLiteral("i1"),
                                            QStringLiteral("p2"), QStringLiteral("jf1")));
    // Empty means that the row itself is deleted, not just unpinned.
    EXPECT_FALSE(pinnedFlag(itemRow));

    // A Jellyfin owner without a scope deletes nothing; a Plex owner without
    // one deletes under its profile scope, not under the bare server id.
    row(QStringLiteral("jf1/u1:/Users/u1/Items/i2"), Json{{"Id", "i2"}}, true);
    runTask(pinning->deleteMetadataForOwner(QStringLiteral("jellyfin"), std::nullopt, QStringLiteral("jf1:i2"),
                                            QStringLiteral("i2"), QStringLiteral("p1"), QStringLiteral("jf1")));
    EXPECT_EQ(pinnedFlag(QStringLiteral("jf1/u1:/Users/u1/Items/i2")), true);
    plexRow(p1Scope, QStringLiteral("1"), QStringLiteral("Mine"));
    plexRow(QStringLiteral("px"), QStringLiteral("1"), QStringLiteral("Server's"));
    // Runs once with the backend named and once with it absent, both times with an empty scope.
    // The copy under the bare server id "px" has to survive both passes.
    for (const std::optional<QString> &backend :
         {std::optional<QString>(QStringLiteral("plex")), std::optional<QString>()})
        runTask(pinning->deleteMetadataForOwner(backend, QString(), QStringLiteral("px:1"), QStringLiteral("1"),
                                                QStringLiteral("p1"), QStringLiteral("px")));
    EXPECT_FALSE(pinnedFlag(p1Scope + QStringLiteral(":/library/metadata/1")));
    EXPECT_EQ(pinnedFlag(QStringLiteral("px:/library/metadata/1")), true);
}

TEST_F(DownloadMetadataPinningTest, ScopesAndClientsOfAServer)
{
    // The Plex profile scope is built whether or not such a client exists.
    exec("INSERT INTO connections (id, kind, display_name, config_json, created_at) VALUES ('px', 'plex', 'P', '{}', "
         "0)");
    // The profile id is percent-encoded inside the scope: the space in "p 1" becomes "%20". No
    // client is registered at this point.
    EXPECT_EQ(runTask(pinning->profileClientScopeIdForServer(QStringLiteral("px"), QStringLiteral("p 1"))),
              QStringLiteral("px/~plex-profile/p%201"));
    EXPECT_FALSE(runTask(pinning->profileClientScopeIdForServer(QStringLiteral("px"), QString())));
    // "unknown" has no connection row and no client, so its backend and with it the form of the
    // scope stay open.
    EXPECT_FALSE(runTask(pinning->profileClientScopeIdForServer(QStringLiteral("unknown"), QStringLiteral("p1"))));

    // Jellyfin: the profile's bound user, else the current client's user scope.
    jellyfinConnection(QStringLiteral("jf1/u1"), QStringLiteral("jf1"));
    exec("INSERT INTO profile_connections (profile_id, connection_id, user_identifier) VALUES ('p1', 'jf1/u1', 'u1')");
    EXPECT_EQ(runTask(pinning->profileClientScopeIdForServer(QStringLiteral("jf1"), QStringLiteral("p1"))),
              QStringLiteral("jf1/u1"));
    // p2 has no binding and jf1 has no current client yet, so both sources of a Jellyfin scope are
    // empty.
    EXPECT_FALSE(runTask(pinning->profileClientScopeIdForServer(QStringLiteral("jf1"), QStringLiteral("p2"))));
    // Supplies the second source. p2 now gets "jf1/u7", although that user is not bound to p2.
    client(QStringLiteral("jf1"), MediaBackend::jellyfin, QStringLiteral("jf1/u7"));
    EXPECT_EQ(runTask(pinning->profileClientScopeIdForServer(QStringLiteral("jf1"), QStringLiteral("p2"))),
              QStringLiteral("jf1/u7"));

    // Pairs the scope of the current px client with the active scope expected from it, nullopt
    // where that scope does not count as a profile's or user's own view of px.
    struct Case
    {
        QString clientScope;
        std::optional<QString> active;
    };
    const Case cases[] = {
            {QStringLiteral("px/~plex-profile/p1"), QStringLiteral("px/~plex-profile/p1")},
            {QStringLiteral("py/~plex-profile/p1"), std::nullopt}, // another server's
            {QStringLiteral("px/~plex-transfer"), std::nullopt},
            {QStringLiteral("px"), std::nullopt},
            {QStringLiteral("px/u3"), QStringLiteral("px/u3")},
    };
    for (const Case &c : cases) {
        // Each pass replaces the current px client, so the expectation below sees just the scope
        // of this case.
        client(QStringLiteral("px"), MediaBackend::plex, c.clientScope);
        EXPECT_EQ(pinning->activeClientScopeIdForServer(QStringLiteral("px")), c.active) << c.clientScope.toStdString();
    }
    // Empties the current clients while clientsByScope keeps its entries: a client known only by
    // scope does not make a scope active.
    clientsByServer.clear();
    EXPECT_FALSE(pinning->activeClientScopeIdForServer(QStringLiteral("px")));

    // A download's client: its server with its stored scope; the fallback for a key that does not parse.
    const auto scoped = client(QStringLiteral("jf1"), MediaBackend::jellyfin, QStringLiteral("jf1/u1"), false);
    record(QStringLiteral("jf1:i1"), QStringLiteral("jf1/u1"));
    EXPECT_EQ(runTask(pinning->_getClientForDownloadKey(QStringLiteral("jf1:i1"))), scoped);
    // The key parses but has no download record, hence no stored scope. jf1 has no current client
    // since the clearing above, and the fallback is still null.
    EXPECT_FALSE(runTask(pinning->_getClientForDownloadKey(QStringLiteral("jf1:none"))));
    fallback = scoped;
    EXPECT_EQ(runTask(pinning->_getClientForDownloadKey(QStringLiteral("no-colon"))), scoped);
    // Without a server id the fallback client is the answer.
    EXPECT_EQ(pinning->_getClient(std::nullopt), scoped);
    // record ran once in this test, so exactly one download is listed.
    EXPECT_EQ(runTask(pinning->getAllDownloads()).size(), 1u);
    EXPECT_TRUE(runTask(pinning->getDownloadedMedia(QStringLiteral("jf1:i1"))));
}
