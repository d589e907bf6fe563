import QtQuick
import Zorvan

// A round icon button of the watch-together page and dialogs: Select or a
// click emits `pressed`.
FocusableWrapper {
    id: root

    property int icon: 0
    property real iconSize: 22
    property color iconColor: FocusTheme.text
    property string tooltip
    signal pressed

    width: 40
    height: 40
    borderRadius: 20
    useBackgroundFocus: true
    disableScale: true
    semanticLabel: tooltip
    onSelect: root.pressed()

    AppIcon {
        anchors.centerIn: parent
        icon: root.icon
        size: root.iconSize
        color: root.iconColor
    }
    ClickableCursor {
        anchors.fill: parent
        clickable: root.enabled
    }
    TapHandler {
        onTapped: root.pressed()
    }
}
