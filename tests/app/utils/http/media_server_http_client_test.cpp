/*
 * Runs a MediaServerHttpClient against loopback HTTP servers with scripted answers, then checks
 * both what the caller gets and what the server recorded. Calls expected to finish go through
 * runTask, while calls to be interrupted are begun with test::start, watched with spinUntil and
 * judged by their stored error through httpFailureOf. Client, server and test share one event
 * loop, so a test has to keep that loop turning while it waits for an answer. The crash tests add
 * a second process: the test binary starts itself again as a downloader and kills it at chosen
 * points.
 */
#include "app/utils/async/next_turn.h"
#include "app/utils/clock.h"
#include "app/utils/http/managed_http_client.h"
#include "app/utils/http/media_server_http_client.h"
#include "app/utils/logging/app_logger.h"
#include "tests/app/utils/started_task.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/memory_log.h"
#include "tests/support/temp_data_root.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSemaphore>
#include <QThreadPool>

using namespace zorvan;
using test::FakeHttpServer;
using test::runTask;
using test::ScriptedResponse;

namespace {

// Rethrows the stored exception to get back its concrete type. The pointer must not be null, since
// std::rethrow_exception is undefined for a null one; callers therefore wait for the call to be
// done and to have failed.
MediaServerHttpException httpFailureOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const MediaServerHttpException &e) {
        return e;
    } catch (...) {
        // ADD_FAILURE and not FAIL: FAIL expands to a plain return, which does not compile in a
        // function that returns a value.
        ADD_FAILURE() << "not a MediaServerHttpException: "
                      << describeError(std::current_exception()).text.toStdString();
        // A placeholder so that the caller can go on. Its type is unknown, which some tests
        // expect, but the failure recorded above still fails the test.
        return MediaServerHttpException(MediaServerHttpErrorType::unknown, QString());
    }
}

// Runs the task to its end and hands the failure to the overload above. Getting past the try block
// means that the task succeeded, which is itself a test failure here.
template <typename T>
MediaServerHttpException httpFailureOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (...) {
        return httpFailureOf(std::current_exception());
    }
    ADD_FAILURE() << "the call did not fail";
    return MediaServerHttpException(MediaServerHttpErrorType::unknown, QString());
}

// GoogleTest builds a new fixture object for each test, so routes and recorded requests do not
// carry over. A client made in a test body is a local and goes before the server it talks to.
class HttpClientTest : public ::testing::Test
{
protected:
    MediaServerHttpClient makeClient(MediaServerHttpClientOptions options = {})
    {
        if (options.baseUrl.isEmpty())
            options.baseUrl = server.baseUrl().toString();
        return MediaServerHttpClient(std::move(options));
    }
    // Fills in the fixture's server only when the options name no base, so a test can pass just
    // headers or a platform client. The client sits on the heap so that a test can destroy it in
    // the middle of a call with reset().
    std::unique_ptr<MediaServerHttpClient> client(MediaServerHttpClientOptions options = {})
    {
        if (options.baseUrl.isEmpty())
            options.baseUrl = server.baseUrl().toString();
        return std::make_unique<MediaServerHttpClient>(std::move(options));
    }

    FakeHttpServer server;
};

// ---------------------------------------------------------------------------

TEST_F(HttpClientTest, JoinsBaseAndPathWithOneSlashAndSendsTheQueryBytesAsEncoded)
{
    struct Case
    {
        const char *base;
        const char *path;
        const char *expected;
    };
    // The first four rows cover each mix of a slash at the end of the base and at the start of the
    // path. For "//x" one slash comes off, leaving "/x", and the joining slash makes it "//x"
    // again. An absolute URL takes the place of the base altogether.
    const Case cases[] = {
            {"http://h:1/base", "x", "http://h:1/base/x"},
            {"http://h:1/base/", "x", "http://h:1/base/x"},
            {"http://h:1/base", "/x", "http://h:1/base/x"},
            {"http://h:1/base/", "/x", "http://h:1/base/x"},
            {"http://h:1", "//x", "http://h:1//x"}, // only one leading slash is removed
            {"http://h:1", "https://other/y?a=1", "https://other/y?a=1"},
    };
    for (const Case &c : cases) {
        // Only buildUri is called on this client, so the made-up host "h" is never contacted.
        MediaServerHttpClient client({.baseUrl = QString::fromUtf8(c.base)});
        EXPECT_EQ(client.buildUri(QString::fromUtf8(c.path)).toString(), QString::fromUtf8(c.expected)) << c.path;
    }

    server.on("GET", QStringLiteral("/library/all"), ScriptedResponse::json("{}"));
    auto http = client();
    MediaServerRequestOptions options;
    // A list gives one pair for each element in order, so {1, 4} becomes type=1&type=4, and a
    // nullopt value drops its name as well. The "&" inside the title has to become %26 or it would
    // split the pair, and "é" goes out as its two UTF-8 bytes, %C3%A9.
    options.queryParameters = {{QStringLiteral("type"), QList<QueryValue>{1, 4}},
                               {QStringLiteral("title"), QStringLiteral("Tom & Jerry (1940)!")},
                               {QStringLiteral("skip"), std::nullopt},
                               {QStringLiteral("sort"), QStringLiteral("a~b*'c")},
                               {QStringLiteral("name"), QStringLiteral("Amélie")}};
    runTask(http->get(QStringLiteral("/library/all"), options));
    // An absolute path keeps its own query; the parameters follow after "&".
    MediaServerRequestOptions more;
    more.queryParameters = {{QStringLiteral("b"), QStringLiteral("x y")}};
    // The %2F must reach the server as it stands; decoding and re-encoding the query could turn it
    // into a bare "/".
    runTask(http->get(server.url(QStringLiteral("/library/all?a=%2F")).toString(), more));
    // With its one parameter dropped the target must not keep a lone "?". The path also lacks its
    // leading slash, which the join puts in.
    runTask(http->get(QStringLiteral("library/all"), {.queryParameters = {{QStringLiteral("none"), std::nullopt}}}));

    // ASSERT, because the lines below index the first three requests.
    ASSERT_EQ(server.requests().size(), 3);
    EXPECT_EQ(server.requests()[0].target,
              "/library/all?type=1&type=4&title=Tom%20%26%20Jerry%20(1940)!&sort=a~b*'c&name=Am%C3%A9lie");
    EXPECT_EQ(server.requests()[1].target, "/library/all?a=%2F&b=x%20y");
    EXPECT_EQ(server.requests()[2].target, "/library/all");
}

