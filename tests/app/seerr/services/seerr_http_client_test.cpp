/*
 * Pins down the HTTP layer of the Seerr code: what goes out on the wire, how answers are decoded
 * and which of them become errors. The fixture builds a SeerrHttpClient against the fake server; a
 * test scripts a route, sends a request and inspects what the server recorded or what the call
 * returned. Sending reports a status without judging it, and two separate steps act on an answer:
 * throwForStatus turns it into an exception, captureSessionCookie takes over a new cookie. Those
 * two and the clean-up of base addresses are tested on hand-made values without any request.
 */
#include "app/seerr/services/seerr_errors.h"
#include "app/seerr/services/seerr_http_client.h"
#include "app/trackers/services/tracker_http_client.h"
#include "app/utils/logging/app_logger.h"
#include "tests/app/seerr/services/seerr_test_fixture.h"
#include "tests/support/memory_log.h"
#include "tests/support/oversized_answers.h"

#include <gtest/gtest.h>

using namespace zorvan;
using namespace zorvan::test;
using namespace std::chrono_literals;

namespace {

class SeerrHttpClientTest : public SeerrFixture
{
protected:
    // Without an argument the client has no cookie. Tests that need one pass a made-up value for a
    // public route, or a value issued by the fake server where the route asks for a session.
    std::unique_ptr<SeerrHttpClient> client(std::optional<QString> cookie = std::nullopt)
    {
        return std::make_unique<SeerrHttpClient>(environment(), api.baseUrl(), std::move(cookie));
    }

