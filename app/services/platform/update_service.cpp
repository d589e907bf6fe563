#include "app/services/platform/update_service.h"

#include "app/services/settings/preference_store.h"

namespace zorvan {

QCoro::Task<std::optional<QVariantMap>> UpdateService::performUpdateCheck()
{
    // No source of update information in this build.
    co_return std::nullopt;
}

QCoro::Task<void> UpdateService::skipVersion(PreferenceStore &store, QString version)
{
    co_await store.setString(skippedVersionKey(), version);
}

} // namespace zorvan
