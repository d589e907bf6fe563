import QtQuick
import Zorvan

// The application frame of a running application: the root snack-bar
// messenger around the root navigator, whose first screen is the set-up
// screen. The set-up screen replaces itself with the sign-in screen or the
// profile session; the sign-in screen replaces itself with the session. The
// mouse Back button pops the root navigator, else the profile navigator. The
// theme's background is the window's colour (see StartupShell.qml): the video
// player's picture lies between it and the pages.
Item {
    id: root

    required property MainAppState appState

    Binding {
        target: root.Window.window
        when: root.Window.window !== null
        property: "color"
        value: FocusTheme.background
        restoreMode: Binding.RestoreNone
    }

    SnackBarMessenger {
        id: rootMessenger

        anchors.fill: parent

        Navigator {
            id: rootNavigator

            anchors.fill: parent
        }
    }

    MouseArea {
        anchors.fill: parent
        z: 1
        acceptedButtons: Qt.BackButton
        onPressed: mouse => {
            RootNavigation.handleMouseBack();
            mouse.accepted = false;
        }
    }

    Component {
        id: setupPage

        SetupScreen {
            id: setup

            screen: root.appState.createSetupScreenState(setup)
            onSignIn: (notice, recoveryStep) => RootNavigation.replaceRoot(authPage, {
                    "initialError": notice,
                    "recoveryRequired": recoveryStep
                })
            onSession: (offline, skip) => RootNavigation.replaceRoot(sessionPage, {
                    "isOfflineMode": offline,
                    "skipInitialProfileSelection": skip
                })
        }
    }

    Component {
        id: authPage

        AuthScreen {}
    }

    // The sign-in screen hands over to the profile session (online).
    Connections {
        target: SignInScreens

        function onSessionRequested(selectionHandled) {
            RootNavigation.replaceRoot(sessionPage, {
                    "isOfflineMode": false,
                    "skipInitialProfileSelection": selectionHandled
                });
        }
    }

    Component {
        id: sessionPage

        ProfileSessionScreen {
            appState: root.appState
        }
    }

    Component.onCompleted: {
        RootNavigation.rootNavigator = rootNavigator;
        RootNavigation.rootMessenger = rootMessenger;
        RootNavigation.startScreen = setupPage;
        RootNavigation.replaceRoot(setupPage, {});
    }
}
