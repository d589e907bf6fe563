import QtQuick
import QtQuick.Controls
import Zorvan

// A round button of 44 by 44 with a white icon of 22. A tap, Enter or Space
// runs `clicked`; hovering shows `tooltip`.
//   icon: int          code point of the icon font (AppIcon)
//   tooltip: string    tooltip text, also the accessibility label
//   glass: bool        frosted look over `backdrop`
//   backdrop: Item     what lies behind, for the glass
//   desktop: bool      cursor and tooltip on hover; default true
//   signal clicked()
FocusableWrapper {
    id: root

    property int icon: 0
    property string tooltip
    property bool glass: false
    property Item backdrop: null
    property bool desktop: true

    signal clicked

    implicitWidth: 44
    implicitHeight: 44
    borderRadius: 22
    semanticLabel: tooltip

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
            radius: width / 2
            pressed: tap.pressed
        }
        AppIcon {
            anchors.centerIn: parent
            icon: root.icon
            size: 22
            color: "white"
        }
        HoverHandler {
            id: hover

            enabled: root.desktop
            cursorShape: Qt.PointingHandCursor
        }
        TapHandler {
            id: tap

            onTapped: root.clicked()
        }
        ToolTip {
            visible: root.desktop && hover.hovered && root.tooltip.length > 0
            text: root.tooltip
            delay: 500
        }
    }
}
