/*
 * Builds the auth contexts of a companion remote from plain test data and checks the list that
 * results. The fixture's fields stand for profile, connections, links and Plex homes; inputs()
 * wraps them in callbacks, and ensure() hands these, the pairing codes and a counting rebuild
 * callback to the context builder. A test sets fields, calls ensure(), then reads the list, the
 * counters and the log. The same builder object serves repeated ensure() calls within a test, so
 * the second call shows what is kept, replaced or rebuilt. A separate test without the fixture
 * covers the list comparison.
 */
#include "app/companion_remote/auth/remote_auth_service.h"
#include "app/companion_remote/providers/companion_remote_crypto.h"
#include "tests/support/coro.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

#include <map>

using namespace zorvan;
using zorvan::test::logged;
using zorvan::test::runTask;

namespace {

// The parse result is dereferenced unchecked during static initialisation, so the literal has to
// stay one that parse accepts.
const PairingCode kCryptoHostCode = *PairingCode::parse(u"7K3QW9XTRM2HBCD4NPVY8GJZ5");
// Holds the five-character groups of the first code in reverse order: equal in length and
// characters, yet a different code.
const PairingCode kCryptoOtherCode = *PairingCode::parse(u"8GJZ54NPVY2HBCD9XTRM7K3QW");

// The uuid keeps its letter case, which the tests use to tell the stored spelling from the one
// that goes into the key.
PlexHomeUser cryptoHomeUser(const char *uuid, bool admin = false)
{
    PlexHomeUser user;
    user.uuid = QString::fromLatin1(uuid);
    user.admin = admin;
    return user;
}

PlexHome cryptoHomeWith(qint64 id, QList<PlexHomeUser> users)
{
    PlexHome home;
    home.id = id;
    home.users = std::move(users);
    return home;
}

PlexAccountConnection cryptoPlexAccount(const char *id, const char *clientIdentifier = "plex-client")
{
    PlexAccountConnection account;
    account.id = QString::fromLatin1(id);
    account.clientIdentifier = QString::fromLatin1(clientIdentifier);
    account.accountToken = QStringLiteral("token");
    return account;
}

// The id is computed, not passed: machine M1 and user U1 give "M1/U1", and a link has to name
// exactly that string to reach this connection.
JellyfinConnection cryptoMediaServer(const char *machine, const char *user,
                                     MediaBrowserDialect dialect = MediaBrowserDialect::jellyfin,
                                     const char *token = "t", const char *deviceId = "device-1")
{
    JellyfinConnectionFields fields;
    fields.id = JellyfinConnection::connectionId(QString::fromLatin1(machine), QString::fromLatin1(user));
    fields.serverMachineId = QString::fromLatin1(machine);
    fields.userId = QString::fromLatin1(user);
    fields.accessToken = QString::fromLatin1(token);
    fields.deviceId = QString::fromLatin1(deviceId);
    fields.dialect = dialect;
    return JellyfinConnection(fields);
}

// The profile id is fixed to p1, the id that both profile helpers below use as well.
ProfileConnection cryptoLink(const QString &connectionId, const char *user = "")
{
    ProfileConnection result;
    result.profileId = QStringLiteral("p1");
    result.connectionId = connectionId;
    result.userIdentifier = QString::fromLatin1(user);
    return result;
}

Profile cryptoLocalProfile()
{
    LocalProfile profile;
    profile.id = QStringLiteral("p1");
    profile.displayName = QStringLiteral("Me");
    return Profile(profile);
}

Profile cryptoPlexHomeProfile(const char *parent, const char *user)
{
    PlexHomeProfile profile;
    profile.id = QStringLiteral("p1");
    profile.parentConnectionId = QString::fromLatin1(parent);
    profile.plexHomeUserUuid = QString::fromLatin1(user);
    return Profile(profile);
}

QCoro::Task<std::vector<Connection>> cryptoThrowingList()
{
    throw StateError(QStringLiteral("registry closed"));
    // Never reached, but its presence makes the function a coroutine. The exception is then kept
    // in the task and comes out where the task is awaited; without this line it would leave the
    // plain call instead.
    co_return {};
}

// The profile services as plain data.
class CompanionRemoteCryptoTest : public ::testing::Test
{
protected:
    // The log store is shared by the tests of the process, so a line left by an earlier test could
    // satisfy a logged() check here.
    void SetUp() override { MemoryLogOutput::clearLogs(); }

