#pragma once

// The switch of the recovery mirror. The mirror keeps a verified copy of the
// identity rows and the offline progress queue in the preference store and
// exists only on Apple TV; on this platform it is always disabled, so every
// entry point here runs the write directly, reconciliation answers
// notApplicable without calling anything, and acknowledgement completes at once.

#include "app/utils/enum_traits.h"
#include "app/utils/errors.h"
#include "app/utils/json.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace zorvan {

// Which part of the mirror a durable write changes.
ZORVAN_ENUM(TvosDatabaseRecoveryGroup, identity, pending)

// What the start-up reconciliation found.
ZORVAN_ENUM(TvosDatabaseRecoveryOutcome, notApplicable, fresh, adoptedExistingDatabase, restored, recoveryRequired)

class TvosDatabaseDurabilityException : public Error
{
public:
    TvosDatabaseDurabilityException()
        : Error(QStringLiteral("TvosDatabaseDurabilityException: critical local data was not durably committed"))
    {}
    ZORVAN_ERROR_KIND(TvosDatabaseDurabilityException)
};

// The readers and the restore the mirror uses when it is enabled.
struct TvosRecoveryCallbacks
{
    std::function<bool()> identityStateTest;
    std::function<QCoro::Task<Json>()> readIdentityRows;
    std::function<QCoro::Task<Json>()> readPendingRows;
    std::function<QCoro::Task<void>(Json)> restoreSnapshot;
};

class TvosDatabaseRecoveryStore
{
public:
    static constexpr int kPreferenceBudget = 400000;

    // `enabled` is the platform test; the mirror itself is not available on
    // this platform, so an enabled store is refused.
    explicit TvosDatabaseRecoveryStore(bool enabled, int preferenceBudget = kPreferenceBudget);

    bool enabled() const { return m_enabled; }
    int preferenceBudget() const { return m_preferenceBudget; }

    // Disabled: runs the mutation and returns its result.
    template <typename Mutation>
    auto runDurableMutation(TvosDatabaseRecoveryGroup, Mutation &&mutation) -> decltype(mutation())
    {
        return mutation();
    }

    // Disabled: notApplicable at once, calling none of the callbacks.
    QCoro::Task<TvosDatabaseRecoveryOutcome> reconcile(bool databaseFileExisted, TvosRecoveryCallbacks callbacks);
    // Disabled: nothing.
    QCoro::Task<void> acknowledgeRecoveryRequired(TvosRecoveryCallbacks callbacks);

private:
    bool m_enabled;
    int m_preferenceBudget;
};

} // namespace zorvan
