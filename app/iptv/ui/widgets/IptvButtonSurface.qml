import QtQuick

// The surface the IPTV buttons share (IptvPill, IptvRoundButton,
// IptvSearchBar): dark grey #1C1C1E, opaque, or at 70 % in frosted glass
// when `glass` is set; a 0.5 hairline of 20 % white; a 12 % white ink while
// pressed. Fills its parent.
//   glass: bool        frosted look (Glass over `backdrop`)
//   backdrop: Item     what lies behind, for the glass
//   radius: real       corner radius of the shape
//   pressed: bool      the ink shows
Item {
    id: root

    property bool glass: false
    property Item backdrop: null
    property real radius: 0
    property bool pressed: false

    Glass {
        anchors.fill: parent
        active: root.glass
        backdrop: root.backdrop
        radius: root.radius

        Rectangle {
            width: root.width
            height: root.height
            radius: root.radius
            color: root.glass ? Qt.rgba(0x1C / 255, 0x1C / 255, 0x1E / 255, 0xB3 / 255) : "#1C1C1E"
            border.width: 0.5
            border.color: Qt.rgba(1, 1, 1, 0.2)
        }
        Rectangle {
            objectName: "iptvButtonInk"
            width: root.width
            height: root.height
            radius: root.radius
            color: Qt.rgba(1, 1, 1, 0.12)
            visible: root.pressed
        }
    }
}
