import QtQuick
import Zorvan

// The logs page: the app bar with Refresh, Upload, Copy and Clear, the banner
// of the previous start's failure, and the log itself as one selectable text
// whose document LogsScreen (`screen`) writes (the header, then every entry,
// newest first, in its level's colours); "No logs available" without entries.
// Up and Down scroll the page whatever has the focus (LogsScreen's key handler).
Item {
    id: root

    required property LogsScreenState screen
    readonly property Flickable flickable: flick

    objectName: "LogsScreen"

    Binding {
        target: root.screen
        property: "darkBackground"
        value: FocusTheme.dark
    }

    CustomAppBar {
        id: appBar

        objectName: "Logs:AppBar"
        width: parent.width
        pinned: true
        titleText: Texts.current.screens.logs
        actionComponents: [actionsComponent]
    }

    Component {
        id: actionsComponent

        FocusableActionBar {
            objectName: "Logs:Actions"
            spacing: 4
            actions: [refreshAction, uploadAction, copyAction, clearAction]
        }
    }

    FocusableAction {
        id: refreshAction

        actionId: "Logs:Refresh"
        icon: 0xe5d5 // refresh
        tooltip: Texts.current.common.refresh
        autofocus: true
        onPressed: root.screen.refresh()
    }
    FocusableAction {
        id: uploadAction

        actionId: "Logs:Upload"
        icon: 0xe2c3 // cloud_upload
        tooltip: Texts.current.logs.uploadLogs
        enabled: root.screen.hasDiagnostics
        color: root.screen.hasDiagnostics ? FocusTheme.text : FocusTheme.textMuted
        onPressed: root.screen.uploadLogs()
    }
    FocusableAction {
        id: copyAction

        actionId: "Logs:Copy"
        icon: 0xe14d // content_copy
        tooltip: Texts.current.logs.copyLogs
        enabled: root.screen.hasDiagnostics
        color: root.screen.hasDiagnostics ? FocusTheme.text : FocusTheme.textMuted
        onPressed: root.screen.copyLogs()
    }
    FocusableAction {
        id: clearAction

        actionId: "Logs:Clear"
        icon: 0xe872 // delete
        tooltip: Texts.current.logs.clearLogs
        enabled: root.screen.hasDiagnostics
        color: root.screen.hasDiagnostics ? FocusTheme.text : FocusTheme.textMuted
        onPressed: root.screen.clearLogs()
    }

    Flickable {
        id: flick

        objectName: "Logs:Scroll"
        anchors.top: appBar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        contentHeight: column.height
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column

            width: flick.width

            Item {
                objectName: "logs-previous-startup-failure"
                width: parent.width
                height: visible ? banner.height + 16 : 0
                visible: root.screen.hasPreviousFailure

                Rectangle {
                    id: banner

                    x: 12
                    y: 12
                    width: parent.width - 24
                    height: bannerColumn.implicitHeight + 24
                    radius: 8
                    color: Qt.rgba(FocusTheme.destructive.r, FocusTheme.destructive.g, FocusTheme.destructive.b, 0.18)

                    Column {
                        id: bannerColumn

                        x: 12
                        y: 12
                        width: parent.width - 24
                        spacing: 8

                        Row {
                            spacing: 8

                            AppIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                icon: 0xe000 // error
                                size: 18
                                color: FocusTheme.text
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: Texts.current.startup.previousFailureTitle
                                color: FocusTheme.text
                                font.pixelSize: 14
                                font.weight: Font.Medium
                            }
                        }
                        TextEdit {
                            objectName: "Logs:FailureReport"
                            width: parent.width
                            readOnly: true
                            selectByMouse: true
                            textFormat: TextEdit.PlainText
                            text: root.screen.previousFailureReport
                            color: FocusTheme.text
                            font.family: "monospace"
                            font.pixelSize: 12
                            wrapMode: TextEdit.Wrap
                        }
                    }
                }
            }

            TextEdit {
                id: logText

                objectName: "Logs:Text"
                x: 12
                width: parent.width - 24
                topPadding: 12
                bottomPadding: 12
                visible: root.screen.hasEntries
                readOnly: true
                selectByMouse: true
                color: FocusTheme.text
                font.family: "monospace"
                font.pixelSize: 12
                wrapMode: TextEdit.Wrap
                Component.onCompleted: root.screen.attachLogView(logText)
            }

            Item {
                width: parent.width
                height: Math.max(120, flick.height - y)
                visible: !root.screen.hasEntries

                Text {
                    objectName: "Logs:Empty"
                    anchors.centerIn: parent
                    text: Texts.current.messages.noLogsAvailable
                    color: FocusTheme.textMuted
                    font.pixelSize: 16
                }
            }
        }
    }
}
