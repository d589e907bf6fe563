import QtQuick
import Zorvan

// Signs a Plex account in by PIN and registers it: the PIN flow with
// "Sign in with Plex" and "Show QR Code" as its idle view, the form's inline
// error below. Closes with true once stored (and borrowed, for a target
// profile); with false when the borrow step was left.
FocusedScrollScaffold {
    id: root

    objectName: "AddPlexAccountScreen"

    // The profile the account is added for; empty: none.
    property string profileId: ""
    property AddPlexAccountScreenState screen: null

    title: Texts.current.addServer.addPlexTitle

    Component.onCompleted: screen = ConnectionScreens.createAddPlexAccountScreenState(profileId, root)
    Component.onDestruction: if (screen) screen.stop()

    function navigator() {
        let item = root.parent;
        while (item && (item.pushComponent === undefined || item.depth === undefined))
            item = item.parent;
        return item ? item : RootNavigation.rootNavigator;
    }

    Connections {
        target: root.screen

        function onCloseRequested(result) {
            const nav = root.navigator();
            if (nav)
                nav.pop(result);
        }
        function onBorrowRequested(profileId) {
            ProfileScreens.openBorrowConnection(root, profileId, true, borrowed => {
                    if (root.screen)
                        root.screen.borrowFinished(borrowed === true);
                });
        }
    }

    Item {
        width: parent.width
        height: content.height + 32

        Column {
            id: content

            width: Math.min(420, parent.width)
            anchors.horizontalCenter: parent.horizontalCenter
            y: 16
            spacing: 16

            Loader {
                width: parent.width
                active: root.screen !== null
                sourceComponent: PlexPinAuthFlow {
                    width: content.width
                    flow: root.screen.plexFlow
                    initialView: idleButtons
                }
            }
            FormInlineError {
                objectName: "AddPlexAccount:Error"
                gap: 0
                center: true
                text: root.screen ? root.screen.errorText : ""
            }
        }
    }

    Component {
        id: idleButtons

        Column {
            readonly property bool off: !root.screen || root.screen.plexFlow.busy || root.screen.busy

            spacing: 12

            FocusableButton {
                objectName: "AddPlexAccount:SignInWithPlex"
                width: parent.width
                text: Texts.current.auth.signInWithPlex
                enabled: !parent.off
                onPressed: root.screen.plexFlow.startBrowser()

                BackendBadge {
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18
                    height: 18
                    backend: "plex"
                    color: FocusTheme.background
                }
            }
            FocusableButton {
                objectName: "AddPlexAccount:ShowQrCode"
                width: parent.width
                text: Texts.current.auth.showQRCode
                icon: 0xef6b
                filled: false
                enabled: !parent.off
                onPressed: root.screen.plexFlow.startQr()
            }
        }
    }
}
