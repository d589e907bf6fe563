import QtQuick
import Zorvan

// An empty state with icon size 64 that fills the rest of a scroll view: its
// height is what the view has left below the content before it.
EmptyStateWidget {
    property real remainingHeight: 0

    iconSize: 64
    width: parent ? parent.width : implicitWidth
    height: Math.max(implicitHeight, remainingHeight)
}
