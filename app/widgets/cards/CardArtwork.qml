import QtQuick
import Qt5Compat.GraphicalEffects
import Zorvan

// The artwork of a media card as its state chose it: the image (blurred for
// hidden spoilers), or a skeleton box with an icon; clipped to an oval for
// artists, else to the card radius. A failed load tells the state, which
// switches to the second choice.
Item {
    id: root

    required property MediaCardState card
    property real radius: card ? card.imageRadius : 8
    property real artworkDim: 0

    clip: true

    Rectangle {
        id: mask

        anchors.fill: parent
        radius: root.card && root.card.clipOval ? width / 2 : root.radius
        visible: false
    }

    Item {
        id: picture

        anchors.fill: parent
        layer.enabled: true
        layer.effect: OpacityMask {
            maskSource: mask
        }

        SkeletonLoader {
            anchors.fill: parent
            visible: root.card && (root.card.imageSkeleton || root.card.imagePath.length === 0)
            borderRadius: 0

            AppIcon {
                anchors.centerIn: parent
                icon: root.card ? root.card.fallbackIcon : 0
                size: 40
                color: Qt.rgba(1, 1, 1, 0.54)
            }
        }

        Loader {
            id: image

            anchors.fill: parent
            active: root.card && !root.card.imageSkeleton && root.card.imagePath.length > 0
            sourceComponent: CardImage {
                card: root.card
                artworkDim: root.artworkDim
            }
        }

        GaussianBlur {
            anchors.fill: parent
            visible: root.card && root.card.imageBlur && image.item !== null
            source: image.item
            radius: 24
            samples: 49
            deviation: 12
        }
    }
}
