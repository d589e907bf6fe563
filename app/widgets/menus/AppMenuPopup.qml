import QtQuick
import Zorvan

// The anchored app menu: a transparent barrier that dismisses it, and the
// panel at the place the state computed, fading and scaling in (120 ms) from
// its anchor. A right-button press anywhere closes it; Back closes it on
// key-up. Arrow traversal stays among its rows.
Item {
    id: route

    AppMenuPopupState {
        id: root

        objectName: "appMenuPopup"
        anchors.fill: parent

        property real progress: 0
        NumberAnimation on progress {
            from: 0
            to: 1
            duration: 120
            easing.type: Easing.OutCubic
        }

        TapHandler {
            acceptedButtons: Qt.LeftButton
            onTapped: root.dismiss()
        }

        TapHandler {
            acceptedButtons: Qt.RightButton
            gesturePolicy: TapHandler.DragThreshold
            onPressedChanged: if (pressed) root.dismiss()
        }

        // Holds the focus while no row has it (a menu opened with the
        // pointer), so the route's first focus does not land on a row.
        Item {
            objectName: "appMenuHolder"
            x: panel.x
            y: panel.y - 1
            width: panel.width
            height: 1
            FocusNode.canRequestFocus: !root.focusFirstItem
        }

        Rectangle {
            id: panel

            objectName: "appMenuSurface"
            x: root.menuX
            y: root.menuY
            width: root.menuWidth
            height: Math.min(list.implicitHeight, root.menuMaxHeight)
            radius: FocusTheme.radiusMedium
            color: Qt.tint(FocusTheme.surface, Qt.rgba(FocusTheme.onSurface.r, FocusTheme.onSurface.g,
                                                       FocusTheme.onSurface.b, 0.08))
            clip: true
            opacity: root.progress
            transform: Scale {
                origin.x: (root.scaleOrigin.x + 1) / 2 * root.width - panel.x
                origin.y: (root.scaleOrigin.y + 1) / 2 * root.height - panel.y
                xScale: 0.96 + 0.04 * root.progress
                yScale: 0.96 + 0.04 * root.progress
            }

            // Taps on the panel stay in it.
            TapHandler {}

            Flickable {
                anchors.fill: parent
                contentHeight: list.implicitHeight
                boundsBehavior: Flickable.StopAtBounds

                AppMenuList {
                    id: list

                    width: panel.width
                    entries: root.entries
                    focusFirstItem: root.focusFirstItem
                    onChosen: index => root.choose(index)
                }
            }
        }
    }
}