    // Home and identity are copied when this runs, while the callbacks read the fixture's fields
    // at the moment they are called. A test that changes m_givenHome or m_identity therefore needs
    // a fresh inputs(). The callbacks hold a pointer to the fixture and must not outlive it.
    CompanionRemoteCryptoInputs inputs()
    {
        CompanionRemoteCryptoInputs result;
        result.home = m_givenHome;
        result.identity = m_identity;
        result.activeProfile = [this]() -> QCoro::Task<std::optional<Profile>> { return readyValue(m_profile); };
        result.listConnections = [this] { return readyValue(m_connections); };
        result.listProfileLinks = [this](QString) { return readyValue(m_links); };
        // Counts the lookups that find nothing too, so a count of 0 proves that the loader was not
        // asked at all. An id without an entry gives an empty optional.
        result.loadPlexHome = [this](QString id) {
            ++m_homeLoads;
            const auto it = m_homes.find(id);
            return readyValue(it == m_homes.end() ? std::optional<PlexHome>() : std::optional<PlexHome>(it->second));
        };
        return result;
    }

    // Takes the value as a parameter because parameters are moved into the coroutine's own frame.
    // The callbacks above are ordinary lambdas that return this task, so no coroutine depends on a
    // lambda's captures staying alive.
    template <typename T>
    static QCoro::Task<T> readyValue(T value)
    {
        co_return value;
    }

    // One full pass over the current fields; the result tells whether contexts are ready
    // afterwards. Calling it twice without changing a field is how a test checks that nothing is
    // rebuilt.
    bool ensure(QList<PairingCode> codes = {kCryptoHostCode})
    {
        return runTask(m_contexts.ensureCryptoReadyLocked(
                inputs(), std::move(codes), [this]() -> QCoro::Task<void> { return countRebuild(this); }));
    }

    // Static with an explicit pointer for the same lifetime reason as readyValue: the pointer is
    // copied into the coroutine's frame, whereas a captured one would live in the lambda.
    static QCoro::Task<void> countRebuild(CompanionRemoteCryptoTest *self)
    {
        ++self->m_rebuilds;
        // The kept list is still there while the provider stops its sessions.
        self->m_listDuringRebuild = self->m_contexts.authContexts().size();
        co_return;
    }

    // Has to be declared before m_contexts, whose initialiser takes it, as members are constructed
    // in declaration order.
    RemoteAuthService m_auth;
    CompanionRemoteCryptoContexts m_contexts{m_auth};
    std::optional<Profile> m_profile = cryptoLocalProfile();
    std::vector<Connection> m_connections;
    std::vector<ProfileConnection> m_links;
    // Keyed by the id of the Plex connection, which is what the builder passes to loadPlexHome.
    std::map<QString, PlexHome> m_homes;
    std::optional<PlexHome> m_givenHome;
    std::optional<ActivePlexIdentity> m_identity;
    int m_homeLoads = 0;
    int m_rebuilds = 0;
    // Starts at -1 because 0 is a real reading: the first rebuild runs while the list is still
    // empty.
    qsizetype m_listDuringRebuild = -1;
};

} // namespace

