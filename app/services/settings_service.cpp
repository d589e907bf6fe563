/*
 * Creates, keeps and hands out one SettingsService for the whole process, and checks the stored
 * credentials while it starts. getInstance has to complete once before instance() is used; until
 * then instance() throws StateError and instanceOrNull() returns null.
 */
#include "app/services/settings_service.h"

#include "app/services/sensitive_prefs.h"
#include "app/utils/errors.h"

namespace zorvan {

namespace {
std::shared_ptr<SettingsService> &keptInstance()
{
    static std::shared_ptr<SettingsService> instance;
    return instance;
}
} // namespace

QCoro::Task<std::shared_ptr<SettingsService>> SettingsService::getInstance()
{
    // co_return of an lvalue moves from it: hand out copies of the kept instance.
    if (keptInstance())
        co_return std::shared_ptr<SettingsService>(keptInstance());
    std::function<std::shared_ptr<SettingsService>()> create = [] {
        // The service's constructor is protected, so make_shared cannot call it directly; a
        // derived local type can.
        struct Made : SettingsService {};
        return std::static_pointer_cast<SettingsService>(std::make_shared<Made>());
    };
    auto service = co_await initializeInstance<SettingsService>(create);
    // Another caller may have stored an instance during the await; the first one stored wins and
    // both callers receive it.
    if (!keptInstance())
        keptInstance() = service;
    co_return std::shared_ptr<SettingsService>(keptInstance());
}

SettingsService &SettingsService::instance()
{
    if (!keptInstance())
        throw StateError(
                QStringLiteral("SettingsService has not been initialized. Call SettingsService.getInstance() first."));
    return *keptInstance();
}

std::shared_ptr<SettingsService> SettingsService::instanceOrNull() { return keptInstance(); }

void SettingsService::resetInstanceForTesting() { keptInstance().reset(); }

QCoro::Task<void> SettingsService::onInit()
{
    assertCredentialsReadable();
    co_await SettingsCatalogue::onInit(*this);
}

void SettingsService::assertCredentialsReadable()
{
    const QStringList keys = store().keys();
    for (const QString &key : keys) {
        // The value is discarded: the read is made for the exception it raises on a wrongly typed
        // entry.
        if (isSensitivePrefKey(key))
            readTolerantString(storePtr(), key);
    }
}

} // namespace zorvan
