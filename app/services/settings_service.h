#pragma once

#include "app/services/base_shared_preferences_service.h"
#include "app/services/preference_keys.h"
#include "app/services/settings_keys.h"

#include <QCoroTask>

#include <memory>

namespace zorvan {

// The singleton that owns every user setting: the catalogue of Pref keys
// (SettingsCatalogue) over the shared preference store.
class SettingsService : public BaseSharedPreferencesService, public SettingsCatalogue {
public:
    // The singleton, initialised on first use and kept from then on.
    static QCoro::Task<std::shared_ptr<SettingsService>> getInstance();
    // The singleton; throws std::logic_error before getInstance completed once.
    static SettingsService &instance();
    static std::shared_ptr<SettingsService> instanceOrNull();
    // Tests: forget the kept instance.
    static void resetInstanceForTesting();

protected:
    SettingsService() = default;
    // Fails with UnreadableSensitivePreferenceException when a credential
    // entry holds a value of the wrong type, then runs the catalogue's steps.
    QCoro::Task<void> onInit() override;

private:
    void assertCredentialsReadable();
};

// The setting "specials_ordering"; respectServer while the settings are not open.
SpecialsOrdering effectiveSpecialsOrdering();

} // namespace zorvan
