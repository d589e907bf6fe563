/*
 * Gives peer errors their text form and runs the keepalive on two timers: one repeats the pings,
 * the other is a watchdog that received frames push back.
 */
#include "app/services/base_peer_service.h"

namespace zorvan {

PeerError::PeerError(PeerErrorType type, const QString &message, std::exception_ptr cause, std::optional<QString> code)
    : Error(message), m_type(type), m_cause(std::move(cause)), m_code(std::move(code))
{}

QString PeerError::toString() const
{
    return QStringLiteral("PeerError(") + enumText(m_type) + QStringLiteral("): ") + message();
}

KeepaliveMixin::KeepaliveMixin(Clock &clock) : m_clock(clock), m_pingTimer(clock), m_pongTimer(clock) {}

KeepaliveMixin::~KeepaliveMixin() = default;

void KeepaliveMixin::startKeepalive()
{
    m_pingTimer.stop();
    m_pingTimer.start(
            pingIntervalMs(), [this] { sendPing(); }, /*repeat=*/true);
    // Clearing the last re-arm time gets the next call past its 5 s limit, so a quick reconnect
    // still starts with a full timeout.
    m_lastRearmSteadyMs.reset();
    resetPongTimer();
}

void KeepaliveMixin::stopKeepalive()
{
    m_pingTimer.stop();
    m_pongTimer.stop();
    m_lastRearmSteadyMs.reset();
}

void KeepaliveMixin::resetPongTimer()
{
    const qint64 timeoutMs = pongTimeoutMs();
    if (timeoutMs <= 0)
        return;
    // Every received frame lands here; re-arming at most once per 5 s keeps a
    // busy connection from restarting the timer for each one.
    const qint64 now = m_clock.steadyMs();
    // With a 30 s timeout, a re-arm at 0 s and a last frame at 4 s, the watchdog still fires at 30
    // s.
    if (m_lastRearmSteadyMs && now - *m_lastRearmSteadyMs < pongRearmMinIntervalMs)
        return;
    m_lastRearmSteadyMs = now;
    m_pongTimer.stop();
    m_pongTimer.start(timeoutMs, [this] { onPongTimeout(); });
}

} // namespace zorvan
