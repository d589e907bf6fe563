import QtQuick
import Zorvan

// The main screen as the profile navigator's first route: the view over its
// state once the state is given (createMainScreenState), the theme's
// background until then.
Item {
    id: root

    objectName: "mainScreen"

    property bool isOfflineMode: false
    property bool skipInitialProfileSelection: false
    property MainScreenState screen: null
    // Draws the body of a tab; `body` is its TabBodyState.
    property Component bodyDelegate: null

    Rectangle {
        anchors.fill: parent
        color: FocusTheme.background
        visible: root.screen === null
    }

    // The sheets of the tabs open in this host, above the rail and the tabs. A
    // pop that reaches the main screen is refused: its Back is done by keys.
    OverlaySheetHost {
        objectName: "mainScreenSheetHost"
        anchors.fill: parent
        canPop: false
        onOpenChanged: isOpen => {
            if (root.screen)
                root.screen.onOverlaySheetOpenChanged(isOpen);
        }

        Loader {
            anchors.fill: parent
            active: root.screen !== null
            sourceComponent: Component {
                MainScreenView {
                    screen: root.screen
                    bodyDelegate: root.bodyDelegate
                }
            }
        }
    }
}
