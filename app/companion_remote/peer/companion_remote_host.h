#pragma once

#include "app/companion_remote/auth/remote_auth_context.h"
#include "app/companion_remote/peer/companion_remote_peer_service.h"
#include "app/companion_remote/peer/host_admission.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/serial_future_queue.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QWebSocketServer>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <vector>

class QTcpSocket;
class QWebSocket;

namespace zorvan {

// The host side of a peer service: a TCP server that reads each request's
// head, answers 404 for every path but "/ws", 429 when the request cannot be
// admitted and 400 for a head that is too large or not a WebSocket upgrade,
// and hands "/ws" upgrades to a QWebSocketServer. Each upgraded connection is
// an admission: challenged with a fresh nonce, it must prove within 10 s
// that it holds the secret of one of the host's auth contexts. Admissions are
// limited to 100 in all and 5 per source address, and those that have not
// authenticated yet to a budget of their own; connections whose request head
// has not come yet have one too. Past a budget the oldest of the source that
// holds the most gives way to the newcomer, so one source's churn of
// connections that never authenticate (or never speak) evicts its own and
// cannot keep a genuine remote out. 5 failed authentications lock a source out
// for 30 s. One client is the session at a time: a newly authenticated one
// replaces it (its socket closes with 4004). UI thread only.
class CompanionRemoteHost
{
public:
    static constexpr int maxAdmissions = 100;
    static constexpr int maxAdmissionsPerSource = 5;
    // Admissions still upgrading or awaiting their proof. A genuine remote
    // proves itself within one round trip of its challenge, so this many
    // covers several remotes pairing at once with room to spare, while the
    // oldest waiting ones, the likeliest to be idle, give way to newcomers.
    static constexpr int maxUnauthenticatedAdmissions = 16;
    // Connections whose request head has not arrived: a remote sends its head
    // at once, so past this many the oldest of the source holding the most
    // is dropped, and past the second budget the oldest of the newcomer's own.
    static constexpr int maxPendingHeads = 32;
    static constexpr int maxPendingHeadsPerSource = 4;
    static constexpr int maxFailedAttempts = 5;
    static constexpr qint64 lockoutMs = 30'000;
    static constexpr qint64 authTimeoutMs = 10'000;
    static constexpr qint64 headTimeoutMs = 10'000;
    static constexpr qint64 closeWaitMs = 5'000;
    static constexpr int maxHeadBytes = 8192;
    static constexpr int maxAuthMessageLength = 65536;
    static constexpr quint64 maxMessageBytes = 65536;

    static constexpr int closeAuthTimeout = 4001;
    static constexpr int closeAuthRequired = 4002;
    static constexpr int closeAuthFailed = 4003;
    static constexpr int closeReplaced = 4004;

    explicit CompanionRemoteHost(CompanionRemotePeerService &service);
    ~CompanionRemoteHost();
    CompanionRemoteHost(const CompanionRemoteHost &) = delete;
    CompanionRemoteHost &operator=(const CompanionRemoteHost &) = delete;

    // Binds the server and starts admitting for `contexts` (steps after the
    // service's own checks). Emits the errors and state of a start.
    HostSessionInfo start(const QString &deviceName, const QString &platform, const QList<RemoteAuthContext> &contexts);

    bool hasServer() const { return bool(m_server); }
    bool hostRunning() const { return m_hostRunning; }
    // The authenticated client's socket.
    QWebSocket *hostSocket() const { return m_hostSocket; }
    int pendingAdmissionCount() const { return int(m_admissions.size()); }

    // The start of a disconnect: every commit becomes stale, nothing more is
    // admitted, and the server stops listening.
    void beginShutdown();
    // Closes every admission and waits until each is released.
    QCoro::Task<> shutdownAdmissions();
    // The end of a disconnect: whatever is left is released and the counts,
    // failed attempts and lockouts are forgotten.
    void resetAfterDisconnect();
    // Forgets the service for good (its destructor): sockets aborted, no events.
    void abandon();

    // The IPv4 addresses of `interfaces` a remote can reach: interfaces with
    // the loopback flag and loopback or link-local addresses left out; those
    // of interfaces named like Ethernet or Wi-Fi ("en", "wl", "eth") first,
    // each group in enumeration order.
    static QStringList orderedLocalAddresses(const QList<RemoteNetworkInterface> &interfaces);

private:
    using AdmissionPtr = std::shared_ptr<HostAdmission>;

