/*
 * Tests two ways of combining a server call with stored JSON rows: network first with the cache as
 * fallback, and cache first with the network as fallback. A FakeServer supplies the response and
 * builds the fetch description, whose two parsers put "cached " or "network " before the JSON, so
 * the result text shows which source was used. Rows are keyed by scope and path and live in the
 * test database. Log lines are captured where a failure is meant to be reported but not thrown.
 */
#include "app/services/servers/media_server_cache_mixin.h"

#include "app/exceptions/media_server_exceptions.h"
#include "tests/app/database/database_test_support.h"
#include "tests/support/database_api_cache.h"

#include <functional>
#include <string>
#include <vector>

using namespace zorvan;
using zorvan::test::LogCapture;
using zorvan::test::runTask;

namespace {

struct FakeResponse
{
    int status = 200;
    std::optional<Json> body;
};

// The fake call returns a 500 as a normal response, so it takes this function to turn a status of
// 400 or more into an exception. It stands beside FakeResponse, where argument-dependent lookup
// can find it from a template that knows just the response type.
void throwIfHttpError(const FakeResponse &response)
{
    if (response.status >= 400)
        throw MediaServerHttpException(MediaServerHttpErrorType::unknown,
                                       QStringLiteral("HTTP ") + QString::number(response.status), response.status);
}

// Sorts a body into three outcomes: nothing for a missing or null body, the object itself, or the
// type name of other JSON. The name is what the log shows for a list, as in "Unexpected response
// type for /list: array".
CacheableBody cacheableBody(const FakeResponse &response)
{
    if (!response.body || response.body->is_null())
        return {};
    if (response.body->is_object())
        return {.object = *response.body};
    return {.otherTypeName = QString::fromUtf8(response.body->type_name())};
}

// A server call that answers, or fails, as told, and counts its calls.
struct FakeServer
{
    std::function<FakeResponse()> answer;
    int calls = 0;

    static QCoro::Task<FakeResponse> respond(FakeServer *server)
    {
        ++server->calls;
        co_return server->answer();
    }

    // The network call captures this server by pointer, so the server must outlive the fetch and
    // the task that runs it.
    CachedFetch<QString, FakeResponse> fetch(const char *path = "/library/sections")
    {
        return {.path = QString::fromLatin1(path),
                .networkCall = [this] { return respond(this); },
                .cacheParser =
                        [](const Json &cached) {
                            return QStringLiteral("cached ") + QString::fromStdString(cached.dump());
                        },
                .responseParser =
                        [](const FakeResponse &r) {
                            // A successful status is not enough: {"w":1} with status 200 fails
                            // here, which gives the malformed-body case. An array has no key "v"
                            // either, so the list test replaces this parser.
                            if (!r.body || !r.body->contains("v"))
                                throw FormatException(QStringLiteral("malformed body"));
                            return QStringLiteral("network ") + QString::fromStdString(r.body->dump());
                        }};
    }
};

const QString kScope = QStringLiteral("srv");

std::function<bool(const std::exception_ptr &)> onlyUnreachable()
{
    // An exception_ptr cannot be inspected directly, so it is rethrown and sorted by the catch
    // clauses. The 404 case carries the type unknown and gives false, as do exceptions of other
    // classes.
    return [](const std::exception_ptr &error) {
        try {
            std::rethrow_exception(error);
        } catch (const MediaServerHttpException &e) {
            return e.type() == MediaServerHttpErrorType::connectionError
                    || e.type() == MediaServerHttpErrorType::connectionTimeout;
        } catch (...) {
            return false;
        }
    };
}

class CacheBackedFetchTest : public test::DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // The cache works on the base fixture's database, so it is made after the base set-up and
        // released before the base tear-down.
        cache = std::make_shared<test::DatabaseApiCache>(database);
    }
    void TearDown() override
    {
        cache.reset();
        DatabaseTest::TearDown();
    }
    std::shared_ptr<test::DatabaseApiCache> cache;
};

} // namespace

