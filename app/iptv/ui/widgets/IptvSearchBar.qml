import QtQuick
import Zorvan

// A stadium bar 48 high that opens the IPTV search: 16 of space, a white
// search icon of 24, 10 of space and the hint (17, 40 % white, one line,
// elided). A tap, Enter or Space runs `clicked`; exposed to accessibility as
// a button named by the hint.
//   hint: string       the hint text and accessibility label
//   glass: bool        frosted look over `backdrop`
//   backdrop: Item     what lies behind, for the glass
//   desktop: bool      the click cursor on hover; default true
//   signal clicked()
FocusableWrapper {
    id: root

    property string hint
    property bool glass: false
    property Item backdrop: null
    property bool desktop: true

    signal clicked

    implicitWidth: 320
    implicitHeight: 48
    borderRadius: height / 2
    semanticLabel: hint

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
        AppIcon {
            id: searchIcon

            x: 16
            anchors.verticalCenter: parent.verticalCenter
            icon: 0xE8B6
            size: 24
            color: "white"
        }
        Text {
            x: searchIcon.x + searchIcon.width + 10
            width: Math.max(0, parent.width - x - 16)
            anchors.verticalCenter: parent.verticalCenter
            text: root.hint
            color: Qt.rgba(1, 1, 1, 0.4)
            font.pixelSize: 17
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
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
