import QtQuick
import Zorvan

// A tap target of the IPTV screens around `content`. Everywhere: a tap or
// Enter/Space runs `clicked`, a long press runs `secondaryClicked`. On the
// desktop also: the click cursor, a 12 % white highlight in front of the
// content while the pointer hovers, and a right click runs `secondaryClicked`
// (never `clicked`).
//   desktop: bool          desktop behaviour (IptvController.desktop); default true
//   highlightRadius: real  corner radius of the hover highlight
//   hovered: bool          read only: the pointer is over it (desktop)
//   signals clicked(), secondaryClicked()
FocusableWrapper {
    id: root

    property bool desktop: true
    property real highlightRadius: 0
    readonly property bool hovered: desktop && hover.hovered

    signal clicked
    signal secondaryClicked

    borderRadius: highlightRadius

    onSelect: root.clicked()
    onLongPress: root.secondaryClicked()
    Keys.onSpacePressed: event => {
        if (!event.isAutoRepeat)
            root.clicked();
        event.accepted = true;
    }

    HoverHandler {
        id: hover

        enabled: root.desktop
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        acceptedButtons: Qt.LeftButton
        onTapped: root.clicked()
        onLongPressed: root.secondaryClicked()
    }
    TapHandler {
        enabled: root.desktop
        acceptedButtons: Qt.RightButton
        onTapped: root.secondaryClicked()
    }
    Rectangle {
        objectName: "iptvClickableHighlight"
        z: 1
        width: root.width
        height: root.height
        radius: root.highlightRadius
        color: Qt.rgba(1, 1, 1, 0.12)
        visible: root.hovered
    }
}
