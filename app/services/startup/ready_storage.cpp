#include "app/services/startup/ready_storage.h"

#include "app/services/settings/preference_services.h"
#include "app/services/startup/storage_service.h"
#include "app/utils/async/task_helpers.h"

namespace zorvan {

namespace {

QCoro::Task<void> takeStorage(PreferenceServices &preferences, std::shared_ptr<std::shared_ptr<StorageService>> into)
{
    *into = co_await preferences.storage();
}

} // namespace

std::shared_ptr<StorageService> storageIfReady(PreferenceServices &preferences)
{
    // A ready service comes without a wait, so the step has completed on
    // return; otherwise it completes later into a holder nobody reads.
    auto holder = std::make_shared<std::shared_ptr<StorageService>>();
    runDetached(takeStorage(preferences, holder), QStringLiteral("Opening the storage failed"));
    return *holder;
}

} // namespace zorvan
