/*
 * Follows a diagnostic report from its text to the log id that comes back: the text is cut to a
 * byte limit, posted to /logs under the configured endpoint, and the id is read from the JSON
 * answer. The first test checks the cutting as a plain function. The others run uploads against
 * fake local servers and then look at the requests those recorded, or at the exception the upload
 * ended with. The last fixture binds a Plex account and a Jellyfin server first, so that tokens
 * exist in the process which the upload must leave out.
 */
#include "app/services/diagnostics/diagnostics_upload.h"

#include "app/composition/context/app_context.h"
#include "app/connection/connection_registry.h"
#include "app/connection/profile_connection_registry.h"
#include "app/profiles/profile_registry.h"
#include "app/services/profiles/active_profile_binder.h"
#include "app/services/profiles/active_profile_provider.h"
#include "app/services/servers/multi_server_manager.h"
#include "app/services/startup/storage_service.h"
#include "app/utils/clock.h"
#include "app/utils/http/streamed_http_client.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_jellyfin_server.h"
#include "tests/support/fake_plex_account_server.h"
#include "tests/support/temp_data_root.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::FakeHttpServer;
using test::runTask;
using test::ScriptedResponse;

// Counted in UTF-8 bytes, not in QString characters, so results are encoded before they are
// compared with it.
constexpr qsizetype L = kLogUploadPayloadLimit;

QString repeated(const QString &unit, qsizetype times)
{
    return unit.repeated(times);
}

// Half of a surrogate pair has no UTF-8 form, so a text cut between the halves comes back changed
// and compares unequal.
bool endsOnCharacterBoundary(const QString &text)
{
    return QString::fromUtf8(text.toUtf8()) == text;
}

