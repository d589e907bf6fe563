import QtQuick

// A page body of the IPTV settings and search screens: on the desktop the
// content sits at the top centre, at most `maximumWidth` wide (narrower
// windows give it the full width); elsewhere it fills the page.
//   maximumWidth: real     default 720 (IptvDesktop.pageMaxWidth)
//   desktop: bool          default true
//   default content        the page's content; it fills the limited box
Item {
    id: root

    property real maximumWidth: 720
    property bool desktop: true
    default property alias content: box.data

    Item {
        id: box

        objectName: "iptvDesktopPageBox"
        width: root.desktop ? Math.min(root.width, root.maximumWidth) : root.width
        height: root.height
        x: Math.round((root.width - width) / 2)
    }
}
