/*
 * Gives the catalogue a start-up step that finishes without doing anything.
 */
#include "app/services/settings_keys.h"

#include "app/services/settings_service.h"

namespace zorvan {

QCoro::Task<void> SettingsCatalogue::onInit(SettingsService &) { co_return; }

} // namespace zorvan
