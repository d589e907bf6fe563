#pragma once

#include "app/services/settings/base_shared_preferences_service.h"
#include "app/services/settings/preference_keys.h"
#include "app/services/settings/settings_keys.h"
#include "app/utils/async/latest_async_write.h"

#include <QCoroTask>

#include <memory>

namespace zorvan {

// Owns every user setting: the catalogue of Pref keys (SettingsCatalogue) over
// the shared preference store. PreferenceServices builds and keeps the one
// instance of a context.
class SettingsService : public BaseSharedPreferencesService, public SettingsCatalogue
{
public:
    // One latest-wins serializer of the toggle writes the player's settings
    // sheets make, by preference key, shared by every sheet.
    LatestAsyncWrite<QString> &toggleWrites() { return m_toggleWrites; }

protected:
    SettingsService() = default;
    // Fails with UnreadableSensitivePreferenceException when a credential
    // entry holds a value of the wrong type, then runs the catalogue's steps.
    QCoro::Task<void> onInit() override;

private:
    void assertCredentialsReadable();

    LatestAsyncWrite<QString> m_toggleWrites;
};

} // namespace zorvan
