import QtQuick
import Zorvan

// The frame of the content strip: a dark gradient rising from the bottom, the
// chevron that tells how to close it, then the strip.
Item {
    id: root

    property int icon: 0xE316
    property real padding: 0
    default property alias content: holder.data

    implicitHeight: column.implicitHeight + 2 * padding

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop {
                position: 0
                color: "transparent"
            }
            GradientStop {
                position: 0.42
                color: Qt.rgba(0, 0, 0, 0.65)
            }
            GradientStop {
                position: 1
                color: Qt.rgba(0, 0, 0, 0.7)
            }
        }
    }
    Column {
        id: column

        x: root.padding
        y: root.padding
        width: root.width - 2 * root.padding
        spacing: 4

        AppIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            icon: root.icon
            size: 20
            color: Qt.rgba(1, 1, 1, 0.38)
        }
        Item {
            id: holder

            width: parent.width
            height: childrenRect.height
        }
    }
}
