import QtQuick
import Zorvan

// One row of an editable playlist (PlaylistItemCardState): drag handle,
// poster with the watched mark, title and subtitle, duration, remove button;
// 114 high (90 of content, 8 inside, 4 outside, above and below). The focus
// record decides the look: the focused row outlined, the focused handle or
// remove button on the primary container, a moving row filled with it.
Item {
    id: root

    required property PlaylistItemCardState card
    property alias handleArea: handle

    signal handlePressed()

    width: parent ? parent.width : 600
    height: 114

    Rectangle {
        id: surface

        objectName: "playlistRowSurface"
        x: 8
        y: 4
        width: root.width - 16
        height: 106
        radius: 12
        color: root.card.isMoving ? FocusTheme.primaryContainer
                                  : (root.card.isFocused && root.card.focusedColumn === 0 ? FocusTheme.surface : "transparent")
        border.width: root.card.isFocused && root.card.focusedColumn === 0 && !root.card.isMoving ? 2.5 : 0
        border.color: FocusTheme.primary
        layer.enabled: false

        Row {
            x: 8
            y: 8
            height: 90
            spacing: 0

            Rectangle {
                id: handle

                objectName: "playlistRowHandle"
                visible: root.card.dragHandleShown
                width: visible ? 32 : 0
                height: 90
                radius: 8
                color: root.card.isFocused && root.card.focusedColumn === 1 ? FocusTheme.primaryContainer : "transparent"

                AppIcon {
                    anchors.centerIn: parent
                    icon: root.card.handleIcon
                    size: 22
                    color: root.card.isMoving || (root.card.isFocused && root.card.focusedColumn === 1)
                           ? FocusTheme.primary : FocusTheme.textMuted
                }
                DragHandler {
                    target: null
                    onActiveChanged: if (active) root.handlePressed()
                }
            }
            Item {
                width: handle.visible ? 4 : 0
                height: 1
            }
            Item {
                width: 60
                height: 90

                Rectangle {
                    anchors.centerIn: parent
                    width: 60
                    height: root.card.squarePoster ? 60 : 90
                    radius: 6
                    color: "#303030"

                    AppIcon {
                        anchors.centerIn: parent
                        icon: root.card.fallbackIcon
                        size: 24
                        color: "grey"
                    }
                    Rectangle {
                        visible: root.card.progress > 0
                        anchors.bottom: parent.bottom
                        height: 3
                        width: parent.width * root.card.progress
                        color: FocusTheme.primary
                    }
                }
            }
            Item {
                width: 12
                height: 1
            }
            Column {
                width: surface.width - 16 - handle.width - 4 - 60 - 12 - 12 - durationText.width - 8 - 40
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4

                Text {
                    width: parent.width
                    text: root.card.title
                    color: FocusTheme.text
                    font.pixelSize: 15
                    font.weight: Font.Medium
                    elide: Text.ElideRight
                }
                Text {
                    width: parent.width
                    text: root.card.subtitle
                    color: FocusTheme.textMuted
                    font.pixelSize: 13
                    elide: Text.ElideRight
                }
            }
            Item {
                width: 12
                height: 1
            }
            Text {
                id: durationText

                anchors.verticalCenter: parent.verticalCenter
                text: root.card.duration
                visible: text !== ""
                color: FocusTheme.textMuted
                font.pixelSize: 13
            }
            Item {
                width: 8
                height: 1
            }
            Rectangle {
                objectName: "playlistRowRemove"
                anchors.verticalCenter: parent.verticalCenter
                width: 40
                height: 40
                radius: 20
                color: root.card.isFocused && root.card.focusedColumn === 2 ? FocusTheme.primaryContainer : "transparent"
                opacity: root.card.removeEnabled ? 1 : 0.4

                AppIcon {
                    anchors.centerIn: parent
                    icon: 0xE5CD
                    size: 20
                    color: root.card.isFocused && root.card.focusedColumn === 2 ? FocusTheme.primary : FocusTheme.textMuted
                }
                TapHandler {
                    enabled: root.card.removeEnabled
                    onTapped: root.card.remove()
                }
            }
        }
    }

    TapHandler {
        onTapped: root.card.tap()
        onLongPressed: root.card.openContextMenu()
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: root.card.openContextMenu()
    }
}
