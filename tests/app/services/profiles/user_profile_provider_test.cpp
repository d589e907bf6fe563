/*
 * Checks which Plex token the active profile may use, and how profile settings follow that profile
 * and its links. A test stores its connections and links, initializes `view`, and only then makes
 * a profile active. Token tests then go through resolveActivePlexToken(), settings tests attach a
 * UserProfileProvider to the same view. The view, the resolver and the provider work on the
 * registries of one shared context, so a token recorded on a link reaches the settings without
 * being handed over.
 */
#include "app/services/profiles/user_profile_provider.h"

#include "app/services/plex/active_plex_token.h"
#include "app/services/plex/plex_auth_service.h"
#include "app/services/plex/plex_home_service.h"
#include "app/services/servers/multi_server_manager.h"
#include "tests/app/database/database_test_support.h"
#include "tests/app/providers/identity_fixture.h"

#include <QSignalSpy>
#include <QTest>

namespace zorvan {
namespace {

using test::FakeJellyfinServer;
using test::runTask;

// The title repeats the uuid, and `restricted` is the opposite of `admin`, so a user made here is
// one or the other and never both or neither.
PlexHomeUser homeUser(const QString &uuid, bool admin)
{
    PlexHomeUser user;
    user.uuid = uuid;
    user.title = uuid;
    user.admin = admin;
    user.restricted = !admin;
    return user;
}

class UserProfileProviderTest : public test::IdentityFixture
{
protected:
    // A view of its own over the context's registries, whose Plex Home
    // service reads the Home users from here instead of the Plex account API.
    UserProfileProviderTest()
        : plexHome(context().connectionRegistry(), context().profileConnectionRegistry(), context().preferences(),
                   PlexHomeServiceOptions{.fetchUsers = [](QString) -> QCoro::Task<QList<PlexHomeUser>> {
                       // The account token passed in is ignored, so the same two users come back
                       // for any account. The `kid2-uuid` user of the token test is not among
                       // them.
                       co_return QList<PlexHomeUser>{homeUser("admin-uuid", true), homeUser("kid-uuid", false)};
                   }}),
          view(context().connectionRegistry(), plexHome, context().profileConnectionRegistry(),
               context().profileRegistry(), context().preferences())
    {}
    // A destructor cannot co_await, so the disposal is run to its end here. The body runs before
    // any member is destroyed, which means `view` and `plexHome` both still exist meanwhile.
    ~UserProfileProviderTest() override { runTask(plexHome.dispose()); }

