import QtQuick
import Zorvan

// A tab chip: a label (with an optional image above it, a season poster),
// coloured by TabChipColors. Select runs `select`; Right without its handler
// is swallowed, Left and Up without theirs go to the default traversal; a long
// press or the context-menu key runs `longPress`.
FocusableWrapper {
    id: root

    property string label
    property bool selected: false
    property bool tvMode: false
    property Component image: null
    readonly property bool focusedInKeyboardMode: focused && keyboardMode

    implicitWidth: chip.implicitWidth
    implicitHeight: chip.implicitHeight
    borderRadius: image ? 12 : 20
    useBackgroundFocus: false
    delegateFocusBorder: true
    disableScale: true
    semanticLabel: label
    selectLongPress: true
    // Right never leaves the chip row by the default traversal: without the
    // owner's own handler the key is swallowed.
    onNavigateRight: {}

    TabChipColors {
        id: colors

        selected: root.selected
        focusedInKeyboardMode: root.focusedInKeyboardMode
        tv: root.tvMode
        primary: FocusTheme.text
        onPrimary: FocusTheme.background
        surface: FocusTheme.surface
        onSurface: FocusTheme.text
        secondaryContainer: FocusTheme.outline
        onSecondaryContainer: FocusTheme.text
    }

    Rectangle {
        id: chip

        objectName: "chipBackground"
        implicitWidth: content.implicitWidth + (root.image ? 16 : 32)
        implicitHeight: content.implicitHeight + 16
        width: root.width
        height: root.height
        radius: root.borderRadius
        color: colors.background

        Column {
            id: content

            anchors.centerIn: parent
            spacing: 6

            Loader {
                active: root.image !== null
                visible: active
                anchors.horizontalCenter: parent.horizontalCenter
                sourceComponent: root.image
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.label
                color: colors.label
                font.pixelSize: 14
                font.weight: root.selected || root.focusedInKeyboardMode ? 600 : 400
            }
        }

        TapHandler {
            onTapped: root.select()
        }
    }
}
