import QtQuick
import Zorvan

// A 100-by-100 card of the remote's More tab: an icon over its label. Select
// or a tap emits `activated`.
FocusableWrapper {
    id: root

    property int icon: 0
    property string label
    signal activated

    width: 100
    height: 100
    borderRadius: 12
    disableScale: true
    semanticLabel: label
    onSelect: root.activated()

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: FocusTheme.surface
        border.color: FocusTheme.outline
        border.width: 1

        Column {
            anchors.centerIn: parent
            spacing: 8

            AppIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                icon: root.icon
                size: 32
                color: FocusTheme.primary
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 92
                text: root.label
                color: FocusTheme.text
                font.pixelSize: 13
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
        }
        ClickableCursor {
            anchors.fill: parent
        }
        TapHandler {
            onTapped: root.activated()
        }
    }
}