// Four links against three connections give three contexts, since one link points nowhere.
// Connections and links are listed in the same order, and the contexts are expected in that order.
TEST_F(CompanionRemoteCryptoTest, BuildsPlexAndMediaBrowserContexts)
{
    m_connections = {cryptoPlexAccount("plex-1"), cryptoMediaServer("M1", "U1"),
                     cryptoMediaServer("M2", "U2", MediaBrowserDialect::emby, "t", "")};
    // The repeated kid has to show up once in the allowed users, and the admin's id has capitals
    // to check how case is treated.
    m_homes[QStringLiteral("plex-1")] = cryptoHomeWith(
            42, {cryptoHomeUser("kid"), cryptoHomeUser("Admin-Uuid", true), cryptoHomeUser(""), cryptoHomeUser("kid")});
    // "missing" matches no connection. It must drop out without making the whole pass fail.
    m_links = {cryptoLink(QStringLiteral("plex-1"), "guest"), cryptoLink(QStringLiteral("M1/U1"), "ignored"),
               cryptoLink(QStringLiteral("M2/U2")), cryptoLink(QStringLiteral("missing"))};

    ASSERT_TRUE(ensure());
    EXPECT_TRUE(m_contexts.isCryptoReady());
    EXPECT_EQ(m_contexts.authContextsProfileId(), QStringLiteral("p1"));
    const QList<RemoteAuthContext> &list = m_contexts.authContexts();
    ASSERT_EQ(list.size(), 3);

    // The home stores Admin-Uuid but the expected secret is derived from admin-uuid: two sides
    // that hold the same id in different case must still reach the same key.
    const QByteArray plexSecret =
            m_auth.deriveHomeSecret(42, QStringLiteral("admin-uuid"), kCryptoHostCode.canonical());
    const RemoteAuthContext &plex = list.at(0);
    EXPECT_EQ(plex.backend, QStringLiteral("plex"));
    EXPECT_EQ(plex.connectionId, QStringLiteral("plex-1"));
    EXPECT_EQ(plex.secret, plexSecret);
    // Id and discovery key are functions of the secret alone, so a peer with the same secret can
    // work them out without being sent either.
    EXPECT_EQ(plex.authContextId, RemoteAuthService::computeAuthContextId(plexSecret));
    EXPECT_EQ(plex.discoveryKey, RemoteAuthService::deriveDiscoveryKey(plexSecret));
    EXPECT_EQ(plex.clientIdentifier, QStringLiteral("plex-client"));
    // The user named by the link wins over the admin, even though guest is not a member of the
    // home.
    EXPECT_EQ(plex.userUuid, QStringLiteral("guest"));
    // Home users come first in home order and with their stored case, then the link's user is
    // appended because the home does not list it.
    EXPECT_EQ(plex.allowedUserUuids,
              (QStringList{QStringLiteral("kid"), QStringLiteral("Admin-Uuid"), QStringLiteral("guest")}));

    // Machine id, user id and pairing code are the inputs here. The access token is not among
    // them, so two devices with different tokens can agree on the secret.
    const QByteArray serverSecret =
            m_auth.deriveJellyfinSecret(QStringLiteral("M1"), QStringLiteral("U1"), kCryptoHostCode.canonical());
    const RemoteAuthContext &jellyfin = list.at(1);
    EXPECT_EQ(jellyfin.backend, QStringLiteral("jellyfin"));
    EXPECT_EQ(jellyfin.secret, serverSecret);
    EXPECT_EQ(jellyfin.connectionId, QStringLiteral("M1/U1"));
    EXPECT_EQ(jellyfin.clientIdentifier, QStringLiteral("device-1"));
    EXPECT_EQ(jellyfin.userUuid, QStringLiteral("U1")); // the link's user does not count
    EXPECT_EQ(jellyfin.allowedUserUuids, QStringList{QStringLiteral("U1")});

    // Emby takes the same path as Jellyfin; the dialect of the connection decides the backend
    // name.
    const RemoteAuthContext &emby = list.at(2);
    EXPECT_EQ(emby.backend, QStringLiteral("emby"));
    EXPECT_EQ(emby.clientIdentifier, QStringLiteral("M2/U2")); // no device id: the connection's id

    EXPECT_EQ(m_contexts.authContextForId(emby.authContextId)->connectionId, QStringLiteral("M2/U2"));
    EXPECT_FALSE(m_contexts.authContextForId(QString()).has_value());
    EXPECT_FALSE(m_contexts.authContextForId(std::nullopt).has_value());
    // An id that matches nothing gives an empty result, not some default context.
    EXPECT_FALSE(m_contexts.authContextForId(QStringLiteral("v1.unknown")).has_value());
    EXPECT_TRUE(logged(LogLevel::debug, QStringLiteral("CompanionRemote: Crypto contexts initialized (3)")));
}