    PlexAccountConnection storeAccount()
    {
        PlexAccountConnection account;
        account.id = QStringLiteral("plex.owner");
        account.createdAt = at(1'000);
        account.accountToken = QStringLiteral("owner-token");
        account.clientIdentifier = QStringLiteral("client-1");
        storeConnection(Connection(account));
        return account;
    }
    // As activation does: the stored id first, so a later change notice
    // (a registry's watch, the Home users arriving) resolves the same profile.
    void makeActive(std::optional<Profile> profile)
    {
        // Both branches write to storage because the token test calls this once per case on one
        // view. Without the clear, the id of the previous case would stay stored while the view
        // has no profile.
        if (profile)
            storeActiveId(profile->id());
        else
            runTask(storage()->clearActiveProfileId());
        view.commitActiveProfile(std::move(profile));
    }
    // Reduces the resolver's answer to the token text; an empty result means that no token was
    // resolved for the active profile.
    std::optional<QString> token(bool allowAccountTokenFallback)
    {
        const auto resolved =
                runTask(resolveActivePlexToken(view, allowAccountTokenFallback, context().connectionRegistry(),
                                               context().profileConnectionRegistry()));
        return resolved ? std::optional(resolved->token) : std::nullopt;
    }

    // The order of these two members matters: `view` is constructed with `plexHome`, so `plexHome`
    // has to be declared first. Destruction runs the other way round.
    PlexHomeService plexHome;
    ActiveProfileProvider view;
};

TEST_F(UserProfileProviderTest, OnlyTheOwnerMayFallBackToTheAccountToken)
{
    const PlexAccountConnection account = storeAccount();
    // `kid` gets no link at all, while `kidWithToken` gets one with its own token below. That is
    // the difference between the first two cases.
    const Profile kid = Profile::virtualPlexHome(account.id, homeUser("kid-uuid", false));
    const Profile kidWithToken = Profile::virtualPlexHome(account.id, homeUser("kid2-uuid", false));
    const Profile admin = Profile::virtualPlexHome(account.id, homeUser("admin-uuid", true));
    const LocalProfile owner = addLocalProfile("local-owner");
    link(kidWithToken.id(), Connection(account), QStringLiteral("kid-token"), "kid2-uuid");
    // A link without a token: the local owner's case has to end at the account's own
    // `owner-token`.
    link(owner.id, Connection(account));
    runTask(view.initialize());

    struct Case
    {
        const char *name;
        std::optional<Profile> active;
        bool fallback;
        std::optional<QString> token;
    };
    // The flag matters only for the administrator: with true the result is `owner-token`, with
    // false it is nothing. The restricted user gets nothing either way, and the local profile and
    // the absent profile get `owner-token` although the flag is false.
    const std::vector<Case> cases = {
            {"a restricted Home user without a stored token", kid, true, std::nullopt},
            {"a restricted Home user with a stored token", kidWithToken, true, "kid-token"},
            {"the Home's administrator", admin, true, "owner-token"},
            {"the administrator when no fallback is allowed", admin, false, std::nullopt},
            {"a restricted Home user when no fallback is allowed", kid, false, std::nullopt},
            {"a local profile's link without a token", Profile(owner), false, "owner-token"},
            {"no active profile", std::nullopt, false, "owner-token"},
    };
    for (const Case &c : cases) {
        makeActive(c.active);
        EXPECT_EQ(token(c.fallback), c.token) << c.name;
    }
}

TEST_F(UserProfileProviderTest, AHomeUserWithoutAStoredTokenGetsNoSettingsAndFetchesNothing)
{
    const PlexAccountConnection account = storeAccount();
    runTask(view.initialize());
    makeActive(Profile::virtualPlexHome(account.id, homeUser("kid-uuid", false)));
    int madeAccountClients = 0;
    // The factory counts its calls and yields a null client. The counter is declared before
    // `settings`, so it outlives the lambda that holds a reference to it.
    UserProfileProvider settings(context().preferences(), [&]() -> QCoro::Task<std::unique_ptr<PlexAuthService>> {
        ++madeAccountClients;
        co_return std::unique_ptr<PlexAuthService>();
    });
    settings.attach(&view, &context().connectionRegistry(), &context().profileConnectionRegistry(),
                    &context().serverManager());
    // The capture has to exist before initialize() runs, as the expected message is logged during
    // that call.
    test::LogCapture log;
    runTask(settings.initialize());
    // A missing token is no failure: initialization still completes, just without settings and
    // without a client being made.
    EXPECT_TRUE(settings.isInitialized());
    EXPECT_FALSE(settings.profileSettings());
    EXPECT_EQ(madeAccountClients, 0);
    EXPECT_TRUE(log.contains("UserProfileProvider: no token for active profile, skipping settings refresh"));
}

TEST_F(UserProfileProviderTest, SettingsFollowTheActiveProfileAndItsLinks)
{
    FakeJellyfinServer server;
    server.setUserRecord(R"({"Id":"user-1","Configuration":{"AudioLanguagePreference":"fra"}})");
    const JellyfinConnection connection = connectionTo(server);
    const LocalProfile profile = addLocalProfile("local-a");
    const LocalProfile other = addLocalProfile("local-b");
    link(profile.id, Connection(connection), QStringLiteral("link-token"));
    // Only the first profile's connection is added to the server manager below. This one stays
    // unknown to it, which later leads to the "client unavailable" message.
    link(other.id, Connection(jellyfinConnection("not-held", "http://127.0.0.1:9")));
    ASSERT_TRUE(runTask(context().serverManager().addJellyfinConnection(connection)));
    runTask(view.initialize());
    makeActive(Profile(profile));

    // The account client factory is left empty; both profiles here link to Jellyfin connections
    // only.
    UserProfileProvider settings(context().preferences(), {});
    settings.attach(&view, &context().connectionRegistry(), &context().profileConnectionRegistry(),
                    &context().serverManager());
    runTask(settings.initialize());
    ASSERT_TRUE(settings.profileSettings());
    EXPECT_EQ(settings.profileSettings()->defaultAudioLanguage, "fra");
    const auto userRequests = [&] { return server.requestsTo(server.currentUserPath()).size(); };
    // A baseline instead of a fixed number, so that only requests made after initialize() are
    // judged.
    const qsizetype afterInitialize = userRequests();

    // A new token on the link refreshes once; the watch's first emission did not.
    QSignalSpy changed(&settings, &UserProfileProvider::changed);
    server.setUserRecord(R"({"Id":"user-1","Configuration":{"AudioLanguagePreference":"deu"}})");
    runTask(context().profileConnectionRegistry().recordToken(profile.id, connection.id, "new-token"));
    // wait() counts only emissions that arrive while it waits, so the refresh has to finish after
    // recordToken() has returned.
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_EQ(settings.profileSettings()->defaultAudioLanguage, "deu");
    EXPECT_EQ(userRequests(), afterInitialize + 1);

    // Another profile: cleared and told at once, before anything is fetched.
    test::LogCapture log;
    // Drops the emission of the token change, so the count below covers the profile switch alone.
    changed.clear();
    makeActive(Profile(other));
    // Nothing is waited for after the commit, so the cleared settings and the notice must be there
    // as soon as makeActive() returns.
    ASSERT_GE(changed.count(), 1);
    EXPECT_FALSE(settings.profileSettings());
    // The result of the wait is not used; after a timeout the check of the full message fails
    // instead.
    QTest::qWaitFor([&] { return log.contains("client unavailable"); }, 5000);
    EXPECT_TRUE(
            log.contains("UserProfileProvider: default MediaBrowser client unavailable, skipping settings refresh"));
    EXPECT_FALSE(settings.profileSettings());
}

} // namespace
} // namespace zorvan
