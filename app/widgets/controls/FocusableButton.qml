import QtQuick
import Zorvan

// A button the remote, the keyboard and a gamepad can press as well as the
// mouse. Select or a click emits `pressed`; a disabled button (`enabled`
// false: it has no action) cannot take the focus, nor autofocus. In keyboard
// mode an unfocused button is drawn at 60% opacity; buttons never grow on focus.
// The default look is a filled or text-style pill with an optional icon before
// the label; children given to it replace that look.
FocusableWrapper {
    id: root

    property string text
    property int icon: 0
    property bool filled: true
    property color backgroundColor: FocusTheme.text
    property color foregroundColor: filled ? FocusTheme.background : FocusTheme.text
    property real horizontalPadding: 18
    property real verticalPadding: 12
    // 1.0 focused in keyboard mode or in pointer mode, else 0.6.
    readonly property real contentOpacity: keyboardMode && !focused ? 0.6 : 1.0
    signal pressed

    implicitWidth: Math.max(88, row.implicitWidth + 2 * horizontalPadding)
    implicitHeight: Math.max(44, row.implicitHeight + 2 * verticalPadding)
    borderRadius: height / 2
    disableScale: true
    canRequestFocus: enabled
    semanticLabel: text
    onSelect: if (root.enabled) root.pressed()

    Rectangle {
        id: face

        visible: root.text.length > 0 || root.icon > 0
        width: root.width
        height: root.height
        radius: root.borderRadius
        color: root.filled ? root.backgroundColor : "transparent"
        opacity: root.contentOpacity

        Behavior on opacity {
            NumberAnimation {
                duration: FocusTheme.animationDuration
            }
        }

        Row {
            id: row

            anchors.centerIn: parent
            spacing: 8

            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                icon: root.icon
                size: 18
                color: root.foregroundColor
            }
            Text {
                id: label

                anchors.verticalCenter: parent.verticalCenter
                text: root.text
                color: root.foregroundColor
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
        }

        TapHandler {
            enabled: root.enabled
            onTapped: root.pressed()
        }
    }
}
