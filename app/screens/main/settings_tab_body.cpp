#include "app/screens/main/settings_tab_body.h"

namespace zorvan {

SettingsTabBody::SettingsTabBody(TrackerScreensEnvironmentPtr environment, QObject *parent)
    : TabBodyState(NavigationTabId::settings, parent), m_state(new SettingsScreenState(std::move(environment), this))
{}

} // namespace zorvan
