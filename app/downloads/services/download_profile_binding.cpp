/*
 * Ties the downloads state to one profile at a time through m_loads, whose generation each bind
 * raises. A bind thereby stops running loads and outdates every queue ownership captured before
 * it. It keeps the old owned keys, so loadOwners or clearOwned has to follow.
 */
#include "app/downloads/services/download_profile_binding.h"

#include "app/downloads/services/download_database_operations.h"
#include "app/downloads/services/download_provider_log.h"
#include "app/downloads/services/engine/download_manager_service.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

#include <functional>
#include <set>

namespace zorvan {

void DownloadProfileBinding::bind(std::optional<QString> profileId)
{
    m_loads.begin();
    m_activeProfileId = std::move(profileId);
}

QString DownloadProfileBinding::requireActiveProfileId() const
{
    if (!m_activeProfileId || m_activeProfileId->isEmpty())
        throw StateError(QStringLiteral("Cannot create, update, or claim downloads without an active profile"));
    return *m_activeProfileId;
}

QCoro::Task<void> DownloadProfileBinding::loadOwners(DownloadManagerService *engine)
{
    const std::optional<QString> profileId = m_activeProfileId;
    const LifeGuard::Token still = m_loads.current();
    if (!profileId || profileId->isEmpty()) {
        m_ownedKeys.clear();
        co_return;
    }
    if (!engine)
        co_return;
    try {
        // The token is captured by value, so the engine can ask at any point of its work whether
        // this load is still the current one.
        std::function<bool()> isStillActive = [still] { return still.alive(); };
        // Both adoptions come before the keys are read, so that downloads adopted now are among
        // them.
        co_await still.guard(engine->records().adoptLegacyDownloadsForProfile(*profileId, isStillActive));
        co_await still.guard(engine->adoptTransferredPlexMetadataForProfile(*profileId, isStillActive));
        const std::set<QString> keys =
                co_await still.guard(engine->records().getDownloadOwnerKeysForProfile(*profileId));
        // Nothing is awaited from here on, so no reader sees a half-filled set, and a load that
        // failed earlier keeps the old keys.
        m_ownedKeys.clear();
        for (const QString &key : keys)
            m_ownedKeys.insert(key);
    } catch (...) {
        appLogger(lcDownloadProvider())
                .warning(QStringLiteral("Failed to load download ownership"), errorText(std::current_exception()));
    }
}

QueueOwnership DownloadProfileBinding::captureQueueOwnership() const
{
    return QueueOwnership{.generation = generation(), .profileId = requireActiveProfileId()};
}

bool DownloadProfileBinding::isCurrent(const QueueOwnership &ownership) const
{
    // The id alone is not enough: with A bound at generation 3, B at 4 and A again at 5, an
    // ownership from generation 3 has the right id but is refused.
    return !m_ended && m_activeProfileId == ownership.profileId && generation() == ownership.generation;
}

void DownloadProfileBinding::end()
{
    m_ended = true;
    m_loads.end();
}

} // namespace zorvan
