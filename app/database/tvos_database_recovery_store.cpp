/*
 * Refuses an enabled store at construction, so the two coroutines can leave their arguments
 * unread: the only instances that exist have the mirror off, and both calls finish without
 * suspending or touching a callback.
 */
#include "app/database/tvos_database_recovery_store.h"

#include "app/utils/errors.h"

namespace zorvan {

TvosDatabaseRecoveryStore::TvosDatabaseRecoveryStore(bool enabled, int preferenceBudget)
    : m_enabled(enabled), m_preferenceBudget(preferenceBudget)
{
    if (enabled)
        throw ArgumentError(QStringLiteral("The database recovery mirror is only available on Apple TV"));
}

QCoro::Task<TvosDatabaseRecoveryOutcome> TvosDatabaseRecoveryStore::reconcile(bool, TvosRecoveryCallbacks)
{
    co_return TvosDatabaseRecoveryOutcome::notApplicable;
}

QCoro::Task<void> TvosDatabaseRecoveryStore::acknowledgeRecoveryRequired(TvosRecoveryCallbacks)
{
    co_return;
}

} // namespace zorvan