TEST_F(CacheBackedFetchTest, NetworkFirstFallsBackToTheCachedRowOnlyWhenAllowed)
{
    const Json row = {{"v", "old"}};
    const auto unreachable = []() -> FakeResponse {
        throw MediaServerHttpException(MediaServerHttpErrorType::connectionError, QStringLiteral("refused"));
    };
    struct Case
    {
        const char *name;
        std::function<FakeResponse()> answer;
        bool rowStored;
        // Left empty in the rows that set no limit; there both an HTTP 500 and a parser failure
        // fall back to the row.
        std::function<bool(const std::exception_ptr &)> shouldFallback;
        std::string expected; // result text, or "throws <type>"
        bool warned;
    };
    const std::vector<Case> cases = {
            {"500 with a row", [] { return FakeResponse{.status = 500}; }, true, {}, "cached {\"v\":\"old\"}", true},
            {"unreachable, no row", unreachable, false, {}, "throws connectionError", true},
            {"404 refused by the predicate", [] { return FakeResponse{.status = 404}; }, true, onlyUnreachable(),
             "throws unknown", false},
            {"malformed body with a row",
             [] {
                 return FakeResponse{.status = 200, .body = Json{{"w", 1}}};
             },
             true,
             {},
             "cached {\"v\":\"old\"}",
             true},
            {"success",
             [] {
                 return FakeResponse{.status = 200, .body = Json{{"v", "new"}}};
             },
             true,
             {},
             "network {\"v\":\"new\"}",
             false},
    };
    for (const Case &c : cases) {
        // The cases share one database, and a row left by an earlier case would give "unreachable,
        // no row" something to fall back to.
        exec("DELETE FROM api_cache");
        if (c.rowStored)
            runTask(cache->put(kScope, QStringLiteral("/library/sections"), row));
        FakeServer server;
        server.answer = c.answer;
        LogCapture log;
        std::string outcome;
        try {
            outcome = runTask(cache_backed::fetchWithCacheFallback(*cache, kScope, server.fetch(), c.shouldFallback))
                              .toStdString();
        } catch (const MediaServerHttpException &e) {
            // With no row to fall back to, the outcome is the network's own connectionError and
            // not an error about the cache. Other exception classes are not caught here and fail
            // the test.
            outcome = "throws " + enumName(e.type()).toStdString();
        }
        EXPECT_EQ(outcome, c.expected) << c.name;
        // The warning belongs to the attempt, not to its success: it is expected even when no row
        // is found, and is absent when the predicate refuses the fallback.
        EXPECT_EQ(log.contains("Network request failed for /library/sections, trying cache"), c.warned) << c.name;
    }
}

TEST_F(CacheBackedFetchTest, NetworkAnswersAreStoredOnlyWhenTheyAreObjects)
{
    FakeServer server;
    server.answer = [] { return FakeResponse{.status = 200, .body = Json{{"v", 1}}}; };
    runTask(cache_backed::fetchWithCacheFallback(*cache, kScope, server.fetch()));
    // The row is the raw JSON body, without the "network " text that the parser adds.
    EXPECT_EQ(runTask(cache->get(kScope, QStringLiteral("/library/sections"))), (Json{{"v", 1}}));

    // A list is handed back but not kept.
    auto listFetch = server.fetch("/list");
    listFetch.responseParser = [](const FakeResponse &) { return QStringLiteral("list"); };
    server.answer = [] { return FakeResponse{.status = 200, .body = Json::array({1, 2})}; };
    LogCapture log;
    EXPECT_EQ(runTask(cache_backed::fetchWithCacheFallback(*cache, kScope, listFetch)), QStringLiteral("list"));
    EXPECT_EQ(runTask(cache->get(kScope, QStringLiteral("/list"))), std::nullopt);
    EXPECT_TRUE(log.contains("Unexpected response type for /list: array")) << log.text();
}

TEST_F(CacheBackedFetchTest, AFailingCacheWriteNeverFailsTheFetch)
{
    // Without the table the write must fail, while the answer already received is still returned
    // and the failure is just logged.
    exec("DROP TABLE api_cache");
    FakeServer server;
    server.answer = [] { return FakeResponse{.status = 200, .body = Json{{"v", 2}}}; };
    LogCapture log;
    EXPECT_EQ(runTask(cache_backed::fetchWithCacheFallback(*cache, kScope, server.fetch())),
              QStringLiteral("network {\"v\":2}"));
    EXPECT_TRUE(log.contains("Cache write failed for /library/sections")) << log.text();
}

TEST_F(CacheBackedFetchTest, CacheFirstSendsNothingWhenARowExistsWhateverItsAge)
{
    runTask(cache->put(kScope, QStringLiteral("/library/sections"), Json{{"v", "kept"}}));
    // Thirty days are 2,592,000,000 ms, more than a 32-bit int holds, so the product is computed
    // as long long.
    clock.advance(30LL * 24 * 3600 * 1000);
    FakeServer server;
    // An answer that would fail if it were asked for, so the cached text and the zero call count
    // both show that the network was left alone.
    server.answer = [] { return FakeResponse{.status = 500}; };
    EXPECT_EQ(runTask(cache_backed::fetchWithCacheFirst(*cache, kScope, server.fetch())),
              QStringLiteral("cached {\"v\":\"kept\"}"));
    EXPECT_EQ(server.calls, 0);

    // Nothing cached: the network's error reaches the caller.
    EXPECT_THROW(runTask(cache_backed::fetchWithCacheFirst(*cache, QStringLiteral("other"), server.fetch())),
                 MediaServerHttpException);
    // The row stored under "srv" does not serve the scope "other" although the path is the same.
    // The count goes from 0 to 1, so the failed call is not repeated.
    EXPECT_EQ(server.calls, 1);
}
