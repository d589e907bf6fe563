/*
 * Reads each stored credential once at start-up, ahead of the catalogue's steps, so an unreadable
 * one stops initialisation before those steps change the store.
 */
#include "app/services/settings/settings_service.h"

#include "app/services/settings/sensitive_prefs.h"

namespace zorvan {

QCoro::Task<void> SettingsService::onInit()
{
    assertCredentialsReadable();
    co_await SettingsCatalogue::onInit(*this);
}

void SettingsService::assertCredentialsReadable()
{
    const QStringList keys = store().keys();
    for (const QString &key : keys) {
        if (isSensitivePrefKey(key))
            readTolerantString(storePtr(), key);
    }
}

} // namespace zorvan
