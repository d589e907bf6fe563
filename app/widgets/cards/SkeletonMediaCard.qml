import QtQuick
import Zorvan

// The constant placeholder of a grid cell whose item has not loaded: artwork
// box, a title bar and a shorter subtitle bar, stacked 8 in from the edges
// (4 between the box and the title bar, 3 between the bars). Never animates.
Item {
    id: root

    readonly property real innerWidth: width - 16

    SkeletonLoader {
        id: artworkBox

        x: 8
        y: 8
        width: root.innerWidth
        height: Math.max(0, root.height - 16 - 4 - 13 - 3 - 11)
        borderRadius: 8
    }

    SkeletonLoader {
        id: titleBar

        x: 8
        y: artworkBox.y + artworkBox.height + 4
        width: root.innerWidth
        height: 13
        borderRadius: 4
    }

    SkeletonLoader {
        x: 8
        y: titleBar.y + 13 + 3
        width: root.innerWidth * 0.6
        height: 11
        borderRadius: 4
    }
}
