import QtQuick
import Zorvan

// The skip button of the marker under the playhead: "Skip Intro", "Skip
// Credits" or "Next Episode", with the seconds left and a fill growing from
// the left while auto-skip counts down. A press (or select while its focus
// node has the focus) skips; the controls decide everything else.
Item {
    id: root

    required property SkipMarkerState marker

    implicitWidth: row.implicitWidth + 32
    implicitHeight: row.implicitHeight + 24
    scale: root.marker.focused ? 1.02 : 1

    Rectangle {
        objectName: "skipMarkerShadow"
        anchors.fill: box
        anchors.topMargin: 2
        anchors.bottomMargin: -2
        radius: box.radius
        color: Qt.rgba(0, 0, 0, 0.3)
    }
    Rectangle {
        id: box

        anchors.fill: parent
        radius: 8
        color: Qt.rgba(1, 1, 1, 0.9)
        border.width: root.marker.focused ? FocusTheme.borderWidth : 0
        border.color: FocusTheme.borderColor
        clip: true

        // The countdown fill.
        Rectangle {
            objectName: "skipMarkerFill"
            visible: root.marker.countingDown
            width: parent.width * Math.round(root.marker.autoSkipProgress * 100) / 100
            height: parent.height
            radius: box.radius
            color: Qt.rgba(FocusTheme.primary.r, FocusTheme.primary.g, FocusTheme.primary.b, 0.2)
        }
    }
    Row {
        id: row

        anchors.centerIn: parent
        spacing: 8

        Text {
            objectName: "skipMarkerLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: root.marker.label
            color: "black"
            font.pixelSize: 16
            font.weight: Font.DemiBold
        }
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            icon: root.marker.icon || 0xE01F
            size: 20
            color: "black"
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.marker.press()
    }

    Behavior on scale {
        NumberAnimation {
            duration: 200
        }
    }
}
