/*
 * Checks what is left in the database, the preferences and the session after a sign-out, a removed
 * link, a prune, a deleted profile or a logout of everything. The fixture opens the database and
 * wires its registries, stored preferences, an IdentityMutations and several fakes into a
 * SessionTeardownScope. A test seeds connections, profiles and links through those registries,
 * often activates a profile, runs a teardown and then reads the same registries and keys back. The
 * callbacks in the scope point into the fixture, so a scope must not outlive the test that made
 * it.
 */
#include "app/connection/connection_registry.h"
#include "app/connection/profile_connection_registry.h"
#include "app/downloads/services/download_provider.h"
#include "app/profiles/profile_pin.h"
#include "app/profiles/profile_registry.h"
#include "app/profiles/profile_scope.h"
#include "app/services/platform/system_shelf_service.h"
#include "app/services/plex/plex_home_service.h"
#include "app/services/profiles/profile_activation.h"
#include "app/services/profiles/profile_teardown.h"
#include "app/services/profiles/user_profile_provider.h"
#include "tests/app/services/prefs_fixture.h"

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

using test::runTask;

// Literal keys in the tests, such as plex_home_users_plex.acc, end in this id, so the two have to
// change together.
const QString kAccount = u"plex.acc"_s;
const QString kKidUuid = u"00000000000000aa"_s;
const QString kMomUuid = u"00000000000000bb"_s;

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
    // This id, not the connection id plex.acc, names the server in released downloads and in
    // library keys.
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

