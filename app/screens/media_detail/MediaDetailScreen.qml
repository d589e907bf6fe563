import QtQuick
import Zorvan

// The detail page of one item. `screen` is its MediaDetailScreenState: the
// page only draws what the state says and forwards presses and focus. The
// layouts of each form factor fill `layout`; until one is given the page
// shows the plain column below: title, action bar, summary, then the seasons
// and episodes section.
Item {
    id: root

    property var screen: null
    // A layout component (desktop, mobile, TV) given `screen`; null: the plain column.
    // Page layouts: the desktop, mobile and TV pages of the detail screen.
    property Component layout: Component {
        MediaDetailLayout {}
    }

    objectName: "mediaDetailScreen"

    // The page's sheets (file information, rating, ...) open in this host;
    // Back closes an open sheet before it leaves the page.
    OverlaySheetHost {
        objectName: "mediaDetailSheetHost"
        anchors.fill: parent

        Loader {
            id: layoutLoader

            anchors.fill: parent
            active: root.layout !== null && root.screen !== null
            sourceComponent: root.layout
            onLoaded: item.screen = root.screen
        }

        // The plain column, made only while no layout draws the page: hidden, its
        // rows would still be made for every episode and its action row would
        // report a width of its own.
        Loader {
            id: plainLoader

            anchors.fill: parent
            active: !layoutLoader.active
            sourceComponent: Component {
                Flickable {
                    id: page

                    anchors.fill: parent
                    contentHeight: column.implicitHeight + 48
                    clip: true
                    onContentYChanged: pageScrolled()

                    function pageScrolled() {
                        if (!root.screen || !tail.visible)
                            return;
                        const top = tail.mapToItem(root, 0, 0).y;
                        root.screen.maybeTriggerEpisodePaging(top, root.height);
                    }

                    Column {
                        id: column

                        x: 24
                        y: 24
                        width: page.width - 48
                        spacing: 16

                        Text {
                            objectName: "detailLoading"
                            visible: root.screen !== null && root.screen.isLoadingMetadata
                            text: "…"
                            color: FocusTheme.text
                            font.pixelSize: 24
                        }

                        Text {
                            objectName: "detailTitle"
                            width: parent.width
                            text: root.screen ? root.screen.title : ""
                            color: FocusTheme.text
                            font.pixelSize: 32
                            font.weight: Font.Bold
                            wrapMode: Text.Wrap
                        }

                        // The action bar: the state decides which actions fit the width.
                        Row {
                            id: actionRow

                            objectName: "detailActionBar"
                            width: parent.width
                            spacing: 0
                            onWidthChanged: if (root.screen) root.screen.actionBarWidth = width

                            Repeater {
                                model: root.screen ? root.screen.actions : []

                                delegate: Item {
                                    required property var modelData
                                    required property int index

                                    width: button.width + (index > 0 ? modelData.gapBefore : 0)
                                    height: button.height

                                    FocusableButton {
                                        id: button

                                        x: index > 0 ? modelData.gapBefore : 0
                                        objectName: modelData.id === "detail_play" ? "play_button" : modelData.id
                                        semanticLabel: objectName
                                        icon: modelData.id === "detail_download" && root.screen
                                              ? root.screen.downloadButton.icon : modelData.icon
                                        text: modelData.id === "detail_play" && root.screen ? root.screen.playLabel : ""
                                        autofocus: modelData.id === "detail_play"
                                        onPressed: root.screen.pressAction(modelData.id,
                                                                           button.mapToGlobal(button.width / 2,
                                                                                              button.height / 2))

                                    }
                                }
                            }
                        }

                        Text {
                            objectName: "overview"
                            width: parent.width
                            visible: text.length > 0
                            text: root.screen ? root.screen.summary : ""
                            color: FocusTheme.text
                            font.pixelSize: 16
                            wrapMode: Text.Wrap
                        }

                        // Seasons and episodes.
                        Column {
                            objectName: "episodesSection"
                            width: parent.width
                            spacing: 8
                            visible: root.screen !== null && root.screen.episodeSection !== "none"

                            Row {
                                spacing: 8
                                visible: root.screen !== null && root.screen.showSeasonTabs

                                Repeater {
                                    model: root.screen ? root.screen.seasonTitles : []

                                    delegate: FocusableTabChip {
                                        required property string modelData
                                        required property int index

                                        objectName: "season_tab_" + index
                                        label: modelData
                                        selected: root.screen !== null && index === root.screen.selectedSeasonIndex
                                        onSelect: root.screen.selectSeason(index)
                                    }
                                }
                            }

                            Text {
                                objectName: "episodeSectionMessage"
                                visible: root.screen !== null
                                         && (root.screen.episodeSection === "error" || root.screen.episodeSection === "empty")
                                text: root.screen ? root.screen.episodeSectionText : ""
                                color: FocusTheme.text
                            }

                            FocusableButton {
                                objectName: "episodeSectionRetry"
                                visible: root.screen !== null && root.screen.episodeSection === "error"
                                text: Texts.current.common.retry
                                onPressed: root.screen.retryEpisodeSection()

                            }

                            Repeater {
                                model: root.screen && root.screen.episodeSection === "list" ? root.screen.episodeModel : null

                                delegate: FocusableWrapper {
                                    required property string title
                                    required property int index
                                    required property string focusLabel
                                    required property int number

                                    objectName: focusLabel.length > 0 ? focusLabel : "episode_" + index
                                    semanticLabel: objectName
                                    width: column.width
                                    height: 56
                                    onFocusChange: function (focused) {
                                        if (focusLabel === "last_episode")
                                            root.screen.lastEpisodeFocusChanged(focused);
                                    }

                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: number + ". " + title
                                        color: FocusTheme.text
                                        font.pixelSize: 16
                                    }
                                }
                            }

                            Item {
                                id: tail

                                objectName: "episodeListTail"
                                visible: root.screen !== null && root.screen.showEpisodeTail
                                width: column.width
                                height: 48

                                FocusableButton {
                                    anchors.centerIn: parent
                                    visible: root.screen !== null && root.screen.episodeTailError
                                    text: Texts.current.common.retry
                                    onPressed: root.screen.retryEpisodeTail()

                                }
                            }
                        }
                    }
                }
            }
        }
    }

    Keys.onBackPressed: root.screen.goBack()
}
