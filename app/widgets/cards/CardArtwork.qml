import QtQuick
import Qt5Compat.GraphicalEffects
import Zorvan

// The artwork of a media card as its state chose it: the image (blurred for
// hidden spoilers), or a skeleton box with an icon; with rounded corners of
// the card radius, or an oval for artists. A failed load tells the state,
// which switches to the second choice. The corners are drawn by the image
// and the boxes themselves, so a card costs no offscreen layer; only a
// blurred picture goes through one (and its rounded mask).
Item {
    id: root

    required property MediaCardState card
    property real radius: card ? card.imageRadius : 8
    property real artworkDim: 0
    // The height at the bottom the card's title is drawn over: the icon of
    // an empty box sits, and shrinks to fit, above it.
    property real iconBottomInset: 0
    readonly property real cornerRadius: card && card.clipOval ? Math.min(width, height) / 2 : radius
    readonly property bool blurred: card !== null && card.imageBlur && image.item !== null

    // The skeleton box is made only while it shows.
    Loader {
        anchors.fill: parent
        active: root.card !== null && (root.card.imageSkeleton || root.card.imagePath.length === 0)
        sourceComponent: SkeletonLoader {
            width: root.width
            height: root.height
            borderRadius: root.cornerRadius

            AppIcon {
                readonly property real room: parent.height - root.iconBottomInset

                anchors.horizontalCenter: parent.horizontalCenter
                y: (room - size) / 2
                visible: size >= 12
                icon: root.card ? root.card.fallbackIcon : 0
                size: Math.min(40, room * 0.8)
                color: Qt.rgba(1, 1, 1, 0.54)
            }
        }
    }

    Loader {
        id: image

        anchors.fill: parent
        // Made once the card is laid out and sized as it is made, so the
        // picture is asked for once, at its size.
        active: root.card && !root.card.imageSkeleton && root.card.imagePath.length > 0 && root.width > 0
                && root.height > 0
        sourceComponent: CardImage {
            width: root.width
            height: root.height
            iconBottomInset: root.iconBottomInset
            card: root.card
            artworkDim: root.artworkDim
            cornerRadius: root.cornerRadius
        }
    }

    Loader {
        anchors.fill: parent
        active: root.blurred
        sourceComponent: Item {
            layer.enabled: true
            layer.effect: OpacityMask {
                maskSource: Rectangle {
                    width: root.width
                    height: root.height
                    radius: root.cornerRadius
                }
            }

            GaussianBlur {
                anchors.fill: parent
                source: image.item
                radius: 24
                samples: 49
                deviation: 12
            }
        }
    }
}
