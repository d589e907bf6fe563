import QtQuick
import Qt5Compat.GraphicalEffects
import Zorvan

// The shadows of a focus glow (FocusGlowOverlay): its shape's box blurred
// twice, with the shape itself cut out, over the whole glow entry.
Item {
    id: root

    required property FocusGlowOverlay overlay

    // The two shadows: the focus colour at 34 % blurred by 18 and
    // grown by 1.5, then at 20 % blurred by 34; a blur radius b is a
    // Gaussian of deviation 0.57735 b + 0.5.
    Item {
        id: nearShadow

        anchors.fill: parent
        visible: false

        Rectangle {
            x: root.overlay.margin - 1.5
            y: root.overlay.margin - 1.5
            width: root.overlay.shapeSize.width + 3
            height: root.overlay.shapeSize.height + 3
            radius: root.overlay.borderRadius + 1.5
            color: Qt.rgba(root.overlay.focusColor.r, root.overlay.focusColor.g, root.overlay.focusColor.b, 0.34)
        }
    }
    Item {
        id: farShadow

        anchors.fill: parent
        visible: false

        Rectangle {
            x: root.overlay.margin
            y: root.overlay.margin
            width: root.overlay.shapeSize.width
            height: root.overlay.shapeSize.height
            radius: root.overlay.borderRadius
            color: Qt.rgba(root.overlay.focusColor.r, root.overlay.focusColor.g, root.overlay.focusColor.b, 0.2)
        }
    }
    Item {
        id: shadows

        anchors.fill: parent
        visible: false

        GaussianBlur {
            anchors.fill: parent
            source: nearShadow
            deviation: 0.57735 * 18 + 0.5
            radius: Math.ceil(2.5 * deviation)
            samples: 2 * radius + 1
        }
        GaussianBlur {
            anchors.fill: parent
            source: farShadow
            deviation: 0.57735 * 34 + 0.5
            radius: Math.ceil(2.5 * deviation)
            samples: 2 * radius + 1
        }
    }
    // Nothing is painted over the element itself.
    Item {
        id: element

        anchors.fill: parent
        visible: false

        Rectangle {
            x: root.overlay.margin
            y: root.overlay.margin
            width: root.overlay.shapeSize.width
            height: root.overlay.shapeSize.height
            radius: root.overlay.borderRadius
            antialiasing: true
            color: "black"
        }
    }
    OpacityMask {
        anchors.fill: parent
        source: shadows
        maskSource: element
        invert: true
    }
}