// Checks the order in which the Plex user is chosen: link, then the profile's Home user, then the
// home's admin. The first pass has neither of the first two and ends at the admin.
TEST_F(CompanionRemoteCryptoTest, PlexUserFallsBackToTheProfileThenTheAdmin)
{
    m_connections = {cryptoPlexAccount("plex-1", "")};
    m_homes[QStringLiteral("plex-1")] = cryptoHomeWith(42, {cryptoHomeUser("admin", true)});
    m_links = {cryptoLink(QStringLiteral("plex-1"))};
    ASSERT_TRUE(ensure());
    EXPECT_EQ(m_contexts.authContexts().at(0).userUuid, QStringLiteral("admin"));
    EXPECT_EQ(m_contexts.authContexts().at(0).clientIdentifier, QStringLiteral("plex-1"));

    // A Home profile reached through a link (its parent is another account).
    m_profile = cryptoPlexHomeProfile("plex-other", "member-uuid");
    // Home, admin and code are unchanged here, so the context differs from the last one in its
    // user fields alone.
    ASSERT_TRUE(ensure());
    EXPECT_EQ(m_contexts.authContexts().at(0).userUuid, QStringLiteral("member-uuid"));
    EXPECT_EQ(m_contexts.authContexts().at(0).allowedUserUuids,
              (QStringList{QStringLiteral("admin"), QStringLiteral("member-uuid")}));
}

// Covers an account that is reachable in two ways, with conflicting users.
TEST_F(CompanionRemoteCryptoTest, HomeProfileParentCountsOnceAndFirst)
{
    // The parent account is reached as the profile's own and through a link:
    // one context, the first built, with the profile's Home user.
    m_profile = cryptoPlexHomeProfile("plex-1", "member-uuid");
    const PlexAccountConnection account = cryptoPlexAccount("plex-1");
    // The media server stands first among both connections and links, so a Plex context at index 0
    // can only come from handling the profile's parent before the links.
    m_connections = {cryptoMediaServer("M1", "U1"), account};
    m_links = {cryptoLink(QStringLiteral("M1/U1")), cryptoLink(QStringLiteral("plex-1"), "someone-else")};
    // The active identity is the parent account itself, which lets the given home stand in for a
    // load. m_homes stays empty, so a load would find nothing and also raise m_homeLoads.
    m_identity = ActivePlexIdentity{account};
    m_givenHome = cryptoHomeWith(9, {cryptoHomeUser("admin", true), cryptoHomeUser("member-uuid")});

    ASSERT_TRUE(ensure());
    const QList<RemoteAuthContext> &list = m_contexts.authContexts();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(0).backend, QStringLiteral("plex"));
    EXPECT_EQ(list.at(0).userUuid, QStringLiteral("member-uuid"));
    EXPECT_EQ(list.at(1).backend, QStringLiteral("jellyfin"));
    EXPECT_EQ(m_homeLoads, 0); // the given home served both
}

// Each link resolves to a connection, yet none yields a context. The two Plex cases differ, a home
// without an admin and no home at all, but are logged with the same words.
TEST_F(CompanionRemoteCryptoTest, IdentitiesWithoutDataAreSkippedWithWarnings)
{
    m_connections = {cryptoPlexAccount("plex-1"), cryptoPlexAccount("plex-2"),
                     cryptoMediaServer("M1", "U1", MediaBrowserDialect::jellyfin, "")};
    m_homes[QStringLiteral("plex-1")] = cryptoHomeWith(1, {cryptoHomeUser("member")}); // no admin
    m_links = {cryptoLink(QStringLiteral("plex-1")), cryptoLink(QStringLiteral("plex-2")),
               cryptoLink(QStringLiteral("M1/U1"))};

    EXPECT_FALSE(ensure());
    EXPECT_FALSE(m_contexts.isCryptoReady());
    // An empty list followed by an empty list is no change, so the callback does not run even
    // though the pass fails.
    EXPECT_EQ(m_rebuilds, 0);
    for (const QString &line :
         {QStringLiteral("CompanionRemote: Skipping Plex remote identity — no home data for plex-1"),
          QStringLiteral("CompanionRemote: Skipping Plex remote identity — no home data for plex-2"),
          QStringLiteral("CompanionRemote: Skipping MediaBrowser remote identity — incomplete connection M1/U1"),
          QStringLiteral("CompanionRemote: Cannot init crypto — no active profile identities")})
        EXPECT_TRUE(logged(LogLevel::warning, line)) << line.toStdString();
}

