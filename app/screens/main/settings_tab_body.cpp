/*
 * Makes the settings root's state on first read and hands out the same one from then on.
 */
#include "app/screens/main/settings_tab_body.h"

#include "app/screens/main/main_screen_log.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

SettingsTabBody::SettingsTabBody(SettingsScreensEnvironmentPtr environment, QObject *parent)
    : TabBodyState(NavigationTabId::settings, parent), m_environment(std::move(environment))
{}

SettingsScreenState *SettingsTabBody::settingsScreen()
{
    if (m_state)
        return m_state;
    try {
        m_state = new SettingsScreenState(m_environment, this);
    } catch (const StateError &error) {
        // m_state stays null after a StateError, so the next call tries again; other exceptions
        // pass through to the caller.
        appLogger(lcMainScreen()).warning(QStringLiteral("The settings tab is not ready"), error.toString());
    }
    return m_state;
}

} // namespace zorvan
