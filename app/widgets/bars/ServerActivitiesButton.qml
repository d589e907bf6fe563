import QtQuick
import Zorvan

// The app bar's "Server Tasks" button and its floating panel: the background
// activities the online Plex servers report, each with its progress and, when
// the server allows it, a cancel button. The panel sits under the button's
// right edge over a layer that closes it on a tap outside; Back closes it too.
// The rules live in ServerActivitiesButtonState.
FocusableButton {
    id: root

    // The servers to ask (the profile's multi-server provider).
    property var servers: null
    property ServerActivitiesButtonState tasks: ServerActivitiesButtonState {}
    readonly property var texts: Texts.current

    objectName: "ServerActivitiesButton"
    filled: false
    text: ""
    icon: 0xf1bb
    foregroundColor: "white"
    semanticLabel: texts.serverTasks.title
    onPressed: root.tasks.togglePanel()
    onServersChanged: root.tasks.useServers(root.servers)

    Component.onCompleted: root.tasks.useServers(root.servers)
    Component.onDestruction: root.tasks.deactivate()

    Item {
        id: layer

        objectName: "ServerTasksOverlay"
        parent: root.Window.contentItem
        anchors.fill: parent
        visible: root.tasks.panelOpen
        z: 1000

        readonly property point anchorPoint: visible ? root.mapToItem(layer, root.width, root.height)
                                                     : Qt.point(0, 0)

        MouseArea {
            anchors.fill: parent
            onPressed: root.tasks.removeOverlay()
        }

        FocusableWrapper {
            id: panel

            objectName: "ServerTasksPanel"
            width: 320
            height: Math.min(header.height + 1 + 360, header.height + 1 + body.implicitHeight)
            x: layer.anchorPoint.x - width
            y: layer.anchorPoint.y + 4
            borderRadius: 12
            disableScale: true
            onBack: root.tasks.removeOverlay()

            onVisibleChanged: if (visible) panel.requestFocus()

            Rectangle {
                anchors.fill: parent
                radius: 12
                color: FocusTheme.surface
                border.color: FocusTheme.outline
                border.width: 1
            }
            MouseArea {
                // Taps on the panel stay on the panel.
                anchors.fill: parent
            }
            Row {
                id: header

                x: 16
                height: 38
                spacing: 8

                AppIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    icon: 0xf1bb
                    size: 18
                    color: FocusTheme.onSurface
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.texts.serverTasks.title
                    color: FocusTheme.text
                    font.pixelSize: 15
                    font.bold: true
                }
            }
            Rectangle {
                y: header.height
                width: parent.width
                height: 1
                color: FocusTheme.outline
            }
            Flickable {
                y: header.height + 1
                width: parent.width
                height: parent.height - y
                clip: true
                contentHeight: body.implicitHeight
                boundsBehavior: Flickable.StopAtBounds

                Column {
                    id: body

                    width: parent.width
                    topPadding: 8
                    bottomPadding: 8

                    Text {
                        objectName: "ServerTasksLoading"
                        visible: root.tasks.panelState === ServerActivitiesButtonState.PanelState.loading
                        width: parent.width
                        height: 48
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        text: root.texts.common.loading
                        color: FocusTheme.textMuted
                    }
                    Row {
                        objectName: "ServerTasksError"
                        visible: root.tasks.panelState === ServerActivitiesButtonState.PanelState.error
                        anchors.horizontalCenter: parent.horizontalCenter
                        height: 48
                        spacing: 8

                        AppIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            icon: 0xe000
                            size: 20
                            color: FocusTheme.destructive
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.texts.serverTasks.failedToLoad
                            color: FocusTheme.text
                        }
                    }
                    Text {
                        objectName: "ServerTasksEmpty"
                        visible: root.tasks.panelState === ServerActivitiesButtonState.PanelState.loaded && !root.tasks.hasTasks
                        width: parent.width
                        height: 48
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        text: root.texts.serverTasks.noTasks
                        color: FocusTheme.textMuted
                    }
                    Repeater {
                        model: root.tasks.panelState === ServerActivitiesButtonState.PanelState.loaded ? root.tasks.activities : []

                        Column {
                            id: group

                            required property var entry

                            width: body.width
                            visible: entry.activities.length > 0

                            Row {
                                x: 16
                                height: 28
                                spacing: 8

                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: group.entry.serverName.toUpperCase()
                                    color: FocusTheme.textMuted
                                    font.pixelSize: 11
                                    font.letterSpacing: 0.5
                                }
                                Rectangle {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: Math.max(20, count.implicitWidth + 12)
                                    height: 18
                                    radius: 9
                                    color: FocusTheme.outline

                                    Text {
                                        id: count

                                        anchors.centerIn: parent
                                        text: group.entry.activities.length
                                        color: FocusTheme.text
                                        font.pixelSize: 11
                                    }
                                }
                            }
                            Repeater {
                                model: group.entry.activities

                                Item {
                                    id: tile

                                    required property var modelData

                                    objectName: "ServerTask:" + modelData.uuid
                                    width: group.width
                                    height: lines.implicitHeight + 16

                                    Column {
                                        id: lines

                                        x: 16
                                        y: 8
                                        width: tile.width - 32 - (cancel.visible ? cancel.width + 8 : 0)
                                        spacing: 4

                                        Text {
                                            width: parent.width
                                            text: tile.modelData.title
                                            color: FocusTheme.text
                                            elide: Text.ElideRight
                                            maximumLineCount: 1
                                        }
                                        Text {
                                            visible: tile.modelData.subtitle !== undefined
                                            width: parent.width
                                            text: tile.modelData.subtitle || ""
                                            color: FocusTheme.textMuted
                                            font.pixelSize: 12
                                            elide: Text.ElideRight
                                            maximumLineCount: 1
                                        }
                                        Rectangle {
                                            width: parent.width
                                            height: 4
                                            radius: 2
                                            color: FocusTheme.outline

                                            Rectangle {
                                                objectName: "ServerTaskProgress"
                                                width: parent.width * tile.modelData.progress / 100
                                                height: parent.height
                                                radius: 2
                                                color: FocusTheme.primary
                                            }
                                        }
                                    }
                                    FocusableButton {
                                        id: cancel

                                        objectName: "ServerTaskCancel:" + tile.modelData.uuid
                                        visible: tile.modelData.cancellable
                                        anchors.right: parent.right
                                        anchors.rightMargin: 8
                                        anchors.verticalCenter: parent.verticalCenter
                                        implicitWidth: 36
                                        implicitHeight: 36
                                        filled: false
                                        icon: 0xe5cd
                                        semanticLabel: root.texts.common.cancel
                                        onPressed: root.tasks.cancelActivity(group.entry.serverId,
                                                                             tile.modelData.uuid)
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
