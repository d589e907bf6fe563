// The complete-answer request of the code outside the media-server clients
// (trackers, Seerr, Discover, id mappings), against a hostile loopback server.

#include "app/utils/http/abortable_http_request.h"
#include "app/utils/http/managed_http_client.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/oversized_answers.h"

#include <gtest/gtest.h>

using namespace zorvan;
using zorvan::test::failureOf;
using zorvan::test::runTask;
using zorvan::test::ScriptedResponse;

namespace {

class AbortableHttpRequestTest : public ::testing::Test
{
protected:
    ~AbortableHttpRequestTest() override { client->close(); }

    QCoro::Task<HttpResponse> get(const QString &path, std::optional<qint64> maxBytes = std::nullopt)
    {
        AbortableHttpRequest request{
                .url = server.url(path), .operationName = QStringLiteral("Test"), .timeoutMs = 60'000};
        if (maxBytes)
            request.maxBytes = *maxBytes;
        return sendAbortableHttpRequest(*client, std::move(request));
    }

    test::FakeHttpServer server;
    std::shared_ptr<ManagedHttpClient> client = createPlatformClient(nullptr);
};

} // namespace

// Every answer is held to the answer cap: one announced longer is not read at
// all, one that grows past it stops being read; both fail with a clear error.
TEST_F(AbortableHttpRequestTest, AnAnswerPastTheCapFailsAndStopsBeingRead)
{
    test::expectOversizedAnswersFail(server, "GET", QStringLiteral("/big"),
                                     [this] { return failureOf(get(QStringLiteral("/big"))); });
    EXPECT_TRUE(test::spinUntil([this] { return client->trackedRequests() == 0; }));
}

// A caller may hold its answers to a smaller cap; an answer at the cap is whole.
TEST_F(AbortableHttpRequestTest, AnAnswerUpToItsOwnCapIsWhole)
{
    server.on("GET", QStringLiteral("/ok"), ScriptedResponse::text(QByteArray(1000, 'x')));
    server.on("GET", QStringLiteral("/endless"), ScriptedResponse::endless(QByteArray(4096, ' ')));
    EXPECT_EQ(runTask(get(QStringLiteral("/ok"), 1000)).body, QByteArray(1000, 'x'));
    EXPECT_EQ(describeError(failureOf(get(QStringLiteral("/ok"), 999))).text, u"Response body exceeds 999 bytes");
    EXPECT_EQ(describeError(failureOf(get(QStringLiteral("/endless"), 100'000))).text,
              u"Response body exceeds 100000 bytes");
    EXPECT_LT(server.endlessBytesSent(), 100'000 + 32 * 1024 * 1024); // with what the sockets buffer
}
