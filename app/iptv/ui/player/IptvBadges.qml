import QtQuick

// The stream badges ("FHD", "25 FPS", "5.1", ...) as small light chips.
Flow {
    id: root

    property var badges: []

    spacing: 6

    Repeater {
        model: root.badges

        Rectangle {
            required property string modelData

            width: chip.implicitWidth + 12
            height: chip.implicitHeight + 4
            radius: 5
            color: Qt.rgba(1, 1, 1, 0.6)

            Text {
                id: chip

                anchors.centerIn: parent
                text: parent.modelData
                color: "#1F1F1F"
                font.pixelSize: 12
                font.weight: Font.DemiBold
            }
        }
    }
}
