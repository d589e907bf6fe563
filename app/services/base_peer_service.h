#pragma once

#include "app/utils/clock.h"
#include "app/utils/enum_traits.h"
#include "app/utils/errors.h"
#include "app/utils/export.h"

#include <QString>

#include <exception>
#include <optional>

namespace zorvan {

// Kinds of failure of a peer transport (the watch-together relay, the
// companion remote). Nothing stores them or depends on their order.
ZORVAN_ENUM(PeerErrorType, authFailed, connectionFailed, dataChannelError, invalidSession, networkError, serverError,
            timeout)

// The error a peer transport puts on its error stream and fails its
// operations with. Copyable, so a stream can hand it to every listener.
class APP_EXPORT PeerError : public Error
{
public:
    PeerError(PeerErrorType type, const QString &message, std::exception_ptr cause = nullptr,
              std::optional<QString> code = std::nullopt);
    ZORVAN_ERROR_KIND(PeerError)

    PeerErrorType type() const { return m_type; }
    // The underlying error, when there is one.
    std::exception_ptr cause() const { return m_cause; }
    // The code a relay "error" frame reported; none for every other failure.
    const std::optional<QString> &code() const { return m_code; }
    // "PeerError(PeerErrorType.timeout): Timed out creating session".
    QString toString() const override;

private:
    PeerErrorType m_type;
    std::exception_ptr m_cause;
    std::optional<QString> m_code;
};

// Periodic keepalive pings with an optional pong watchdog, for a service
// holding one connection. The service supplies the hooks; it calls
// startKeepalive when a connection opens, stopKeepalive whenever one is
// dropped or closed, and resetPongTimer for every frame it receives. The
// watchdog is re-armed at most once per 5 s, so with a 30 s timeout it fires
// 25 to 30 s after the last frame.
class APP_EXPORT KeepaliveMixin
{
public:
    virtual ~KeepaliveMixin();
    KeepaliveMixin(const KeepaliveMixin &) = delete;
    KeepaliveMixin &operator=(const KeepaliveMixin &) = delete;

    static constexpr qint64 pongRearmMinIntervalMs = 5000;

protected:
    explicit KeepaliveMixin(Clock &clock);

    virtual qint64 pingIntervalMs() const = 0;
    // Zero switches the watchdog off.
    virtual qint64 pongTimeoutMs() const = 0;
    virtual void sendPing() = 0;
    virtual void onPongTimeout() = 0;

    // Restarts the ping period (the first ping one interval from now) and arms
    // the watchdog afresh.
    void startKeepalive();
    // Stops both timers; harmless when none runs.
    void stopKeepalive();
    // Notes that the peer is alive.
    void resetPongTimer();

    Clock &keepaliveClock() const { return m_clock; }

private:
    Clock &m_clock;
    ClockTimer m_pingTimer;
    ClockTimer m_pongTimer;
    std::optional<qint64> m_lastRearmSteadyMs;
};

} // namespace zorvan
