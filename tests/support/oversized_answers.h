#pragma once

// The ways a hostile server's answer outgrows the answer cap, for the tests of
// every client that reads answers into memory.

#include "app/utils/errors.h"
#include "app/utils/http/streamed_http_client.h"
#include "tests/support/fake_http_server.h"

#include <gtest/gtest.h>

#include <QList>

namespace zorvan::test {

struct OversizedAnswer
{
    const char *name;
    ScriptedResponse response;
};

// An answer announced far past the cap (its head only, as a 400 MB body would
// start), and one that never ends (chunked, as fast as the client reads).
inline QList<OversizedAnswer> oversizedAnswers(QByteArray contentType = "application/json")
{
    ScriptedResponse announced;
    announced.header("Content-Type", contentType).header("Content-Length", "419430400").stallAfter(0);
    return {
            {"announced 400 MB", announced},
            {"endless", ScriptedResponse::endless(QByteArray(64 * 1024, ' '), contentType)},
    };
}

// Answers `method` `path` with each oversized answer in turn and checks that
// `call` fails with the cap's error and that the server could send little
// more than the cap (what its socket queue and the kernel buffer) before the
// client stopped reading.
template <typename Call>
void expectOversizedAnswersFail(FakeHttpServer &server, const QByteArray &method, const QString &path, Call call)
{
    for (const OversizedAnswer &answer : oversizedAnswers()) {
        SCOPED_TRACE(answer.name);
        server.on(method, path, answer.response);
        const qint64 sentBefore = server.endlessBytesSent();
        const std::exception_ptr failure = call();
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(describeError(failure).text, ResponseTooLargeError(kMaxAnswerBytes).message());
        EXPECT_LT(server.endlessBytesSent() - sentBefore, kMaxAnswerBytes + 64LL * 1024 * 1024);
    }
}

} // namespace zorvan::test
