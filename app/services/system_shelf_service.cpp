/*
 * Keeps the current profile id and the change counter in step, and sends the shelf's work through
 * one serial queue. An ending session is forgotten before the queue is awaited, so callers see it
 * gone even while the mutation waits.
 */
#include "app/services/system_shelf_service.h"

#include "app/services/services_log.h"
#include "app/utils/app_logger.h"
#include "app/utils/errors.h"

namespace zorvan {

void SystemShelfService::beginProfileSession(const QString &profileId)
{
    if (profileId.isEmpty())
        throw ArgumentError(QStringLiteral("must not be empty"), QStringLiteral("profileId"), profileId);
    if (profileId == m_currentProfileId)
        return;
    m_currentProfileId = profileId;
    ++m_sessionCounter;
}

QCoro::Task<void> SystemShelfService::endProfileSession(const QString &profileId)
{
    // A late end cannot close a newer session: after begin A, begin B, end A, B stays current and
    // the counter stays at 2.
    if (profileId.isEmpty() || profileId != m_currentProfileId)
        co_return;
    m_currentProfileId.clear();
    ++m_sessionCounter;
    // Nothing to clear on this platform; the queue keeps the order a native
    // shelf would need.
    auto mutation = []() -> QCoro::Task<void> { co_return; };
    try {
        co_await m_mutations.run(mutation);
    } catch (...) {
        appLogger(lcProfileSwitch())
                .warning(QStringLiteral("System shelf mutation failed"), errorText(std::current_exception()));
    }
}

} // namespace zorvan
