import QtQuick
import Zorvan

// The airings of one show: a spinner while loading, the rows in a settings
// group, "No program data available", or the load error with Retry; "Record
// show" in the bar when the server can record. The page holds its own sheet
// host, so the details and record sheets open inside it.
Item {
    id: root

    // Set by the page's opener.
    property LiveTvShowScheduleScreenState screen: null
    readonly property int viewState: screen ? screen.viewState : LiveTvShowScheduleScreenState.ViewState.loading

    objectName: "liveTvShowScheduleScreen"

    OverlaySheetHost {
        id: sheets

        anchors.fill: parent

        Item {
            id: page

            objectName: "liveTvShowScheduleContext"
            anchors.fill: parent
            Component.onCompleted: if (root.screen) root.screen.attachSheetContext(page)

            Row {
                id: bar

                x: 16
                y: 12
                height: 48
                spacing: 16

                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.screen ? root.screen.showTitle : ""
                    color: FocusTheme.text
                    font.pixelSize: 22
                    font.weight: Font.Bold
                }
                FocusableButton {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.screen !== null && root.screen.canRecordShow
                    text: root.screen ? root.screen.recordShowText : ""
                    icon: 0xE061
                    onPressed: root.screen.recordShow()
                }
            }

            LoadingIndicatorBox {
                anchors.centerIn: parent
                visible: root.viewState === LiveTvShowScheduleScreenState.ViewState.loading
            }
            Text {
                anchors.centerIn: parent
                visible: root.viewState === LiveTvShowScheduleScreenState.ViewState.empty
                text: root.screen ? root.screen.emptyText : ""
                color: FocusTheme.textMuted
                font.pixelSize: 15
            }
            Column {
                anchors.centerIn: parent
                spacing: 12
                visible: root.viewState === LiveTvShowScheduleScreenState.ViewState.error

                Text {
                    text: root.screen ? root.screen.errorText : ""
                    color: FocusTheme.text
                    font.pixelSize: 15
                }
                FocusableButton {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: root.screen ? root.screen.retryText : ""
                    autofocus: true
                    onPressed: root.screen.retry()
                }
            }

            Flickable {
                anchors.top: bar.bottom
                anchors.topMargin: 12
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                contentHeight: group.height
                clip: true
                visible: root.viewState === LiveTvShowScheduleScreenState.ViewState.loaded

                SettingsGroup {
                    id: group

                    width: parent.width

                    Repeater {
                        model: root.screen ? root.screen.rows : null

                        FocusableWrapper {
                            required property int index
                            required property string title
                            required property string timeText
                            required property string channelName
                            required property bool airing

                            width: group.width - 2 * group.horizontalInset
                            height: rowText.implicitHeight + 20
                            autofocus: index === 0
                            borderRadius: 8
                            onSelect: root.screen.activate(index)

                            Rectangle {
                                anchors.fill: parent
                                radius: 8
                                color: airing ? FocusTheme.airingFill : FocusTheme.surface
                            }
                            Column {
                                id: rowText

                                x: 12
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - 24
                                spacing: 2

                                Row {
                                    spacing: 6

                                    Text {
                                        text: title
                                        color: FocusTheme.text
                                        font.pixelSize: 15
                                        elide: Text.ElideRight
                                    }
                                    AppIcon {
                                        visible: airing
                                        icon: 0xE1C4
                                        size: 16
                                        color: FocusTheme.primary
                                    }
                                }
                                Text {
                                    width: parent.width
                                    visible: text.length > 0
                                    text: timeText
                                    color: FocusTheme.textMuted
                                    font.pixelSize: 13
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                }
                                Text {
                                    visible: text.length > 0
                                    text: channelName
                                    color: FocusTheme.textMuted
                                    font.pixelSize: 12
                                }
                            }
                            TapHandler {
                                onTapped: root.screen.activate(index)
                            }
                        }
                    }
                }
            }
        }
    }
}
