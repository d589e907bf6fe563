import QtQuick
import Zorvan

// The track and knob of a switch.
Rectangle {
    id: root

    property bool checked: false

    implicitWidth: 44
    implicitHeight: 24
    radius: height / 2
    color: checked ? FocusTheme.text : Qt.rgba(FocusTheme.text.r, FocusTheme.text.g, FocusTheme.text.b, 0.2)

    Rectangle {
        width: root.height - 6
        height: width
        radius: width / 2
        y: 3
        x: root.checked ? root.width - width - 3 : 3
        color: root.checked ? FocusTheme.background : FocusTheme.text

        Behavior on x {
            NumberAnimation {
                duration: FocusTheme.animationDuration
                easing.type: Easing.OutCubic
            }
        }
    }
}