JellyfinConnection jellyfin(const QString &machine)
{
    JellyfinConnectionFields fields;
    // Derived from machine and user, so a second call with the same machine gives the same id and
    // an upsert replaces the row instead of adding one.
    fields.id = JellyfinConnection::connectionId(machine, u"user"_s);
    fields.createdAt = QDateTime::fromMSecsSinceEpoch(2'000, Qt::UTC);
    fields.baseUrl = u"http://127.0.0.1:1"_s;
    fields.serverName = machine;
    fields.serverMachineId = machine;
    fields.userId = u"user"_s;
    fields.accessToken = u"jf-token"_s;
    return JellyfinConnection(fields);
}

// Ties a profile to a connection. Links to the Plex account name the Home user they act as, while
// Jellyfin links leave the user empty.
ProfileConnection tokenLink(const QString &profileId, const QString &connectionId, const QString &user = {})
{
    ProfileConnection l;
    l.profileId = profileId;
    l.connectionId = connectionId;
    l.userIdentifier = user;
    l.userToken = u"user-token"_s;
    return l;
}

PlexHomeProfile homeProfileOfUser(const QString &uuid, bool isProtected = false)
{
    PlexHomeProfile profile;
    profile.id = homeId(uuid);
    profile.displayName = uuid;
    profile.parentConnectionId = kAccount;
    profile.plexHomeUserUuid = uuid;
    profile.plexProtected = isProtected;
    return profile;
}

LocalProfile localProfileMaybeLocked(const QString &id, bool locked = false)
{
    LocalProfile profile;
    profile.id = id;
    profile.displayName = id;
    // Each locked profile has the same PIN, but the tests never enter it: what matters is that
    // such a profile cannot be picked without one.
    if (locked)
        profile.pinHash = computePinHash(u"1234"_s);
    // The same moment for all profiles, so which one counts as first cannot come from their age.
    profile.createdAt = QDateTime::fromMSecsSinceEpoch(3'000, Qt::UTC);
    return profile;
}

class FakeIdentity : public ActiveIdentityState
{
public:
    std::optional<Profile> activeProfile() const override { return active; }
    void commitActiveProfile(std::optional<Profile> profile) override { active = std::move(profile); }
    std::optional<Profile> active;
};

// Both kinds of rebind are logged apart, so a test can tell a rebind of whatever is active from
// one tied to a certain profile. Each bind settles well, so no teardown here has to cope with a
// failed one.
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

// Replaces the three calls by logs without calling the base, so no download is really touched.
// That lets a test tell deleted, released and detached apart.
class RecordingProfileDownloads : public DownloadProvider
{
public:
    QCoro::Task<void> deleteDownloadsForProfile(QString profileId) override
    {
        deleted.append(profileId);
        co_return;
    }
    QCoro::Task<void> releaseDownloadsForProfileServers(QString profileId, QSet<QString> servers) override
    {
        // A second release for the same profile replaces the first, so only the last set of
        // servers can be checked.
        released.insert(profileId, servers);
        co_return;
    }
    QCoro::Task<void> detachDownloadsForLogout() override
    {
        ++detached;
        co_return;
    }
    QStringList deleted;
    QMap<QString, QSet<QString>> released;
    int detached = 0;
};

class ProfileTeardownTest : public test::PrefsFixture
{
protected:
    void SetUp() override
    {
        runTask(context().openDatabase(false));
        m_storage = storage();
        // The callback that marks a profile as used is left empty, so activating never writes to
        // the profile registry through it.
        mutations = std::make_unique<IdentityMutations>(identity, prefs(), IdentityMutations::MarkUsed());
    }

    // Local profiles stored in the registry and one profile per Home user of
    // the accounts that are left.
    static std::vector<Profile> merge(const std::vector<Profile> &locals, const QHash<QString, Connection> &byId,
                                      const PlexHomeUsersByConnection &users)
    {
        // Local profiles stay in front, so a search for the first usable profile reaches them
        // before Home users.
        std::vector<Profile> merged = locals;
        for (auto it = users.begin(); it != users.end(); ++it) {
            // Users of an account that is gone are skipped, so their profiles vanish from the
            // merged list even if the user list has not caught up.
            if (!byId.contains(it.key()))
                continue;
            for (const PlexHomeUser &user : it.value())
                merged.push_back(homeProfileOfUser(user.uuid, user.isProtected));
        }
        return merged;
    }

    // The named fields have to keep the order of the struct. The Home service, server provider and
    // caches are left out here and set only by the test that logs out of everything.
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
            runTask(context().profileConnectionRegistry().upsert(tokenLink(homeId(uuid), kAccount, uuid)));
        // Only the first user gets a cache entry, a scoped key and a time of use, one sample of
        // each trace that the tests look for afterwards; both users get a link.
        runTask(m_storage->savePlexHomeUsersCache(kAccount, {Json{{"uuid", kKidUuid.toStdString()}}}));
        runTask(m_storage->writeString(profileScopedPrefsKey(homeId(kKidUuid), u"library_order"_s), u"[]"_s));
        runTask(m_storage->markProfileUsed(homeId(kKidUuid), QDateTime::currentDateTimeUtc()));
    }

    bool signOut()
    {
        // Success and error texts land in the same list, so a check for exactly one success text
        // also rules out an error.
        SignOutUi ui{.isMounted = [] { return true; },
                     .showSuccess = [this](QString text) { snackBars.append(text); },
                     .showError = [this](QString text) { snackBars.append(text); }};
        const SessionTeardownScope s = scope();
        return runTask(signOutPlexAccount(s, account(), ui, u"Signed out of Plex."_s, u"Sign out failed."_s));
    }
    bool stored(const QString &key) { return m_storage->store().get(key).has_value(); }
    std::vector<ProfileConnection> links() { return runTask(context().profileConnectionRegistry().listAll()); }
    QString activeId() const { return identity.active ? identity.active->id() : QString(); }

    std::shared_ptr<StorageService> m_storage;
    FakeIdentity identity;
    std::unique_ptr<IdentityMutations> mutations;
    FakeBinder binder;
    RecordingProfileDownloads downloads;
    SystemShelfService shelf;
    PlexHomeUsersByConnection homeUsers;
    int signInShown = 0;
    QStringList snackBars;
};

TEST_F(ProfileTeardownTest, SigningOutTheOnlyAccountWithOnlyHomeProfilesLeavesOnlyTheSignInScreen)
{
    seedAccount();
    // The active profile belongs to the account that goes, and no local profile exists, so nobody
    // is left to switch to.
    ASSERT_TRUE(runTask(mutations->activate(homeProfileOfUser(kKidUuid))));
    shelf.beginProfileSession(homeId(kKidUuid));

    EXPECT_TRUE(signOut());

    EXPECT_TRUE(runTask(context().connectionRegistry().list()).empty());
    EXPECT_TRUE(links().empty());
    EXPECT_FALSE(stored(u"plex_home_users_plex.acc"_s));
    EXPECT_FALSE(stored(profileScopedPrefsKey(homeId(kKidUuid), u"library_order"_s)));
    EXPECT_FALSE(stored(u"profile_last_used_"_s + homeId(kKidUuid)));
    EXPECT_EQ(downloads.deleted.size(), 2) << "both Home profiles' downloads are released";
    EXPECT_EQ(signInShown, 1);
    EXPECT_FALSE(identity.active);
    EXPECT_FALSE(m_storage->getActiveProfileId());
    EXPECT_TRUE(snackBars.isEmpty()) << "the sign-in screen replaces the success message";
    EXPECT_TRUE(shelf.currentProfileId().isEmpty());
}

TEST_F(ProfileTeardownTest, ABorrowingLocalProfileStaysActiveWithoutTheAccount)
{
    seedAccount();
    const JellyfinConnection attic = jellyfin(u"attic"_s);
    runTask(context().connectionRegistry().upsert(attic));
    runTask(context().profileRegistry().upsert(localProfileMaybeLocked(u"local-a"_s)));
    // The local profile uses the account through one of its Home users but also has a server of
    // its own, and that server is what keeps it usable afterwards.
    runTask(context().profileConnectionRegistry().upsert(tokenLink(u"local-a"_s, kAccount, kMomUuid)));
    runTask(context().profileConnectionRegistry().upsert(tokenLink(u"local-a"_s, attic.id)));
    ASSERT_TRUE(runTask(mutations->activate(localProfileMaybeLocked(u"local-a"_s))));
    shelf.beginProfileSession(u"local-a"_s);

    EXPECT_TRUE(signOut());

    EXPECT_EQ(activeId(), u"local-a"_s);
    const std::vector<ProfileConnection> left = links();
    // Four links were stored, two of Home users and two of local-a. The three to the account are
    // gone, those of the Home users among them.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.front().connectionId, attic.id) << "only the account's link went";
    // A borrower keeps its downloads from other servers; only those of the account's server are
    // released.
    EXPECT_EQ(downloads.released.value(u"local-a"_s), QSet<QString>{u"srv-plex"_s});
    EXPECT_EQ(binder.rebindsIfActive, QStringList{u"local-a"_s});
    EXPECT_EQ(shelf.currentProfileId(), u"local-a"_s) << "its shelf session begins again";
    EXPECT_EQ(snackBars, QStringList{u"Signed out of Plex."_s});
    EXPECT_EQ(signInShown, 0);
}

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
        // The first round removed the account, its links and the Home users' data, so the second
        // needs them again. The upserts below overwrite the local profiles, which changes only who
        // has a PIN.
        seedAccount();
        // A server of their own keeps the local profiles signed in.
        const JellyfinConnection attic = jellyfin(u"attic"_s);
        runTask(context().connectionRegistry().upsert(attic));
        runTask(context().profileRegistry().upsert(localProfileMaybeLocked(u"local-a"_s, c.firstLocked)));
        runTask(context().profileRegistry().upsert(localProfileMaybeLocked(u"local-b"_s, c.secondLocked)));
        runTask(context().profileConnectionRegistry().upsert(tokenLink(u"local-a"_s, attic.id)));
        runTask(context().profileConnectionRegistry().upsert(tokenLink(u"local-b"_s, attic.id)));
        ASSERT_TRUE(runTask(mutations->activate(homeProfileOfUser(kKidUuid))));

        EXPECT_TRUE(signOut());
        // With local-a locked and local-b open, local-a is passed over and local-b becomes active.
        // With both locked nobody is activated, as there is no PIN to open them with, and no
        // sign-in screen is due because the profiles remain.
        EXPECT_EQ(activeId(), c.expectedActive);
        EXPECT_EQ(signInShown, 0);
    }
}

