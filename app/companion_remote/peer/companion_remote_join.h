#pragma once

#include "app/companion_remote/auth/remote_auth_context.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/clock.h"
#include "app/utils/export.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QWebSocket;

namespace zorvan {

class CompanionRemotePeerService;
class JsonValue;

// One address of a join race: a connection that only waits for the host's
// challenge and never answers it. UI thread only.
class APP_EXPORT RemoteRaceProbe
{
public:
    struct Handlers
    {
        // Every message: its bytes, and whether it came as text.
        std::function<void(const QByteArray &data, bool isText)> message;
        // The connection could not be made (refused, the 5 s timeout, ...).
        std::function<void(const QString &error)> connectFailed;
        // The probe's stream ended or failed; called once.
        std::function<void()> terminated;
    };

    virtual ~RemoteRaceProbe() = default;
    virtual void listen(Handlers handlers) = 0;
    virtual void cancelListening() = 0;
    // Closes the connection; `terminated` follows (at once when it never opened).
    virtual void close() = 0;
};

// A race probe over a QWebSocket whose connection must open within
// `connectTimeoutMs` on `clock`.
APP_EXPORT std::shared_ptr<RemoteRaceProbe> openWebSocketRaceProbe(const QString &url, Clock &clock,
                                                                   qint64 connectTimeoutMs = 5000);

// The remote role of CompanionRemotePeerService: connects to a host's
// WebSocket, answers its challenge with the tag of a shared auth context and
// becomes able to send commands once the host's first encrypted frame says
// "authSuccess". A join runs connecting -> challenged -> keyed ->
// authenticated, and ends authenticated, failed, or stale once a newer join
// or a disconnect moved the service's join generation on (its handlers then
// do nothing). The join's result completes in the turn of the event loop
// after the step that decided it, so listeners that queue the step's events
// have applied them by the time the caller resumes. The racing join probes
// every address of a host at once and joins, over a fresh connection, the
// first that sent a challenge, after every probe is closed.
class CompanionRemoteJoin
{
public:
    static constexpr qint64 kConfirmationTimeoutMs = 15000;
    static constexpr qint64 kRaceTimeoutMs = 10000; // "CompanionRemote race connect"
    static constexpr qint64 kProbeConnectTimeoutMs = 5000;
    static constexpr qint64 kProbeCloseWaitMs = 5000;

    explicit CompanionRemoteJoin(CompanionRemotePeerService &service) : m_service(service) {}
    CompanionRemoteJoin(const CompanionRemoteJoin &) = delete;
    CompanionRemoteJoin &operator=(const CompanionRemoteJoin &) = delete;

    QCoro::Task<> join(QString deviceName, QString platform, QString hostAddress, QList<RemoteAuthContext> contexts,
                       std::optional<QString> authContextId, QString expectedHostClientId);
    QCoro::Task<QString> joinRacing(QString deviceName, QString platform, QStringList addresses,
                                    QList<RemoteAuthContext> contexts, std::optional<QString> authContextId,
                                    QString expectedHostClientId);

private:
    struct Attempt;
    struct Probe;

    bool isCurrent(const Attempt &attempt) const;
    void listenToChannel(const std::shared_ptr<Attempt> &attempt);
    QCoro::Task<> handleMessage(std::shared_ptr<Attempt> attempt, QByteArray data, bool isText);
    void handleHandshakeText(const std::shared_ptr<Attempt> &attempt, const QByteArray &data);
    void answerChallenge(const std::shared_ptr<Attempt> &attempt, const JsonValue &challenge);
    QCoro::Task<> handleKeyedFrame(std::shared_ptr<Attempt> attempt, QByteArray data);
    void refuseLocally(const std::shared_ptr<Attempt> &attempt, const QString &warning);
    void failAuthentication(const std::shared_ptr<Attempt> &attempt);
    void handleChannelEnd(const std::shared_ptr<Attempt> &attempt);
    void handleChannelError(const std::shared_ptr<Attempt> &attempt);
    void clearChannelState();
    std::shared_ptr<RemoteRaceProbe> openProbe(const QString &url) const;
    QCoro::Task<> closeProbes(std::vector<std::shared_ptr<Probe>> probes);

    CompanionRemotePeerService &m_service;
};

// Completes with true once `future` completes, or with false after `ms` on
// `clock`, whichever comes first.
QCoro::Task<bool> completesWithin(SharedFuture<void> future, Clock &clock, qint64 ms);

} // namespace zorvan
