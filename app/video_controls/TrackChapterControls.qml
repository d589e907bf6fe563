import QtQuick
import Zorvan

// The row of icon buttons at the right end of the bottom controls. `host` is
// the controls' state; the row reads its player, chapters and snapshot.
TrackChapterControlsState {
    id: root

    texts: Texts.current
    implicitWidth: buttonsRow.implicitWidth
    implicitHeight: buttonsRow.implicitHeight

    Row {
        id: buttonsRow

        spacing: 4

        Repeater {
            model: root.buttons

            FocusableWrapper {
                id: button

                required property var entry
                required property int index

                objectName: "trackControlButton" + entry.kind
                width: 44
                height: 44
                borderRadius: 22
                useBackgroundFocus: true
                semanticLabel: entry.label
                semanticValue: entry.value
                onSelect: root.activate(index)
                onFocusedChanged: root.buttonFocusChanged(focused)
                Component.onCompleted: root.registerButton(index, button)
                onIndexChanged: root.registerButton(index, button)

                AppIcon {
                    anchors.centerIn: parent
                    icon: entry.icon
                    size: 24
                    color: entry.active ? FocusTheme.primary : "white"
                }
                TapHandler {
                    gesturePolicy: TapHandler.ReleaseWithinBounds
                    onTapped: root.activate(index)
                }
                HoverHandler {
                    id: hover
                }
                ToolTipText {
                    visible: hover.hovered
                    text: entry.tooltip
                }
            }
        }
    }

    component ToolTipText: Rectangle {
        property alias text: label.text

        y: -height - 8
        anchors.horizontalCenter: parent.horizontalCenter
        width: label.implicitWidth + 16
        height: label.implicitHeight + 8
        radius: 4
        color: Qt.rgba(0, 0, 0, 0.8)

        Text {
            id: label

            anchors.centerIn: parent
            color: "white"
            font.pixelSize: 12
        }
    }
}