TEST_F(HttpClientTest, DecodesBodiesByContentType)
{
    struct Case
    {
        const char *contentType;
        QByteArray body;
        bool json;
        bool none;
    };
    // The media type is matched without regard to case or parameters, and a "+json" suffix counts
    // as JSON. Any other type, or none, gives text.
    const Case cases[] = {
            {"Application/JSON; charset=utf-8", R"({"a":[1,2.5,"x",true,null]})", true, false},
            {"application/vnd.api+json", "[1]", true, false},
            {"text/xml", "<a/>", false, false},
            {"application/json", "", false, true}, // an empty body is none, even for JSON
            {"", "plain words", false, false},
    };
    auto http = client();
    for (const Case &c : cases) {
        ScriptedResponse response = ScriptedResponse::withStatus(200);
        response.body = c.body;
        // The row with the empty type sets no Content-Type on its response, which is how the
        // untyped body is tested.
        if (*c.contentType)
            response.header("Content-Type", c.contentType);
        server.enqueue("GET", QStringLiteral("/body"), response);
        const MediaServerResponse r = runTask(http->get(QStringLiteral("/body")));
        EXPECT_EQ(r.data.isJson(), c.json) << c.contentType;
        EXPECT_EQ(r.data.isNone(), c.none) << c.contentType;
        if (!c.json && !c.none)
            EXPECT_EQ(r.data.text(), QString::fromUtf8(c.body));
    }
    server.on("GET", QStringLiteral("/doc"), ScriptedResponse::json(R"({"a":[1,2.5,"x",true,null]})"));
    const MediaServerResponse r = runTask(http->get(QStringLiteral("/doc")));
    const QList<JsonValue> a = r.data.json().member("a").list();
    ASSERT_EQ(a.size(), 5);
    EXPECT_EQ(a[0].integer(), 1);
    EXPECT_EQ(a[0].real(), std::nullopt); // integers and reals stay apart
    EXPECT_EQ(a[1].real(), 2.5);
    EXPECT_EQ(a[1].integer(), std::nullopt);
    EXPECT_EQ(a[2].text(), QStringLiteral("x"));
    EXPECT_EQ(a[3].boolean(), true);
    EXPECT_TRUE(a[4].isNull());
    // A member that is absent reads as null instead of failing, so isNull() alone does not tell it
    // from a member that is present with the value null.
    EXPECT_TRUE(r.data.json().member("missing").isNull());
    EXPECT_EQ(r.headers.value(QStringLiteral("content-type")), QStringLiteral("application/json"));
    // Nothing redirected this call, so the URL that answered is the one that was asked for.
    EXPECT_EQ(r.finalUrl, r.requestUri);
}

