import QtQuick
import Zorvan

// A round filled button of the remote with its label below in small centred
// text. Select or a tap emits `activated`.
FocusableWrapper {
    id: root

    property int icon: 0
    property string label
    property real buttonSize: 56
    property real iconSize: 24
    signal activated

    width: Math.max(buttonSize, labelText.implicitWidth)
    height: buttonSize + 6 + labelText.implicitHeight
    borderRadius: buttonSize / 2
    useBackgroundFocus: true
    disableScale: true
    semanticLabel: label
    onSelect: root.activated()

    Rectangle {
        id: circle

        anchors.horizontalCenter: parent.horizontalCenter
        width: root.buttonSize
        height: root.buttonSize
        radius: root.buttonSize / 2
        color: FocusTheme.primary

        AppIcon {
            anchors.centerIn: parent
            icon: root.icon
            size: root.iconSize
            color: FocusTheme.filledButtonForeground
        }
        ClickableCursor {
            anchors.fill: parent
        }
        TapHandler {
            onTapped: root.activated()
        }
    }
    Text {
        id: labelText

        anchors.top: circle.bottom
        anchors.topMargin: 6
        anchors.horizontalCenter: parent.horizontalCenter
        text: root.label
        color: FocusTheme.text
        font.pixelSize: 12
        horizontalAlignment: Text.AlignHCenter
    }
}
