/*
 * Checks how an account token becomes a Plex connection and how that connection is stored. The
 * first tests call buildPlexAccountConnection with lambdas in place of the two requests, so id,
 * label and uuid can be followed from given user information. The fixture tests run the full
 * registration against a fake account server and then read the connection, profile link and
 * home-user stores. Those that script user information do so before registerToken(), because
 * registration requests it.
 */
#include "app/composition/context/plex_account_registration.h"
#include "app/connection/connection_registry.h"
#include "app/connection/profile_connection_registry.h"
#include "app/exceptions/media_server_exceptions.h"
#include "app/services/plex/plex_account_setup.h"
#include "app/services/plex/plex_home_service.h"
#include "app/utils/errors.h"
#include "tests/app/services/plex_home_fixture.h"

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

using test::FakePlexAccountServer;
using test::runTask;
using test::ScriptedResponse;

PlexServer serverNamed(const QString &id)
{
    PlexServer s;
    s.name = id;
    s.clientIdentifier = id;
    s.accessToken = u"server-token"_s;
    return s;
}

TEST(PlexAccountSetup, TheBuiltConnectionIsKeyedAndLabelledByWhatTheAccountTells)
{
    struct Case
    {
        const char *name;
        std::optional<Json> userInfo; // none: the request fails
        bool keyByUuid;
        QString id;
        QString label;
        QString uuid;
    };
    // The id is "plex." plus the trimmed uuid, or the client identifier when the uuid is missing,
    // unused or the request fails. The label is the username, else the e-mail, else "Plex".
    // Turning uuid keys off changes the id only; the uuid is still reported. In the last case
    // "bob" is kept while the numeric e-mail leaves the uuid empty, so the id falls back too.
    const Case cases[] = {
            {"uuid, name and e-mail", Json{{"uuid", " u1 "}, {"username", "alice"}, {"email", "a@x"}}, true,
             u"plex.u1"_s, u"alice"_s, u"u1"_s},
            {"no uuid", Json{{"email", "a@x"}}, true, u"plex.client-1"_s, u"a@x"_s, QString()},
            {"neither name nor e-mail", Json{{"uuid", "u1"}, {"username", ""}}, true, u"plex.u1"_s, u"Plex"_s, u"u1"_s},
            {"not keyed by uuid", Json{{"uuid", "u1"}, {"username", "alice"}}, false, u"plex.client-1"_s, u"alice"_s,
             u"u1"_s},
            {"failed request", std::nullopt, true, u"plex.client-1"_s, u"Plex"_s, QString()},
            {"e-mail of the wrong type", Json{{"username", "bob"}, {"email", 5}, {"uuid", "u9"}}, true,
             u"plex.client-1"_s, u"bob"_s, QString()},
    };
    for (const Case &c : cases) {
        // Adds the name of the case to a failure message; otherwise all rows would fail at the
        // same place.
        SCOPED_TRACE(c.name);
        PlexAccountBuildOptions options;
        options.clientIdentifier = u"client-1"_s;
        options.keyByAccountUuid = c.keyByUuid;
        const std::optional<Json> info = c.userInfo;
        // The captured `info` lives in the lambda object and not in the coroutine frame. `options`
        // holds that object and outlives runTask(), so the coroutine can read it safely after a
        // suspension.
        options.fetchUserInfo = [info](QString) -> QCoro::Task<Json> {
            if (!info)
                throw MediaServerHttpException(MediaServerHttpErrorType::connectionError, u"down"_s);
            co_return Json(*info);
        };
        options.fetchServers = [](QString) -> QCoro::Task<QList<PlexServer>> { co_return {serverNamed(u"srv"_s)}; };

        const PlexAccountBuild build = runTask(buildPlexAccountConnection(u"tok"_s, options));

        EXPECT_EQ(build.connection.id, c.id);
        EXPECT_EQ(build.connection.accountLabel, c.label);
        EXPECT_EQ(build.accountUuid, c.uuid);
        EXPECT_EQ(build.connection.accountToken, u"tok"_s);
        EXPECT_EQ(build.connection.clientIdentifier, u"client-1"_s);
        EXPECT_FALSE(build.connection.activeProfile);
        EXPECT_EQ(build.connection.servers.size(), 1);
        // A newly built connection has one moment for both times. Keeping an older creation time
        // is left to the registration.
        EXPECT_EQ(build.connection.lastAuthenticatedAt, build.connection.createdAt);
    }
}

TEST(PlexAccountSetup, OnlyAToleratedUserInformationFailureIsSwallowed)
{
    PlexAccountBuildOptions options;
    options.clientIdentifier = u"client-1"_s;
    options.tolerateUserInfoFailure = false;
    options.fetchUserInfo = [](QString) -> QCoro::Task<Json> {
        // The co_return below is never reached but makes the lambda a coroutine, so the exception
        // is kept in the task and thrown where it is awaited.
        throw MediaServerHttpException(MediaServerHttpErrorType::connectionError, u"down"_s);
        co_return Json();
    };
    // The server request succeeds here, so the expected exception can only come from the user
    // information.
    options.fetchServers = [](QString) -> QCoro::Task<QList<PlexServer>> { co_return {}; };
    EXPECT_THROW(runTask(buildPlexAccountConnection(u"tok"_s, options)), MediaServerHttpException);

    // The user information still fails but is now tolerated. The exception below therefore comes
    // from the server request, which the option does not cover.
    options.tolerateUserInfoFailure = true;
    options.fetchServers = [](QString) -> QCoro::Task<QList<PlexServer>> {
        throw MediaServerHttpException(MediaServerHttpErrorType::connectionError, u"down"_s);
        co_return {};
    };
    EXPECT_THROW(runTask(buildPlexAccountConnection(u"tok"_s, options)), MediaServerHttpException);
}