// Follows the rebuild counter through five situations: 1 for the first list, still 1 when nothing
// changed, 2 for an added server, 3 for another profile, 4 when the last link goes.
TEST_F(CompanionRemoteCryptoTest, RebuildsOnlyWhenTheListChanges)
{
    m_connections = {cryptoMediaServer("M1", "U1")};
    m_links = {cryptoLink(QStringLiteral("M1/U1"))};
    ASSERT_TRUE(ensure());
    EXPECT_EQ(m_rebuilds, 1); // the first list replaces the empty one
    ASSERT_TRUE(ensure());
    EXPECT_EQ(m_rebuilds, 1); // unchanged: nothing stopped

    // A server added: the rebuild runs while the old list is kept, then the
    // list is one longer.
    m_connections.push_back(cryptoMediaServer("M2", "U2"));
    m_links.push_back(cryptoLink(QStringLiteral("M2/U2")));
    ASSERT_TRUE(ensure());
    EXPECT_EQ(m_rebuilds, 2);
    // One context was still listed when the callback ran; the list of two was put in place after
    // it.
    EXPECT_EQ(m_listDuringRebuild, 1);
    EXPECT_EQ(m_contexts.authContexts().size(), 2);

    // Another profile with the same identities is a rebuild too.
    LocalProfile other;
    other.id = QStringLiteral("p2");
    m_profile = Profile(other);
    // The links still say p1, but the test's link callback ignores the profile id it is given, so
    // the identities stay equal and the profile id is the one difference.
    ASSERT_TRUE(ensure());
    EXPECT_EQ(m_rebuilds, 3);
    EXPECT_EQ(m_contexts.authContextsProfileId(), QStringLiteral("p2"));

    // The last identity removed: rebuild, not ready.
    m_links.clear();
    // The pass returns false and still runs the rebuild: sessions built on the old contexts have
    // to be stopped when those contexts vanish.
    EXPECT_FALSE(ensure());
    EXPECT_EQ(m_rebuilds, 4);
    EXPECT_FALSE(m_contexts.isCryptoReady());
    EXPECT_FALSE(m_contexts.authContextsProfileId().has_value());
}

// Separates "nothing can be said now" from "there are no identities": the former leaves the list
// alone, the latter, tested above, empties it.
TEST_F(CompanionRemoteCryptoTest, NoActiveProfileOrFailingInputsKeepTheList)
{
    m_connections = {cryptoMediaServer("M1", "U1")};
    m_links = {cryptoLink(QStringLiteral("M1/U1"))};
    ASSERT_TRUE(ensure());
    // A copy on purpose; a reference could follow the live list and make the later comparisons
    // meaningless.
    const QList<RemoteAuthContext> kept = m_contexts.authContexts();

    m_profile.reset();
    EXPECT_FALSE(ensure());
    EXPECT_TRUE(logged(LogLevel::warning, QStringLiteral("CompanionRemote: Cannot init crypto — no active profile")));
    EXPECT_EQ(m_contexts.authContexts(), kept);

    m_profile = cryptoLocalProfile();
    CompanionRemoteCryptoInputs failing = inputs();
    failing.listConnections = []() -> QCoro::Task<std::vector<Connection>> { return cryptoThrowingList(); };
    // The failure of the connection list reaches the caller as it is. No rebuild callback is
    // given, because the pass ends before there is a new list to compare.
    EXPECT_THROW(runTask(m_contexts.ensureCryptoReadyLocked(failing, {kCryptoHostCode}, {})), StateError);
    EXPECT_EQ(m_contexts.authContexts(), kept);
    EXPECT_EQ(m_rebuilds, 1);

    // Dropping the contexts is an explicit step with no rebuild callback, so sessions are not
    // stopped through it.
    m_contexts.clearCryptoContext();
    EXPECT_FALSE(m_contexts.isCryptoReady());
    EXPECT_FALSE(m_contexts.authContextsProfileId().has_value());
}

