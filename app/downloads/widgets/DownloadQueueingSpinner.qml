import QtQuick
import Zorvan

// Shown while a download request is being set up: an indeterminate ring of
// `size` with a stroke of an eighth of it.
Item {
    id: root

    property real size: 20
    property color colour: FocusTheme.primary

    implicitWidth: size
    implicitHeight: size

    Canvas {
        id: arc

        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d");
            ctx.reset();
            const stroke = root.size * 0.125;
            ctx.lineWidth = stroke;
            ctx.strokeStyle = root.colour;
            ctx.beginPath();
            ctx.arc(width / 2, height / 2, (Math.min(width, height) - stroke) / 2, 0, Math.PI / 2);
            ctx.stroke();
        }
        RotationAnimation on rotation {
            running: arc.visible
            loops: Animation.Infinite
            from: 0
            to: 360
            duration: 1000
        }
    }
}
