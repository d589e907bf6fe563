import QtQuick
import Zorvan

// Wraps a screen and floats its short messages at the bottom, one at a time;
// a tap anywhere on the bar closes it.
SnackBarMessengerState {
    id: root

    default property alias content: contentHolder.data

    Item {
        id: contentHolder

        anchors.fill: parent
    }

    Rectangle {
        objectName: "snackBar"
        visible: root.showing
        width: root.barWidth
        height: label.implicitHeight + 28
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        radius: 8
        color: root.color.valid ? root.color : FocusTheme.snackBarFill

        Text {
            id: label

            x: 16
            y: 14
            width: parent.width - 32
            text: root.text
            color: root.color.valid ? FocusTheme.onStatusFill : FocusTheme.background
            font.pixelSize: 14
            wrapMode: Text.Wrap
        }

        ClickableCursor {
            anchors.fill: parent
            clickable: true
        }

        TapHandler {
            onTapped: root.hideCurrentSnackBar()
        }
    }
}
