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

void KeepaliveMixin::startKeepalive() {}

void KeepaliveMixin::stopKeepalive() {}

void KeepaliveMixin::resetPongTimer() {}

} // namespace zorvan
