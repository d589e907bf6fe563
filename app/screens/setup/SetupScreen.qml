import QtQuick
import Zorvan

// The set-up screen: the logo, one line of status and a row per stored
// server with its live state, while the identities are bootstrapped. The
// rules live in SetupScreenState; the screen hands over through signIn or
// session.
Rectangle {
    id: root

    objectName: "SetupScreen"

    required property SetupScreenState screen
    readonly property bool tall: height >= 700

    signal signIn(string notice, bool recoveryStep)
    signal session(bool offline, bool skipInitialProfileSelection)

    color: FocusTheme.background

    Connections {
        target: root.screen

        function onHandOver() {
            const target = root.screen.handOverTarget;
            if (target === SetupScreenState.HandOverTarget.signIn)
                root.signIn(root.screen.handOverNotice, root.screen.handOverRecoveryStep);
            else
                root.session(root.screen.handOverOffline, root.screen.handOverSkipPicker);
        }
    }

    Component.onCompleted: screen.start()
    Component.onDestruction: screen.dispose()

    Text {
        id: logo

        objectName: "setupLogo"
        width: root.tall ? 288 : 160
        height: width
        x: (root.width - width) / 2
        y: root.tall ? (root.height - height) / 2 : 24
        text: "Zorvan"
        color: FocusTheme.text
        font.pixelSize: width / 5
        font.bold: true
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    Text {
        id: status

        objectName: "setupStatus"
        width: root.width
        y: root.tall ? root.height - (root.height / 2 - 170) - height : logo.y + logo.height
        horizontalAlignment: Text.AlignHCenter
        text: root.screen.statusText
        color: FocusTheme.text
        opacity: 0.6
        font.pixelSize: 14

        Behavior on text {
            SequentialAnimation {
                NumberAnimation { target: status; property: "opacity"; to: 0; duration: 100 }
                PropertyAction {}
                NumberAnimation { target: status; property: "opacity"; to: 0.6; duration: 100 }
            }
        }
    }

    Item {
        objectName: "setupServers"
        width: root.width
        y: root.tall ? root.height / 2 + 180 : status.y + status.height + 16
        height: rows.height

        LoadingIndicatorBox {
            objectName: "setupSpinner"
            visible: rows.count === 0
            anchors.horizontalCenter: parent.horizontalCenter
            size: 20
        }

        Column {
            id: rows

            readonly property int count: repeater.count

            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 4

            Repeater {
                id: repeater

                model: root.screen.serverRows

                Row {
                    required property var entry

                    objectName: "serverRow_" + entry.id
                    spacing: 8

                    Item {
                        width: 14
                        height: 14
                        anchors.verticalCenter: parent.verticalCenter

                        LoadingIndicatorBox {
                            visible: entry.state === SetupScreenState.ServerState.connecting
                            anchors.centerIn: parent
                            size: 12
                        }

                        AppIcon {
                            visible: entry.state !== SetupScreenState.ServerState.connecting
                            anchors.centerIn: parent
                            icon: entry.state === SetupScreenState.ServerState.online ? 0xe86c : 0xe000
                            size: 14
                            color: entry.state === SetupScreenState.ServerState.online ? "#4CAF50" : "#EF5350"
                        }
                    }

                    Text {
                        text: entry.name
                        color: FocusTheme.text
                        opacity: 0.5
                        font.pixelSize: 12
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
        }
    }
}