// Runs registrations against a fake account whose token "tok" has one home user and one server.
class PlexAccountRegistrationTest : public test::PlexHomeFixture
{
protected:
    PlexAccountRegistrationTest()
    {
        account.addAccount(u"tok"_s, {FakePlexAccountServer::HomeUser{.uuid = u"h1"_s, .title = u"Alice"_s}});
        account.setServers(u"tok"_s,
                           {FakePlexAccountServer::serverResource(u"srv1"_s, u"server-token"_s, u"Den"_s,
                                                                  u"http://127.0.0.1:1"_s)});
    }

    void answerUserInfo(const Json &info)
    {
        // Sets what the account tells about itself. The tests vary it to choose between the uuid
        // and the client identifier as key.
        account.http().on("GET", u"/api/v2/user"_s, ScriptedResponse::json(QByteArray::fromStdString(info.dump())));
    }

    // The same token is used each time, so a second call is the same account signing in again.
    PlexAccountRegistration registerToken() { return runTask(registerPlexAccountFromToken(*context, u"tok"_s)); }
};

TEST_F(PlexAccountRegistrationTest, SigningInAgainReplacesTheRowAndKeepsItsFirstCreationTime)
{
    answerUserInfo(Json{{"uuid", "acc1"}, {"username", "alice"}, {"email", "alice@example.com"}});

    const PlexAccountRegistration first = registerToken();
    EXPECT_EQ(first.connection.id, u"plex.acc1"_s);
    EXPECT_FALSE(first.existedBefore);
    EXPECT_TRUE(first.homeUsersFetched);
    EXPECT_EQ(first.username, u"alice"_s);
    EXPECT_EQ(first.email, u"alice@example.com"_s);
    ASSERT_EQ(first.connection.servers.size(), 1);
    // The home users are cached under the connection id, so the cache has to follow when that id
    // changes.
    EXPECT_TRUE(storage()->getPlexHomeUsersCacheJson(u"plex.acc1"_s).has_value());

    // Without moving the clock, a newly set creation time would equal the first one and the check
    // below would prove nothing.
    clock.advance(60'000);
    const PlexAccountRegistration second = registerToken();
    EXPECT_TRUE(second.existedBefore);
    EXPECT_EQ(second.connection.createdAt, first.connection.createdAt);
    EXPECT_EQ(runTask(connections->list()).size(), 1u);
}

TEST_F(PlexAccountRegistrationTest, ARowKeyedByTheClientIdentifierMovesToTheAccountUuid)
{
    // The identifier is created and saved on the first call, so the registration later finds the
    // same one and can recognise the old row by it.
    const QString clientId = runTask(storage()->getOrCreateClientIdentifier());
    const QString legacyId = u"plex."_s + clientId;
    store(plexAccount(legacyId, u"old-token"_s));
    // Two profiles with different tokens show that links are moved one by one and keep their own
    // credentials.
    for (const QString &profile : {u"local-a"_s, u"local-b"_s}) {
        ProfileConnection link;
        link.profileId = profile;
        link.connectionId = legacyId;
        link.userToken = u"user-token-"_s + profile;
        link.userIdentifier = u"h1"_s;
        runTask(links->upsert(link));
    }
    // An empty cache entry is enough: the test only checks that nothing remains under the old id.
    runTask(storage()->savePlexHomeUsersCache(legacyId, {}));
    answerUserInfo(Json{{"uuid", "acc1"}, {"username", "alice"}});

    const PlexAccountRegistration result = registerToken();

    EXPECT_TRUE(result.existedBefore);
    EXPECT_FALSE(runTask(connections->get(legacyId)));
    EXPECT_FALSE(storage()->getPlexHomeUsersCacheJson(legacyId).has_value());
    const std::vector<ProfileConnection> moved = runTask(links->listForConnection(u"plex.acc1"_s));
    ASSERT_EQ(moved.size(), 2u);
    for (const ProfileConnection &link : moved) {
        EXPECT_EQ(link.userToken, u"user-token-"_s + link.profileId);
        // The loop above never sets this flag. Each profile has just this one connection, and its
        // link is expected to be the default after the move.
        EXPECT_TRUE(link.isDefault);
    }
}

TEST_F(PlexAccountRegistrationTest, WithoutAUuidTheAccountIsKeyedByTheClientIdentifier)
{
    const QString clientId = runTask(storage()->getOrCreateClientIdentifier());
    // Empty strings count as missing, so the label falls through both fields to "Plex".
    answerUserInfo(Json{{"username", ""}, {"email", ""}});

    const PlexAccountRegistration result = registerToken();

    EXPECT_EQ(result.connection.id, u"plex."_s + clientId);
    EXPECT_EQ(result.connection.accountLabel, u"Plex"_s);
    EXPECT_FALSE(result.existedBefore);
}

TEST_F(PlexAccountRegistrationTest, AFailedServerRequestWritesNothing)
{
    answerUserInfo(Json{{"uuid", "acc1"}});
    // The user information is good, so a row could already be keyed; the failure must still leave
    // the registry empty instead of holding a connection without its servers.
    account.rejectToken(u"tok"_s, 500);

    EXPECT_ANY_THROW(registerToken());
    EXPECT_TRUE(runTask(connections->list()).empty());
}

} // namespace
} // namespace zorvan
