import QtQuick
import Zorvan

// The guide tab: the time navigation bar, the time header, the channel column
// and the programme grid, with the red now line over header and body. The
// state is the root and holds the guide's one focus node; every highlighted
// element follows the focus record through a GuideFocusSelector of its own.
// Rows have fixed extents (40 for a source header, 64 for a channel); a row
// builds only the blocks within 180 px of the visible grid.
GuideTabState {
    id: guideTab

    readonly property real gap: 2
    readonly property real columnWidth: 132
    property bool syncingScroll: false

    viewWidth: Window.width > 0 ? Window.width : width

    LoadingIndicatorBox {
        anchors.centerIn: parent
        size: 36
        visible: guideTab.loading && !guideTab.hasLoaded
    }

    // One element of the time navigation bar in its pill highlight.
    component NavPill: Rectangle {
        id: pill

        property int navIndex
        readonly property bool selected: navSelector.selected

        radius: 100
        color: selected ? Qt.rgba(FocusTheme.text.r, FocusTheme.text.g, FocusTheme.text.b, 0.12) : "transparent"

        GuideFocusSelector {
            id: navSelector
            tab: guideTab
            kind: GuideFocusSelector.Kind.timeNav
            index: pill.navIndex
        }
    }

    Item {
        id: content

        anchors.fill: parent
        visible: !(guideTab.loading && !guideTab.hasLoaded)

        Item {
            id: timeNav

            width: parent.width
            height: 40

            NavPill {
                navIndex: 0
                x: 4
                y: 2
                width: 36
                height: 36

                AppIcon {
                    anchors.centerIn: parent
                    icon: 0xE5CB
                    size: 20
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: guideTab.shiftTimeRange(-2)
                }
            }

            Row {
                anchors.centerIn: parent
                spacing: 8

                NavPill {
                    navIndex: 1
                    width: chip.width
                    height: chip.height

                    Rectangle {
                        id: chip

                        objectName: "guideDayChip"
                        width: chipRow.width + 20
                        height: chipRow.height + 8
                        radius: height / 2
                        color: Qt.rgba(FocusTheme.text.r, FocusTheme.text.g, FocusTheme.text.b, 0.08)
                        Component.onCompleted: guideTab.setDayChip(chip)

                        Row {
                            id: chipRow

                            anchors.centerIn: parent
                            Text {
                                text: guideTab.dayLabel
                                color: FocusTheme.text
                                font.pixelSize: 14
                                font.weight: Font.Medium
                            }
                            AppIcon {
                                icon: 0xE5C5
                                size: 18
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: guideTab.openDayPicker()
                        }
                    }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: guideTab.startTimeText
                    color: FocusTheme.textMuted
                    font.pixelSize: 14
                }
            }

            NavPill {
                navIndex: 2
                x: parent.width - width - 4
                y: 2
                width: 36
                height: 36

                AppIcon {
                    anchors.centerIn: parent
                    icon: 0xE5CC
                    size: 20
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: guideTab.shiftTimeRange(2)
                }
            }
        }

        Flickable {
            id: headerScroll

            objectName: "guideHeaderScroll"
            x: guideTab.columnWidth
            y: timeNav.height
            width: parent.width - guideTab.columnWidth
            height: 40
            clip: true
            contentWidth: guideTab.totalGridWidth
            contentHeight: height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            onContentXChanged: {
                if (guideTab.syncingScroll)
                    return;
                guideTab.syncingScroll = true;
                gridScroll.contentX = contentX;
                guideTab.syncingScroll = false;
            }

            Row {
                Repeater {
                    model: guideTab.timeHeaderLabels

                    Text {
                        required property string modelData

                        width: 180
                        height: 40
                        leftPadding: 8
                        rightPadding: 8
                        verticalAlignment: Text.AlignVCenter
                        text: modelData
                        color: FocusTheme.textMuted
                        font.pixelSize: 12
                    }
                }
            }
        }

        ListView {
            id: channelColumn

            objectName: "guideChannelColumn"
            y: headerScroll.y + headerScroll.height
            width: guideTab.columnWidth
            height: parent.height - y
            clip: true
            interactive: false
            model: guideTab.rows
            delegate: GuideChannelCell { guide: guideTab }
        }

        Flickable {
            id: gridScroll

            objectName: "guideGridScroll"
            x: guideTab.columnWidth
            y: channelColumn.y
            width: parent.width - guideTab.columnWidth
            height: channelColumn.height
            clip: true
            contentWidth: guideTab.totalGridWidth
            contentHeight: height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            onContentXChanged: {
                if (guideTab.syncingScroll)
                    return;
                guideTab.syncingScroll = true;
                headerScroll.contentX = contentX;
                guideTab.syncingScroll = false;
            }

            ListView {
                id: gridRows

                objectName: "guideGridRows"
                width: guideTab.totalGridWidth
                height: gridScroll.height
                clip: true
                model: guideTab.rows
                onContentYChanged: channelColumn.contentY = contentY
                delegate: GuideProgramRow {
                    guide: guideTab
                    offset: gridScroll.contentX
                }
            }
        }

        Rectangle {
            id: nowLine

            objectName: "guideNowLine"
            readonly property real lineX: {
                guideTab.clockRevision;
                guideTab.startTimeText; // the window moved
                return guideTab.nowLineX(gridScroll.contentX);
            }

            visible: lineX >= 0
            x: lineX
            y: headerScroll.y
            width: 2
            height: Math.min(40 + guideTab.contentHeight, parent.height - y)
            color: "#E53935"
        }

        Rectangle {
            anchors.fill: parent
            visible: guideTab.loading && guideTab.hasLoaded
            color: Qt.rgba(0, 0, 0, 0.2)

            LoadingIndicatorBox {
                anchors.centerIn: parent
                size: 28
            }
        }
    }

    Component.onCompleted: guideTab.attachScrollViews(gridScroll, gridRows, channelColumn)
}
