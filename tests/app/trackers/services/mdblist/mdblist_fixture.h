#pragma once

#include "app/trackers/core/tracker_session.h"
#include "app/trackers/services/tracker_api_environment.h"
#include "app/utils/clock.h"
#include "app/utils/http/managed_http_client.h"
#include "app/utils/json.h"
#include "tests/support/fake_mdblist_api.h"
#include "tests/support/memory_log.h"

#include <memory>
#include <optional>

namespace zorvan::test {

// The MDBList fake and the API environment pointing at it, with clients that
// trust it.
struct MdblistFakes
{
    MdblistFakes() { MemoryLogOutput::clearLogs(); }

    // An account whose token expires `expiresInS` seconds after the app clock's now.
    static TrackerSession session(qint64 expiresInS = 3600,
                                  std::optional<QString> refreshToken = QStringLiteral("refresh-1"))
    {
        const qint64 now = appClock().nowMs() / 1000;
        TrackerSession s;
        s.service = TrackerService::mdblist;
        s.accessToken = QStringLiteral("access-1");
        s.refreshToken = std::move(refreshToken);
        s.expiresAt = now + expiresInS;
        s.username = QString::fromLatin1(FakeMdblistApi::kUsername);
        s.createdAt = now - 60;
        return s;
    }

    // The JSON of a request body.
    static Json bodyOf(const RecordedRequest &request) { return parseJson(request.body); }

    FakeMdblistApi api;
    std::shared_ptr<const TrackerApiEnvironment> environment = std::make_shared<const TrackerApiEnvironment>(
            TrackerApiEnvironment{.deployment = api.deployment(), .makeClient = [ssl = api.clientSslConfiguration()] {
                                      return std::shared_ptr<HttpStreamClient>(createPlatformClient(nullptr, ssl));
                                  }});
};

} // namespace zorvan::test
