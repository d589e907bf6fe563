import QtQuick
import Zorvan

// The strip that says the sign-in of one or more servers has expired, with
// "Sign in again", which opens the add-connection chooser. No height while no
// server is in that state.
Item {
    id: root

    objectName: "AuthErrorBanner"

    property alias provider: banner.provider
    readonly property alias shown: banner.shown

    implicitHeight: banner.shown ? strip.implicitHeight : 0
    height: implicitHeight
    visible: banner.shown
    clip: true

    AuthErrorBannerState {
        id: banner

        texts: Texts.current
    }

    function openReauth() {
        const navigator = RootNavigation.rootNavigator;
        const component = Qt.createComponent("qrc:/Zorvan/screens/settings/AddConnectionScreen.qml");
        if (!navigator || component.status !== Component.Ready) {
            console.warn("The add-connection screen could not be opened: " + component.errorString());
            return;
        }
        navigator.pushComponent(component, {});
    }

    Rectangle {
        id: strip

        width: root.width
        implicitHeight: row.implicitHeight + 16
        height: implicitHeight
        color: Qt.rgba(FocusTheme.destructive.r, FocusTheme.destructive.g, FocusTheme.destructive.b, 0.18)

        Row {
            id: row

            x: 16
            width: parent.width - 32
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12

            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                icon: 0xe002
                size: 22
                color: FocusTheme.destructive
            }
            Text {
                objectName: "AuthErrorBanner:Message"
                anchors.verticalCenter: parent.verticalCenter
                width: row.width - 22 - signIn.width - 24
                text: banner.message
                color: FocusTheme.text
                font.pixelSize: 14
                wrapMode: Text.Wrap
            }
            FocusableButton {
                id: signIn

                objectName: "AuthErrorBanner:SignInAgain"
                anchors.verticalCenter: parent.verticalCenter
                text: Texts.current.connections.signInAgain
                onPressed: root.openReauth()
            }
        }
    }
}
