import QtQuick
import Zorvan

// The watch-together session menu over the player: the header with the
// control-mode chip, who this user is in the room, the room code to copy,
// the participants and the end or leave action. It shows the room as it was
// when the sheet opened.
SessionMenuSheetState {
    id: root

    texts: Texts.current
    implicitWidth: 640
    implicitHeight: header.implicitHeight + 1 + Math.min(list.contentHeight, 480)

    BottomSheetHeader {
        id: header

        objectName: "sessionMenuHeader"
        width: root.width
        title: Texts.current.watchTogether.title
        icon: 0xE7EF
        iconColor: FocusTheme.primary
        closeTooltip: Texts.current.common.close
        trailing: Rectangle {
            objectName: "controlModeChip"
            width: chipText.implicitWidth + 16
            height: 24
            y: 12
            radius: 12
            color: Qt.rgba(FocusTheme.text.r, FocusTheme.text.g, FocusTheme.text.b, 0.1)

            Text {
                id: chipText

                anchors.centerIn: parent
                text: root.anyoneControls ? Texts.current.watchTogether.anyoneControls
                                          : Texts.current.watchTogether.hostControls
                color: FocusTheme.text
                font.pixelSize: 12
            }
        }
    }
    Rectangle {
        y: header.height
        width: root.width
        height: 1
        color: FocusTheme.outline
    }

    // As tall as its content, scrolling when the sheet is shorter.
    Flickable {
        id: list

        readonly property alias sheetScroller: list

        objectName: "sessionMenuList"
        y: header.height + 1
        width: root.width
        height: Math.max(0, root.height - y)
        contentHeight: body.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: body

            width: list.width
            topPadding: 12
            bottomPadding: 16
            spacing: 8

            Text {
                objectName: "sessionMenuRole"
                x: 16
                width: parent.width - 32
                text: root.isHost ? Texts.current.watchTogether.youAreHost
                                  : Texts.current.watchTogether.watchingWithOthers
                color: FocusTheme.textMuted
                font.pixelSize: 13
            }

            FocusableWrapper {
                id: codeChip

                objectName: "sessionCodeChip"
                visible: root.hasSession
                x: 16
                width: codeRow.implicitWidth + 24
                height: 40
                borderRadius: 8
                semanticLabel: Texts.current.watchTogether.copySessionCode
                semanticValue: root.sessionCode
                onSelect: root.copySessionCode()

                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    color: Qt.rgba(FocusTheme.text.r, FocusTheme.text.g, FocusTheme.text.b, 0.08)

                    Row {
                        id: codeRow

                        anchors.centerIn: parent
                        spacing: 8

                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: Texts.current.watchTogether.sessionCode + ": "
                            color: FocusTheme.textMuted
                            font.pixelSize: 14
                        }
                        Text {
                            objectName: "sessionCodeText"
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.sessionCode
                            color: FocusTheme.text
                            font.pixelSize: 16
                            font.bold: true
                            font.family: "monospace"
                            font.letterSpacing: 2
                        }
                        AppIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            icon: 0xE14D
                            size: 18
                            color: FocusTheme.textMuted
                        }
                    }
                    TapHandler {
                        onTapped: root.copySessionCode()
                    }
                }
            }

            Rectangle {
                width: parent.width
                height: 1
                color: FocusTheme.outline
            }
            Text {
                x: 16
                text: Texts.current.watchTogether.participants
                color: FocusTheme.text
                font.pixelSize: 14
                font.bold: true
            }

            Repeater {
                model: root.participants

                delegate: Item {
                    id: row

                    required property string displayName
                    required property bool isHost
                    required property bool isBuffering
                    required property int index

                    objectName: "participantRow" + index
                    width: body.width
                    height: 48

                    Rectangle {
                        id: avatar

                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        width: 32
                        height: 32
                        radius: 16
                        color: row.isHost ? FocusTheme.primary
                                          : Qt.rgba(FocusTheme.text.r, FocusTheme.text.g, FocusTheme.text.b, 0.12)

                        AppIcon {
                            anchors.centerIn: parent
                            icon: row.isHost ? 0xE838 : 0xE7FD
                            size: 18
                            // The colour made to sit on the primary colour (white on a coloured theme).
                            color: row.isHost ? FocusTheme.filledButtonForeground : FocusTheme.textMuted
                        }
                    }
                    Column {
                        anchors.left: avatar.right
                        anchors.leftMargin: 16
                        anchors.right: trailing.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter

                        Text {
                            width: parent.width
                            text: row.displayName
                            color: FocusTheme.text
                            font.pixelSize: 14
                            elide: Text.ElideRight
                        }
                        Text {
                            visible: row.isHost
                            text: Texts.current.watchTogether.host
                            color: FocusTheme.textMuted
                            font.pixelSize: 12
                        }
                    }
                    Item {
                        id: trailing

                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        width: 16
                        height: 16

                        LoadingIndicatorBox {
                            anchors.centerIn: parent
                            visible: row.isBuffering && !root.tvMode
                            size: 16
                        }
                        AppIcon {
                            anchors.centerIn: parent
                            visible: row.isBuffering && root.tvMode
                            icon: 0xE88B
                            size: 16
                            color: FocusTheme.textMuted
                        }
                    }
                }
            }

            Rectangle {
                width: parent.width
                height: 1
                color: FocusTheme.outline
            }
            FocusableWrapper {
                objectName: "sessionLeaveAction"
                x: 8
                width: parent.width - 16
                height: 40
                borderRadius: 12
                useBackgroundFocus: true
                disableScale: true
                semanticLabel: leaveText.text
                onSelect: root.confirmLeave()

                Row {
                    x: 8
                    height: 40
                    spacing: 16

                    AppIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        icon: 0xE9BA
                        size: 22
                        color: FocusTheme.destructive
                    }
                    Text {
                        id: leaveText

                        anchors.verticalCenter: parent.verticalCenter
                        text: root.isHost ? Texts.current.watchTogether.endSession
                                          : Texts.current.watchTogether.leaveSession
                        color: FocusTheme.destructive
                        font.pixelSize: 14
                    }
                }
                TapHandler {
                    onTapped: root.confirmLeave()
                }
            }
        }
    }
}
