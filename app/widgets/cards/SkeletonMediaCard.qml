import QtQuick
import Zorvan

// The constant placeholder of a grid cell whose item has not loaded: artwork
// box, a title bar and a shorter subtitle bar. Never animates.
Item {
    id: root

    Column {
        anchors.fill: parent
        anchors.margins: 8
        spacing: 0

        SkeletonLoader {
            width: parent.width
            height: Math.max(0, parent.height - 4 - 13 - 3 - 11)
            borderRadius: 8
        }

        Item {
            width: 1
            height: 4
        }

        SkeletonLoader {
            width: parent.width
            height: 13
            borderRadius: 4
        }

        Item {
            width: 1
            height: 3
        }

        SkeletonLoader {
            width: parent.width * 0.6
            height: 11
            borderRadius: 4
        }
    }
}
