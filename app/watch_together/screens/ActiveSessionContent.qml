import QtQuick
import Zorvan

// The room the user is in: host or guest with the room code (select copies
// it), who controls playback, the participants (the host with its badge, a
// spinner while one buffers), a guest's way back into the host's playback,
// and End or Leave.
Column {
    id: root

    required property ActiveSessionContentState session
    readonly property var texts: Texts.current.watchTogether
    readonly property color amber: "#FFC107"

    objectName: "ActiveSessionContent"
    spacing: 16

    // Host or guest, the code, who controls.
    Rectangle {
        width: parent.width
        height: sessionColumn.implicitHeight + 32
        radius: 16
        color: FocusTheme.surface
        border.color: FocusTheme.outline
        border.width: 1

        Column {
            id: sessionColumn

            x: 16
            y: 16
            width: parent.width - 32
            spacing: 12

            Row {
                spacing: 16

                AppIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    icon: root.session.isHost ? 0xE8D3 : 0xE7EF
                    size: 36
                    color: FocusTheme.primary
                }
                Column {
                    spacing: 4

                    Text {
                        objectName: "WatchTogetherRole"
                        text: root.session.isHost ? root.texts.hostingSession : root.texts.inSession
                        color: FocusTheme.text
                        font.pixelSize: 18
                        font.weight: Font.DemiBold
                    }
                    FocusableWrapper {
                        id: codeRow

                        objectName: "WatchTogetherSessionCode"
                        width: codeLine.implicitWidth + 12
                        height: codeLine.implicitHeight + 8
                        borderRadius: 6
                        useBackgroundFocus: true
                        disableScale: true
                        semanticLabel: Texts.current.watchTogether.copySessionCode
                        onSelect: root.session.copySessionCode()
                        onNavigateDown: root.focusBelowCode()

                        Row {
                            id: codeLine

                            x: 6
                            y: 4
                            spacing: 6

                            Text {
                                objectName: "WatchTogetherSessionCodeText"
                                text: root.texts.sessionCode + ": " + root.session.sessionCode
                                color: FocusTheme.textMuted
                                font.pixelSize: 13
                                font.family: "monospace"
                            }
                            AppIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                icon: 0xE14D
                                size: 14
                                color: FocusTheme.textMuted
                            }
                        }
                        ClickableCursor {
                            anchors.fill: parent
                        }
                        TapHandler {
                            onTapped: root.session.copySessionCode()
                        }
                    }
                }
            }

            Rectangle {
                width: parent.width
                height: 1
                color: FocusTheme.outline
            }

            Row {
                spacing: 8

                AppIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    icon: root.session.anyoneCanControl ? 0xE7EF : 0xE897
                    size: 16
                    color: FocusTheme.textMuted
                }
                Text {
                    objectName: "WatchTogetherControlMode"
                    text: root.session.anyoneCanControl ? root.texts.anyoneCanControl : root.texts.hostControlsPlayback
                    color: FocusTheme.textMuted
                    font.pixelSize: 14
                }
            }
        }
    }

    // Who is in the room.
    Rectangle {
        width: parent.width
        height: participantsColumn.implicitHeight + 32
        radius: 16
        color: FocusTheme.surface
        border.color: FocusTheme.outline
        border.width: 1

        Column {
            id: participantsColumn

            x: 16
            y: 16
            width: parent.width - 32
            spacing: 10

            Row {
                spacing: 8

                AppIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    icon: 0xE7EF
                    size: 20
                    color: FocusTheme.text
                }
                Text {
                    objectName: "WatchTogetherParticipantsHeading"
                    text: root.texts.participants + " (" + root.session.participantCount + ")"
                    color: FocusTheme.text
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                }
            }

            Repeater {
                model: root.session.participants

                delegate: Row {
                    required property int index
                    required property string displayName
                    required property bool isHost
                    required property bool isBuffering

                    objectName: "WatchTogetherParticipant[" + index + "]"
                    spacing: 10
                    height: 28

                    AppIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        icon: isHost ? 0xE8D3 : 0xE7FD
                        size: 20
                        color: isHost ? root.amber : FocusTheme.textMuted
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: displayName
                        color: FocusTheme.text
                        font.pixelSize: 15
                    }
                    Rectangle {
                        objectName: "WatchTogetherHostBadge"
                        visible: isHost
                        anchors.verticalCenter: parent.verticalCenter
                        width: badgeText.implicitWidth + 12
                        height: badgeText.implicitHeight + 4
                        radius: height / 2
                        color: Qt.rgba(1, 0.757, 0.027, 0.2)

                        Text {
                            id: badgeText

                            anchors.centerIn: parent
                            text: root.texts.host
                            color: root.amber
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                        }
                    }
                    LoadingIndicatorBox {
                        objectName: "WatchTogetherBuffering"
                        visible: isBuffering
                        anchors.verticalCenter: parent.verticalCenter
                        size: 12
                    }
                }
            }
        }
    }

    // A guest's way back into what the host plays.
    Rectangle {
        objectName: "WatchTogetherCurrentPlayback"
        visible: root.session.showsJoinCurrentPlayback
        width: parent.width
        height: visible ? playbackColumn.implicitHeight + 32 : 0
        radius: 16
        color: FocusTheme.surface
        border.color: FocusTheme.outline
        border.width: 1

        Column {
            id: playbackColumn

            x: 16
            y: 16
            width: parent.width - 32
            spacing: 12

            Row {
                spacing: 12

                AppIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    icon: 0xE037
                    size: 28
                    color: FocusTheme.primary
                }
                Column {
                    Text {
                        text: root.texts.currentPlayback
                        color: FocusTheme.text
                        font.pixelSize: 17
                        font.weight: Font.DemiBold
                    }
                    Text {
                        text: root.texts.joinCurrentPlaybackDescription
                        color: FocusTheme.textMuted
                        font.pixelSize: 12
                    }
                }
            }
            Text {
                objectName: "WatchTogetherCurrentTitle"
                width: parent.width
                text: root.session.mediaTitle
                color: FocusTheme.text
                font.pixelSize: 15
                elide: Text.ElideRight
            }
            FocusableButton {
                id: joinPlaybackButton

                objectName: "WatchTogetherJoinCurrentPlayback"
                width: parent.width
                enabled: root.session.showsJoinCurrentPlayback && !root.session.isJoiningCurrentPlayback
                autofocus: root.session.showsJoinCurrentPlayback
                text: root.session.isJoiningCurrentPlayback ? root.texts.joining : root.texts.joinCurrentPlayback
                icon: root.session.isJoiningCurrentPlayback ? 0 : 0xE037
                onPressed: root.session.joinCurrentPlayback()
                onNavigateUp: codeRow.requestFocus()
                onNavigateDown: leaveButton.requestFocus()

                LoadingIndicatorBox {
                    visible: root.session.isJoiningCurrentPlayback
                    size: 18
                    anchors.verticalCenter: parent.verticalCenter
                    x: parent.width / 2 - 70
                }
            }
        }
    }

    FocusableButton {
        id: leaveButton

        objectName: "WatchTogetherLeave"
        width: parent.width
        filled: false
        foregroundColor: FocusTheme.destructive
        autofocus: !root.session.showsJoinCurrentPlayback
        text: root.session.isHost ? root.texts.endSession : root.texts.leaveSession
        icon: root.session.isHost ? 0xE5CD : 0xE9BA
        onPressed: root.session.leaveSession()
        onNavigateUp: root.session.showsJoinCurrentPlayback ? joinPlaybackButton.requestFocus() : codeRow.requestFocus()

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: "transparent"
            border.color: FocusTheme.destructive
            border.width: 1
        }
    }

    function focusBelowCode() {
        if (root.session.showsJoinCurrentPlayback)
            joinPlaybackButton.requestFocus();
        else
            leaveButton.requestFocus();
    }
}