TEST_F(ProfileTeardownTest, PruningRemovesOnlyJellyfinConnectionsNoProfileUses)
{
    seedAccount(); // a Plex account is never pruned
    const JellyfinConnection used = jellyfin(u"used"_s);
    const JellyfinConnection orphan = jellyfin(u"orphan"_s);
    runTask(context().connectionRegistry().upsert(used));
    runTask(context().connectionRegistry().upsert(orphan));
    // The link alone counts as use: local-a is not stored as a profile here, yet its link protects
    // the connection.
    runTask(context().profileConnectionRegistry().upsert(tokenLink(u"local-a"_s, used.id)));

    ProfileConnectionCleanup cleanup = scope().cleanup();
    EXPECT_EQ(runTask(cleanup.pruneUnreferencedJellyfinConnections()), 1);
    QStringList ids;
    for (const Connection &connection : runTask(context().connectionRegistry().list()))
        ids.append(connection.id());
    // Sorting takes the order of the registry out of the comparison; the expected ids have to be
    // listed in sorted order as well.
    ids.sort();
    EXPECT_EQ(ids, (QStringList{kAccount, used.id}));
    EXPECT_EQ(runTask(cleanup.pruneUnreferencedJellyfinConnections()), 0);
}

TEST_F(ProfileTeardownTest, RemovingAnAccountTakesItsHomeProfilesLinksAndLeavesTheBorrowersOthers)
{
    seedAccount();
    const JellyfinConnection attic = jellyfin(u"attic"_s);
    runTask(context().connectionRegistry().upsert(attic));
    runTask(context().profileConnectionRegistry().upsert(tokenLink(u"local-a"_s, kAccount, kMomUuid)));
    runTask(context().profileConnectionRegistry().upsert(tokenLink(u"local-a"_s, attic.id)));
    // A Home profile borrowed the attic server too.
    runTask(context().profileConnectionRegistry().upsert(tokenLink(homeId(kKidUuid), attic.id)));

    // The plan splits the profiles by what happens to them: local-a only borrows the account and
    // survives, while the Home users' profiles exist through it and go.
    const ProfileConnectionCleanup::PlannedRemoval plan =
            runTask(scope().cleanup().removePlexAccountConnection(account()));

    EXPECT_EQ(plan.borrowerProfileIds, QSet<QString>{u"local-a"_s});
    EXPECT_EQ(plan.removedVirtualProfileIds, (QSet<QString>{homeId(kKidUuid), homeId(kMomUuid)}));
    const std::vector<ProfileConnection> left = links();
    // Of the five links stored, three pointed to the account and one tied a vanished Home profile
    // to attic. Removing by connection alone would have left that last one behind.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.front().profileId, u"local-a"_s);
    EXPECT_EQ(left.front().connectionId, attic.id);
    EXPECT_FALSE(runTask(context().connectionRegistry().get(kAccount)));
    EXPECT_FALSE(stored(u"plex_home_users_plex.acc"_s));
    EXPECT_FALSE(stored(u"profile_last_used_"_s + homeId(kKidUuid)));
    EXPECT_FALSE(stored(profileScopedPrefsKey(homeId(kKidUuid), u"library_order"_s)));
    // Running it again finds nothing left to remove.
    EXPECT_NO_THROW(runTask(scope().cleanup().removePlexAccountConnection(account())));
}