// The header has first claim on the limit; the log gets the bytes left over and gives up its
// oldest part first.
TEST(LogUploadPayload, StaysWithinTheLimitKeepingTheHeaderAndTheNewestLines)
{
    // Lines of 10 bytes ("row 00001\n") so a cut's line start is easy to see.
    QString log;
    // Zero padding keeps the numbers five digits wide up to 89999, so 90,000 lines of 10 bytes
    // come to 900,000. The text is ASCII, which makes its byte and character counts equal.
    for (int i = 0; i < 90'000; ++i)
        log += QStringLiteral("row %1\n").arg(i, 5, 10, QLatin1Char('0'));
    ASSERT_EQ(log.toUtf8().size(), 900'000);
    const QString smallHeader = QStringLiteral("Ombrix startup failure\n");

    struct Case
    {
        const char *name;
        QString header;
        QString log;
        QString expected; // empty: checked by the properties below
    };
    // Sizes are in bytes once encoded: 666,667 euro signs of three bytes make 2,000,001, and L
    // times a two-byte letter makes twice the limit. The cases with {} have results too long to
    // spell out, so they are checked by their properties.
    const std::vector<Case> cases = {
            {"both fit: joined unchanged", smallHeader, QStringLiteral("a\nb\n"), smallHeader + "a\nb\n"},
            {"exactly the limit fits", repeated("h", 10), repeated("x", L - 10),
             repeated("h", 10) + repeated("x", L - 10)},
            {"an empty log", smallHeader, QString(), smallHeader},
            {"900,000-byte log under a 200,000-byte header", repeated("H", 200'000), log, {}},
            {"header of 2,000,000 bytes of 3-byte characters", repeated(QStringLiteral("€"), 666'667), log, {}},
            {"header of exactly the limit drops the log", repeated("h", L), QStringLiteral("log"), repeated("h", L)},
            {"log of multibyte characters without line feeds", smallHeader, repeated(QStringLiteral("é"), L), {}},
    };
    for (const Case &c : cases) {
        const QString result = constrainLogUploadPayload(c.header, c.log);
        EXPECT_LE(result.toUtf8().size(), L) << c.name;
        EXPECT_TRUE(endsOnCharacterBoundary(result)) << c.name;
        // An entry of {} gives a null QString, which differs from an empty one, so a case can
        // still expect an empty result literally.
        if (!c.expected.isNull()) {
            EXPECT_EQ(result, c.expected) << c.name;
            continue;
        }
        const QByteArray headBytes = c.header.toUtf8();
        if (headBytes.size() >= L) {
            // The header alone, cut at a character boundary; the log is dropped.
            EXPECT_TRUE(c.header.startsWith(result)) << c.name;
            // A three-byte character that no longer fits leaves at most two bytes unused, so the
            // result has at least L - 2 bytes.
            EXPECT_GT(result.toUtf8().size(), L - 3) << c.name;
            continue;
        }
        // Stops the test on failure, because the mid() below yields the log part only if the whole
        // header stands in front of it.
        ASSERT_TRUE(result.startsWith(c.header)) << c.name;
        const QString kept = result.mid(c.header.size());
        EXPECT_TRUE(c.log.endsWith(kept)) << c.name << ": the newest part is kept";
        // Looks at the original log, not at the kept part: with line feeds the cut must fall on a
        // line start, without them only on a character start.
        if (c.log.contains(QLatin1Char('\n'))) {
            EXPECT_TRUE(kept.startsWith(QStringLiteral("row "))) << c.name << ": starts at a line beginning";
            // Skipping ahead to the next line start costs at most nine bytes of a 10-byte line, so
            // at least L - 9 remain.
            EXPECT_GT(result.toUtf8().size(), L - 10) << c.name << ": loses no more than one line";
        } else {
            // The letter takes two bytes, so an odd number of bytes left over wastes just one.
            EXPECT_GE(result.toUtf8().size(), L - 1) << c.name;
        }
    }
}

class DiagnosticsUploadTest : public ::testing::Test
{
protected:
    FakeHttpServer server{FakeHttpServer::Mode::https};

    // The endpoint is the bare base URL; the upload appends /logs itself, as the recorded request
    // target shows.
    DiagnosticsUploadOptions optionsFor(const FakeHttpServer &target) const
    {
        return {.endpoint = target.baseUrl(), .ssl = target.clientSslConfiguration()};
    }
    // Runs the upload to its end and returns its exception instead of letting it escape. Callers
    // test the pointer, so a null one, from an upload that succeeded, fails their check.
    std::exception_ptr failedUpload(const QString &text, DiagnosticsUploadOptions options)
    {
        return test::failureOf(uploadDiagnosticText(text, std::move(options)));
    }
};

TEST_F(DiagnosticsUploadTest, PostsTheTextAloneAndAnswersTheLogId)
{
    server.on("POST", "/logs", ScriptedResponse::json(R"({"id":"abc123"})"));
    // Longer than the limit on purpose, so that the body received shows the cut being applied to
    // what is really sent.
    const QString report =
            QStringLiteral("Ombrix startup failure\nVersion: 1.0\n") + QString(2'000'000, QLatin1Char('x'));

    EXPECT_EQ(runTask(uploadDiagnosticText(report, optionsFor(server))), QStringLiteral("abc123"));

    // An ASSERT, since first() on an empty list is undefined.
    ASSERT_EQ(server.requests().size(), 1);
    const test::RecordedRequest &request = server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/logs");
    EXPECT_EQ(request.header("Content-Type"), "text/plain");
    // With ASCII alone no character boundary pushes the cut below the limit, so the body fills it
    // to the byte.
    EXPECT_EQ(request.body.size(), L);
    EXPECT_TRUE(request.body.startsWith("Ombrix startup failure\n"));
    // isNull() asks for the header to be absent; one sent with an empty value would not pass as
    // easily as with isEmpty().
    for (const char *name : {"Authorization", "Cookie", "X-Plex-Token", "X-Emby-Token", "X-Emby-Authorization"})
        EXPECT_TRUE(request.header(name).isNull()) << name;
}

TEST_F(DiagnosticsUploadTest, CarriesNoCookieAServerSetOnAnEarlierExchange)
{
    // The server sets a cookie on the first upload; a second one must not bring it back.
    server.on("POST", "/logs",
              ScriptedResponse::json(R"({"id":"one"})").header("Set-Cookie", "session=secret; Path=/; Secure"));
    // Path=/ and Secure both match another HTTPS request to /logs, so a client that kept cookies
    // between uploads would send this one again.
    runTask(uploadDiagnosticText(QStringLiteral("first"), optionsFor(server)));
    runTask(uploadDiagnosticText(QStringLiteral("second"), optionsFor(server)));
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(server.requests().at(1).header("Cookie").isNull());
}

TEST_F(DiagnosticsUploadTest, AnswersThatAreNotALogIdFail)
{
    struct Case
    {
        const char *name;
        ScriptedResponse response;
    };
    // Each answer lacks one thing an upload needs: JSON, an object, the id key, a string value, a
    // success status, or an answer at all. The 500 carries a valid body, so only its status can
    // make it fail.
    const std::vector<Case> cases = {
            {"not JSON", ScriptedResponse::text("abc123")},
            {"a JSON list", ScriptedResponse::json(R"(["abc123"])")},
            {"no id", ScriptedResponse::json(R"({"logId":"abc123"})")},
            {"an id that is a number", ScriptedResponse::json(R"({"id":123})")},
            {"an error status with an id", ScriptedResponse::json(R"({"id":"abc123"})", 500)},
            {"a dropped connection", ScriptedResponse::closeConnection()},
    };
    for (const Case &c : cases) {
        // Queued one at a time, so each upload meets the answer of its own case.
        server.enqueue("POST", "/logs", c.response);
        EXPECT_TRUE(failedUpload(QStringLiteral("report"), optionsFor(server))) << c.name;
    }
}

TEST_F(DiagnosticsUploadTest, EndpointsOtherThanHttpsSendNothing)
{
    FakeHttpServer plain(FakeHttpServer::Mode::http);
    // Scripted to succeed, so an upload that did go out over http would return an id instead of
    // failing.
    plain.on("POST", "/logs", ScriptedResponse::json(R"({"id":"abc123"})"));
    const std::vector<std::pair<const char *, DiagnosticsUploadOptions>> cases = {
            {"no endpoint in this build", {.endpoint = QUrl()}},
            {"an http endpoint", {.endpoint = plain.baseUrl()}},
    };
    for (const auto &[name, options] : cases) {
        const std::exception_ptr error = failedUpload(QStringLiteral("report"), options);
        // Only the type of the error matters here, hence the empty visitor.
        EXPECT_TRUE(visitError<DiagnosticsUploadError>(error, [](const auto &) {})) << name;
    }
    // Lets a request that was already under way arrive before the list is checked for being empty.
    test::drainEvents();
    EXPECT_TRUE(plain.requests().isEmpty());
    EXPECT_TRUE(defaultDiagnosticsEndpoint().isEmpty()) << "no endpoint unless the build is given one";
}

TEST_F(DiagnosticsUploadTest, ARedirectToAnotherHostIsNotFollowed)
{
    FakeHttpServer elsewhere(FakeHttpServer::Mode::https);
    elsewhere.on("POST", "/logs", ScriptedResponse::json(R"({"id":"stolen"})"));
    QUrl target = elsewhere.url(QStringLiteral("/logs"));
    // Makes the redirect name a host while still leading to this machine, so a client that
    // followed it would show up in the requests of `elsewhere`.
    target.setHost(QStringLiteral("localhost"));
    // Clients commonly turn a POST into a GET on 301 and 302 but repeat method and body on 307 and
    // 308, so both kinds are tried.
    for (const int status : {301, 302, 307, 308}) {
        server.enqueue("POST", "/logs", ScriptedResponse::withStatus(status).header("Location", target.toEncoded()));
        EXPECT_TRUE(failedUpload(QStringLiteral("report"), optionsFor(server))) << status;
    }
    test::drainEvents();
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST_F(DiagnosticsUploadTest, AServerThatNeverAnswersFailsAfterThirtySecondsOnTheAppClock)
{
    ManualClock clock;
    // Replaces the app clock until the end of the test, so thirty seconds pass without waiting. It
    // is declared after `clock` and therefore goes away before it.
    ScopedClock scoped(clock);
    server.on("POST", "/logs", ScriptedResponse::hang());
    std::exception_ptr error;
    bool done = false;
    // The coroutine reaches its captures through the lambda object, so `upload` must stay alive
    // until the task ends; calling a temporary lambda would leave them dangling.
    auto upload = [&]() -> QCoro::Task<void> {
        try {
            co_await uploadDiagnosticText(QStringLiteral("report"), optionsFor(server));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto task = upload();
    // The clock may move only once the request is in flight, so that the advance counts against a
    // running upload.
    ASSERT_TRUE(test::spinUntil([&] { return server.requests().size() == 1; }));
    // One millisecond short of the limit: 29,999 must not end the upload, and the 1 added below
    // makes 30,000, which must.
    clock.advance(29'999);
    test::drainEvents();
    EXPECT_FALSE(done);
    clock.advance(1);
    ASSERT_TRUE(test::spinUntil([&] { return done; }));
    EXPECT_TRUE(visitError<TimeoutException>(error, [](const auto &) {}));
}

// A context whose active profile has a Plex account and a Jellyfin server
// bound: their tokens live in the process while the upload runs.
class UploadBesideBoundServers : public ::testing::Test
{
protected:
    UploadBesideBoundServers()
    {
        AppContextOptions options;
        options.plexAccount =
                PlexAccountClientOptions{.hosts = account.hosts(), .ssl = account.clientSslConfiguration()};
        context = std::make_unique<AppContext>(root.paths(), std::move(options));
        runTask(context->openDatabase(false));
    }
    ~UploadBesideBoundServers() override
    {
        // Events are drained while the context is whole, then the servers stop, pending
        // preferences are flushed, and the database closes last, so that late writes still find it
        // open.
        test::drainEvents(20);
        runTask(context->serverManager().shutdown());
        if (auto store = context->preferences().openedStore())
            runTask(store->flush());
        runTask(context->database().close());
        test::drainEvents(20);
        // The tracked values are static and would otherwise carry over into later tests of the
        // same process.
        LogRedactionManager::clearTrackedValues();
    }

    // Members are destroyed in reverse order, so the context goes before the account server and
    // the data directory it uses.
    test::TempDataRoot root;
    test::FakePlexAccountServer account;
    std::unique_ptr<AppContext> context;
};

TEST_F(UploadBesideBoundServers, SendsNoneOfTheirCredentials)
{
    test::FakeJellyfinServer jellyfin({.serverId = QStringLiteral("jf-1")});
    account.addAccount(QStringLiteral("plex-account-token"),
                       {{.uuid = QStringLiteral("sam"), .title = QStringLiteral("Sam")}});
    PlexAccountConnection plex;
    plex.id = QStringLiteral("plex.a");
    plex.createdAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    plex.accountToken = QStringLiteral("plex-account-token");
    plex.clientIdentifier = QStringLiteral("client-1");
    plex.accountLabel = QStringLiteral("sam");
    JellyfinConnectionFields fields;
    fields.id = JellyfinConnection::connectionId(QStringLiteral("jf-1"), QStringLiteral("user-1"));
    fields.createdAt = plex.createdAt;
    fields.baseUrl = jellyfin.baseUrl();
    fields.baseUrls = {jellyfin.baseUrl()};
    fields.serverName = QStringLiteral("Den");
    // The same id is given to the fake server above and looked for among the bound servers below;
    // all of them have to agree.
    fields.serverMachineId = QStringLiteral("jf-1");
    fields.userId = QStringLiteral("user-1");
    fields.userName = QStringLiteral("alice");
    fields.accessToken = QStringLiteral("tok-1");
    fields.deviceId = QStringLiteral("dev-1");
    const JellyfinConnection jellyfinConnection(fields);

    LocalProfile profile{
            .id = QStringLiteral("local-1"), .displayName = QStringLiteral("Sam"), .createdAt = plex.createdAt};
    runTask(context->profileRegistry().upsert(Profile(profile)));
    // A connection is stored before the entry that ties it to the profile by its id.
    for (const Connection &connection : {Connection(plex), Connection(jellyfinConnection)}) {
        runTask(context->connectionRegistry().upsert(connection));
        runTask(context->profileConnectionRegistry().upsert(ProfileConnection{
                .profileId = profile.id, .connectionId = connection.id(), .userIdentifier = QStringLiteral("sam")}));
    }
    auto storage = runTask(context->preferences().storage());
    // The order matters: the active profile is stored before the provider initializes and reads
    // it, the binder starts after that, and the wait lets the binding finish before anything is
    // checked.
    runTask(storage->setActiveProfileId(profile.id));
    runTask(context->activeProfileProvider().initialize());
    context->activeProfileBinder().start();
    runTask(context->activeProfileProvider().awaitBindingSettle());
    // Without a bound server there would be no token to leak, and the header checks below would
    // prove nothing.
    ASSERT_TRUE(context->serverManager().serverIds().contains(QStringLiteral("jf-1")));
    EXPECT_FALSE(account.http().requests().isEmpty()) << "the Plex account was bound";

    FakeHttpServer logs(FakeHttpServer::Mode::https);
    logs.on("POST", "/logs", ScriptedResponse::json(R"({"id":"abc123"})"));
    const DiagnosticsUploadOptions options{.endpoint = logs.baseUrl(), .ssl = logs.clientSslConfiguration()};
    EXPECT_EQ(runTask(uploadDiagnosticText(QStringLiteral("Ombrix startup failure"), options)),
              QStringLiteral("abc123"));
    ASSERT_EQ(logs.requests().size(), 1);
    for (const char *name : {"Authorization", "Cookie", "X-Plex-Token", "X-Emby-Token", "X-Emby-Authorization"})
        EXPECT_TRUE(logs.requests().first().header(name).isNull()) << name;
    // A token could also travel in the query string, which the header checks do not see.
    EXPECT_FALSE(logs.requests().first().target.contains("Token"));
}

} // namespace
} // namespace zorvan