TEST_F(HttpClientTest, UnreadableJsonFailsAsUnknownWithTheBodyText)
{
    // Pins the nesting limit from both sides: 256 arrays inside one another still parse, 257 are
    // refused like malformed text.
    const QByteArray deepest = QByteArray(256, '[') + QByteArray(256, ']');
    const QByteArray tooDeep = QByteArray(257, '[') + QByteArray(257, ']');
    server.on("GET", QStringLiteral("/deepest"), ScriptedResponse::json(deepest));
    // Broken JSON under an error status: the decode failure is what the caller sees, but the
    // exception still carries the 502 and the raw text.
    server.on("GET", QStringLiteral("/bad"), ScriptedResponse::json("{not json", 502));
    server.on("GET", QStringLiteral("/deep"), ScriptedResponse::json(tooDeep));
    auto http = client();

    EXPECT_TRUE(runTask(http->get(QStringLiteral("/deepest"))).data.isJson());
    for (const char *path : {"/bad", "/deep"}) {
        const MediaServerHttpException e = httpFailureOf(http->get(QString::fromUtf8(path)));
        EXPECT_EQ(e.type(), MediaServerHttpErrorType::unknown);
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Failed to decode response body: ")))
                << e.message().toStdString();
        // ASSERT guards the dereference on the next line, as the response data is optional.
        ASSERT_TRUE(e.responseData());
        EXPECT_TRUE(e.responseData()->isText());
    }
    const MediaServerHttpException bad = httpFailureOf(http->get(QStringLiteral("/bad")));
    EXPECT_EQ(bad.statusCode(), 502);
    EXPECT_EQ(bad.responseData()->text(), QStringLiteral("{not json"));
}

// A 404 comes back from get() as an ordinary response with its body decoded. It becomes an
// exception only when the caller passes the response to throwIfHttpError.
TEST_F(HttpClientTest, StatusIsAnAnswerAndThrowIfHttpErrorTurnsFourHundredsIntoErrors)
{
    server.on("GET", QStringLiteral("/missing"), ScriptedResponse::json(R"({"error":"gone"})", 404));
    auto http = client();
    const MediaServerResponse r = runTask(http->get(QStringLiteral("/missing")));
    EXPECT_EQ(r.statusCode, 404);
    try {
        throwIfHttpError(r);
        // FAIL leaves the test by returning, not by throwing, so with GoogleTest's default
        // settings the catch below does not swallow it.
        FAIL() << "no error";
    } catch (const MediaServerHttpException &e) {
        EXPECT_EQ(e.type(), MediaServerHttpErrorType::unknown);
        EXPECT_EQ(e.message(), QStringLiteral("HTTP 404"));
        EXPECT_EQ(e.statusCode(), 404);
        EXPECT_EQ(e.responseData()->json().member("error").text(), QStringLiteral("gone"));
        // The text names the host and the path but leaves out the scheme and the port.
        EXPECT_EQ(e.toString(), QStringLiteral("MediaServerHttpException(unknown: HTTP 404: 127.0.0.1/missing)"));
    }
    // Qt reports 400 and 418 as protocol errors: they are answers all the same.
    for (int status : {400, 418, 429, 503}) {
        // Registering the same route again replaces its answer, so each pass sees its own status.
        server.on("GET", QStringLiteral("/status"), ScriptedResponse::json(R"({"error":"no"})", status));
        const MediaServerResponse answered = runTask(http->get(QStringLiteral("/status")));
        EXPECT_EQ(answered.statusCode, status);
        EXPECT_EQ(answered.data.json().member("error").text(), QStringLiteral("no")) << status;
    }
    // Reuses the 404 response with only the status changed: 399 must pass, whatever the body says.
    MediaServerResponse fine = r;
    fine.statusCode = 399;
    EXPECT_NO_THROW(throwIfHttpError(fine));
}

