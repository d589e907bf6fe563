#include "app/database/tvos_database_recovery_store.h"

#include <array>

namespace zorvan {

namespace {
constexpr std::array<const char *, 2> kGroupNames = {"identity", "pending"};
constexpr std::array<const char *, 5> kOutcomeNames = {"notApplicable", "fresh", "adoptedExistingDatabase", "restored",
                                                       "recoveryRequired"};

template <typename E, size_t N>
std::optional<E> fromName(const std::array<const char *, N> &names, const QString &name)
{
    for (size_t i = 0; i < N; ++i) {
        if (name == QLatin1String(names[i]))
            return E(i);
    }
    return std::nullopt;
}
} // namespace

QString toName(TvosDatabaseRecoveryGroup group) { return QString::fromLatin1(kGroupNames[size_t(group)]); }
QString toName(TvosDatabaseRecoveryOutcome outcome) { return QString::fromLatin1(kOutcomeNames[size_t(outcome)]); }

std::optional<TvosDatabaseRecoveryGroup> recoveryGroupFromName(const QString &name)
{
    return fromName<TvosDatabaseRecoveryGroup>(kGroupNames, name);
}

std::optional<TvosDatabaseRecoveryOutcome> recoveryOutcomeFromName(const QString &name)
{
    return fromName<TvosDatabaseRecoveryOutcome>(kOutcomeNames, name);
}

TvosDatabaseRecoveryStore::TvosDatabaseRecoveryStore(bool enabled, int preferenceBudget)
    : m_enabled(enabled), m_preferenceBudget(preferenceBudget)
{
    if (enabled)
        throw std::invalid_argument("The database recovery mirror is only available on Apple TV");
}

QCoro::Task<TvosDatabaseRecoveryOutcome> TvosDatabaseRecoveryStore::reconcile(bool, TvosRecoveryCallbacks)
{
    co_return TvosDatabaseRecoveryOutcome::notApplicable;
}

QCoro::Task<void> TvosDatabaseRecoveryStore::acknowledgeRecoveryRequired(TvosRecoveryCallbacks) { co_return; }

} // namespace zorvan