    struct PendingHead
    {
        QString source;
        QPointer<QTcpSocket> socket;
        std::unique_ptr<ClockTimer> timer;
        QMetaObject::Connection readyRead;
        QMetaObject::Connection disconnected;
    };

    QStringList localAddresses() const;
    void acceptConnections();
    void readHead(QTcpSocket *socket);
    void forgetPendingHead(QTcpSocket *socket);
    // Makes room for a newcomer from `source` in the budgets of pending heads.
    void dropPendingHeadsBeyondBudget(const QString &source);
    void routeRequest(QTcpSocket *socket, const QByteArray &head);
    static void answer(QTcpSocket *socket, int status, const QByteArray &reason);
    static bool isWebSocketUpgrade(const QByteArray &head);
    // The head the WebSocket server reads: `head` with "/ws?upgrade=<id>" as
    // its target; and the id read back from an upgraded socket's request.
    static QByteArray headForUpgrade(const QByteArray &head, quint64 upgradeId);
    static quint64 upgradeIdOf(const QWebSocket &socket);
    static inline const QString upgradeQueryKey = QStringLiteral("upgrade");
    AdmissionPtr reserve(const QString &source);
    // Makes room for a newcomer from `source` in the budget of admissions that
    // have not authenticated.
    void evictOldestUnauthenticated(const QString &source);
    void takeUpgradedSockets();
    void onUpgraded(const AdmissionPtr &admission, QWebSocket *socket);
    void onUpgradeFailed(const AdmissionPtr &admission);
    void challenge(const AdmissionPtr &admission);
    void onMessage(const AdmissionPtr &admission, const QByteArray &data, bool isText, qsizetype length);
    QCoro::Task<> handleAuthenticatedFrame(AdmissionPtr admission, QByteArray frame);
    void authenticate(const AdmissionPtr &admission, const QByteArray &data, bool isText, qsizetype length);
    void refuse(const AdmissionPtr &admission, int code = closeAuthFailed,
                const QString &reason = QStringLiteral("Authentication failed"));
    void countFailedAttempt(const QString &source);
    bool isLockedOut(const QString &source);
    QCoro::Task<> commit(AdmissionPtr admission, QString clientName, QString clientPlatform, RemoteAuthContext context,
                         QByteArray sessionKey);
    // By value: the caller may pass the current admission, which this clears.
    void retire(AdmissionPtr admission);
    bool isLive(const AdmissionPtr &admission, HostAdmissionPhase phase,
                const std::optional<LifeGuard::Token> &commit = std::nullopt) const;
    SharedFuture<void> close(const AdmissionPtr &admission, std::optional<int> code = std::nullopt,
                             const QString &reason = QString());
    QCoro::Task<> runClose(AdmissionPtr admission, std::optional<int> code, QString reason);
    void release(const AdmissionPtr &admission);
    void clearSessionOwnedBy(const AdmissionPtr &admission, bool emitEvents);
    QCoro::Task<> shutdown(AdmissionPtr admission);
    void detachServer(const char *cleanupLabel);

    CompanionRemotePeerService &m_service;
    QWebSocketServer m_webSockets;
    std::unique_ptr<QTcpServer> m_server;
    LifeGuard m_serverRuns; // the current server run; a new start or a disconnect supersedes
    bool m_hostRunning = false;
    QString m_deviceName;
    QString m_platform;
    QList<RemoteAuthContext> m_contexts;

    std::vector<PendingHead> m_pendingHeads;
    std::vector<AdmissionPtr> m_admissions;
    quint64 m_upgradeSerial = 0;
    QHash<QString, int> m_pendingBySource;
    AdmissionPtr m_currentAdmission;
    QPointer<QWebSocket> m_hostSocket;
    QHash<QString, int> m_failedAuthBySource;
    QHash<QString, qint64> m_lockedOutUntil; // steady-clock ms at which each source's lockout ends
    LifeGuard m_commitGeneration; // every commit begins one; a disconnect supersedes
    SerialFutureQueue m_commitTail;
    LifeGuard m_life;
};

} // namespace zorvan