    // The Accept, Cookie and Content-Type headers of a request, in the order sent.
    static QList<QByteArray> ownHeaders(const RecordedRequest &request)
    {
        QList<QByteArray> lines;
        for (const auto &[name, value] : request.headers) {
            // Names are compared in lower case but listed as they were sent, so the expected lines
            // fix their spelling too. Whatever else the transport adds is left out.
            const QByteArray lower = name.toLower();
            if (lower == "accept" || lower == "cookie" || lower == "content-type")
                lines.append(name + ": " + value);
        }
        return lines;
    }
};

TEST(SeerrHttpClientStatic, NormalizesBaseUrls)
{
    const QList<std::pair<QString, QString>> cases = {
            {QStringLiteral(" https://h/// "), QStringLiteral("https://h")},
            {QStringLiteral("///"), QStringLiteral("")},
            {QStringLiteral("http://h:5055"), QStringLiteral("http://h:5055")},
            {QStringLiteral("\thttp://h/seerr/\n"), QStringLiteral("http://h/seerr")},
            {QStringLiteral("https://h/ /"), QStringLiteral("https://h/ ")},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(SeerrHttpClient::normalizeBaseUrl(input), expected) << input.toStdString();
}

TEST_F(SeerrHttpClientTest, RefusesOtherMethodsAndSchemesBeforeSending)
{
    // Methods are matched exactly, so the lower-case get is refused like PATCH and HEAD.
    for (const char *method : {"PATCH", "get", "HEAD"}) {
        const auto refused = failsWith<ArgumentError>(client()->send(QLatin1String(method), QStringLiteral("/x")));
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->message(), QStringLiteral("Unsupported HTTP method: ") + QLatin1String(method));
    }
    const QString port = QString::number(api.http().port());
    // Two schemes other than HTTP, then an address without a scheme and an empty one. Building the
    // client accepts them all; the error comes from send.
    for (const QString &base : {QStringLiteral("ftp://127.0.0.1:") + port, QStringLiteral("file:///etc/passwd"),
                                QStringLiteral("127.0.0.1:") + port, QString()}) {
        SeerrHttpClient other(environment(), base);
        EXPECT_TRUE(failsWith<ArgumentError>(other.send(QStringLiteral("GET"), QStringLiteral("/settings/public"))))
                << base.toStdString();
    }
    // Covers both loops: the errors were raised before anything reached the server.
    EXPECT_TRUE(api.requests().isEmpty());
}

TEST_F(SeerrHttpClientTest, SendsItsHeadersInOrder)
{
    struct Case
    {
        bool authenticated;
        std::optional<QString> cookie;
        bool body;
        QList<QByteArray> expected;
    };
    // A Cookie line needs both an authenticated request and a cookie that is not empty; a
    // Content-Type line needs a body. The third row has a cookie but is not authenticated, and the
    // last two show that an empty cookie is treated like a missing one.
    const QList<Case> cases = {
            {true,
             QStringLiteral("s%3Aabc"),
             true,
             {"Accept: application/json", "Cookie: connect.sid=s%3Aabc", "Content-Type: application/json"}},
            {true, QStringLiteral("s%3Aabc"), false, {"Accept: application/json", "Cookie: connect.sid=s%3Aabc"}},
            {false, QStringLiteral("s%3Aabc"), true, {"Accept: application/json", "Content-Type: application/json"}},
            {true, std::nullopt, false, {"Accept: application/json"}},
            {true, QString(), false, {"Accept: application/json"}},
    };
    // The made-up cookie is no session of the fake server, so the route has to answer without one.
    api.setPublic(QStringLiteral("/echo"), true);
    api.answer("POST", QStringLiteral("/echo"), FakeSeerrApi::jsonAnswer(Json::object()));
    api.answer("GET", QStringLiteral("/echo"), FakeSeerrApi::jsonAnswer(Json::object()));
    for (const Case &c : cases) {
        api.clearRequests();
        const auto seerr = client(c.cookie);
        SeerrSendOptions options;
        options.authenticated = c.authenticated;
        if (c.body)
            options.body = Json{{"b", 1}, {"a", "x"}};
        runTask(seerr->send(c.body ? QStringLiteral("POST") : QStringLiteral("GET"), QStringLiteral("/echo"), options));
        ASSERT_EQ(api.requests().size(), 1);
        EXPECT_EQ(ownHeaders(api.requests().first()), c.expected);
        // The keys stay in the order they were written, b before a, with no white space between
        // them. The rows without a body send nothing.
        EXPECT_EQ(api.requests().first().body, c.body ? QByteArray(R"({"b":1,"a":"x"})") : QByteArray());
    }
}

TEST_F(SeerrHttpClientTest, EncodesTheQueryOnlyWhenThereIsOne)
{
    api.setPublic(QStringLiteral("/search"), true);
    api.answer("GET", QStringLiteral("/search"), FakeSeerrApi::jsonAnswer(Json::object()));
    // Blanks and ampersands are percent-encoded, the number is written as text, and a parameter
    // holding an empty optional is dropped. If nothing is left, as in the last row, the target
    // ends without a question mark.
    const QList<std::pair<QueryParameters, QByteArray>> cases = {
            {{}, "/api/v1/search"},
            {{{QStringLiteral("query"), QStringLiteral("the matrix & co")},
              {QStringLiteral("page"), qint64(2)},
              {QStringLiteral("language"), std::optional<QString>()}},
             "/api/v1/search?query=the%20matrix%20%26%20co&page=2"},
            {{{QStringLiteral("language"), std::optional<QString>()}}, "/api/v1/search"},
    };
    const auto seerr = client();
    for (const auto &[query, target] : cases) {
        api.clearRequests();
        SeerrSendOptions options;
        options.query = query;
        runTask(seerr->send(QStringLiteral("GET"), QStringLiteral("/search"), options));
        ASSERT_EQ(api.requests().size(), 1);
        // The target is the whole path on the server, so it also shows the /api/v1 prefix that the
        // caller of send leaves out.
        EXPECT_EQ(api.requests().first().target, target);
    }
}

TEST_F(SeerrHttpClientTest, DecodesBodiesWithoutJudgingTheStatus)
{
    struct Case
    {
        ScriptedResponse answer;
        int status;
        std::optional<QByteArray> json;
    };
    // The json stays empty for the 204, for HTML and for the truncated array, and none of them
    // raises an error. The 500 is returned just like a 200, with its body decoded.
    const QList<Case> cases = {
            {FakeSeerrApi::jsonAnswer(Json{{"id", 1}}), 200, QByteArray(R"({"id":1})")},
            {ScriptedResponse::withStatus(204), 204, std::nullopt},
            {ScriptedResponse::text("<html><body>Seerr</body></html>"), 200, std::nullopt},
            {FakeSeerrApi::jsonAnswer(Json{{"message", "boom"}}, 500), 500, QByteArray(R"({"message":"boom"})")},
            {ScriptedResponse::json("[1,2", 200), 200, std::nullopt},
    };
    api.setPublic(QStringLiteral("/thing"), true);
    const auto seerr = client();
    for (const Case &c : cases) {
        api.answer("GET", QStringLiteral("/thing"), c.answer);
        const SeerrResponse response = runTask(seerr->send(QStringLiteral("GET"), QStringLiteral("/thing")));
        EXPECT_EQ(response.statusCode(), c.status);
        // Has to stop the test on a mismatch, because the comparison below reads both optionals.
        ASSERT_EQ(response.json.has_value(), c.json.has_value());
        if (c.json) {
            EXPECT_EQ(response.json->toJson(), *c.json);
        }
    }
}

TEST_F(SeerrHttpClientTest, TimesOutWithTheOperationLabel)
{
    // Puts the timeout of the request on the manual clock, so it passes when the test says so and
    // not in real time.
    ScopedClock scoped(clock);
    api.setPublic(QStringLiteral("/slow"), true);
    api.answer("GET", QStringLiteral("/slow"), ScriptedResponse::hang());
    const auto seerr = client();
    SeerrSendOptions options;
    options.timeout = 500ms;
    std::exception_ptr error;
    bool done = false;
    // The call runs beside the test, so its exception is stored and looked at later. The coroutine
    // uses the captures of this lambda, which must therefore stay alive until done is set.
    auto call = [&]() -> QCoro::Task<void> {
        try {
            co_await seerr->send(QStringLiteral("GET"), QStringLiteral("/slow"), options);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    QCoro::Task<void> running = call();
    // The request must have reached the server before the clock moves, so that its timeout is
    // already running. The advance of 500 ms then equals the timeout exactly and is enough to end
    // the call.
    ASSERT_TRUE(spinUntil([&] { return api.requests().size() == 1; }));
    clock.advance(500);
    ASSERT_TRUE(spinUntil([&] { return done; }));
    ASSERT_TRUE(error);
    try {
        std::rethrow_exception(error);
    } catch (const TimeoutException &timeout) {
        // The label is made of the method and the path as given to send, without the base address.
        EXPECT_EQ(timeout.message(), QStringLiteral("Seerr GET /slow timed out"));
    } catch (...) {
        ADD_FAILURE() << describeError(std::current_exception()).text.toStdString();
    }
}

TEST_F(SeerrHttpClientTest, LogsOneLineWithoutCookieOrQuery)
{
    // Lines logged by earlier tests could otherwise satisfy or break the searches below.
    MemoryLogOutput::clearLogs();
    api.answer("GET", QStringLiteral("/search"), FakeSeerrApi::jsonAnswer(Json::object()));
    // This route is not made public here, so the 200 in the log line needs a cookie the server has
    // issued.
    const auto seerr = client(QString::fromLatin1(api.issueCookie()));
    SeerrSendOptions options;
    options.query = {{QStringLiteral("query"), QStringLiteral("alien")}};
    runTask(seerr->send(QStringLiteral("GET"), QStringLiteral("/search"), options));
    // The text ends at the bracket, which leaves the rest of the line open.
    EXPECT_TRUE(loggedContaining(QStringLiteral("Seerr GET /search -> 200 (")));
    EXPECT_FALSE(loggedContaining(QString::fromLatin1(api.lastCookie())));
    EXPECT_FALSE(loggedContaining(QStringLiteral("alien")));
}

// The transport keeps no cookie jar: a Set-Cookie of any answer never comes
// back on its own, only the client's own Cookie header does.
TEST_F(SeerrHttpClientTest, SendsNoCookieTheServerSetUnlessAsked)
{
    ScriptedResponse setting = FakeSeerrApi::jsonAnswer(Json::object());
    setting.header("Set-Cookie", "connect.sid=planted; Path=/");
    api.setPublic(QStringLiteral("/settings/public"), true);
    api.answer("GET", QStringLiteral("/settings/public"), setting);
    const auto seerr = client();
    SeerrSendOptions anonymous;
    anonymous.authenticated = false;
    runTask(seerr->send(QStringLiteral("GET"), QStringLiteral("/settings/public"), anonymous));
    runTask(seerr->send(QStringLiteral("GET"), QStringLiteral("/settings/public"), anonymous));
    // This call is authenticated and would send a cookie if the client held one. With the two
    // anonymous calls alone, a cookie stored in the client would go unnoticed.
    runTask(seerr->send(QStringLiteral("GET"), QStringLiteral("/settings/public")));
    ASSERT_EQ(api.requests().size(), 3);
    for (const RecordedRequest &request : api.requests())
        EXPECT_TRUE(request.header("Cookie").isNull());
    // Sending stores nothing by itself; taking over a cookie needs a call of captureSessionCookie
    // or setCookie.
    EXPECT_FALSE(seerr->cookie());
}

TEST(SeerrHttpClientStatic, ThrowsForUnexpectedStatuses)
{
    struct Case
    {
        int status;
        QByteArray body;
        std::optional<QString> message; // none: passes
    };
    // The range 200 to 299 passes, and so does 401 although it carries a message, so a caller has
    // to look for 401 itself. The other rows throw. The message of the body is used when the body
    // is an object whose message is text and not empty; an empty text, an array, HTML or the
    // number 42 fall back to "HTTP" and the status.
    const QList<Case> cases = {
            {200, "", std::nullopt},
            {299, "{}", std::nullopt},
            {401, R"({"message":"Unauthorized"})", std::nullopt},
            {404, R"({"message":"Movie not found"})", QStringLiteral("Movie not found")},
            {500, R"({"message":""})", QStringLiteral("HTTP 500")},
            {502, R"(["message"])", QStringLiteral("HTTP 502")},
            {400, "<html>Bad</html>", QStringLiteral("HTTP 400")},
            {403, R"({"message":42})", QStringLiteral("HTTP 403")},
            {304, "", QStringLiteral("HTTP 304")},
            {199, "", QStringLiteral("HTTP 199")},
    };
    for (const Case &c : cases) {
        SeerrResponse response;
        response.raw.statusCode = c.status;
        response.raw.body = c.body;
        // No request was made that could have filled json, so the body is decoded by hand.
        response.json = TrackerHttpClient::decodeJson(c.body);
        if (!c.message) {
            EXPECT_NO_THROW(SeerrHttpClient::throwForStatus(response)) << c.status;
            continue;
        }
        try {
            SeerrHttpClient::throwForStatus(response);
            // Reached when throwForStatus returned although the row expects an error.
            ADD_FAILURE() << c.status << " passed";
        } catch (const SeerrApiException &e) {
            EXPECT_EQ(e.statusCode(), c.status);
            EXPECT_EQ(e.message(), *c.message);
            // For the 404 row this reads "SeerrApiException(404): Movie not found".
            EXPECT_EQ(e.toString(), QStringLiteral("SeerrApiException(%1): ").arg(c.status) + *c.message);
        }
    }
}

TEST_F(SeerrHttpClientTest, CapturesOnlyTheSessionCookie)
{
    struct Case
    {
        HttpHeaderList headers;
        bool captured;
        QString cookie;
    };
    const QString old = QStringLiteral("previous");
    // Several cookies may arrive joined by a comma, joined by a line break or as repeated headers,
    // and the header name is matched in either spelling. An empty connect.sid does not end the
    // search: in the fifth row it goes on and finds "later". The name has to match as a whole, so
    // xconnect.sid is another cookie.
    const QList<Case> cases = {
            {{{"set-cookie", "a=1, connect.sid=abc; Path=/; Expires=Wed, 21 Oct 2026 07:28:00 GMT; HttpOnly"}},
             true,
             QStringLiteral("abc")},
            // Qt's network stack joins repeated headers with a line break.
            {{{"Set-Cookie", "a=1; Path=/\nconnect.sid=s%3Axyz.sig; Path=/; HttpOnly"}},
             true,
             QStringLiteral("s%3Axyz.sig")},
            {{{"set-cookie", "a=1"}, {"set-cookie", "connect.sid=two"}}, true, QStringLiteral("two")},
            {{{"set-cookie", "connect.sid=; Path=/"}}, false, old},
            {{{"set-cookie", "connect.sid=; Path=/, connect.sid=later"}}, true, QStringLiteral("later")},
            {{{"set-cookie", "connect.sid=  padded  ; Path=/"}}, true, QStringLiteral("padded")},
            {{{"set-cookie", "xconnect.sid=zzz; Path=/"}}, false, old},
            {{{"set-cookie", ""}}, false, old},
            {{}, false, old},
    };
    for (const Case &c : cases) {
        // Each row starts with a client that already holds "previous", so a row without a usable
        // cookie must leave that value in place.
        SeerrHttpClient seerr(environment(), api.baseUrl(), old);
        HttpResponse response;
        response.statusCode = 200;
        response.headers = c.headers;
        EXPECT_EQ(seerr.captureSessionCookie(response), c.captured);
        EXPECT_EQ(seerr.cookie().value_or(QString()), c.cookie);
    }
}

TEST_F(SeerrHttpClientTest, EmptyCookieCountsAsNone)
{
    // An empty string and no cookie are the same state, whether it is given to the constructor or
    // set later. Setting an empty string is therefore a way to clear the cookie.
    SeerrHttpClient seerr(environment(), api.baseUrl(), QString());
    EXPECT_FALSE(seerr.cookie());
    seerr.setCookie(QStringLiteral("c"));
    EXPECT_EQ(seerr.cookie(), QStringLiteral("c"));
    seerr.setCookie(QString());
    EXPECT_FALSE(seerr.cookie());
}

} // namespace

// A Seerr answer is held to the answer cap: announced longer or endless, the
// call fails with the cap's error and the body stops being read.
TEST_F(SeerrHttpClientTest, AnAnswerPastTheCapFails)
{
    // Nothing in this body moves the clock, so a timeout measured on it cannot end the call before
    // the cap does.
    ManualClock frozen{1'700'000'000'000};
    ScopedClock scopedClock{frozen};
    const auto c = client();
    // The server is scripted with the full path while send gets the part below /api/v1; both name
    // the same route. The call is passed as a function, so the helper can start a new request for
    // another kind of answer.
    expectOversizedAnswersFail(api.http(), "GET", QStringLiteral("/api/v1/request"),
                               [&] { return failureOf(c->send(QStringLiteral("GET"), QStringLiteral("/request"))); });
}
