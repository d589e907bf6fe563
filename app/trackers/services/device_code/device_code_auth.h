#pragma once

#include "app/trackers/core/device_code.h"
#include "app/trackers/core/tracker_service.h"
#include "app/trackers/core/tracker_session.h"
#include "app/trackers/services/device_code/device_code_poll.h"
#include "app/trackers/services/oauth_proxy/oauth_proxy_auth.h"
#include "app/trackers/services/simkl/simkl_constants.h"
#include "app/trackers/services/tracker_deployment.h"
#include "app/trackers/services/trakt/trakt_constants.h"
#include "app/utils/async/life_guard.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class AbortController;
class HttpStreamClient;

// The device-code sign-in of one tracking service (Trakt, Simkl, MDBList):
// asks the service for a code, shows it, polls until the user has entered it
// and builds the session from the token answer. Each service supplies the
// code request and the poll; the flow around them is shared. Owns one HTTP
// client, closed by dispose(). A service this build is not configured for
// fails every sign-in at once without sending anything. UI thread only.
class DeviceCodeAuthServiceBase
{
public:
    using OnCode = std::function<void(const DeviceCode &code)>;

    virtual ~DeviceCodeAuthServiceBase();
    DeviceCodeAuthServiceBase(const DeviceCodeAuthServiceBase &) = delete;
    DeviceCodeAuthServiceBase &operator=(const DeviceCodeAuthServiceBase &) = delete;

    TrackerService service() const { return m_service; }
    // "Trakt", "Simkl" or "MDBList".
    const QString &displayName() const { return m_displayName; }
    bool isConfigured() const { return m_configured; }

    // Asks the service for a new code: DeviceCodeAuthFlowException when it
    // answers with another status than 200; transport and time-out errors and
    // a malformed answer are passed on.
    virtual QCoro::Task<DeviceCode> createDeviceCode() = 0;
    // One token poll. Transport errors and unexpected answers count as pending.
    virtual QCoro::Task<DevicePollEvent> probe(DeviceCode code) = 0;

    // Gets a code (its failure is raised), calls `onCode` once with it, polls
    // it (pollDeviceCode) and gives the session built from the token answer of
    // a success (a token answer the session cannot be made of raises). None
    // when the user refused, the code ran out or the sign-in was cancelled
    // (`cancel` aborted or `isCancelled` true), and when the service is
    // disposed meanwhile. TrackerNotConfiguredException "<Service> is not
    // configured in this build" before anything is sent when the build lacks
    // the service's settings.
    QCoro::Task<std::optional<TrackerSession>> authorize(AbortController &cancel, OnCode onCode,
                                                         std::function<bool()> isCancelled);

    // Closes the HTTP client; a sign-in under way ends with none.
    void dispose();

protected:
    DeviceCodeAuthServiceBase(TrackerService service, bool configured, const TrackerHttpClientMaker &makeClient);

    HttpStreamClient &client() const { return *m_client; }
    const std::shared_ptr<HttpStreamClient> &sharedClient() const { return m_client; }

private:
    TrackerService m_service;
    QString m_displayName;
    bool m_configured;
    std::shared_ptr<HttpStreamClient> m_client;
    LifeGuard m_life;
};

// Trakt's device-code sign-in: POST /oauth/device/code, then POST
// /oauth/device/token by status (200 success, 400 pending, 404 and 410
// expired, 409 and 418 denied, 429 slow down, any other pending).
class TraktAuthService : public DeviceCodeAuthServiceBase
{
public:
    TraktAuthService(const TrackerDeployment &deployment, const TrackerHttpClientMaker &makeClient);

    QCoro::Task<DeviceCode> createDeviceCode() override;
    QCoro::Task<DevicePollEvent> probe(DeviceCode code) override;

private:
    TraktConstants m_constants;
};

// Simkl's PIN sign-in: GET /oauth/pin, then GET /oauth/pin/<user code> until
// its answer says "OK" with an access token (any status but 200: expired).
// A PIN answer whose user code cannot name a path segment ("." or "..") is
// refused when it arrives.
class SimklAuthService : public DeviceCodeAuthServiceBase
{
public:
    SimklAuthService(const TrackerDeployment &deployment, const TrackerHttpClientMaker &makeClient);

    QCoro::Task<DeviceCode> createDeviceCode() override;
    QCoro::Task<DevicePollEvent> probe(DeviceCode code) override;

    // The poll address of a PIN: the API base + "/oauth/pin/" + the user code.
    QUrl pinPollUrl(const QString &userCode) const { return m_constants.pinPollUrl(userCode); }

private:
    SimklConstants m_constants;
    QUrl m_pinPage;
    // "<relay base>/auth/done", where Simkl sends the browser after the PIN.
    QString m_redirect;
};

// MDBList's device sign-in: POST /oauth/device-authorization/, then POST
// /oauth/token/ read by its OAuth error name.
class MdblistAuthService : public DeviceCodeAuthServiceBase
{
public:
    MdblistAuthService(const TrackerDeployment &deployment, const TrackerHttpClientMaker &makeClient);

    QCoro::Task<DeviceCode> createDeviceCode() override;
    QCoro::Task<DevicePollEvent> probe(DeviceCode code) override;

    // `verificationUrl` with its query replaced by user_code=<the code, encoded>.
    static QString verificationUrlFor(const QString &userCode, const QString &verificationUrl);

    // A new session for `session`'s refresh token (POST /oauth/token/), with
    // the old user name. A session without a refresh token fails before
    // anything is sent (the permanent "Missing refresh token"); any answer but
    // 200 fails with TrackerAuthException "Refresh failed: HTTP <status>",
    // permanent for 400, 401 and 403. Transport errors pass through.
    QCoro::Task<TrackerSession> refresh(TrackerSession session);

    // The HTTP client the MDBList API client refreshes tokens with.
    const std::shared_ptr<HttpStreamClient> &tokenClient() const { return sharedClient(); }
    const QUrl &apiBase() const { return m_apiBase; }
    const QString &clientId() const { return m_clientId; }

private:
    QUrl m_apiBase;
    QUrl m_devicePage;
    QString m_clientId;
};

} // namespace zorvan
