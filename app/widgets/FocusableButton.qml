import QtQuick
import Zorvan

// A text button that takes the D-pad focus: Select or a click presses it.
FocusableWrapper {
    id: root

    property alias text: label.text
    signal pressed

    implicitWidth: Math.max(88, label.implicitWidth + 36)
    implicitHeight: 44
    borderRadius: height / 2
    semanticLabel: text
    onSelect: root.pressed()

    Rectangle {
        width: root.width
        height: root.height
        radius: root.borderRadius
        color: FocusTheme.text
        opacity: root.keyboardMode && !root.focused ? 0.6 : 1.0

        Text {
            id: label

            anchors.centerIn: parent
            color: FocusTheme.background
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }

        TapHandler {
            onTapped: root.pressed()
        }
    }
}
