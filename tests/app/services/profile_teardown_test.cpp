/*
 * Signing out of a Plex account, and pruning connections that nobody uses, run here against real
 * registries and storage, with fakes for the active identity, the binder and the downloads. Each
 * test seeds connections, links and profiles, makes one profile active where it matters, and runs
 * the teardown through a scope that refers to the fixture's members. The checks then cover what is
 * left in storage, which profile is active, and what the fakes and UI callbacks recorded. Seeding
 * has to come before activation, and both before the sign-out.
 */
#include "app/connection/connection_registry.h"
#include "app/connection/profile_connection_registry.h"
#include "app/profiles/profile_pin.h"
#include "app/profiles/profile_registry.h"
#include "app/profiles/profile_scope.h"
#include "app/providers/download_provider.h"
#include "app/services/profile_activation.h"
#include "app/services/profile_teardown.h"
#include "app/services/system_shelf_service.h"
#include "tests/app/services/prefs_fixture.h"

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

using test::runTask;

// The first test spells out the stored cache key with this id in it, so the two must change
// together.
const QString kAccount = u"plex.acc"_s;
const QString kKidUuid = u"00000000000000aa"_s;
const QString kMomUuid = u"00000000000000bb"_s;

// Links, scoped preference keys and merged profiles all take the id from here; the teardown finds
// a Home user's data only if they agree.
QString homeId(const QString &uuid)
{
    return plexHomeProfileId(kAccount, uuid);
}

