import QtQuick
import Zorvan

// The three-bar icon of the current track: 16 by 14, its bars moving on a
// repeating 900 ms phase while `animating`, still (55 %, 90 %, 40 %) when not
// or while visual effects are reduced.
EqualizerPainter {
    id: root

    readonly property bool running: root.animating && !FocusTheme.reducedEffects

    implicitWidth: 16
    implicitHeight: 14
    width: 16
    height: 14
    animating: false
    color: FocusTheme.primary

    NumberAnimation on phase {
        from: 0
        to: 1
        duration: 900
        loops: Animation.Infinite
        running: root.running
    }
}
