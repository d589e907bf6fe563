import QtQuick
import QtQuick.Controls
import Zorvan

// The programme guide of one IPTV playlist (IptvGuideScreenState decides):
// the top bar with Back, the category pill and More; the search bar; the
// header with the day button and the ruler; then the channel rows, whose
// programme strips scroll sideways together by one offset, under the now
// line. The rows list flicks both ways: its horizontal position is the
// guide's offset.
Item {
    id: root

    // Set by the page that opens the guide.
    property var controller: null
    property string playlistId
    property string initialCategory: "favorites"
    property bool desktop: true
    readonly property alias guideState: guide

    objectName: "iptvGuideScreen"

    IptvGuideScreenState {
        id: guide

        controller: root.controller
        context: root
        playlistId: root.playlistId
        initialCategory: root.initialCategory
        viewport: Math.max(0, root.width - 148)
        rulerWidth: Math.max(0, root.width - 148 + 4)
        pointsPerMinute: 6

        onCategoryPickerOpened: categorySheet.open()
        onDayPickerOpened: daySheet.open()
        onChannelMenuOpened: (row, name, number, favorite) => {
            channelSheet.row = row;
            channelSheet.header = name;
            channelSheet.subtitle = number;
            channelChoices.setProperty(0, "title", favorite ? Texts.current.iptv.removeFromFavorites : Texts.current.iptv.addToFavorites);
            channelChoices.setProperty(0, "filled", favorite);
            channelChoices.setProperty(1, "title", Texts.current.iptv.watchChannelNow);
            channelSheet.open();
        }
    }

    Component.onDestruction: guide.dispose()

    Rectangle {
        anchors.fill: parent
        color: "black"
    }
    IptvDesktopKeys {
        objectName: "guideKeys"
        anchors.fill: parent
        desktop: root.desktop
        autofocus: true
        onSearch: guide.openSearch()

        Item {
            id: topBar

            x: 16
            y: 8
            width: parent.width - 32
            height: 44

            IptvRoundButton {
                objectName: "guideBack"
                icon: 0xE5C4
                tooltip: Texts.current.common.back
                desktop: root.desktop
                onClicked: {
                    const navigator = DesktopAppBarSections.navigatorOf(root);
                    if (navigator)
                        navigator.maybePop();
                }
            }
            IptvPill {
                id: categoryPill

                readonly property real widest: parent.width - 2 * 44 - 32

                objectName: "guideCategoryPill"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, widest)
                label: guide.categoryLabel
                desktop: root.desktop
                onClicked: guide.openCategoryPicker()

                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, categoryPill.widest - 36 - 8 - 22)
                    text: guide.categoryLabel
                    color: "white"
                    font.pixelSize: 17
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                AppIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    icon: 0xE5C5
                    size: 22
                }
            }
            IptvRoundButton {
                objectName: "guideMore"
                anchors.right: parent.right
                icon: 0xE5D4
                tooltip: Texts.current.iptv.more
                desktop: root.desktop
                onClicked: {
                    menuChoices.setProperty(0, "title", Texts.current.iptv.refreshNow);
                    menuChoices.setProperty(1, "title", Texts.current.iptv.managePlaylists);
                    menuSheet.open();
                }
            }
        }
        IptvSearchBar {
            id: searchBar

            objectName: "guideSearch"
            x: 16
            y: topBar.y + topBar.height + 16
            width: parent.width - 32
            hint: Texts.current.iptv.searchProgrammes
            desktop: root.desktop
            onClicked: guide.openSearch()
        }

        Item {
            id: grid

            y: searchBar.y + searchBar.height + 20
            width: parent.width
            height: parent.height - y

            Item {
                id: header

                width: parent.width
                height: 40

                IptvClickable {
                    objectName: "guideDayButton"
                    x: 16
                    width: 112
                    height: 40
                    desktop: root.desktop
                    highlightRadius: 8
                    onClicked: guide.openDayPicker()

                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2

                        Text {
                            width: Math.min(implicitWidth, 112 - 22)
                            text: guide.dayLabel
                            color: "white"
                            font.pixelSize: 18
                            font.weight: Font.Bold
                            elide: Text.ElideRight
                        }
                        AppIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            icon: 0xE5C5
                            size: 20
                        }
                    }
                }
                Item {
                    objectName: "guideRuler"
                    x: 132 - 4
                    width: guide.rulerWidth
                    height: 40
                    clip: true

                    Item {
                        x: -guide.offset

                        Repeater {
                            model: guide.ruler

                            delegate: Text {
                                required property string label
                                required property real labelX

                                x: labelX
                                y: (40 - height) / 2
                                text: label
                                color: Qt.rgba(1, 1, 1, 0.6)
                                font.pixelSize: 20
                            }
                        }
                    }
                }
            }

            IptvMouseDragScroll {
                id: rowsArea

                objectName: "guideMouseDrag"
                y: header.height + 8
                width: parent.width
                height: parent.height - y
                visible: guide.viewState === IptvGuideScreenState.ViewState.rows
                flickable: rows
                desktop: root.desktop

                ListView {
                    id: rows

                    objectName: "guideRows"
                    anchors.fill: parent
                    visible: guide.viewState === IptvGuideScreenState.ViewState.rows
                    clip: true
                    model: guide.rows
                    contentWidth: guide.axisWidth + 148
                    flickableDirection: Flickable.HorizontalAndVerticalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    bottomMargin: 24
                    reuseItems: false
                    ScrollBar.horizontal: IptvScrollbar {
                        leftPadding: 132
                        rightPadding: 16
                        desktop: root.desktop
                    }

                    onContentXChanged: guide.offset = contentX
                    Connections {
                        target: guide

                        function onOffsetChanged() {
                            if (rows.contentX !== guide.offset)
                                rows.contentX = guide.offset;
                        }
                    }

                    delegate: GuideRow {
                        screen: guide
                        offset: rows.contentX
                        viewport: guide.viewport
                        desktop: root.desktop
                    }
                }
            }
            Rectangle {
                objectName: "guideNowLine"
                visible: guide.viewState === IptvGuideScreenState.ViewState.rows && guide.nowLineVisible
                x: 132 + guide.nowLineX
                y: rowsArea.y
                width: 2
                height: rowsArea.height
                color: "#F87171"
                opacity: 0.9
            }
            LoadingIndicatorBox {
                visible: guide.viewState === IptvGuideScreenState.ViewState.loading
                anchors.centerIn: parent
            }
            Column {
                objectName: "guideEmpty"
                visible: guide.viewState === IptvGuideScreenState.ViewState.empty
                anchors.centerIn: parent
                width: parent.width - 64
                spacing: 8

                Text {
                    width: parent.width
                    text: guide.emptyTitle
                    color: "white"
                    font.pixelSize: 20
                    font.weight: Font.DemiBold
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
                Text {
                    visible: text.length > 0
                    width: parent.width
                    text: guide.emptyMessage
                    color: Qt.rgba(1, 1, 1, 0.6)
                    font.pixelSize: 15
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
            }
        }

    }

    GuideChoiceSheet {
        id: categorySheet

        objectName: "guideCategorySheet"
        desktop: root.desktop
        model: guide.categoryChoices
        onChosen: index => guide.pickCategory(index)
    }
    GuideChoiceSheet {
        id: daySheet

        objectName: "guideDaySheet"
        desktop: root.desktop
        header: Texts.current.iptv.showGuideFor
        subtitle: Texts.current.iptv.sameTimeAnotherDay
        model: guide.dayChoices
        onChosen: index => guide.pickDay(index)
    }
    GuideChoiceSheet {
        id: menuSheet

        objectName: "guideMenuSheet"
        desktop: root.desktop
        // The titles are set from the text tables as the sheet opens.
        model: ListModel {
            id: menuChoices

            ListElement { title: ""; icon: "refresh"; selected: false }
            ListElement { title: ""; icon: "tune"; selected: false }
        }
        onChosen: index => index === 0 ? guide.refreshNow() : guide.manage()
    }
    GuideChoiceSheet {
        id: channelSheet

        property int row: -1

        objectName: "guideChannelSheet"
        desktop: root.desktop
        model: ListModel {
            id: channelChoices

            // The titles are set from the text tables as the sheet opens.
            ListElement { title: ""; icon: "star"; selected: false; filled: false }
            ListElement { title: ""; icon: "play"; selected: false }
        }
        onChosen: index => guide.chooseInChannelMenu(channelSheet.row, index === 0)
    }
}
