import QtQuick
import Zorvan

// A filter chip: an icon and a label, in the primary colours while focused in
// keyboard mode.
FocusableWrapper {
    id: root

    property int icon: 0
    property string label
    readonly property bool focusedInKeyboardMode: focused && keyboardMode
    readonly property color contentColor: focusedInKeyboardMode ? FocusTheme.background : FocusTheme.textMuted

    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 12
    borderRadius: 20
    delegateFocusBorder: true
    disableScale: true
    semanticLabel: label

    Rectangle {
        width: root.width
        height: root.height
        radius: root.borderRadius
        color: root.focusedInKeyboardMode ? FocusTheme.text : FocusTheme.outline

        Row {
            id: row

            anchors.centerIn: parent
            spacing: 6

            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                icon: root.icon
                size: 16
                fill: 1
                color: root.contentColor
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.label
                color: root.contentColor
                font.pixelSize: 13
                font.weight: Font.Medium
            }
        }

        TapHandler {
            onTapped: root.select()
        }
    }
}
