import QtQuick
import Qt5Compat.GraphicalEffects

// Frosted glass behind a control: the part of `backdrop` under this item,
// blurred (Gaussian, deviation 24 in both directions) and cut to the rounded
// shape of `radius`, with the content drawn on top. Plain content when
// `active` is off, without a backdrop, or under the software renderer, which
// has no shader effects.
//   active: bool           the glass is drawn (the callers' glass flag)
//   backdrop: Item         what lies behind; never an ancestor of this item
//   radius: real           corner radius of the shape (height / 2: stadium)
//   ground: color          what the page shows where the backdrop draws
//                          nothing (its blur is laid on it, so the sharp
//                          content under the control never shows through
//                          the blur's clear parts); black
//   default content        the control itself
Item {
    id: root

    property bool active: false
    property Item backdrop: null
    property real radius: 0
    property color ground: "black"
    default property alias content: holder.data

    readonly property bool blurring: active && backdrop !== null && GraphicsInfo.api !== GraphicsInfo.Software

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Loader {
        anchors.fill: parent
        active: root.blurring
        sourceComponent: Item {
            ShaderEffectSource {
                id: behind

                readonly property point origin: root.backdrop ? root.mapToItem(root.backdrop, 0, 0) : Qt.point(0, 0)

                anchors.fill: parent
                visible: false
                sourceItem: root.backdrop
                sourceRect: Qt.rect(origin.x, origin.y, root.width, root.height)
                live: true
            }
            GaussianBlur {
                id: blur

                anchors.fill: parent
                visible: false
                source: behind
                deviation: 24
                radius: Math.ceil(2.5 * deviation)
                samples: 2 * radius + 1
            }
            Rectangle {
                id: shape

                anchors.fill: parent
                visible: false
                radius: root.radius
            }
            Rectangle {
                anchors.fill: parent
                radius: root.radius
                color: root.ground
            }
            OpacityMask {
                anchors.fill: parent
                source: blur
                maskSource: shape
            }
        }
    }

    Item {
        id: holder

        anchors.fill: parent
    }
}