// Contexts are built per code and, within a code, per link.
TEST_F(CompanionRemoteCryptoTest, OneSetPerCodeNewestFirstAndNoneWithoutACode)
{
    m_connections = {cryptoMediaServer("M1", "U1"), cryptoPlexAccount("plex-1")};
    m_homes[QStringLiteral("plex-1")] = cryptoHomeWith(42, {cryptoHomeUser("admin", true)});
    m_links = {cryptoLink(QStringLiteral("M1/U1")), cryptoLink(QStringLiteral("plex-1"))};

    // Three codes with one repeated leave two distinct ones; times two links that makes four
    // contexts. Index 0 and 1 belong to the first code, 2 and 3 to the second.
    ASSERT_TRUE(ensure({kCryptoOtherCode, kCryptoHostCode, kCryptoOtherCode}));
    const QList<RemoteAuthContext> &list = m_contexts.authContexts();
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list.at(0).secret,
              m_auth.deriveJellyfinSecret(QStringLiteral("M1"), QStringLiteral("U1"), kCryptoOtherCode.canonical()));
    EXPECT_EQ(list.at(1).backend, QStringLiteral("plex"));
    EXPECT_EQ(list.at(2).secret,
              m_auth.deriveJellyfinSecret(QStringLiteral("M1"), QStringLiteral("U1"), kCryptoHostCode.canonical()));
    // Same server and user under two codes: the ids must differ, or a lookup by id could return
    // the context of the wrong code.
    EXPECT_NE(list.at(0).authContextId, list.at(2).authContextId);
    EXPECT_EQ(m_homeLoads, 1); // the home is read once for every code

    // The braces pass an empty list and do not fall back to the default argument, which holds one
    // code.
    EXPECT_FALSE(ensure({}));
    EXPECT_FALSE(m_contexts.isCryptoReady());
    EXPECT_TRUE(logged(LogLevel::warning, QStringLiteral("CompanionRemote: Cannot init crypto — no pairing code")));
}

// The comparison decides whether sessions are stopped, so a missed field would leave them running
// on outdated contexts.
TEST(CompanionRemoteCryptoListsTest, SameListsCompareEverythingButTheKeys)
{
    RemoteAuthContext a;
    a.authContextId = QStringLiteral("v1.a");
    a.backend = QStringLiteral("plex");
    a.connectionId = QStringLiteral("c");
    a.clientIdentifier = QStringLiteral("id");
    a.userUuid = QStringLiteral("u");
    a.allowedUserUuids = {QStringLiteral("u"), QStringLiteral("v")};
    a.secret = QByteArray(32, '\1');

    RemoteAuthContext keysDiffer = a;
    // The id is deliberately left equal. In a built context the id is computed from the secret, so
    // a changed key shows up there without comparing the keys.
    keysDiffer.secret = QByteArray(32, '\2');
    keysDiffer.discoveryKey = QByteArray(32, '\3');
    EXPECT_TRUE(CompanionRemoteCryptoContexts::sameContextLists({a}, {keysDiffer}));
    EXPECT_TRUE(CompanionRemoteCryptoContexts::sameContextLists({}, {}));
    // The shorter list is a prefix of the longer one, so comparing the common part alone would
    // wrongly report them equal.
    EXPECT_FALSE(CompanionRemoteCryptoContexts::sameContextLists({a}, {a, a}));

    // One change per compared field. The allowed users get two, because both their order and their
    // number count.
    const std::vector<std::function<void(RemoteAuthContext &)>> changes = {
            [](RemoteAuthContext &c) { c.authContextId += QLatin1Char('x'); },
            [](RemoteAuthContext &c) { c.backend = QStringLiteral("emby"); },
            [](RemoteAuthContext &c) { c.connectionId += QLatin1Char('x'); },
            [](RemoteAuthContext &c) { c.clientIdentifier += QLatin1Char('x'); },
            [](RemoteAuthContext &c) { c.userUuid += QLatin1Char('x'); },
            [](RemoteAuthContext &c) { std::swap(c.allowedUserUuids[0], c.allowedUserUuids[1]); },
            [](RemoteAuthContext &c) { c.allowedUserUuids.removeLast(); },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        // Starts from a fresh copy each round, so that exactly one difference is under test.
        RemoteAuthContext changed = a;
        changes[i](changed);
        EXPECT_FALSE(CompanionRemoteCryptoContexts::sameContextLists({a}, {changed})) << i;
    }
}