TEST_F(HttpClientTest, StalledHeadOrBodyFailsAfterItsNamedTimeout)
{
    // The timeouts run on this clock, so two minutes pass without waiting. It is declared before
    // the scope that installs it, and locals are destroyed in reverse order, so it outlives that
    // scope.
    ManualClock clock;
    ScopedClock scoped(clock);
    auto body = QByteArray(1000, 'x');
    server.on("GET", QStringLiteral("/x"), ScriptedResponse::hang());
    // Sends the head and 10 of the 1000 bytes, then nothing more. That moves the call into its
    // receive phase and leaves it there.
    server.on("GET", QStringLiteral("/slow"), ScriptedResponse::text(body).stallAfter(10));
    auto http = client();

    struct Case
    {
        const char *path;
        std::optional<qint64> timeoutMs;
        qint64 waitFor; // the phase's limit
        const char *message;
    };
    // Without a timeout of its own a call has 10 s until the head arrives and 120 s for the body;
    // timeoutMs replaces either limit. "/x" is accepted by the server but never answered, and that
    // still counts as the connect phase.
    const Case cases[] = {
            {"/x", std::nullopt, 10'000, "GET /x connect timed out"},
            {"/slow", std::nullopt, 120'000, "GET /slow receive timed out"},
            {"/x", 5'000, 5'000, "GET /x connect timed out"},
            {"/slow", 5'000, 5'000, "GET /slow receive timed out"},
    };
    for (const Case &c : cases) {
        // Requests pile up over the passes, so the wait below compares with the count before this
        // one.
        const qsizetype before = server.requests().size();
        auto call = test::start(http->get(QString::fromUtf8(c.path), {.timeoutMs = c.timeoutMs}));
        ASSERT_TRUE(test::spinUntil([&] { return server.requests().size() > before; }));
        // The receive phase begins once the head is in: give the loopback
        // transfer a moment (no clock time passes), then its timer is the one left.
        if (QByteArray(c.path) == "/slow")
            test::spinUntil([] { return false; }, 300);
        // No clock time has passed since the call began, so the nearest timer shows the whole
        // limit. For the first "/slow" row a value of 10'000 here would mean that the connect
        // timer is still armed.
        ASSERT_EQ(clock.msToNextTimer(), c.waitFor) << c.message;
        // Checks the limit to the millisecond: after 9'999 of 10'000 the call must still be
        // pending, and the one that follows ends it.
        clock.advance(c.waitFor - 1);
        test::drainEvents();
        EXPECT_FALSE(call->done) << c.message;
        clock.advance(1);
        ASSERT_TRUE(test::spinUntil([&] { return call->done; }));
        const MediaServerHttpException e = httpFailureOf(call->error);
        EXPECT_EQ(e.type(), MediaServerHttpErrorType::connectionTimeout);
        EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
    }
    EXPECT_EQ(http->activeRequests(), 0);
}

TEST_F(HttpClientTest, CloseFailsPendingAndLaterCallsAsCancelled)
{
    server.on("GET", QStringLiteral("/hang"), ScriptedResponse::hang());
    auto http = client();
    auto pending = test::start(http->get(QStringLiteral("/hang")));
    // Waits until the request has reached the server, so that close() meets a call in flight and
    // not one still to be sent.
    ASSERT_TRUE(test::spinUntil([&] { return server.requests().size() == 1; }));
    http->close();
    ASSERT_TRUE(test::spinUntil([&] { return pending->done; }));
    // The second element of the list makes a new call, after close(), and it must fail with the
    // same type and message as the pending one.
    for (const MediaServerHttpException &e :
         {httpFailureOf(pending->error), httpFailureOf(http->get(QStringLiteral("/hang")))}) {
        EXPECT_EQ(e.type(), MediaServerHttpErrorType::cancelled);
        EXPECT_EQ(e.message(), QStringLiteral("HTTP client is closing"));
    }
    EXPECT_EQ(server.requests().size(), 1); // nothing sent after the close
    EXPECT_TRUE(http->isClosing());
}

TEST_F(HttpClientTest, CallerAbortWhileTheBodyIsReadCancels)
{
    // The body stalls after 100 of 5000 bytes, so the call cannot finish before the abort.
    server.on("GET", QStringLiteral("/slow"), ScriptedResponse::text(QByteArray(5000, 'y')).stallAfter(100));
    auto http = client();
    AbortController abort;
    auto call = test::start(http->get(QStringLiteral("/slow"), {.abort = &abort}));
    ASSERT_TRUE(test::spinUntil([&] { return server.requests().size() == 1; }));
    test::drainEvents();
    abort.abort();
    abort.abort(); // no further effect
    ASSERT_TRUE(test::spinUntil([&] { return call->done; }));
    EXPECT_EQ(httpFailureOf(call->error).type(), MediaServerHttpErrorType::cancelled);
    EXPECT_TRUE(abort.isAborted());
    EXPECT_THROW(abort.throwIfAborted(), MediaServerHttpException);

    // An already aborted controller cancels before anything is sent.
    EXPECT_EQ(httpFailureOf(http->get(QStringLiteral("/slow"), {.abort = &abort})).type(),
              MediaServerHttpErrorType::cancelled);
    // The count is still 1, which shows that the second call never reached the server.
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(HttpClientTest, AThousandAbortedRequestsLeaveNothingBehind)
{
    server.on("GET", QStringLiteral("/hang"), ScriptedResponse::hang());
    // The platform client is made here and handed in so that the test can read its own count too.
    // Both layers track requests, and both must be back at zero.
    auto platform = createPlatformClient(nullptr);
    auto http = client({.client = platform});
    // Shared by all the calls through a plain pointer. It is declared before the list of calls, so
    // it is destroyed after it.
    AbortController abort;
    std::vector<std::shared_ptr<test::Started<MediaServerResponse>>> calls;
    for (int i = 0; i < 1000; ++i)
        calls.push_back(test::start(http->get(QStringLiteral("/hang"), {.abort = &abort})));
    // Waits for the first request only, so the abort can meet calls at different stages, sent or
    // not.
    ASSERT_TRUE(test::spinUntil([&] { return !server.requests().isEmpty(); }));
    abort.abort();
    ASSERT_TRUE(test::spinUntil([&] { return std::ranges::all_of(calls, [](const auto &c) { return c->done; }); }));
    for (const auto &c : calls)
        EXPECT_EQ(httpFailureOf(c->error).type(), MediaServerHttpErrorType::cancelled);
    EXPECT_EQ(http->activeRequests(), 0);
    EXPECT_EQ(platform->trackedRequests(), 0);
}

TEST_F(HttpClientTest, DecodesLargeBodiesOffTheEventLoopAndSmallOnesInline)
{
    // A body decoded inline completes before the loop turns again; one decoded
    // on a worker lets the loop run a queued turn first.
    auto bodyOf = [](qsizetype size) {
        // The two brackets and two quotes take 4 bytes: a size of 51'200 means 51'196 letters.
        QByteArray body = "[\"" + QByteArray(size - 4, 'a') + "\"]";
        EXPECT_EQ(body.size(), size);
        return body;
    };
    // 51'200 bytes is the largest size decoded inline; a single byte more goes to a worker.
    for (const auto &[size, offLoop] : {std::pair<qsizetype, bool>{51'200, false}, {51'201, true}}) {
        bool turned = false;
        // Queued before the decode starts, so the flag tells whether the loop got a turn before
        // the result was there.
        runInNextTurn([&] { turned = true; });
        const ResponseData data = runTask(decodeResponseBody(bodyOf(size), "application/json"));
        EXPECT_EQ(turned, offLoop) << size;
        EXPECT_EQ(data.json().list().value(0).text()->size(), size - 4);
        // After an inline decode the queued turn is still pending and holds a reference to this
        // pass's flag. It has to run before the flag goes out of scope.
        test::drainEvents();
    }
    // The lone 0xFF byte becomes one replacement character, so 60'000 letters and one bad byte
    // give a text of 60'001.
    const ResponseData text = runTask(decodeResponseBody(QByteArray(60'000, 'b') + "\xff", "text/plain"));
    EXPECT_EQ(text.text().size(), 60'001); // malformed UTF-8 is replaced, never an error
}

TEST_F(HttpClientTest, AClientGoneWhileALargeBodyDecodesEndsItsRequestCancelled)
{
    // Every thread of the shared pool is held, so the body's decode waits in
    // the pool's queue while its client goes; then the pool is let go.
    QThreadPool &pool = *QThreadPool::globalInstance();
    // The blockers hold both semaphores by reference. The waitForDone below makes sure that they
    // have finished before these locals go.
    QSemaphore held;
    QSemaphore release;
    const int threads = pool.maxThreadCount();
    for (int i = 0; i < threads; ++i)
        pool.start([&] {
            held.release();
            release.acquire();
        });
    // Each blocker releases one permit once it is running, so taking all of them proves that no
    // pool thread is free.
    ASSERT_TRUE(held.tryAcquire(threads, 30'000));
    // Twice the inline limit in letters, so the decode has to go through the pool.
    const QByteArray large = "[\"" + QByteArray(kInlineDecodeLimit * 2, 'a') + "\"]";
    server.on("GET", QStringLiteral("/large"), ScriptedResponse::json(large));
    auto http = client();
    auto call = test::start(http->get(QStringLiteral("/large")));
    // The answer's log line comes right before its decode is handed to the pool.
    ASSERT_TRUE(test::spinUntil([&] { return test::loggedContaining(QStringLiteral("/large → 200")); }));
    // The client must go before the pool is let go; the other way round the decode could finish
    // while the client is still there, and the test would miss its case.
    http.reset();
    release.release(threads);
    // Returns once the blockers and the queued decode have run. The result then finds its client
    // gone, and the call must end as cancelled instead of delivering data.
    pool.waitForDone();
    ASSERT_TRUE(test::spinUntil([&] { return call->done; }));
    EXPECT_EQ(httpFailureOf(call->error).type(), MediaServerHttpErrorType::cancelled);
}

TEST_F(HttpClientTest, CredentialsNeverFollowARedirectToAnotherOrigin)
{
    // A second server on its own port, which is enough to make it another origin.
    FakeHttpServer other;
    other.on("GET", QStringLiteral("/there"), ScriptedResponse::text("moved"));
    server.on("GET", QStringLiteral("/here"), ScriptedResponse::text("same"));
    server.on("GET", QStringLiteral("/away"),
              ScriptedResponse::withStatus(302).header("Location", other.url(QStringLiteral("/there")).toEncoded()));
    server.on("GET", QStringLiteral("/near"), ScriptedResponse::withStatus(301).header("Location", "/here"));
    server.on("GET", QStringLiteral("/loop"), ScriptedResponse::withStatus(302).header("Location", "/loop"));
    auto http = client({.defaultHeaders = {{QStringLiteral("X-Plex-Token"), QStringLiteral("secret")},
                                           {QStringLiteral("Accept"), QStringLiteral("application/json")}}});

    const MediaServerResponse near = runTask(http->get(QStringLiteral("/near")));
    EXPECT_EQ(near.finalUrl, server.url(QStringLiteral("/here")));
    // A redirect within the same origin keeps the token.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/here")).value(0).header("X-Plex-Token"), "secret");

    const MediaServerResponse away = runTask(http->get(QStringLiteral("/away")));
    EXPECT_EQ(away.data.text(), QStringLiteral("moved"));
    EXPECT_EQ(away.finalUrl, other.url(QStringLiteral("/there")));
    // value(0) gives an empty request if none arrived, and that would pass the missing-token check
    // too. The Accept check after it proves that a real request came with its other default
    // header.
    const test::RecordedRequest there = other.requests().value(0);
    EXPECT_TRUE(there.header("X-Plex-Token").isNull());
    EXPECT_EQ(there.header("Accept"), "application/json");

    const MediaServerHttpException loop = httpFailureOf(http->get(QStringLiteral("/loop")));
    EXPECT_EQ(loop.type(), MediaServerHttpErrorType::connectionError);
    // The first request plus each redirect that was followed; the next one is refused as a
    // connection error.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/loop")).size(), 1 + kMaxRedirects);
}

TEST_F(HttpClientTest, HttpsVerifiesTheServerCertificate)
{
    FakeHttpServer tls(FakeHttpServer::Mode::https);
    tls.on("GET", QStringLiteral("/x"), ScriptedResponse::json("[]"));
    // Both clients talk to the same server. This one is given the server's own TLS configuration
    // and succeeds, while the plain one below does not know the certificate and has to fail.
    MediaServerHttpClient trusting({.baseUrl = tls.baseUrl().toString(),
                                    .client = createPlatformClient(nullptr, tls.clientSslConfiguration())});
    EXPECT_TRUE(runTask(trusting.get(QStringLiteral("/x"))).data.isJson());

    MediaServerHttpClient plain({.baseUrl = tls.baseUrl().toString()});
    EXPECT_EQ(httpFailureOf(plain.get(QStringLiteral("/x"))).type(), MediaServerHttpErrorType::connectionError);
}

TEST_F(HttpClientTest, RequestLogLineHidesTheEndpointAndTokens)
{
    setLoggerLevel(true);
    // Earlier tests in the process may have logged GET lines, and the search below would pick
    // those up.
    MemoryLogOutput::clearLogs();
    server.on("GET", QStringLiteral("/library/sections"), ScriptedResponse::json("{}"));
    auto http = client();
    runTask(http->get(QStringLiteral("/library/sections"),
                      {.queryParameters = {{QStringLiteral("X-Plex-Token"), QStringLiteral("abcdef123456")}}}));
    // Stays empty if no GET line was logged. The startsWith check then fails, which matters
    // because the two EXPECT_FALSE checks would pass on an empty line.
    QString line;
    for (const LogEntry &entry : MemoryLogOutput::getLogs())
        if (entry.message.startsWith(u"GET "))
            line = entry.message;
    EXPECT_TRUE(line.startsWith(QStringLiteral("GET [endpoint]/library/sections?X-Plex-Token="))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral(" → 200 ("))) << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral("abcdef123456")));
    EXPECT_FALSE(line.contains(QStringLiteral("127.0.0.1")));
}

TEST_F(HttpClientTest, DownloadReplacesTheTargetOnlyWithAWholeBody)
{
    test::TempDataRoot root;
    // The test does not create the "sub" folder itself.
    const QString target = root.paths().cacheDir() + QStringLiteral("/sub/file.bin");
    const QByteArray payload(200'000, 'n');
    server.on("GET", QStringLiteral("/file"), ScriptedResponse::text(payload));
    server.on("GET", QStringLiteral("/gone"), ScriptedResponse::text("no", 404));
    auto http = client();

    runTask(http->downloadFile(QStringLiteral("/file"), target));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), payload);
    // Closed before the next download aims at the same path, because some platforms do not let an
    // open file be replaced. The object is opened again at the end.
    file.close();

    const QString missing = root.paths().cacheDir() + QStringLiteral("/other.bin");
    // Unlike get(), a download treats the 404 as a failure: its body must end up neither in the
    // target nor in the ".download" file beside it.
    const MediaServerHttpException e = httpFailureOf(http->downloadFile(QStringLiteral("/gone"), missing));
    EXPECT_EQ(e.message(), QStringLiteral("HTTP 404"));
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_FALSE(QFile::exists(missing + QStringLiteral(".download")));

    // A body that breaks off keeps the old file and leaves no partial one.
    server.on("GET", QStringLiteral("/broken"), ScriptedResponse::text(QByteArray(1000, 'z')).stallAfter(10));
    auto call = test::start(http->downloadFile(QStringLiteral("/broken"), target));
    // The partial file shows that the body has begun to arrive, so close() breaks off a transfer
    // under way.
    ASSERT_TRUE(test::spinUntil([&] { return QFile::exists(target + QStringLiteral(".download")); }));
    http->close();
    ASSERT_TRUE(test::spinUntil([&] { return call->done; }));
    EXPECT_EQ(httpFailureOf(call->error).type(), MediaServerHttpErrorType::cancelled);
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".download")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), payload);
}

// The child half of the crash test: downloads until it is killed.
TEST(DownloadCrash, DownloaderChild)
{
    // The parent passes the job through the environment. In an ordinary run the variable is unset
    // and the test skips itself.
    const QString url = qEnvironmentVariable("ZORVAN_DOWNLOAD_CHILD_URL");
    if (url.isEmpty())
        GTEST_SKIP() << "only runs as the child of KilledMidTransferLeavesTheOldOrTheNewFile";
    MediaServerHttpClient http;
    // A failed download throws out of the test body, which GoogleTest turns into a failed test and
    // a non-zero exit code for the parent to see.
    runTask(http.downloadFile(url, qEnvironmentVariable("ZORVAN_DOWNLOAD_CHILD_TARGET")));
}

TEST(DownloadCrash, KilledMidTransferLeavesTheOldOrTheNewFile)
{
    test::TempDataRoot root;
    const QString target = root.paths().cacheDir() + QStringLiteral("/media.bin");
    // The two bodies differ in letter and in length, so a mixed or cut file equals neither.
    const QByteArray oldBody(150'000, 'o');
    const QByteArray newBody(300'000, 'n');
    FakeHttpServer server;
    // The "<missing>" text matches neither body, so a target that has vanished shows up as a
    // failure of its own.
    auto readTarget = [&] {
        QFile file(target);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    };
    // Kill points: before the head, after the head, a third, two thirds, all but one byte.
    const qsizetype points[] = {-1, 0, newBody.size() / 3, 2 * newBody.size() / 3, newBody.size() - 1};
    // With 300'000 new bytes the points are -1, 0, 100'000, 200'000 and 299'999. A negative one
    // means that the server never answers.
    for (const qsizetype sent : points) {
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write(oldBody);
        old.close();
        // The wait for a negative point looks for any request at all, so those of earlier passes
        // must be gone.
        server.clearRequests();
        server.on("GET", QStringLiteral("/media"),
                  sent < 0 ? ScriptedResponse::hang() : ScriptedResponse::text(newBody).stallAfter(sent));

        QProcess child;
        // Starts from this process's environment, so that the child keeps the library paths and
        // settings it needs to run.
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZORVAN_DOWNLOAD_CHILD_URL"), server.url(QStringLiteral("/media")).toString());
        env.insert(QStringLiteral("ZORVAN_DOWNLOAD_CHILD_TARGET"), target);
        child.setProcessEnvironment(env);
        // Starts this same test binary with a filter that leaves only the child test to run.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=DownloadCrash.DownloaderChild")});
        ASSERT_TRUE(child.waitForStarted(10000));
        const QString partial = target + QStringLiteral(".download");
        // Has to turn the event loop rather than block on the child, because the server that feeds
        // the child lives in this process.
        ASSERT_TRUE(test::spinUntil(
                [&] {
                    if (sent < 0)
                        return !server.requests().isEmpty();
                    // QFileInfo caches what it reads, so new objects are made on each check to see
                    // the current size. At point 0 the existence of the file is enough.
                    return QFileInfo(partial).exists() && QFileInfo(partial).size() >= sent;
                },
                30000))
                << sent;
        child.kill(); // SIGKILL mid-transfer
        // The child must be gone before the target is read, or it could still be writing.
        child.waitForFinished(10000);
        // The old body is expected at each point, even with 299'999 of 300'000 bytes written: the
        // target changes only after the last byte.
        EXPECT_EQ(readTarget(), oldBody) << "killed after " << sent << " bytes";
    }

    // Run to the end, the new file replaces the old one whole.
    server.on("GET", QStringLiteral("/media"), ScriptedResponse::text(newBody));
    // The last kill left a partial file behind, as a killed process cannot clean up. This run has
    // to cope with it and still produce exactly the new body.
    QProcess child;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZORVAN_DOWNLOAD_CHILD_URL"), server.url(QStringLiteral("/media")).toString());
    env.insert(QStringLiteral("ZORVAN_DOWNLOAD_CHILD_TARGET"), target);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=DownloadCrash.DownloaderChild")});
    ASSERT_TRUE(test::spinUntil([&] { return child.state() == QProcess::NotRunning; }, 60000));
    // A child that skipped its test would exit with 0 as well, so the content check that follows
    // is the real proof.
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    EXPECT_EQ(readTarget(), newBody);
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".download")));
}

} // namespace

