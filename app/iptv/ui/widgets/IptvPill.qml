import QtQuick
import Zorvan

// A stadium button 44 high as wide as its content (a row) plus the insets.
// A tap, Enter or Space runs `clicked`; exposed to accessibility as a button
// named `label`.
//   default content          the row shown, centred within the insets
//   leftPadding, rightPadding, topPadding, bottomPadding: real
//                            inner insets; default 18, 18, 0, 0
//   label: string            accessibility label
//   glass: bool              frosted look over `backdrop`
//   backdrop: Item           what lies behind, for the glass
//   desktop: bool            the click cursor on hover; default true
//   signal clicked()
FocusableWrapper {
    id: root

    default property alias rowContent: row.data
    property real leftPadding: 18
    property real rightPadding: 18
    property real topPadding: 0
    property real bottomPadding: 0
    property string label
    property bool glass: false
    property Item backdrop: null
    property bool desktop: true

    signal clicked

    implicitWidth: row.implicitWidth + leftPadding + rightPadding
    implicitHeight: 44
    borderRadius: height / 2
    semanticLabel: label

    onSelect: root.clicked()
    Keys.onSpacePressed: event => {
        if (!event.isAutoRepeat)
            root.clicked();
        event.accepted = true;
    }

    Item {
        width: root.width
        height: root.height

        IptvButtonSurface {
            anchors.fill: parent
            glass: root.glass
            backdrop: root.backdrop
            radius: height / 2
            pressed: tap.pressed
        }
        Row {
            id: row

            x: root.leftPadding + Math.max(0, (root.width - root.leftPadding - root.rightPadding - implicitWidth) / 2)
            y: root.topPadding + Math.max(0, (root.height - root.topPadding - root.bottomPadding - implicitHeight) / 2)
            spacing: 8
        }
        HoverHandler {
            enabled: root.desktop
            cursorShape: Qt.PointingHandCursor
        }
        TapHandler {
            id: tap

            onTapped: root.clicked()
        }
    }
}
