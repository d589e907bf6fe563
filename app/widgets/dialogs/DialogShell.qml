import QtQuick
import Zorvan

// The frame of every modal dialog: a dimming barrier over the route below
// and a centred panel with the title, the content and a row of actions
// (end-aligned). Arrow traversal loops inside the dialog's route.
DialogShellState {
    id: root

    default property alias content: body.data
    property alias actions: actionRow.data
    property real maxPanelWidth: 560
    // At least this wide while the window leaves 8 on either side.
    property real minPanelWidth: 0

    Rectangle {
        id: barrier

        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.54)

        // Only a tap beside the panel: a tap handler in the panel takes its
        // tap without stopping it on the way down here.
        TapHandler {
            onTapped: eventPoint => {
                const at = panel.mapFromItem(null, eventPoint.scenePosition.x, eventPoint.scenePosition.y);
                if (!panel.contains(at))
                    root.barrierTapped();
            }
        }
    }

    Rectangle {
        id: panel

        objectName: "dialogPanel"
        anchors.centerIn: parent
        width: Math.max(Math.min(root.maxPanelWidth, root.width - 48), Math.min(root.minPanelWidth, root.width - 16))
        height: Math.min(column.implicitHeight + 48, root.height - 48)
        radius: 28
        color: FocusTheme.surface
        border.color: FocusTheme.outline
        border.width: 1


        Column {
            id: column

            x: 24
            y: 24
            width: panel.width - 48
            spacing: 16

            Text {
                width: parent.width
                visible: root.title.length > 0
                text: root.title
                color: FocusTheme.text
                font.pixelSize: 22
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
            }

            Item {
                id: body

                width: parent.width
                height: Math.min(childrenRect.height, root.height - 220)
                clip: childrenRect.height > height
            }

            Row {
                id: actionRow

                anchors.right: parent.right
                spacing: 8
            }
        }
    }
}
