import QtQuick
import Zorvan

// The watch-together pill of the controls' top bar: the participant count,
// an amber group sign and the "HOST" badge for the host, a spinner while
// syncing (a still sync sign on TV). Selecting it opens the session menu.
// It never takes the first focus; the controls move the focus to it.
WatchTogetherSessionIndicatorState {
    id: root

    readonly property alias focusTarget: pill
    // Down on the focused pill; the other arrows stay on it.
    signal navigateDown

    texts: Texts.current
    visible: root.inSession
    implicitWidth: pill.width
    implicitHeight: pill.height

    FocusableWrapper {
        id: pill

        objectName: "watchTogetherPill"
        width: pillRow.implicitWidth + 20
        height: 32
        borderRadius: 16
        autofocus: false
        autoScroll: false
        canRequestFocus: root.inSession
        semanticLabel: Texts.current.watchTogether.openSessionControls
        semanticValue: root.semanticValue
        onSelect: root.showSessionMenu()
        onNavigateDown: root.navigateDown()
        onNavigateUp: {}
        onNavigateLeft: {}
        onNavigateRight: {}

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: Qt.rgba(0, 0, 0, 0.54)

            Row {
                id: pillRow

                anchors.centerIn: parent
                spacing: 6

                Item {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18
                    height: 18

                    LoadingIndicatorBox {
                        anchors.centerIn: parent
                        visible: root.isSyncing && !root.tvMode
                        size: 16
                    }
                    AppIcon {
                        objectName: "watchTogetherPillSyncIcon"
                        anchors.centerIn: parent
                        visible: root.isSyncing && root.tvMode
                        icon: 0xE627
                        size: 16
                        color: "white"
                    }
                    AppIcon {
                        objectName: "watchTogetherPillGroupIcon"
                        anchors.centerIn: parent
                        visible: !root.isSyncing
                        icon: 0xE7EF
                        size: 18
                        color: root.isHost ? "#FFC107" : "white"
                    }
                }
                Text {
                    objectName: "watchTogetherPillCount"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.participantCount
                    color: "white"
                    font.pixelSize: 14
                    font.bold: true
                }
                Rectangle {
                    objectName: "watchTogetherHostBadge"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.isHost
                    width: badgeText.implicitWidth + 8
                    height: badgeText.implicitHeight + 2
                    radius: 3
                    color: "#FFC107"

                    Text {
                        id: badgeText

                        anchors.centerIn: parent
                        text: Texts.current.watchTogether.hostBadge
                        color: "black"
                        font.pixelSize: 10
                        font.bold: true
                    }
                }
            }
            TapHandler {
                onTapped: root.showSessionMenu()
            }
        }
    }
}
