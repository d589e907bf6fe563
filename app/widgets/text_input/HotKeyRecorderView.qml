import QtQuick
import Zorvan

// What a HotKeyRecorder holds now: its key caps, or `placeholder` while it
// holds no hot key.
Item {
    id: root

    // The HotKeyRecorder shown.
    property QtObject recorder
    property Component placeholder
    readonly property var labels: recorder ? recorder.labels : []

    implicitWidth: shown.implicitWidth
    implicitHeight: shown.implicitHeight

    Loader {
        id: shown

        width: root.width
        sourceComponent: root.labels.length > 0 ? caps : root.placeholder
    }

    Component {
        id: caps

        HotKeyVirtualView {
            labels: root.labels
        }
    }
}