TEST_F(ProfileTeardownTest, RemovingALinkClearsTheLibraryStateNoProfileReachesAnyMore)
{
    // The same machine with another user, so it has its own connection id but leads to the same
    // server.
    JellyfinConnection atticOtherUser = jellyfin(u"attic"_s);
    atticOtherUser.id = JellyfinConnection::connectionId(u"attic"_s, u"second"_s);
    atticOtherUser.userId = u"second"_s;
    // What decides is whether a server can still be reached. Gone for everyone, all three keys go;
    // still linked by another profile, only local-a's own key goes; reached by local-a through a
    // second connection, none go. The unscoped key belongs to the active profile, so in the Plex
    // cases it goes only if local-a is active.
    const struct
    {
        const char *name;
        bool plex;
        bool otherProfileLinked; // local-b links the same connection
        bool secondConnection; // local-a reaches the server through another connection too
        bool active;
        bool connectionStays;
        bool scopedGone;
        bool unscopedGone;
        bool otherScopeGone;
    } cases[] = {
            {"last link to a Jellyfin connection", false, false, false, false, false, true, true, true},
            {"one of two links to a Jellyfin connection", false, true, false, false, true, true, false, false},
            {"the same Jellyfin server through a second connection", false, false, true, false, false, false, false,
             false},
            {"last Plex link of the active profile", true, false, false, true, true, true, true, false},
            {"last Plex link of an inactive profile", true, false, false, false, true, true, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Links or connections left from the round before would keep the server reachable and
        // change the outcome.
        runTask(context().profileConnectionRegistry().clear());
        runTask(context().connectionRegistry().clear());
        const Connection connection = c.plex ? Connection(account()) : Connection(jellyfin(u"attic"_s));
        const QString server = c.plex ? u"srv-plex"_s : u"attic"_s;
        runTask(context().connectionRegistry().upsert(connection));
        runTask(context().profileConnectionRegistry().upsert(tokenLink(u"local-a"_s, connection.id())));
        if (c.otherProfileLinked)
            runTask(context().profileConnectionRegistry().upsert(tokenLink(u"local-b"_s, connection.id())));
        if (c.secondConnection) {
            runTask(context().connectionRegistry().upsert(atticOtherUser));
            runTask(context().profileConnectionRegistry().upsert(tokenLink(u"local-a"_s, atticOtherUser.id)));
        }
        // In the other cases local-b holds the active id, so the unscoped key then counts as its
        // state, not as that of local-a.
        if (c.active)
            runTask(m_storage->setActiveProfileId(u"local-a"_s));
        else
            runTask(m_storage->setActiveProfileId(u"local-b"_s));
        // For the Jellyfin cases the keys are user_local-a_library_tab_attic:1,
        // library_tab_attic:1 and user_local-b_library_tab_attic:1. All are written again in each
        // round, so a key missing afterwards was removed in that round.
        const QString scoped = u"user_local-a_library_tab_"_s + server + u":1"_s;
        const QString unscoped = u"library_tab_"_s + server + u":1"_s;
        const QString otherScope = u"user_local-b_library_tab_"_s + server + u":1"_s;
        for (const QString &key : {scoped, unscoped, otherScope})
            runTask(m_storage->writeString(key, u"browse"_s));

        runTask(scope().cleanup().removeProfileConnection(connection, u"local-a"_s));

        // Only an unused Jellyfin connection is removed with its last link; the Plex account stays
        // in both of its cases.
        EXPECT_EQ(runTask(context().connectionRegistry().get(connection.id())).has_value(), c.connectionStays);
        EXPECT_EQ(!stored(scoped), c.scopedGone);
        EXPECT_EQ(!stored(unscoped), c.unscopedGone);
        EXPECT_EQ(!stored(otherScope), c.otherScopeGone);
    }
}

TEST_F(ProfileTeardownTest, DeletingAProfileSettlesTheSessionByWhatIsLeft)
{
    // Covers who is active after a deletion: the same profile if another one was deleted, the next
    // one without a PIN, nobody if only locked ones are left, and the sign-in screen once no
    // profile remains.
    const struct
    {
        const char *name;
        QStringList profiles; // the first is active and deleted, unless `deleted` says otherwise
        QString deleted;
        bool othersLocked;
        QString expectedActive;
        bool signedOut;
    } cases[] = {
            {"an inactive profile", {u"local-a"_s, u"local-b"_s}, u"local-b"_s, false, u"local-a"_s, false},
            {"the active one with an open one left",
             {u"local-a"_s, u"local-b"_s},
             u"local-a"_s,
             false,
             u"local-b"_s,
             false},
            {"the active one with only locked ones left",
             {u"local-a"_s, u"local-b"_s},
             u"local-a"_s,
             true,
             QString(),
             false},
            {"the last one", {u"local-a"_s}, u"local-a"_s, false, QString(), true},
    };
    const JellyfinConnection attic = jellyfin(u"attic"_s);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        runTask(context().profileConnectionRegistry().clear());
        runTask(context().profileRegistry().clear());
        runTask(context().connectionRegistry().clear());
        runTask(context().connectionRegistry().upsert(attic));
        binder.userInitiated.clear();
        binder.rebinds = 0;
        signInShown = 0;
        for (const QString &id : c.profiles) {
            // The first profile stays open in each case, since it is activated below without a
            // PIN.
            const bool locked = c.othersLocked && id != c.profiles.first();
            runTask(context().profileRegistry().upsert(localProfileMaybeLocked(id, locked)));
            runTask(context().profileConnectionRegistry().upsert(tokenLink(id, attic.id)));
        }
        ASSERT_TRUE(runTask(mutations->activate(localProfileMaybeLocked(c.profiles.first()))));
        runTask(m_storage->writeString(profileScopedPrefsKey(c.deleted, u"library_order"_s), u"[]"_s));

        const SessionTeardownScope s = scope();
        runTask(deleteProfile(
                s, Profile(localProfileMaybeLocked(c.deleted, c.othersLocked && c.deleted != c.profiles.first()))));

        EXPECT_EQ(activeId(), c.expectedActive);
        EXPECT_EQ(signInShown, c.signedOut ? 1 : 0);
        // This list is not cleared between rounds, so only its last entry is sure to belong to the
        // current case.
        EXPECT_EQ(downloads.deleted.last(), c.deleted);
        EXPECT_FALSE(stored(profileScopedPrefsKey(c.deleted, u"library_order"_s)));
        for (const Profile &left : runTask(context().profileRegistry().list()))
            EXPECT_NE(left.id(), c.deleted);
        if (c.deleted != c.profiles.first()) {
            EXPECT_EQ(binder.rebinds, 0) << "the active profile is not rebound";
        } else if (!c.expectedActive.isEmpty()) {
            EXPECT_EQ(binder.userInitiated, QStringList{c.expectedActive});
        }
    }
}