PlexAccountConnection account()
{
    PlexAccountConnection connection;
    connection.id = kAccount;
    connection.createdAt = QDateTime::fromMSecsSinceEpoch(1'000, Qt::UTC);
    connection.accountToken = u"account-token"_s;
    connection.accountLabel = u"den"_s;
    PlexServer server;
    server.name = u"Den"_s;
    // Downloads of a borrowing profile are released by this identifier, so a test below expects it
    // in the released set.
    server.clientIdentifier = u"srv-plex"_s;
    server.accessToken = u"server-token"_s;
    server.connections = {PlexConnection{.protocol = u"http"_s,
                                         .address = u"127.0.0.1"_s,
                                         .port = 32400,
                                         .uri = u"http://127.0.0.1:32400"_s,
                                         .local = true}};
    connection.servers = {server};
    return connection;
}

// The connection id is derived from the machine and a fixed user, so each machine name used by a
// test gives a connection of its own.
JellyfinConnection jellyfin(const QString &machine)
{
    JellyfinConnectionFields fields;
    fields.id = JellyfinConnection::connectionId(machine, u"user"_s);
    fields.createdAt = QDateTime::fromMSecsSinceEpoch(2'000, Qt::UTC);
    fields.baseUrl = u"http://127.0.0.1:1"_s;
    fields.serverName = machine;
    fields.serverMachineId = machine;
    fields.userId = u"user"_s;
    fields.accessToken = u"jf-token"_s;
    return JellyfinConnection(fields);
}

// The user is given for links to the Plex account, where it names the Home user borrowed; Jellyfin
// links leave it empty.
ProfileConnection link(const QString &profileId, const QString &connectionId, const QString &user = {})
{
    ProfileConnection l;
    l.profileId = profileId;
    l.connectionId = connectionId;
    l.userIdentifier = user;
    l.userToken = u"user-token"_s;
    return l;
}

PlexHomeProfile homeProfile(const QString &uuid, bool isProtected = false)
{
    PlexHomeProfile profile;
    profile.id = homeId(uuid);
    profile.displayName = uuid;
    profile.parentConnectionId = kAccount;
    profile.plexHomeUserUuid = uuid;
    profile.plexProtected = isProtected;
    return profile;
}

// The PIN hash stays unset unless the profile is locked. All local profiles share one creation
// time, so that time cannot decide which of them comes first.
LocalProfile localProfile(const QString &id, bool locked = false)
{
    LocalProfile profile;
    profile.id = id;
    profile.displayName = id;
    if (locked)
        profile.pinHash = computePinHash(u"1234"_s);
    profile.createdAt = QDateTime::fromMSecsSinceEpoch(3'000, Qt::UTC);
    return profile;
}

// Keeps the active profile in memory only; committing nullopt means nobody is active. Tests read
// the field directly to see the outcome.
class FakeIdentity : public ActiveIdentityState
{
public:
    std::optional<Profile> activeProfile() const override { return active; }
    void commitActiveProfile(std::optional<Profile> profile) override { active = std::move(profile); }
    std::optional<Profile> active;
};

// Every call finishes at once and binding is reported as settled and reachable, so no test waits
// on a server. The calls that matter are recorded.
class FakeBinder : public ProfileBindingControl
{
public:
    void markUserInitiatedActivation(const QString &id) override { userInitiated.append(id); }
    void markPlexHomePreVerified(const QString &) override {}
    QCoro::Task<void> rebindActive() override
    {
        ++rebinds;
        co_return;
    }
    QCoro::Task<void> rebindIfActive(const QString &id) override
    {
        rebindsIfActive.append(id);
        co_return;
    }
    QCoro::Task<bool> awaitBindingSettle() override { co_return true; }
    bool lastBindFailedUnreachable() const override { return false; }

    QStringList userInitiated;
    QStringList rebindsIfActive;
    int rebinds = 0;
};

// Records the two ways downloads are let go: everything of a removed profile, or only those from
// certain servers for a profile that stays.
class RecordingDownloads : public DownloadProvider
{
public:
    QCoro::Task<void> deleteDownloadsForProfile(QString profileId) override
    {
        deleted.append(profileId);
        co_return;
    }
    QCoro::Task<void> releaseDownloadsForProfileServers(QString profileId, QSet<QString> servers) override
    {
        // A second release for the same profile would replace the first set, not add to it.
        released.insert(profileId, servers);
        co_return;
    }
    QStringList deleted;
    QMap<QString, QSet<QString>> released;
};

class ProfileTeardownTest : public test::PrefsFixture
{
protected:
    // The database has to be open before the tests use the registries. The storage is kept in a
    // member because the scope hands it out by reference.
    void SetUp() override
    {
        runTask(context().openDatabase(false));
        m_storage = storage();
        mutations = std::make_unique<IdentityMutations>(identity, prefs(), IdentityMutations::MarkUsed());
    }

    // Local profiles stored in the registry and one profile per Home user of
    // the accounts that are left.
    static std::vector<Profile> merge(const std::vector<Profile> &locals, const QHash<QString, Connection> &byId,
                                      const PlexHomeUsersByConnection &users)
    {
        std::vector<Profile> merged = locals;
        for (auto it = users.begin(); it != users.end(); ++it) {
            // An account that is gone adds no profiles, even if its Home users are still in the
            // given map. This is how its Home profiles drop out after a sign-out.
            if (!byId.contains(it.key()))
                continue;
            for (const PlexHomeUser &user : it.value())
                merged.push_back(homeProfile(user.uuid, user.isProtected));
        }
        return merged;
    }

    // Built anew for each use, but it refers to the fixture's members, so every scope sees the
    // same state. The tests never fill homeUsers, so the merged list holds local profiles alone,
    // and Home profiles must be found through their links. The empty hidden-library callback and
    // null discover provider are parts the teardown has to do without.
    SessionTeardownScope scope()
    {
        return SessionTeardownScope{
                .mutations = *mutations,
                .identity = identity,
                .binder = binder,
                .currentPlexHomeUsers = [this] { return homeUsers; },
                .mergeLocalWithPlexHome = &ProfileTeardownTest::merge,
                .profileRegistry = context().profileRegistry(),
                .profileConnectionRegistry = context().profileConnectionRegistry(),
                .connectionRegistry = context().connectionRegistry(),
                .serverManager = context().serverManager(),
                .onlineServerCount = [] { return 0; },
                .reloadHiddenLibraries = {},
                .discoverProvider = nullptr,
                .downloadProvider = downloads,
                .database = context().database(),
                .storage = *m_storage,
                .shelf = shelf,
                .showSignIn = [this] { ++signInShown; },
        };
    }

    // The account with two Home users, each linked to it.
    void seedAccount()
    {
        runTask(context().connectionRegistry().upsert(account()));
        for (const QString &uuid : {kKidUuid, kMomUuid})
            runTask(context().profileConnectionRegistry().upsert(link(homeId(uuid), kAccount, uuid)));
        // Only the first Home user gets cached data, a scoped preference and a last-used time; the
        // sign-out test looks for exactly these keys afterwards.
        runTask(m_storage->savePlexHomeUsersCache(kAccount, {Json{{"uuid", kKidUuid.toStdString()}}}));
        runTask(m_storage->writeString(profileScopedPrefsKey(homeId(kKidUuid), u"library_order"_s), u"[]"_s));
        runTask(m_storage->markProfileUsed(homeId(kKidUuid), QDateTime::currentDateTimeUtc()));
    }

    // Success and error texts land in the same list, so comparing it with the success text also
    // shows that no error was reported. The scope is held in a local so that it lasts for the
    // whole run.
    bool signOut()
    {
        SignOutUi ui{.isMounted = [] { return true; },
                     .showSuccess = [this](QString text) { snackBars.append(text); },
                     .showError = [this](QString text) { snackBars.append(text); }};
        const SessionTeardownScope s = scope();
        return runTask(signOutPlexAccount(s, account(), ui, u"Signed out of Plex."_s, u"Sign out failed."_s));
    }
    bool stored(const QString &key) { return m_storage->store().get(key).has_value(); }
    std::vector<ProfileConnection> links() { return runTask(context().profileConnectionRegistry().listAll()); }
    // An empty string stands for no active profile.
    QString activeId() const { return identity.active ? identity.active->id() : QString(); }

    std::shared_ptr<StorageService> m_storage;
    // Declared before the mutations built on it, so it is destroyed after them.
    FakeIdentity identity;
    std::unique_ptr<IdentityMutations> mutations;
    FakeBinder binder;
    RecordingDownloads downloads;
    SystemShelfService shelf;
    PlexHomeUsersByConnection homeUsers;
    int signInShown = 0;
    QStringList snackBars;
};

// No local profile exists here, so nothing can take over once the account's two Home profiles are
// gone, and the sign-in screen must come up.
TEST_F(ProfileTeardownTest, SigningOutTheOnlyAccountWithOnlyHomeProfilesLeavesOnlyTheSignInScreen)
{
    seedAccount();
    ASSERT_TRUE(runTask(mutations->activate(homeProfile(kKidUuid))));
    // The session is begun first so that the empty id at the end proves it was ended, not merely
    // never started.
    shelf.beginProfileSession(homeId(kKidUuid));

    EXPECT_TRUE(signOut());

    EXPECT_TRUE(runTask(context().connectionRegistry().list()).empty());
    EXPECT_TRUE(links().empty());
    EXPECT_FALSE(stored(u"plex_home_users_plex.acc"_s));
    EXPECT_FALSE(stored(profileScopedPrefsKey(homeId(kKidUuid), u"library_order"_s)));
    EXPECT_FALSE(stored(u"profile_last_used_"_s + homeId(kKidUuid)));
    // Both Home users count, though only one was active and only one had cached data.
    EXPECT_EQ(downloads.deleted.size(), 2) << "both Home profiles' downloads are released";
    EXPECT_EQ(signInShown, 1);
    EXPECT_FALSE(identity.active);
    // The stored id must go as well as the one in memory, or the next start would find a profile
    // that no longer exists.
    EXPECT_FALSE(m_storage->getActiveProfileId());
    EXPECT_TRUE(snackBars.isEmpty()) << "the sign-in screen replaces the success message";
    EXPECT_TRUE(shelf.currentProfileId().isEmpty());
}

// Four links exist before the sign-out: one for each Home user and two for the local profile. The
// three to the Plex account go, which leaves the local profile its Jellyfin link.
TEST_F(ProfileTeardownTest, ABorrowingLocalProfileStaysActiveWithoutTheAccount)
{
    seedAccount();
    const JellyfinConnection attic = jellyfin(u"attic"_s);
    runTask(context().connectionRegistry().upsert(attic));
    runTask(context().profileRegistry().upsert(localProfile(u"local-a"_s)));
    runTask(context().profileConnectionRegistry().upsert(link(u"local-a"_s, kAccount, kMomUuid)));
    runTask(context().profileConnectionRegistry().upsert(link(u"local-a"_s, attic.id)));
    ASSERT_TRUE(runTask(mutations->activate(localProfile(u"local-a"_s))));
    shelf.beginProfileSession(u"local-a"_s);

    EXPECT_TRUE(signOut());

    EXPECT_EQ(activeId(), u"local-a"_s);
    const std::vector<ProfileConnection> left = links();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.front().connectionId, attic.id) << "only the account's link went";
    // Only downloads from the lost account's server are released; the profile itself stays, so its
    // other downloads are not touched.
    EXPECT_EQ(downloads.released.value(u"local-a"_s), QSet<QString>{u"srv-plex"_s});
    EXPECT_EQ(binder.rebindsIfActive, QStringList{u"local-a"_s});
    EXPECT_EQ(shelf.currentProfileId(), u"local-a"_s) << "its shelf session begins again";
    EXPECT_EQ(snackBars, QStringList{u"Signed out of Plex."_s});
    EXPECT_EQ(signInShown, 0);
}

// Both cases share one fixture, so the second pass writes the account and links again and
// overwrites the local profiles with new lock settings. With the first locked and the second open,
// local-b becomes active; with both locked, no profile is picked.
TEST_F(ProfileTeardownTest, SigningOutTheActiveHomeProfilesAccountPicksTheFirstProfileWithoutAPin)
{
    const struct
    {
        const char *name;
        bool firstLocked;
        bool secondLocked;
        QString expectedActive;
    } cases[] = {
            {"the second is open", true, false, u"local-b"_s},
            {"every one has a PIN", true, true, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        seedAccount();
        // A server of their own keeps the local profiles signed in.
        const JellyfinConnection attic = jellyfin(u"attic"_s);
        runTask(context().connectionRegistry().upsert(attic));
        runTask(context().profileRegistry().upsert(localProfile(u"local-a"_s, c.firstLocked)));
        runTask(context().profileRegistry().upsert(localProfile(u"local-b"_s, c.secondLocked)));
        runTask(context().profileConnectionRegistry().upsert(link(u"local-a"_s, attic.id)));
        runTask(context().profileConnectionRegistry().upsert(link(u"local-b"_s, attic.id)));
        // In the second pass this also replaces local-b, left active by the first.
        ASSERT_TRUE(runTask(mutations->activate(homeProfile(kKidUuid))));

        EXPECT_TRUE(signOut());
        EXPECT_EQ(activeId(), c.expectedActive);
        // The counter is not reset between passes. Having no active profile is not enough to show
        // the sign-in screen while signed-in local profiles remain.
        EXPECT_EQ(signInShown, 0);
    }
}

// A link is all it takes to keep a connection: no profile called local-a is stored, yet its link
// protects the one it points to.
TEST_F(ProfileTeardownTest, PruningRemovesOnlyJellyfinConnectionsNoProfileUses)
{
    seedAccount(); // a Plex account is never pruned
    const JellyfinConnection used = jellyfin(u"used"_s);
    const JellyfinConnection orphan = jellyfin(u"orphan"_s);
    runTask(context().connectionRegistry().upsert(used));
    runTask(context().connectionRegistry().upsert(orphan));
    runTask(context().profileConnectionRegistry().upsert(link(u"local-a"_s, used.id)));

    ProfileConnectionCleanup cleanup = scope().cleanup();
    EXPECT_EQ(runTask(cleanup.pruneUnreferencedJellyfinConnections()), 1);
    QStringList ids;
    for (const Connection &connection : runTask(context().connectionRegistry().list()))
        ids.append(connection.id());
    // Sorting makes the comparison independent of the order in which the registry lists
    // connections.
    ids.sort();
    EXPECT_EQ(ids, (QStringList{kAccount, used.id}));
    // A second run finds nothing more to remove, so pruning can be repeated without effect.
    EXPECT_EQ(runTask(cleanup.pruneUnreferencedJellyfinConnections()), 0);
}

} // namespace
} // namespace zorvan
