import QtQuick
import Zorvan

// The views of a Plex PIN sign-in over its state: the host's idle view
// (`initialView`, usually its sign-in buttons), the waiting view while the
// browser is open or the host works with the token, and the QR view. Each
// shows the flow's error text below it. Removing the view ends the attempt.
Item {
    id: root

    required property PlexPinAuthFlowState flow
    property Component initialView
    readonly property color textColor: flow && flow.midnightStyle ? "#DCE7FF" : Qt.rgba(FocusTheme.text.r,
                                                                                          FocusTheme.text.g,
                                                                                          FocusTheme.text.b, 0.7)
    // A PlexPinAuthFlowState.View.
    readonly property int shownView: flow ? flow.view : PlexPinAuthFlowState.View.idle
    readonly property int qrSide: Window.width > 700 ? 300 : 200

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    Component.onCompleted: if (flow) flow.initialize()

    Column {
        id: column

        width: root.width
        spacing: 16

        Loader {
            objectName: "PlexPinAuth:Idle"
            width: parent.width
            active: root.shownView === PlexPinAuthFlowState.View.idle
            visible: active
            sourceComponent: root.initialView
        }

        Column {
            objectName: "PlexPinAuth:Waiting"
            width: parent.width
            spacing: 16
            visible: root.shownView === PlexPinAuthFlowState.View.waiting

            LoadingIndicatorBox {
                anchors.horizontalCenter: parent.horizontalCenter
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: Texts.current.auth.waitingForAuth
                color: root.textColor
                font.pixelSize: 15
            }
        }

        Column {
            objectName: "PlexPinAuth:Qr"
            width: parent.width
            spacing: 16
            visible: root.shownView === PlexPinAuthFlowState.View.qr

            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: Texts.current.auth.scanQRToSignIn
                color: root.textColor
                font.pixelSize: 16
            }
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: root.qrSide + (root.flow.midnightStyle ? 24 : 0)
                height: width
                radius: 12
                color: root.flow.midnightStyle ? "white" : "transparent"

                Image {
                    objectName: "PlexPinAuth:QrCode"
                    anchors.centerIn: parent
                    width: root.qrSide
                    height: root.qrSide
                    smooth: false
                    cache: false
                    fillMode: Image.PreserveAspectFit
                    sourceSize: Qt.size(root.qrSide, root.qrSide)
                    source: root.flow && root.flow.qrUrl.length > 0 ? "image://qrcode/" + encodeURIComponent(root.flow.qrUrl) : ""
                }
            }
        }

        Row {
            objectName: "PlexPinAuth:Actions"
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12
            visible: root.shownView !== PlexPinAuthFlowState.View.idle

            Loader {
                sourceComponent: root.flow && root.flow.midnightStyle ? midnightActions : plainActions
            }
        }

        Text {
            objectName: "PlexPinAuth:Error"
            width: parent.width
            visible: root.flow && root.flow.error.length > 0
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.flow ? root.flow.error : ""
            color: FocusTheme.destructive
            font.pixelSize: 14
        }
    }

    Component {
        id: midnightActions

        Row {
            spacing: 12

            MidnightGlassButton {
                objectName: "PlexPinAuth:Retry"
                label: Texts.current.common.retry
                accent: true
                marginX: 24
                marginY: 12
                onPressed: root.flow.retry()
            }
            MidnightGlassButton {
                objectName: "PlexPinAuth:Cancel"
                label: Texts.current.common.cancel
                marginX: 24
                marginY: 12
                onPressed: root.flow.cancel()
            }
        }
    }

    Component {
        id: plainActions

        Row {
            spacing: 12

            FocusableButton {
                objectName: "PlexPinAuth:Retry"
                text: Texts.current.common.retry
                filled: false
                onPressed: root.flow.retry()
            }
            FocusableButton {
                objectName: "PlexPinAuth:Cancel"
                text: Texts.current.common.cancel
                filled: false
                onPressed: root.flow.cancel()
            }
        }
    }
}
