import QtQuick
import QtQuick.Templates as T

// The always-visible horizontal scroll bar of the IPTV rows and the guide's
// time axis, for mouse users: a thumb 8 thick with round ends, white at
// 40 %, over the track inset by `leftPadding` and `rightPadding` (the guide
// keeps its 132 wide channel column clear: 132 and 16). Attach it to the
// Flickable it follows (the scrollable directly below, horizontal axis):
//   ListView { ScrollBar.horizontal: IptvScrollbar { leftPadding: 132; rightPadding: 16 } }
// The thumb can be dragged and the track clicked. Off the desktop it is not shown.
//   desktop: bool      default true
T.ScrollBar {
    id: root

    property bool desktop: true

    objectName: "iptvScrollbar"
    visible: desktop && size < 1
    orientation: Qt.Horizontal
    policy: T.ScrollBar.AlwaysOn
    minimumSize: 0.05
    padding: 0
    topPadding: 0
    bottomPadding: 0
    implicitWidth: 200
    implicitHeight: 8

    contentItem: Rectangle {
        objectName: "iptvScrollbarThumb"
        implicitHeight: 8
        radius: 4
        color: Qt.rgba(1, 1, 1, 0.4)
    }
    background: Item {}
}
