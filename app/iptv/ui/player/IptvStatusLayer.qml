import QtQuick
import QtQuick.Controls.Basic
import Zorvan

// Under the overlay: a spinner while loading, the reconnect attempt while
// reconnecting, and the failed panel with Retry and Back.
Item {
    id: root

    required property IptvPlayerScreenState screen

    readonly property int status: screen.status

    BusyIndicator {
        anchors.centerIn: parent
        visible: root.status === IptvPlayerScreenState.Status.loading
                 || root.status === IptvPlayerScreenState.Status.reconnecting
        running: visible
        palette.dark: "white"
    }
    Text {
        objectName: "iptvReconnecting"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.verticalCenter
        anchors.topMargin: 40
        visible: root.status === IptvPlayerScreenState.Status.reconnecting
        text: root.screen.reconnectingText
        color: "white"
        font.pixelSize: 14
    }
    Rectangle {
        objectName: "iptvFailedPanel"
        anchors.fill: parent
        visible: root.status === IptvPlayerScreenState.Status.failed
        color: "black"

        Column {
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 480)
            spacing: 12

            Text {
                visible: root.screen.hasChannel
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.screen.channelName
                color: "white"
                font.pixelSize: 18
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.screen.failureText
                color: Qt.rgba(1, 1, 1, 0.8)
                font.pixelSize: 14
                wrapMode: Text.Wrap
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12

                Button {
                    objectName: "iptvRetryButton"
                    text: Texts.current.common.retry
                    focusPolicy: Qt.NoFocus
                    highlighted: true
                    onClicked: root.screen.retry()
                }
                Button {
                    objectName: "iptvFailedBackButton"
                    text: Texts.current.common.back
                    focusPolicy: Qt.NoFocus
                    flat: true
                    onClicked: root.screen.close()
                }
            }
        }
    }
}
