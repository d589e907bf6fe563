import QtQuick
import QtQuick.Shapes

// The dark backdrop of the sign-in screen: a vertical gradient from deep
// blue into near black with a soft blue glow above the top edge. Content
// goes on top; the glow takes no pointer input.
Rectangle {
    id: root

    default property alias content: holder.data

    color: "#0E0F12"
    gradient: Gradient {
        GradientStop { position: 0.0; color: "#101D3D" }
        GradientStop { position: 0.34; color: "#0D1526" }
        GradientStop { position: 0.62; color: "#0E0F12" }
        GradientStop { position: 1.0; color: "#0E0F12" }
    }

    Shape {
        objectName: "MidnightGlow"
        width: 620
        height: 520
        x: (root.width - width) / 2
        y: -180 - height / 2
        enabled: false

        ShapePath {
            strokeWidth: -1
            fillGradient: RadialGradient {
                centerX: 310
                centerY: 260
                centerRadius: 310
                focalX: 310
                focalY: 260
                GradientStop { position: 0.0; color: Qt.rgba(0x54 / 255, 0xA8 / 255, 1, 0.22) }
                GradientStop { position: 0.65; color: "transparent" }
                GradientStop { position: 1.0; color: "transparent" }
            }
            startX: 0
            startY: 260
            PathArc { x: 620; y: 260; radiusX: 310; radiusY: 260 }
            PathArc { x: 0; y: 260; radiusX: 310; radiusY: 260 }
        }
    }

    Item {
        id: holder

        anchors.fill: parent
    }
}
