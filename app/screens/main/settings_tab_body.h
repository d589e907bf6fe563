#pragma once

#include "app/mixins/tab_hooks.h"
#include "app/screens/main/main_screen.h"
#include "app/screens/settings/settings_screen.h"

#include <QtQml/qqmlregistration.h>

#include <utility>

namespace zorvan {

// The settings tab's body: the settings root's state over the settings
// pages' environment, answering the main screen's focus hook: the view hands
// it on to the root (focusActiveTabIfReady) once it is made. The root is made
// when the view first reads it (the start-up gates have initialised the
// settings by then; before, it reads null and the failure is logged).
// SettingsScreen.qml draws it.
class SettingsTabBody : public TabBodyState, public FocusableTab
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main screen")
    Q_PROPERTY(zorvan::SettingsScreenState *settingsScreen READ settingsScreen CONSTANT)

public:
    explicit SettingsTabBody(SettingsScreensEnvironmentPtr environment, QObject *parent = nullptr);

    SettingsScreenState *settingsScreen();

    // Asks the view for the focus; a view not made yet takes it once it is.
    void focusActiveTabIfReady() override
    {
        m_focusPending = true;
        Q_EMIT focusRequested();
    }
    // Whether the focus was asked for since the view last took it (then it takes it now).
    Q_INVOKABLE bool takeFocusRequest() { return std::exchange(m_focusPending, false); }

Q_SIGNALS:
    // The view hands the focus request to the settings root.
    void focusRequested();

private:
    SettingsScreensEnvironmentPtr m_environment;
    SettingsScreenState *m_state = nullptr;
    bool m_focusPending = false;
};

} // namespace zorvan