TEST_F(HttpClientTest, ByteReadsStopAtTheirCap)
{
    const auto c = client();
    const QByteArray body(100, 'b');
    server.on("GET", QStringLiteral("/bytes"), ScriptedResponse::text(body));

    // The cap is inclusive: 100 bytes pass under a cap of 100, and 99 refuses them.
    EXPECT_EQ(runTask(c->getBytes(QStringLiteral("/bytes"), std::nullopt, {}, 100)), body);
    // An announced length over the cap is refused from the head.
    const MediaServerHttpException refused = httpFailureOf(c->getBytes(QStringLiteral("/bytes"), std::nullopt, {}, 99));
    EXPECT_EQ(refused.message(), u"Response body exceeds 99 bytes");
    EXPECT_EQ(c->activeRequests(), 0);

    // A body that grows past the cap (whatever it announced) stops being read.
    std::exception_ptr error;
    try {
        // Calls readAll directly, without a client, so the failure has its own kind and is not a
        // MediaServerHttpException. It is therefore caught by hand instead of through
        // httpFailureOf.
        runTask(readAll(ByteStream::fromBytes(body), 60));
    } catch (...) {
        error = std::current_exception();
    }
    EXPECT_EQ(describeError(error).kind, u"ResponseTooLargeError");
    EXPECT_EQ(runTask(readAll(ByteStream::fromBytes(body), 100)), body);
}