TEST_F(ProfileTeardownTest, SigningOutOfEverythingLeavesNoIdentityAndOnlyTheSignInScreen)
{
    seedAccount();
    const JellyfinConnection attic = jellyfin(u"attic"_s);
    runTask(context().connectionRegistry().upsert(attic));
    runTask(context().profileRegistry().upsert(localProfileMaybeLocked(u"local-a"_s)));
    runTask(context().profileConnectionRegistry().upsert(tokenLink(u"local-a"_s, attic.id)));
    runTask(m_storage->writeString(profileScopedPrefsKey(u"local-a"_s, u"library_order"_s), u"[]"_s));
    runTask(m_storage->markProfileUsed(u"local-a"_s, QDateTime::currentDateTimeUtc()));
    // This key names no profile, so a cleanup that goes by profile ids would miss it.
    runTask(m_storage->writeString(u"plex_token"_s, u"legacy-token"_s));
    ASSERT_TRUE(runTask(mutations->activate(localProfileMaybeLocked(u"local-a"_s))));
    shelf.beginProfileSession(u"local-a"_s);

    SessionTeardownScope s = scope();
    s.plexHomeService = &context().plexHomeService();
    s.serverProvider = &context().serverProvider();
    s.apiCaches = &context().apiCaches();
    QStringList steps;
    UserProfileProvider *userProfile = &context().userProfileProvider();
    // The steps list is captured by reference and the provider pointer by copy; the coroutine
    // lambdas live inside session, which therefore has to stay in place until the logout has
    // finished.
    LogoutSession session{
            .resetCompanionRemote = [&steps]() -> QCoro::Task<void> {
                steps.append(u"companion"_s);
                co_return;
            },
            .logoutUserProfile = [&steps, userProfile]() -> QCoro::Task<void> {
                steps.append(u"user profile"_s);
                co_await userProfile->logout();
            },
            .clearShuffle = [&steps] { steps.append(u"play queue"_s); },
    };

    // A second run after a complete one finds everything empty and still ends on sign-in.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        runTask(logoutAllProfiles(s, session));

        EXPECT_TRUE(runTask(context().connectionRegistry().list()).empty());
        EXPECT_TRUE(runTask(context().profileRegistry().list()).empty());
        EXPECT_TRUE(links().empty());
        EXPECT_TRUE(context().plexHomeService().current().isEmpty());
        // Looks for prefixes instead of known keys, so scoped state that no line above wrote would
        // be found too.
        for (const QString &key : m_storage->store().keys()) {
            EXPECT_FALSE(key.startsWith(u"user_"_s)) << key.toStdString();
            EXPECT_FALSE(key.startsWith(u"profile_last_used_"_s)) << key.toStdString();
            EXPECT_FALSE(key.startsWith(u"plex_home_users_"_s)) << key.toStdString();
        }
        EXPECT_FALSE(stored(u"plex_token"_s));
        EXPECT_FALSE(m_storage->getActiveProfileId());
        EXPECT_FALSE(identity.active);
        EXPECT_TRUE(shelf.currentProfileId().isEmpty());
        // The counters are not reset between the runs, so each must equal the number of runs so
        // far.
        EXPECT_EQ(downloads.detached, run) << "downloads are detached, never deleted";
        EXPECT_TRUE(downloads.deleted.isEmpty());
        EXPECT_EQ(signInShown, run);
    }
    // Each run goes through the three callbacks once and in this order, so two runs give six
    // entries.
    EXPECT_EQ(steps,
              (QStringList{u"companion"_s, u"user profile"_s, u"play queue"_s, u"companion"_s, u"user profile"_s,
                           u"play queue"_s}));
}

} // namespace
} // namespace zorvan
