#pragma once

#include "app/mixins/tab_hooks.h"
#include "app/screens/main/main_screen.h"
#include "app/screens/settings/settings_screen.h"

#include <QtQml/qqmlregistration.h>

#include <utility>

namespace zorvan {

// The settings tab's body: the settings root's state over the profile
// session's tracker and Seerr accounts, answering the main screen's focus
// hook. SettingsScreen.qml draws it.
class SettingsTabBody : public TabBodyState, public FocusableTab
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main screen")
    Q_PROPERTY(zorvan::SettingsScreenState *settingsScreen READ settingsScreen CONSTANT)

public:
    explicit SettingsTabBody(TrackerScreensEnvironmentPtr environment, QObject *parent = nullptr);

    SettingsScreenState *settingsScreen() const { return m_state; }

    // Asks the view for the focus; a view not made yet takes it once it is.
    void focusActiveTabIfReady() override
    {
        m_focusPending = true;
        Q_EMIT focusRequested();
    }
    // Whether the focus was asked for since the view last took it (then it takes it now).
    Q_INVOKABLE bool takeFocusRequest() { return std::exchange(m_focusPending, false); }

Q_SIGNALS:
    // The view moves the focus to the settings root.
    void focusRequested();

private:
    SettingsScreenState *m_state;
    bool m_focusPending = false;
};

} // namespace zorvan
