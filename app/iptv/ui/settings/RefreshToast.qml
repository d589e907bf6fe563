import QtQuick
import Zorvan

// A floating pill with the progress of a playlist's load; nothing unless a
// load runs. It never takes a tap: what lies below gets it.
//     RefreshToast { toast.name: playlistName; toast.stream: progressStream }
Item {
    id: root

    readonly property RefreshToastState toast: RefreshToastState { texts: Texts.current }
    readonly property string loadingText: toast.loadingText
    readonly property string progressText: toast.progressText
    readonly property bool running: toast.running

    objectName: "RefreshToast"
    implicitWidth: running ? row.implicitWidth + 32 : 0
    implicitHeight: running ? 56 : 0
    enabled: false
    visible: running
    opacity: running ? 1 : 0

    Behavior on opacity {
        enabled: root.running
        NumberAnimation {
            duration: 300
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Qt.rgba(0x2C / 255, 0x2C / 255, 0x2E / 255, 0.95)
        border.width: 0.5
        border.color: "#33FFFFFF"
    }
    Row {
        id: row

        x: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        Rectangle {
            width: 40
            height: 40
            radius: 20
            color: "#F87171"

            LoadingIndicatorBox {
                anchors.centerIn: parent
                size: 20
            }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter

            Text {
                width: Math.min(implicitWidth, 320)
                text: root.loadingText
                color: "white"
                font.pixelSize: 16
                font.weight: Font.Medium
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                width: Math.min(implicitWidth, 320)
                text: root.progressText
                color: FocusTheme.textMuted
                font.pixelSize: 14
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }
}
