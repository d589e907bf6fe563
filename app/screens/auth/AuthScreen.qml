import QtQuick
import Zorvan

// The first-run sign-in screen: the brand block beside (wide) or above
// (narrow) the sign-in body on the midnight backdrop. The body is the Plex PIN
// flow with the sign-in buttons as its idle view, or a spinner while a token
// becomes a session. The rules live in AuthScreenState.
MidnightBackdrop {
    id: root

    objectName: "AuthScreen"

    // Shown from the first frame (the set-up screen's recovery notice).
    property string initialError: ""
    // Every sign-in first acknowledges the stored-data recovery.
    property bool recoveryRequired: false
    property AuthScreenState screen: null
    readonly property bool wide: screen !== null && screen.isWideLayout(width)

    Component.onCompleted: screen = SignInScreens.createAuthScreenState(initialError, recoveryRequired, root)
    Component.onDestruction: if (screen) screen.dispose()

    Connections {
        target: root.screen

        function onSessionRequested(selectionHandled) {
            SignInScreens.openSession(selectionHandled);
        }
        function onMediaBrowserRequested(dialect) {
            root.openMediaBrowser(dialect);
        }
    }

    // The Jellyfin or Emby server screen; its result decides whether the
    // session opens.
    function openMediaBrowser(dialect) {
        const navigator = RootNavigation.rootNavigator;
        const component = Qt.createComponent("qrc:/Zorvan/screens/settings/AddJellyfinScreen.qml");
        if (!navigator || component.status !== Component.Ready) {
            console.warn("The server screen could not be opened: " + component.errorString());
            return;
        }
        const route = navigator.pushComponent(component, {
                "dialect": dialect,
                "profileId": ""
            });
        if (route)
            route.popped.connect(result => {
                // At exit the route pops after this screen has gone.
                if (root && root.screen)
                    root.screen.mediaBrowserFinished(result === true);
            });
    }

    Flickable {
        id: scroller

        anchors.fill: parent
        anchors.bottomMargin: 0
        contentWidth: width
        contentHeight: Math.max(height, layout.height + 48)
        clip: true

        Item {
            id: layout

            width: Math.min(root.wide ? 800 : 400, scroller.width - 32)
            height: root.wide ? Math.max(brand.height, body.height) : brand.height + 32 + body.height
            x: (scroller.width - width) / 2
            y: Math.max(24, (scroller.height - height) / 2)

            Column {
                id: brand

                objectName: "AuthScreen:Brand"
                width: root.wide ? layout.width / 2 - 24 : layout.width
                y: root.wide ? (layout.height - height) / 2 : 0
                spacing: 16

                Item {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 160
                    height: 160

                    Rectangle {
                        anchors.centerIn: parent
                        width: 150
                        height: 150
                        radius: 75
                        color: Qt.rgba(0x54 / 255, 0xA8 / 255, 1, 0.12)
                    }
                    Image {
                        anchors.centerIn: parent
                        width: 120
                        height: 120
                        sourceSize: Qt.size(240, 240)
                        source: "qrc:/Zorvan/assets/tarnwell.svg"
                    }
                }
                Text {
                    objectName: "AuthScreen:Title"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: Texts.current.app.title.toUpperCase()
                    Accessible.name: Texts.current.app.title
                    color: "#EDEDED"
                    font.pixelSize: 40
                    font.weight: Font.Bold
                    font.letterSpacing: 6
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: Texts.current.auth.tagline
                    color: Qt.rgba(0xDC / 255, 0xE7 / 255, 1, 0.7)
                    font.pixelSize: 15
                }
            }

            Item {
                id: body

                objectName: "AuthScreen:Body"
                width: root.wide ? layout.width / 2 - 24 : layout.width
                x: root.wide ? layout.width - width : 0
                y: root.wide ? (layout.height - height) / 2 : brand.height + 32
                height: root.screen && root.screen.connecting ? connectingView.implicitHeight : flowView.implicitHeight

                Column {
                    id: connectingView

                    objectName: "AuthScreen:Connecting"
                    width: parent.width
                    spacing: 16
                    visible: root.screen !== null && root.screen.connecting

                    LoadingIndicatorBox {
                        anchors.horizontalCenter: parent.horizontalCenter
                    }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: Texts.current.auth.waitingForAuth
                        color: "#DCE7FF"
                        font.pixelSize: 15
                    }
                }

                Loader {
                    id: flowView

                    width: parent.width
                    active: root.screen !== null && root.screen.plexFlow !== null
                    sourceComponent: PlexPinAuthFlow {
                        width: flowView.width
                        flow: root.screen.plexFlow
                        initialView: initialButtons
                    }
                }
            }
        }
    }

    Component {
        id: initialButtons

        Column {
            readonly property bool busy: !root.screen || !root.screen.plexFlow || root.screen.plexFlow.busy

            spacing: 12

            MidnightPrimaryButton {
                objectName: "AuthScreen:SignInWithPlex"
                width: parent.width
                badge: "plex"
                label: Texts.current.auth.signInWithPlex
                enabled: !parent.busy
                autofocus: root.screen && root.screen.tvLayout
                onPressed: root.screen.startPlex(root.screen.tvLayout)
            }
            MidnightGlassButton {
                objectName: root.screen && root.screen.tvLayout ? "AuthScreen:UseBrowser" : "AuthScreen:ShowQrCode"
                width: parent.width
                leadingIcon: root.screen && root.screen.tvLayout ? 0 : 0xef6b
                label: root.screen && root.screen.tvLayout ? Texts.current.auth.useBrowser : Texts.current.auth.showQRCode
                enabled: !parent.busy
                onPressed: root.screen.startPlex(!root.screen.tvLayout)
            }
            Item {
                width: parent.width
                height: 24

                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    height: 1
                    color: Qt.rgba(1, 1, 1, 0.12)
                }
                Rectangle {
                    anchors.centerIn: parent
                    width: orText.implicitWidth + 16
                    height: parent.height
                    color: "#0E0F12"
                }
                Text {
                    id: orText

                    anchors.centerIn: parent
                    text: Texts.current.auth.or
                    color: Qt.rgba(0xDC / 255, 0xE7 / 255, 1, 0.6)
                    font.pixelSize: 12
                }
            }
            MidnightGlassButton {
                objectName: "AuthScreen:ConnectJellyfin"
                width: parent.width
                badge: "jellyfin"
                label: Texts.current.auth.connectToMediaBrowser({
                        "serverProduct": "Jellyfin"
                    })
                onPressed: root.screen.connectToMediaBrowser("jellyfin")
            }
            MidnightGlassButton {
                objectName: "AuthScreen:ConnectEmby"
                width: parent.width
                badge: "emby"
                label: Texts.current.auth.connectToMediaBrowser({
                        "serverProduct": "Emby"
                    })
                onPressed: root.screen.connectToMediaBrowser("emby")
            }
            Text {
                objectName: "AuthScreen:Error"
                width: parent.width
                visible: root.screen !== null && root.screen.inlineError.length > 0
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: root.screen ? root.screen.inlineError : ""
                color: FocusTheme.destructive
                font.pixelSize: 14
            }
        }
    }
}
