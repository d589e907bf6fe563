import QtQuick
import Zorvan

// The badge of one download status (DownloadStatusIconState decides): a glyph
// of the rounded icon font at the badge size, or, while downloading with a
// known fraction, a faint full ring behind one filled to the fraction.
Item {
    id: root

    // A DownloadStatus index.
    property int status: 0
    property real size: 20
    property bool muted: false
    // Below 0: no progress known.
    property real progress: -1
    property color blendColor: "transparent"

    implicitWidth: size
    implicitHeight: size

    DownloadStatusIconState {
        id: look

        status: root.status
        muted: root.muted
        progress: root.progress
        blendColor: root.blendColor
        primaryColor: FocusTheme.primary
    }

    Text {
        objectName: "downloadStatusGlyph"
        anchors.fill: parent
        visible: !look.showsRings
        text: look.glyph
        font.family: "MaterialSymbolsRounded"
        font.pixelSize: root.size
        color: look.colour
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
    }

    Canvas {
        id: rings

        objectName: "downloadStatusRings"
        anchors.fill: parent
        visible: look.showsRings
        onPaint: {
            const ctx = getContext("2d");
            ctx.reset();
            const stroke = root.size * 0.1;
            const radius = (Math.min(width, height) - stroke) / 2;
            ctx.lineWidth = stroke;
            ctx.strokeStyle = look.trackColour;
            ctx.beginPath();
            ctx.arc(width / 2, height / 2, radius, 0, 2 * Math.PI);
            ctx.stroke();
            if (look.fraction > 0) {
                ctx.strokeStyle = look.colour;
                ctx.beginPath();
                ctx.arc(width / 2, height / 2, radius, -Math.PI / 2, -Math.PI / 2 + 2 * Math.PI * look.fraction);
                ctx.stroke();
            }
        }

        Connections {
            target: look

            function onFaceChanged() {
                rings.requestPaint();
            }
            function onRingsChanged() {
                rings.requestPaint();
            }
        }
    }
}
