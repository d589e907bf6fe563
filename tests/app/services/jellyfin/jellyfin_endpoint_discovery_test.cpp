/*
 * Checks how typed server addresses become probe candidates, and how probing, latency averaging
 * and racing treat those candidates. The first test is pure text work; the others share a fixture
 * holding a plain HTTP server, an HTTPS server and a discovery object that talks to them. A test
 * scripts the answers for /System/Info/Public, runs the coroutine to its end with test::runTask,
 * then compares the result or the message of the thrown MediaServerUrlException. A later call of
 * on for the same path replaces the earlier script, so the order of scripting and probing within a
 * test matters.
 */
#include "app/services/jellyfin/jellyfin_endpoint_discovery.h"

#include "app/exceptions/media_server_url_exception.h"
#include "app/utils/http/managed_http_client.h"
#include "app/utils/http/url_utils.h"
#include "tests/support/coro.h"
#include "tests/support/fake_http_server.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::FakeHttpServer;
using test::ScriptedResponse;

// A complete answer from a server that calls itself srv1. The race tests compare this Id with the
// expected server id and with the answers of the second server.
const QByteArray kInfo = R"({"ServerName":"Den","Id":"srv1","Version":"10.9.1","ProductName":"Jellyfin Server"})";

TEST(JellyfinEndpointDiscovery, TypedTextBecomesCandidates)
{
    const struct
    {
        const char *typed;
        MediaBrowserDialect dialect;
        QStringList baseUrls;
        // Filled from entries typed with their own scheme; addresses that were guessed from a bare
        // host or a host with a port stay out.
        QStringList toPersist;
        qsizetype groups;
    } cases[] = {
            {"host, https://host:8920/",
             MediaBrowserDialect::emby,
             {"http://host:8096", "https://host", "https://host:8920", "https://host:8096", "http://host"},
             {"https://host:8920"},
             2},
            {"host",
             MediaBrowserDialect::jellyfin,
             {"http://host:8096", "https://host", "https://host:8096", "http://host"},
             {},
             1},
            {"host:80",
             MediaBrowserDialect::jellyfin,
             {"http://host:8096", "https://host", "https://host:8096", "http://host"},
             {},
             1},
            {"HTTPS://Host/\n\n,  ", MediaBrowserDialect::jellyfin, {"https://Host"}, {"https://Host"}, 1},
            {"10.0.0.2:9000/jf/",
             MediaBrowserDialect::jellyfin,
             {"http://10.0.0.2:9000/jf", "https://10.0.0.2:9000/jf"},
             {},
             1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        const auto candidates = JellyfinEndpointDiscovery::buildUserInputCandidates(
                JellyfinEndpointDiscovery::parseUserEnteredUrls(QString::fromUtf8(c.typed)), c.dialect);
        EXPECT_EQ(candidates.baseUrls, c.baseUrls);
        EXPECT_EQ(candidates.baseUrlsToPersist, c.toPersist);
        EXPECT_EQ(candidates.baseUrlValidationGroups.size(), c.groups);
    }
}

// Holds both servers for one test. GoogleTest builds a new fixture object per test, so scripts set
// in one test don't reach the next.
class JellyfinProbe : public ::testing::Test
{
protected:
    FakeHttpServer http{FakeHttpServer::Mode::http};
    FakeHttpServer https{FakeHttpServer::Mode::https};
    // The factory lambda reads the https member through this, so https has to be declared before
    // discovery: members are destroyed in reverse order, and the lambda must not outlive the
    // server it asks. The server's client SSL configuration is what lets the client connect to the
    // test's own HTTPS endpoint.
    JellyfinEndpointDiscovery discovery{MediaBrowserDialect::jellyfin, [this] {
                                            return createPlatformClient(nullptr, https.clientSslConfiguration());
                                        }};

    // Takes a full URL, so that a redirect can change the scheme, host, port or path, whichever
    // the test needs.
    static ScriptedResponse redirectTo(const QString &url)
    {
        return ScriptedResponse::withStatus(302).header("Location", url.toUtf8());
    }

    // The probe's failure message, or "" when it succeeded.
    QString failureOf(const QString &baseUrl)
    {
        // One exception type is caught here. Any other type escapes and fails the test, so a wrong
        // kind of error can't pass as an expected message.
        try {
            test::runTask(discovery.probeServer(baseUrl, 5'000));
            return QString();
        } catch (const MediaServerUrlException &error) {
            return error.message();
        }
    }
};

TEST_F(JellyfinProbe, ReadsThePublicInfoAndFollowsARedirectOnTheSameHost)
{
    // Scheme, port and path prefix all change while the host stays the same, which is a redirect
    // the probe accepts.
    http.on("GET", "/System/Info/Public", redirectTo(https.url("/jf/System/Info/Public").toString()));
    https.on("GET", "/jf/System/Info/Public", ScriptedResponse::json(kInfo));
    // The base URL is handed over with a trailing slash, and the request still has to reach the
    // scripted path.
    const JellyfinProbedServer probed = test::runTask(discovery.probeServer(http.baseUrl().toString() + "/", 5'000));
    // The effective base is the final URL with /System/Info/Public cut off its end, so the prefix
    // /jf survives.
    EXPECT_EQ(probed.effectiveBaseUrl, https.baseUrl().toString() + "/jf");
    EXPECT_EQ(probed.serverInfo, (JellyfinServerInfo{"Den", "srv1", "10.9.1", MediaBrowserDialect::jellyfin}));

    // Replaces the redirect set above. This answer has an Id but no ServerName, so LocalAddress
    // serves as the name and the missing version becomes an empty string.
    http.on("GET", "/System/Info/Public",
            ScriptedResponse::json(R"({"LocalAddress":"http://10.0.0.2:8096","Id":"e1"})"));
    const JellyfinServerInfo info = test::runTask(discovery.probe(http.baseUrl().toString()));
    EXPECT_EQ(info.name, QStringLiteral("http://10.0.0.2:8096"));
    EXPECT_EQ(info.version, QString());
}

TEST_F(JellyfinProbe, RefusesUnsafeRedirectsAndAnswersThatAreNotAServer)
{
    // Points at the same port under another host name. The comparison goes by the name in the URL,
    // so this counts as a different host even though the same server would answer.
    const QString localhost = QStringLiteral("http://localhost:%1/jf/System/Info/Public").arg(http.port());
    const struct
    {
        const char *name;
        // Run just before the row's probe, because the rows overwrite one another's scripts for
        // the same path.
        std::function<void()> script;
        QString probed;
        QString message;
    } cases[] = {
            {"https to http",
             [&] { https.on("GET", "/System/Info/Public", redirectTo(http.url("/System/Info/Public").toString())); },
             https.baseUrl().toString(), "Server redirected from HTTPS to an insecure URL"},
            {"another host", [&] { http.on("GET", "/System/Info/Public", redirectTo(localhost)); },
             http.baseUrl().toString(), "Server redirected to a different host. Enter the final Jellyfin URL directly"},
            {"another resource",
             [&] { http.on("GET", "/System/Info/Public", redirectTo(http.url("/login").toString())); },
             http.baseUrl().toString(),
             "Server redirected to an unsupported URL. Enter the final Jellyfin URL directly"},
            {"not json", [&] { http.on("GET", "/System/Info/Public", ScriptedResponse::text("<html>")); },
             http.baseUrl().toString(), "Server response was not JSON"},
            {"no id",
             [&] { http.on("GET", "/System/Info/Public", ScriptedResponse::json(R"({"ServerName":"x","Id":5})")); },
             http.baseUrl().toString(), "Server response missing Id/ServerName — not a Jellyfin server?"},
            {"status", [&] { http.on("GET", "/System/Info/Public", ScriptedResponse::withStatus(500)); },
             http.baseUrl().toString(), "Server probe failed: HTTP 500"},
    };
    // The redirect targets hold valid answers, so a probe that followed a refused redirect would
    // succeed and the row would fail. The row "https to http" has to stay first: it leads to this
    // script, which the following rows replace.
    http.on("GET", "/System/Info/Public", ScriptedResponse::json(kInfo));
    http.on("GET", "/login", ScriptedResponse::json(kInfo));
    http.on("GET", "/jf/System/Info/Public", ScriptedResponse::json(kInfo));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.script();
        // A probe that succeeds gives an empty text here, which matches none of the expected
        // messages.
        EXPECT_EQ(failureOf(c.probed).toStdString(), c.message.toStdString());
    }
}

TEST_F(JellyfinProbe, AveragedProbeStopsAtTheFirstFailureKeepingWhatItLearnt)
{
    // Queued answers are used up one per request: the first measurement gets the server's info,
    // the second a 503.
    http.enqueue("GET", "/System/Info/Public", ScriptedResponse::json(kInfo));
    http.enqueue("GET", "/System/Info/Public", ScriptedResponse::withStatus(503));
    const JellyfinEndpointProbeResult failed =
            test::runTask(discovery.probeWithAverageLatency(http.baseUrl().toString()));
    EXPECT_FALSE(failed.succeeded);
    // The failure is reported in the result and not thrown; this field carries the name of the
    // exception's class.
    EXPECT_EQ(failed.failureType, QStringLiteral("MediaServerUrlException"));
    // The info comes from the first, successful measurement. ASSERT stops the test here because
    // the next line reads through the optional.
    ASSERT_TRUE(failed.serverInfo);
    EXPECT_EQ(failed.serverInfo->id, QStringLiteral("srv1"));

    // Unlike the queued answers, this one serves however many requests the averaging makes.
    http.on("GET", "/System/Info/Public", ScriptedResponse::json(kInfo));
    const JellyfinEndpointProbeResult both =
            test::runTask(discovery.probeWithAverageLatency(http.baseUrl().toString()));
    EXPECT_TRUE(both.succeeded);
    EXPECT_EQ(both.effectiveBaseUrl, http.baseUrl().toString());
}

TEST_F(JellyfinProbe, RaceRanksHttpsAboveAFasterHttpAndRewritesRedirects)
{
    http.on("GET", "/System/Info/Public", ScriptedResponse::json(kInfo));
    // The delay makes plain http answer first, so speed alone would pick the wrong winner.
    https.on("GET", "/System/Info/Public", ScriptedResponse::json(kInfo).after(150));
    const QString plain = http.baseUrl().toString();
    const QString secure = https.baseUrl().toString();
    JellyfinEndpointRaceResult result = test::runTask(discovery.raceEndpoints({.candidates = {plain, secure}}));
    EXPECT_EQ(result.activeBaseUrl, secure);
    // The slower https address leads the list, and the http one is kept behind it.
    EXPECT_EQ(result.baseUrls, QStringList({secure, plain}));
    EXPECT_EQ(result.serverInfo.id, QStringLiteral("srv1"));

    // The only https endpoint moved behind a prefix: the stored http address
    // is rewritten to where it leads.
    http.on("GET", "/System/Info/Public", redirectTo(https.url("/jf/System/Info/Public").toString()));
    // The plain address is the one candidate of the second race, so the https address can come
    // from nowhere but the redirect.
    https.on("GET", "/jf/System/Info/Public", ScriptedResponse::json(kInfo));
    result = test::runTask(discovery.raceEndpoints({.candidates = {plain}}));
    EXPECT_EQ(result.activeBaseUrl, secure + "/jf");
    // Keyed by the address as it was given, so that a caller can find the stored entry that has to
    // change.
    EXPECT_EQ(result.rewrittenBaseUrls.value(plain), secure + "/jf");
    // The target takes the place of the http address; the old one is not listed beside it.
    EXPECT_EQ(result.baseUrls, QStringList({secure + "/jf"}));
}

TEST_F(JellyfinProbe, RaceChecksTheServerIdentity)
{
    FakeHttpServer other{FakeHttpServer::Mode::http};
    // Delayed so that the server with the other identity answers first.
    http.on("GET", "/System/Info/Public", ScriptedResponse::json(kInfo).after(100));
    other.on("GET", "/System/Info/Public", ScriptedResponse::json(R"({"ServerName":"Other","Id":"srv2"})"));
    const QString mine = http.baseUrl().toString();
    const QString theirs = other.baseUrl().toString();
    // Never a candidate in this test, so no race learns anything about it.
    const QString bystander = QStringLiteral("http://10.9.9.9:8096");
    // Returns the message of a failed race, or an empty text when the race succeeds.
    const auto failure = [this](JellyfinEndpointRaceRequest request) {
        try {
            test::runTask(discovery.raceEndpoints(std::move(request)));
            return QString();
        } catch (const MediaServerUrlException &error) {
            return error.message();
        }
    };

    // A stored connection: the faster endpoint of another server is dropped.
    const JellyfinEndpointRaceResult result =
            test::runTask(discovery.raceEndpoints({.candidates = {theirs, mine},
                                                   .expectedServerId = QStringLiteral("srv1"),
                                                   .baseUrlsToValidate = QStringList()}));
    // Both endpoints answer, theirs first but as srv2. With srv1 expected, that answer is set
    // aside and the race goes on to the slower match.
    EXPECT_EQ(result.activeBaseUrl, mine);
    EXPECT_TRUE(result.rejectedBaseUrls.contains(theirs));
    // The rejected address goes, mine loses its trailing slash, and the bystander stays because an
    // address that wasn't tried has not been disproved.
    EXPECT_EQ(result.reconcilePreviouslyStoredBaseUrls({theirs, mine + "/", bystander}),
              QStringList({mine, bystander}));

    // Without an expected id there is nothing to say which server is right, so candidates that
    // disagree are an error and not a reason to drop one.
    EXPECT_EQ(failure({.candidates = {theirs, mine}}), QStringLiteral("The URLs point to different Jellyfin servers"));
    EXPECT_EQ(failure({.candidates = {theirs},
                       .expectedServerId = QStringLiteral("srv1"),
                       .baseUrlsToValidate = QStringList()}),
              QStringLiteral("The URL does not match this Jellyfin server"));
    // Blank entries are discarded before the race, which leaves no candidate at all.
    EXPECT_EQ(failure({.candidates = {" ", ""}}), QStringLiteral("Enter at least one Jellyfin server URL"));

    // Bound with an https address that is down, a stored connection never
    // settles on plain http.
    https.on("GET", "/System/Info/Public", ScriptedResponse::withStatus(503));
    // The plain address would still answer with valid info, yet the message names the https
    // address alone as tried. The expected text passes through canonicalizeBaseUrl because the
    // message prints addresses in that form.
    EXPECT_EQ(failure({.candidates = {https.baseUrl().toString(), mine},
                       .preferredBaseUrl = https.baseUrl().toString(),
                       .mayLeaveHttps = false}),
              QStringLiteral("No reachable Jellyfin server found. Tried: ")
                      + canonicalizeBaseUrl(https.baseUrl().toString())
                      + QStringLiteral(" (Server probe failed: HTTP 503)"));
}

} // namespace
} // namespace zorvan
