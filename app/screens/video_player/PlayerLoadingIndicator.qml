import QtQuick
import QtQuick.Controls.Basic
import Zorvan

// A white circular progress indicator of `strokeWidth`.
BusyIndicator {
    id: root

    property real strokeWidth: 3

    padding: 0
    running: visible
    Accessible.name: Texts.current.videoControls.loadingVideo

    contentItem: Item {
        implicitWidth: 36
        implicitHeight: 36

        Canvas {
            id: arc

            anchors.fill: parent
            onPaint: {
                const ctx = getContext("2d");
                ctx.reset();
                ctx.strokeStyle = "white";
                ctx.lineWidth = root.strokeWidth;
                ctx.lineCap = "round";
                ctx.beginPath();
                const r = Math.min(width, height) / 2 - root.strokeWidth;
                ctx.arc(width / 2, height / 2, r, 0, Math.PI * 1.5);
                ctx.stroke();
            }

            RotationAnimator on rotation {
                from: 0
                to: 360
                duration: 1000
                loops: Animation.Infinite
                running: root.running
            }
        }
    }
}
