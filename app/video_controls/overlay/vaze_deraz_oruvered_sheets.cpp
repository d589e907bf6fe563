// The sheets of the control row: the services they are opened with.

#include "app/video_controls/overlay/vaze_deraz_oruvered_state.h"

#include "app/services/settings/preference_services.h"

namespace zorvan {

VazeDerazOruveredState::SheetServices VazeDerazOruveredState::sheetServices() const
{
    SheetServices services;
    if (m_services.preferences)
        services.settings = m_services.preferences->settingsOrNull().get();
    services.playbackState = m_services.playbackState;
    services.sleepTimer = m_services.sleepTimer;
    services.filePicker = m_services.filePicker;
    return services;
}

} // namespace zorvan
