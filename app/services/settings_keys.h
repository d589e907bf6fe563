#pragma once

// The catalogue of settings: the concrete Pref constants, the key builders of
// per-tracker, per-server and per-profile settings, the reset and export lists
// and the catalogue's start-up checks. SettingsService inherits these members,
// so a constant declared here reads as SettingsService::itsName.

#include "app/services/preference_keys.h"

#include <QCoroTask>

namespace zorvan {

class SettingsService;

struct SettingsCatalogue {
    // The catalogue's own steps of SettingsService::onInit, run after the
    // credentials were found readable.
    static QCoro::Task<void> onInit(SettingsService &service);
};

} // namespace zorvan
