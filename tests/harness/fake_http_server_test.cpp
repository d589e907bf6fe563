/*
 * Runs the fake server against a real QNetworkAccessManager, over http and again over https. A
 * test first scripts answers per method and path, then sends requests through the fixture and
 * checks the reply or what the server recorded. Replies make progress only while the event loop
 * runs, so tests wait by spinning it with a condition. One separate test checks that a client
 * without the server's SSL configuration fails the handshake.
 */
#include "tests/support/event_loop.h"
#include "tests/support/fake_http_server.h"

#include "app/utils/clock.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <gtest/gtest.h>

#include <memory>

using namespace zorvan::test;
using Mode = FakeHttpServer::Mode;

namespace {

// Each test and mode gets a fresh server and client, so rules, queued responses and recorded
// requests do not carry over. `nam` is declared after `server` and so is destroyed first.
class FakeHttpServerTest : public ::testing::TestWithParam<Mode>
{
protected:
    FakeHttpServer server{GetParam()};
    QNetworkAccessManager nam;

    void SetUp() override { nam.setProxy(QNetworkProxy::NoProxy); }

    // For https the request must carry the server's own client configuration; without it the
    // handshake fails, as the last test shows.
    QNetworkRequest request(const QString &pathAndQuery) const
    {
        QNetworkRequest r(server.url(pathAndQuery));
        if (GetParam() == Mode::https)
            r.setSslConfiguration(server.clientSslConfiguration());
        return r;
    }

    // Takes ownership of the reply and spins until it is finished. If the wait fails, that is
    // recorded as a failure but the reply is still returned, so callers can go on without a null
    // check.
    static std::unique_ptr<QNetworkReply> finish(QNetworkReply *reply)
    {
        std::unique_ptr<QNetworkReply> owned(reply);
        EXPECT_TRUE(spinUntil([&] { return reply->isFinished(); }));
        return owned;
    }
};

TEST_P(FakeHttpServerTest, AnswersFromTheScriptAndRecordsRequests)
{
    EXPECT_EQ(server.baseUrl().host(), "127.0.0.1");
    server.on("GET", "/library/sections", ScriptedResponse::json(R"({"size":2})").header("X-Plex-Test", "1"));
    server.on("POST", "/echo", [](const RecordedRequest &r) {
        return ScriptedResponse::text(r.body + " " + r.query.queryItemValue("n").toUtf8() + " " + r.header("x-token"));
    });

    auto get = finish(nam.get(request("/library/sections?X-Plex-Token=abc")));
    EXPECT_EQ(get->error(), QNetworkReply::NoError) << get->errorString().toStdString();
    EXPECT_EQ(get->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_EQ(get->readAll(), R"({"size":2})");
    EXPECT_EQ(get->rawHeader("X-Plex-Test"), "1");

    QNetworkRequest post = request("/echo?n=7");
    post.setRawHeader("X-Token", "secret");
    post.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain");
    auto echoed = finish(nam.post(post, QByteArray("hello")));
    EXPECT_EQ(echoed->readAll(), "hello 7 secret");

    auto missing = finish(nam.get(request("/nowhere")));
    EXPECT_EQ(missing->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);

    // The request answered with 404 is recorded as well, which makes three. The check also guards
    // the index below.
    ASSERT_EQ(server.requests().size(), 3);
    const RecordedRequest &first = server.requests()[0];
    EXPECT_EQ(first.method, "GET");
    EXPECT_EQ(first.path, "/library/sections");
    EXPECT_EQ(first.query.queryItemValue("X-Plex-Token"), "abc");
    EXPECT_EQ(server.requestsTo("/echo").value(0).body, "hello");
    EXPECT_EQ(server.requestsTo("/echo").value(0).header("X-TOKEN"), "secret");
}

TEST_P(FakeHttpServerTest, RangedBytesAnswerTheAskedSlice)
{
    const QByteArray file = "0123456789";
    server.on("GET", "/file", [&](const RecordedRequest &r) { return ScriptedResponse::ranged(r, file); });
    struct Case
    {
        QByteArray range;
        int status;
        QByteArray body;
        QByteArray contentRange;
    };
    // Ranges include both ends: 2-4 of ten bytes is "234". An end past the data is cut to the last
    // byte (8-99 gives 8-9), a start at the size (10-) gives 416, and a range that cannot be
    // parsed is ignored and gives the whole file with 200.
    for (const Case &c : {Case{{}, 200, file, {}}, Case{"bytes=2-4", 206, "234", "bytes 2-4/10"},
                          Case{"bytes=7-", 206, "789", "bytes 7-9/10"}, Case{"bytes=8-99", 206, "89", "bytes 8-9/10"},
                          Case{"bytes=10-", 416, {}, "bytes */10"}, Case{"bytes=x-", 200, file, {}}}) {
        QNetworkRequest r = request("/file");
        if (!c.range.isEmpty())
            r.setRawHeader("Range", c.range);
        auto reply = finish(nam.get(r));
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), c.status) << c.range.data();
        EXPECT_EQ(reply->readAll(), c.body) << c.range.data();
        EXPECT_EQ(reply->rawHeader("Content-Range"), c.contentRange) << c.range.data();
        EXPECT_EQ(reply->rawHeader("Accept-Ranges"), "bytes");
    }
}

