/*
 * Gives the Simkl tests a client wired to a local fake, with helpers for turning a failed call
 * into a typed error. The client's callback counts into the fixture, so a test can see whether a
 * refusal ended the session.
 */
#pragma once

#include "app/trackers/core/tracker_errors.h"
#include "app/trackers/services/simkl/simkl_client.h"
#include "tests/support/coro.h"
#include "tests/support/fake_simkl_api.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace zorvan::test {

// A Simkl client bound to a session against the loopback fake, counting the
// times it reports the session invalid.
class SimklClientFixture : public ::testing::Test
{
protected:
    SimklClientFixture() { MemoryLogOutput::clearLogs(); }
    ~SimklClientFixture() override { client->dispose(); }

    static TrackerSession simklSession()
    {
        TrackerSession session;
        session.service = TrackerService::simkl;
        session.accessToken = QString::fromLatin1(FakeSimklApi::kAccessToken);
        session.createdAt = 1'700'000'000;
        return session;
    }

    std::shared_ptr<SimklClient> makeClient()
    {
        return std::make_shared<SimklClient>(
                simklSession(), [this] { ++invalidations; }, SimklConstants(deployment), fake.clientMaker()());
    }

    // Empty both when the task succeeds and when it fails with another type, so callers assert on
    // the result before using it.
    template <typename E, typename T>
    static std::optional<E> failureAs(QCoro::Task<T> &&task)
    {
        const std::exception_ptr error = failureOf(std::move(task));
        std::optional<E> found;
        visitError<E>(error, [&](const E &e) { found = e; });
        return found;
    }

    static Json jsonOf(const QByteArray &body) { return parseJson(body); }

    // The order of these members matters: the client is built from the fake and the deployment,
    // and is destroyed before them.
    FakeSimklApi fake;
    TrackerDeployment deployment = fake.deployment();
    int invalidations = 0;
    std::shared_ptr<SimklClient> client = makeClient();
};

} // namespace zorvan::test
