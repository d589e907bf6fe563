#pragma once

#include "app/services/base_shared_preferences_service.h"
#include "app/services/preference_keys.h"
#include "app/services/settings_keys.h"

#include <QCoroTask>

#include <memory>

namespace zorvan {

// Owns every user setting: the catalogue of Pref keys (SettingsCatalogue) over
// the shared preference store. PreferenceServices builds and keeps the one
// instance of a context.
class SettingsService : public BaseSharedPreferencesService, public SettingsCatalogue
{
protected:
    SettingsService() = default;
    // Fails with UnreadableSensitivePreferenceException when a credential
    // entry holds a value of the wrong type, then runs the catalogue's steps.
    QCoro::Task<void> onInit() override;

private:
    void assertCredentialsReadable();
};

} // namespace zorvan
