/*
 * Builds what the Trakt tests share: a session holding the fake API's first tokens, a maker of
 * HTTP clients that accept the fake's TLS configuration, and a fixture that ties both to a manual
 * clock. The fixture takes its deployment and its SSL configuration from its own FakeTraktApi, so
 * the clients it makes talk to that fake. A test starts a call, moves the clock if it has to, and
 * hands the call to finish, which spins the event loop until the call is done. What a client
 * reports through its two callbacks lands in invalidations and updates.
 */
#pragma once

#include "app/trackers/core/tracker_errors.h"
#include "app/trackers/services/tracker_api_environment.h"
#include "app/trackers/services/trakt/trakt_client.h"
#include "app/utils/clock.h"
#include "app/utils/http/managed_http_client.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "tests/app/trackers/services/http/started_call.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_trakt_api.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace zorvan::test {

// The error as an E, or none.
template <typename E>
std::optional<E> errorAs(const std::exception_ptr &error)
{
    std::optional<E> found;
    visitError<E>(error, [&](const E &e) { found = e; });
    return found;
}

// The fake's first tokens, made at `now - 1000` and expiring `expiresIn`
// seconds after `now` (none: no expiry), under the stored name "alice-stored".
inline TrackerSession traktSession(qint64 now, std::optional<qint64> expiresIn = 86'400)
{
    TrackerSession s;
    s.service = TrackerService::trakt;
    s.accessToken = QString::fromLatin1(FakeTraktApi::kFirstAccessToken);
    s.refreshToken = QString::fromLatin1(FakeTraktApi::kFirstRefreshToken);
    // Session times are in seconds: with `now` at 1'700'000'000 the default gives 1'700'086'400.
    if (expiresIn)
        s.expiresAt = now + *expiresIn;
    // Differs from the "alice" that the fake's user settings carry, so a stored name can be told
    // from a fetched one.
    s.username = QStringLiteral("alice-stored");
    s.createdAt = now - 1000;
    return s;
}

// Platform clients trusting the fake.
inline TrackerHttpClientMaker traktClientsTrusting(const QSslConfiguration &ssl)
{
    // The configuration is captured by value, so the maker stays usable after the reference passed
    // in is gone.
    return [ssl] { return std::shared_ptr<HttpStreamClient>(createPlatformClient(nullptr, ssl)); };
}

// A Trakt account against the loopback fake on a manual clock, with debug
// logging on and the in-memory log cleared.
class TraktFixture : public ::testing::Test
{
protected:
    static constexpr qint64 kNowMs = 1'700'000'000'000;
    static constexpr qint64 kNow = kNowMs / 1000;

    TraktFixture()
    {
        setLoggerLevel(true);
        MemoryLogOutput::clearLogs();
    }
    // The tracked values are static state, so they are cleared to keep one test's values from
    // reaching the next.
    ~TraktFixture() override { LogRedactionManager::clearTrackedValues(); }

    TrackerHttpClientMaker clients() const { return traktClientsTrusting(api.clientSslConfiguration()); }

    std::shared_ptr<const TrackerApiEnvironment> environment() const
    {
        return std::make_shared<const TrackerApiEnvironment>(
                TrackerApiEnvironment{.deployment = deployment, .makeClient = clients()});
    }

    static TrackerSession session(std::optional<qint64> expiresIn = 86'400) { return traktSession(kNow, expiresIn); }

    std::unique_ptr<TraktClient> makeClient(TrackerSession s)
    {
        // Both callbacks write to fixture members, so the client must not call them after the
        // fixture is gone. In `clients()()` the first call builds the maker and the second makes
        // the client.
        return std::make_unique<TraktClient>(
                std::move(s), [this] { ++invalidations; },
                [this](const TrackerSession &updated) { updates.push_back(updated); }, deployment, clients()());
    }

    template <typename T>
    T finish(const std::shared_ptr<StartedCall<T>> &call)
    {
        EXPECT_TRUE(spinUntil([&] { return call->done; }));
        if (call->error)
            std::rethrow_exception(call->error);
        // Reached only when no error was stored. The value is moved out, so a call can be finished
        // once.
        return std::move(*call->value);
    }

    // Declaration order matters from here: scopedClock refers to clock, and deployment is
    // initialized from api.
    ManualClock clock{kNowMs};
    ScopedClock scopedClock{clock};
    FakeTraktApi api;
    TrackerDeployment deployment = api.deployment();
    int invalidations = 0;
    std::vector<TrackerSession> updates;
};

} // namespace zorvan::test
