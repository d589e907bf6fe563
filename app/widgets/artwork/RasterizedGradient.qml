import QtQuick
import QtQuick.Shapes
import Zorvan

// A linear gradient scrim drawn from a cached 1024-pixel strip stretched
// smooth over the box (RasterizedGradientState), so large scrims cost no
// per-pixel gradient work; gradients that cannot be strips are drawn by the
// shape renderer's own gradient. Children are drawn above it.
Item {
    id: root

    // Alignments: -1 … 1 on each axis, (0, 0) the centre.
    property point begin: Qt.point(0, -1)
    property point end: Qt.point(0, 1)
    property var colors: []
    property var stops: []
    readonly property alias gradientState: gradientState

    RasterizedGradientState {
        id: gradientState

        begin: root.begin
        end: root.end
        colors: root.colors
        stops: root.stops
    }

    Image {
        objectName: "gradientStrip"
        anchors.fill: parent
        visible: gradientState.hasStrip && root.width > 0 && root.height > 0
        source: gradientState.stripSource
        fillMode: Image.Stretch
        smooth: true
        cache: true
    }

    Shape {
        anchors.fill: parent
        visible: !gradientState.hasStrip && root.width > 0 && root.height > 0 && root.colors.length > 0

        ShapePath {
            strokeWidth: -1
            strokeColor: "transparent"
            startX: 0
            startY: 0
            fillGradient: LinearGradient {
                id: fallbackGradient

                x1: (root.begin.x + 1) / 2 * root.width
                y1: (root.begin.y + 1) / 2 * root.height
                x2: (root.end.x + 1) / 2 * root.width
                y2: (root.end.y + 1) / 2 * root.height
            }

            PathLine { x: root.width; y: 0 }
            PathLine { x: root.width; y: root.height }
            PathLine { x: 0; y: root.height }
            PathLine { x: 0; y: 0 }
        }
    }

    Component {
        id: stopComponent

        GradientStop {}
    }

    function rebuildStops() {
        const made = []
        const n = colors.length
        for (let i = 0; i < n; ++i) {
            const position = stops.length === n ? stops[i] : (n === 1 ? 0 : i / (n - 1))
            made.push(stopComponent.createObject(fallbackGradient, { position: position, color: colors[i] }))
        }
        fallbackGradient.stops = made
    }

    onColorsChanged: rebuildStops()
    onStopsChanged: rebuildStops()
    Component.onCompleted: rebuildStops()
}