TEST_P(FakeHttpServerTest, QueuedResponsesComeFirstThenTheRule)
{
    server.on("GET", "/status", ScriptedResponse::text("up"));
    server.enqueue("GET", "/status", ScriptedResponse::withStatus(503));
    // An empty method matches the GET below; the two queued answers are used once each in the
    // order queued, whichever method they name.
    server.enqueue("", "/status", ScriptedResponse::withStatus(500));

    auto status = [&] {
        auto reply = finish(nam.get(request("/status")));
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    };
    EXPECT_EQ(status(), 503);
    EXPECT_EQ(status(), 500);
    EXPECT_EQ(status(), 200);
    EXPECT_EQ(status(), 200);
}

TEST_P(FakeHttpServerTest, ClosedConnectionIsANetworkError)
{
    // Every attempt is dropped (the client resends an unanswered GET on its own).
    server.on("GET", "/drop", ScriptedResponse::closeConnection());
    auto dropped = finish(nam.get(request("/drop")));
    EXPECT_EQ(dropped->error(), QNetworkReply::RemoteHostClosedError);
    EXPECT_GE(server.requestsTo("/drop").size(), 1);
}

TEST_P(FakeHttpServerTest, DelayRunsOnTheAppClockAndHangNeverAnswers)
{
    zorvan::ManualClock clock;
    zorvan::ScopedClock scoped(clock);
    server.on("GET", "/slow", ScriptedResponse::text("finally").after(10'000));
    server.on("GET", "/hang", ScriptedResponse::hang());

    // Not passed to finish(), which would wait for an answer that cannot come before the clock is
    // moved.
    std::unique_ptr<QNetworkReply> slow(nam.get(request("/slow")));
    std::unique_ptr<QNetworkReply> hung(nam.get(request("/hang")));
    // Both requests must have arrived before the clock moves, or the delay would start counting
    // after the advance and `slow` would stay unfinished.
    ASSERT_TRUE(spinUntil([&] { return server.requests().size() == 2; }));
    drainEvents();
    EXPECT_FALSE(slow->isFinished());

    clock.advance(10'000);
    ASSERT_TRUE(spinUntil([&] { return slow->isFinished(); }));
    EXPECT_EQ(slow->readAll(), "finally");

    drainEvents();
    EXPECT_FALSE(hung->isFinished());
    hung->abort();
    EXPECT_EQ(hung->error(), QNetworkReply::OperationCanceledError);
}

INSTANTIATE_TEST_SUITE_P(BothModes, FakeHttpServerTest, ::testing::Values(Mode::http, Mode::https),
                         [](const auto &info) { return info.param == Mode::http ? "http" : "https"; });

TEST(FakeHttpsServer, IsNotTrustedWithoutTheTestCa)
{
    FakeHttpServer server(Mode::https);
    server.on("GET", "/", ScriptedResponse::text("secret"));
    QNetworkAccessManager nam;
    nam.setProxy(QNetworkProxy::NoProxy);
    std::unique_ptr<QNetworkReply> reply(nam.get(QNetworkRequest(server.url("/"))));
    ASSERT_TRUE(spinUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->error(), QNetworkReply::SslHandshakeFailedError);
    // The handshake fails before any HTTP is sent, so nothing is recorded.
    EXPECT_TRUE(server.requests().isEmpty());
}

} // namespace