// The default headers hold the server's token: a request for an absolute URL
// on another origin (another port of the same host as well) carries only the
// headers its caller names.
TEST_F(HttpClientTest, DefaultHeadersGoOnlyToTheServersOrigin)
{
    FakeHttpServer elsewhere;
    server.on("GET", QStringLiteral("/own"), ScriptedResponse::text("ok"));
    elsewhere.on("GET", QStringLiteral("/other"), ScriptedResponse::text("ok"));
    const auto c = client({.defaultHeaders = {{QStringLiteral("X-Plex-Token"), QStringLiteral("secret")}}});

    runTask(c->get(QStringLiteral("/own")));
    // An absolute URL on the server's own origin still gets the default headers; what decides is
    // the origin, not the form of the URL.
    runTask(c->get(server.url(QStringLiteral("/own")).toString()));
    MediaServerRequestOptions named;
    named.headers = {{QStringLiteral("X-Asked"), QStringLiteral("yes")}};
    runTask(c->get(elsewhere.url(QStringLiteral("/other")).toString(), named));
    // Byte reads must keep to the same rule as get().
    runTask(c->getBytes(elsewhere.url(QStringLiteral("/other")).toString()));

    ASSERT_EQ(server.requests().size(), 2);
    for (const test::RecordedRequest &request : server.requests())
        EXPECT_EQ(request.header("X-Plex-Token"), "secret");
    ASSERT_EQ(elsewhere.requests().size(), 2);
    for (const test::RecordedRequest &request : elsewhere.requests())
        EXPECT_TRUE(request.header("X-Plex-Token").isNull());
    // The calls ran one after the other, so the first request recorded is the one with the named
    // header.
    EXPECT_EQ(elsewhere.requests().first().header("X-Asked"), "yes");

    // "@host" after the base is a path on the server, never another host.
    EXPECT_EQ(c->buildUri(QStringLiteral("@127.0.0.1:1/x")).authority(), server.baseUrl().authority());
}

