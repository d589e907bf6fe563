import QtQuick
import Zorvan

// The watch-together signs over the video, back to front: the
// host-reconnect banner, the participant notices near the top, the waiting
// pill and the syncing pill near the bottom (the syncing pill over the
// waiting pill when both show). On TV the pills show still icons instead of
// spinners. Nothing here takes input.
Item {
    id: root

    // The session provider; none outside a profile session.
    property WatchTogetherProvider provider: null
    property bool tv: false

    anchors.fill: parent
    enabled: false

    // A translucent pill near the bottom: a spinner (on TV the still icon),
    // then the label.
    component StatusPill: Rectangle {
        id: pill

        property int icon
        property string label

        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 80
        width: pillRow.implicitWidth + 32
        height: 32
        radius: height / 2
        color: Qt.rgba(0, 0, 0, 0.54)

        Row {
            id: pillRow

            anchors.centerIn: parent
            spacing: 8

            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: root.tv
                icon: pill.icon
                size: 14
                color: "white"
            }
            LoadingIndicatorBox {
                anchors.verticalCenter: parent.verticalCenter
                visible: !root.tv
                size: 14
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: pill.label
                color: "white"
                font.pixelSize: 12
            }
        }
    }

    // The room waits for its host to come back.
    Rectangle {
        objectName: "hostReconnectBanner"
        visible: root.provider ? root.provider.isHostReconnecting : false
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 120
        width: bannerRow.implicitWidth + 32
        height: 40
        radius: height / 2
        color: Qt.rgba(0, 0, 0, 0.8)

        Row {
            id: bannerRow

            anchors.centerIn: parent
            spacing: 8

            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: root.tv
                icon: 0xE627
                size: 16
                color: "white"
            }
            LoadingIndicatorBox {
                anchors.verticalCenter: parent.verticalCenter
                visible: !root.tv
                size: 16
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: Texts.current.watchTogether.reconnectingToHost
                color: "white"
                font.pixelSize: 14
            }
        }
    }

    // The participant notices, oldest on top, each for 3 s.
    ParticipantNotificationOverlayState {
        id: notices

        provider: root.provider
        texts: Texts.current
    }
    Column {
        objectName: "participantNotices"
        visible: notices.count > 0
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 60
        spacing: 4

        Repeater {
            model: notices

            delegate: Rectangle {
                required property int entryId
                required property string text

                objectName: "participantNotice" + entryId
                anchors.horizontalCenter: parent.horizontalCenter
                width: noticeText.implicitWidth + 24
                height: noticeText.implicitHeight + 12
                radius: height / 2
                color: Qt.rgba(0, 0, 0, 0.54)

                Text {
                    id: noticeText

                    anchors.centerIn: parent
                    text: parent.text
                    color: "white"
                    font.pixelSize: 12
                }
            }
        }
    }

    WaitingForParticipantsIndicatorState {
        id: waiting

        waiting: root.provider ? root.provider.isWaitingForParticipants : false
        names: root.provider ? root.provider.waitingOnNames : []
        texts: Texts.current
    }
    StatusPill {
        objectName: "waitingPill"
        visible: waiting.shown
        icon: 0xE88B
        label: waiting.label
    }

    StatusPill {
        objectName: "syncingPill"
        visible: root.provider ? root.provider.isSyncing : false
        icon: 0xE627
        label: Texts.current.watchTogether.syncing
    }
}
