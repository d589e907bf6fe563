import QtQuick
import Zorvan

// One recent room of the lobby: its name (else its code) with the code under
// a name, a spinner while it is entered, and the actions button. Selecting
// the row enters the room unless the lobby is busy; a long press, a long
// Select, the menu key or the button (Right reaches it) open its actions,
// busy or not.
FocusableWrapper {
    id: root

    property string title
    property string subtitle
    property bool entering: false
    property bool busy: false
    property string actionsTooltip
    signal enter
    signal actions

    implicitHeight: 56
    borderRadius: 12
    useBackgroundFocus: true
    autoScroll: true
    disableScale: true
    selectLongPress: true
    semanticLabel: title
    onSelect: if (!root.busy) root.enter()
    onLongPress: root.actions()
    onNavigateRight: moreButton.requestFocus()

    Item {
        id: leading

        x: 16
        width: 24
        height: 24
        anchors.verticalCenter: parent.verticalCenter

        LoadingIndicatorBox {
            objectName: "RecentRoomSpinner"
            visible: root.entering
            size: 24
        }
        AppIcon {
            visible: !root.entering
            icon: 0xEB4F
            size: 24
            color: FocusTheme.textMuted
        }
    }

    Column {
        x: leading.x + leading.width + 16
        width: moreButton.x - x - 8
        anchors.verticalCenter: parent.verticalCenter

        Text {
            objectName: "RecentRoomTitle"
            width: parent.width
            text: root.title
            color: FocusTheme.text
            font.pixelSize: 16
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            objectName: "RecentRoomCode"
            width: parent.width
            visible: root.subtitle.length > 0
            text: root.subtitle
            color: FocusTheme.textMuted
            font.pixelSize: 13
            font.family: "monospace"
            elide: Text.ElideRight
        }
    }

    ClickableCursor {
        anchors.fill: parent
        clickable: !root.busy
    }
    TapHandler {
        onTapped: if (!root.busy) root.enter()
        onLongPressed: root.actions()
    }

    WatchTogetherIconButton {
        id: moreButton

        objectName: "RecentRoomActions"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        icon: 0xE5D4
        tooltip: root.actionsTooltip
        onPressed: root.actions()
        onNavigateLeft: root.requestFocus()
    }
}
