import QtQuick
import Zorvan

// Trailers and extras: one focus stop ("extras_row") over a lazily built row
// of cards two library cells wide; the highlighted card follows the sections'
// focused index, and the row scrolls to keep it centred.
FocusableWrapper {
    id: root

    required property var sections
    // Two library grid cells for the window and the density.
    property real cardWidth: 320
    readonly property real imageHeight: (cardWidth - 16) * 0.5625

    objectName: "extras_row"
    width: parent ? parent.width : 0
    height: imageHeight + 52
    delegateFocusBorder: true
    disableScale: true
    onFocusChange: focused => root.sections.handleExtrasFocusChange(focused)

    HorizontalScrollWithArrows {
        width: root.width
        height: root.height
        flickable: list

        ListView {
            id: list
            objectName: "extrasList"
            anchors.fill: parent
            orientation: ListView.Horizontal
            spacing: 4
            clip: true
            model: root.sections.extraCount
            Component.onCompleted: {
                root.sections.extrasList = list;
                root.sections.setExtrasItemExtent(root.cardWidth + 4);
            }

            delegate: Item {
                required property int index
                width: root.cardWidth
                height: list.height

                MediaCard {
                    card: root.sections.extraCard(index, root.cardWidth, root.imageHeight)
                    width: root.cardWidth
                    keyboardMode: root.keyboardMode
                    focusLocked: true
                    lockedFocus: root.focused && root.sections.focusedExtraIndex === index
                }
            }
        }
    }
}