// Every answer has a cap: a body announced longer is not read, one that grows
// past it stops being read; both fail with a clear error. A request with a
// body of its own starts its transfer later than one without, and is held to
// its cap the same.
TEST_F(HttpClientTest, AnswersStopAtTheirCap)
{
    const auto c = client();
    server.on("GET", QStringLiteral("/endless"), ScriptedResponse::endless(QByteArray(4096, ' ')));
    server.on("POST", QStringLiteral("/endless"), ScriptedResponse::endless(QByteArray(64 * 1024, ' ')));
    // Announces 300 MiB and sends none of it, so the refusal can only come from the head. The
    // figure has to stay above both caps it is tested with, 100'000 and kMaxAnswerBytes.
    server.on("GET", QStringLiteral("/announced"),
              ScriptedResponse::text("").header("Content-Length", "314572800").stallAfter(0));
    MediaServerRequestOptions capped;
    capped.maxBytes = 100'000;
    EXPECT_EQ(httpFailureOf(c->get(QStringLiteral("/endless"), capped)).message(),
              u"Response body exceeds 100000 bytes");
    // What the loopback's socket buffers took before the reply was dropped:
    // a few MiB, more on a busy machine, never the endless rest.
    EXPECT_LT(server.endlessBytesSent(), 100'000 + 32 * 1024 * 1024);
    // The server's count runs on over both endless routes, so the POST is measured as the
    // difference from here.
    const qint64 sentBeforePost = server.endlessBytesSent();
    MediaServerRequestOptions posted;
    posted.body = QStringLiteral("{}");
    posted.maxBytes = 64LL * 1024 * 1024;
    EXPECT_EQ(httpFailureOf(c->post(QStringLiteral("/endless"), posted)).message(),
              QStringLiteral("Response body exceeds %1 bytes").arg(posted.maxBytes));
    // Allows the 64 MiB cap plus another 64 MiB for what the socket buffers took in before the
    // reply was dropped.
    EXPECT_LT(server.endlessBytesSent() - sentBeforePost, posted.maxBytes + 64LL * 1024 * 1024);
    EXPECT_EQ(httpFailureOf(c->get(QStringLiteral("/announced"), capped)).message(),
              u"Response body exceeds 100000 bytes");
    // Without a cap of its own an answer has the API cap.
    EXPECT_EQ(httpFailureOf(c->get(QStringLiteral("/announced"))).message(),
              QStringLiteral("Response body exceeds %1 bytes").arg(kMaxAnswerBytes));
    // Calls refused from the head and calls cut off in the body must both leave the active count.
    EXPECT_EQ(c->activeRequests(), 0);
}
