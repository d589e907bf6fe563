import QtQuick
import Zorvan

// A centred loading, empty or error message: icon, title, second line and an
// optional action button, in a scroll area with 24 of padding that is only as
// tall as its content. The rules live in StateMessageState.
StateMessageState {
    id: root

    implicitWidth: column.implicitWidth + 48
    implicitHeight: column.implicitHeight + 48
    actionButton: button

    Flickable {
        id: scroller

        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 48)
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height
        clip: true

        Column {
            id: column

            x: 24
            y: Math.max(24, (scroller.height - implicitHeight) / 2)
            width: scroller.width - 48
            spacing: 0

            AppIcon {
                objectName: "stateMessageIcon"
                anchors.horizontalCenter: parent.horizontalCenter
                icon: root.icon
                size: root.iconSize
                color: root.iconColor.valid ? root.iconColor : Qt.rgba(FocusTheme.onSurface.r, FocusTheme.onSurface.g, FocusTheme.onSurface.b, 0.4)
            }
            Item {
                width: 1
                height: root.icon > 0 ? 16 : 0
            }
            Text {
                objectName: "stateMessageTitle"
                width: parent.width
                text: root.title
                color: root.titleColor.valid ? root.titleColor : Qt.rgba(FocusTheme.onSurface.r, FocusTheme.onSurface.g, FocusTheme.onSurface.b, 0.6)
                font.pixelSize: 22
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Item {
                width: 1
                height: root.message.length > 0 ? 8 : 0
            }
            Text {
                objectName: "stateMessageMessage"
                visible: root.message.length > 0
                width: parent.width
                text: root.message
                color: FocusTheme.textMuted
                font.pixelSize: 14
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Item {
                width: 1
                height: root.showsAction ? 24 : 0
            }
            FocusableButton {
                id: button

                objectName: "stateMessageAction"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: root.showsAction
                enabled: root.showsAction
                text: root.actionLabel
                icon: root.effectiveActionIcon
                autofocus: root.autofocus
                useBackgroundFocus: root.useBackgroundFocus
                onPressed: root.runAction()
            }
        }
    }
}
