import QtQuick
import QtQuick.Controls.Basic
import Zorvan

// An icon control of the now-playing screen inside its focus chrome: a round
// fill of the text colour at 12 % while focused in keyboard mode; the icon in
// the text colour while active, else in the secondary text colour. `action`
// is the bar's action it stands for (its press runs the control).
FocusableWrapper {
    id: root

    required property FocusableAction action
    property bool active: false
    property real iconSize: 22
    property bool pointerOnly: false

    width: iconSize + 22
    height: iconSize + 22
    borderRadius: width / 2
    useBackgroundFocus: true
    disableScale: true
    canRequestFocus: !pointerOnly && action.enabled
    semanticLabel: action.tooltip

    AppIcon {
        anchors.centerIn: parent
        icon: root.action.icon
        size: root.iconSize
        color: root.active ? FocusTheme.text : FocusTheme.textMuted
        Accessible.ignored: true
    }
    HoverHandler {
        id: hover
    }
    TapHandler {
        onTapped: root.action.pressed()
    }
    ToolTip.visible: hover.hovered && root.action.tooltip.length > 0
    ToolTip.text: root.action.tooltip
    ToolTip.delay: 500
}
