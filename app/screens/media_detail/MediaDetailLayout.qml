import QtQuick
import Zorvan

// The detail page of every form factor over the screen's state: the loading
// view while the item loads, then the TV page or the desktop and mobile page.
// The action bar, the season tabs and the episode rows draw the screen
// state's own values; the page's focus stops register with the layout state,
// which moves the focus between sections.
MediaDetailLayoutState {
    id: root

    // Set, not bound: making the page changes the screen's state (the action
    // bar reports its width), which must not re-enter this decision.
    property bool loaded: false
    // The desktop and mobile page's scroll, once it is made.
    property Item pageFlickable: null

    onScreenChanged: root.loaded = root.screen !== null && !root.loading
    onContentChanged: root.loaded = root.screen !== null && !root.loading

    anchors.fill: parent

    // The loading view: a plain back button and a centred progress indicator.
    Item {
        anchors.fill: parent
        visible: !root.loaded

        Rectangle {
            anchors.fill: parent
            color: FocusTheme.background
        }
        AppBarBackButton {
            objectName: "media_detail_back"
            x: 8
            y: 8
            style: "plain"
            onPressed: root.goBack()
        }
        LoadingIndicatorBox {
            objectName: "detailLoading"
            anchors.centerIn: parent
            width: 48
            height: 48
        }
    }

    Loader {
        anchors.fill: parent
        active: root.loaded && !root.tv
        sourceComponent: MediaDetailPage {
            id: page
            hero: root.hero
            sections: root.sections
            mobile: root.mobile
            offline: root.screen.isOffline
            showSeasons: root.showSeasons
            actionBar: actionBarComponent
            seasonsSection: seasonsComponent
            castSection: castComponent
            ambientLayer: ambientComponent
            extrasSection: extrasComponent
            relatedHubsSection: relatedHubsComponent
            onBackPressed: root.goBack()
            onScrolled: root.pageScrolled(page)
            onRatingChipDown: root.focusPlay()
            onRatingChipActivated: root.screen.actionBar.pressAction("detail_rate")
            Component.onCompleted: {
                root.pageFlickable = page.flickable;
                root.registerFocusTarget("overview", page.overviewText);
                root.registerSection("overview", page.overviewText);
                root.registerFocusTarget("info_rows", page.infoRowsItem);
                root.registerFocusTarget("rating_chip", page.ratingChipItem);
                root.sections.attachInfoRowsKeys(page.infoRowsItem);
                root.registerSection("infoRows", page.infoRowsItem);
            }
            Connections {
                target: root
                function onScrollToTopRequested() { page.flickable.contentY = 0 }
            }
            Connections {
                target: page.overviewText
                function onNavigateUp() { root.overviewUp() }
                function onNavigateDown() { root.overviewDown() }
            }
        }
    }

    Loader {
        anchors.fill: parent
        active: root.loaded && root.tv && root.tvPage !== null
        sourceComponent: TvDetailPage {
            id: tvPage
            page: root.tvPage
            hero: root.hero
            scale: Math.min(Math.max(height / 1080, 0.85), 1.35)
            inset: Math.min(Math.max(24 * scale, 18), 40)
            actionRow: actionBarComponent
            onBackPressed: root.goBack()
            function rebuild() { root.buildTvPage(tvPage.rail, Qt.size(width, height)) }
            Component.onCompleted: rebuild()
            onWidthChanged: rebuild()
            onHeightChanged: rebuild()
            Connections {
                target: root
                function onContentChanged() { tvPage.rebuild() }
            }
        }
    }

    Component {
        id: actionBarComponent

        Row {
            objectName: "detailActionBar"
            spacing: 8
            onWidthChanged: root.screen.actionBar.width = width

            Repeater {
                model: root.screen.actionBar.actions

                delegate: FocusableButton {
                    id: actionButton
                    // The action's id.
                    required property string key
                    required property int glyph
                    // A MediaDetailActionBar.ButtonLook.
                    required property int look
                    readonly property bool isPlay: look === MediaDetailActionBar.ButtonLook.play

                    // The download action's look in its download state (the spinner
                    // and the progress ring stand in for the icon).
                    readonly property var downloadLook: actionButton.look === MediaDetailActionBar.ButtonLook.download
                                                        ? root.screen.downloadAction.button : null

                    objectName: actionButton.isPlay ? "play_button" : actionButton.key
                    icon: !downloadLook ? actionButton.glyph
                                        : downloadLook.kind === MediaDetailDownloadAction.ButtonKind.icon ? downloadLook.icon : 0
                    text: actionButton.isPlay ? root.screen.actionBar.playLabel : ""
                    filled: actionButton.isPlay
                    foregroundColor: downloadLook && downloadLook.tint ? downloadLook.tint
                                                                       : filled ? FocusTheme.background : FocusTheme.text
                    autofocus: actionButton.isPlay
                    onPressed: root.screen.actionBar.pressAction(actionButton.key,
                                                                 actionButton.mapToGlobal(actionButton.width / 2,
                                                                                          actionButton.height / 2))
                    onNavigateDown: root.actionRowDown()
                    onNavigateUp: root.actionRowUp()
                    Component.onCompleted: if (actionButton.isPlay) root.registerFocusTarget("play_button", actionButton)

                    DownloadQueueingSpinner {
                        objectName: "detailDownloadSpinner"
                        anchors.centerIn: parent
                        visible: actionButton.downloadLook !== null && actionButton.downloadLook.kind === MediaDetailDownloadAction.ButtonKind.spinner
                        size: 18
                        colour: actionButton.foregroundColor
                    }
                    DownloadStatusIcon {
                        objectName: "detailDownloadProgress"
                        anchors.centerIn: parent
                        visible: actionButton.downloadLook !== null && actionButton.downloadLook.kind === MediaDetailDownloadAction.ButtonKind.progress
                        status: visible ? actionButton.downloadLook.badgeStatus : 0
                        progress: visible ? actionButton.downloadLook.fraction : -1
                        size: 20
                    }
                }
            }
        }
    }

    Component {
        id: seasonsComponent

        Column {
            id: episodesColumn
            objectName: "episodesSection"
            // The screen's seasons and episodes.
            readonly property var episodes: root.screen.episodeList.view
            spacing: 8
            Component.onCompleted: root.registerSection("episodes", episodesColumn)

            // The tabs scroll sideways; pointer users get the row's arrows.
            HorizontalScrollWithArrows {
                objectName: "seasonTabsRow"
                visible: episodesColumn.episodes.showSeasonTabs
                width: parent.width
                height: visible ? tabs.height : 0
                flickable: seasonTabsFlick

                Flickable {
                    id: seasonTabsFlick
                    anchors.fill: parent
                    contentWidth: tabs.width
                    flickableDirection: Flickable.HorizontalFlick
                    clip: true

                    Row {
                        id: tabs
                        spacing: 8

                        Repeater {
                            model: episodesColumn.episodes.seasonTabs

                            delegate: FocusableTabChip {
                                id: tab
                                required property string title
                                required property string poster
                                required property string posterFile
                                required property int index

                                objectName: "season_tab_" + tab.index
                                label: tab.title
                                // The season's poster above its title, when shown and it has one.
                                image: tab.poster.length > 0 ? seasonPoster : null
                                selected: tab.index === episodesColumn.episodes.selectedSeasonIndex
                                onSelect: episodesColumn.episodes.selectSeason(tab.index)
                                // A held select key or the menu key.
                                onLongPress: root.showSeasonTabContextMenu(tab.index)
                                // A season removed before it: the tab moves up.
                                onIndexChanged: root.configureSeasonTab(tab, tab.index)
                                Component.onCompleted: root.configureSeasonTab(tab, tab.index)

                                TapHandler {
                                    acceptedButtons: Qt.RightButton
                                    onTapped: root.showSeasonTabContextMenu(
                                                  tab.index, tab.mapToGlobal(point.position.x, point.position.y))
                                }
                                TapHandler {
                                    acceptedButtons: Qt.LeftButton
                                    onLongPressed: root.showSeasonTabContextMenu(
                                                       tab.index, tab.mapToGlobal(point.position.x, point.position.y))
                                }

                                Component {
                                    id: seasonPoster

                                    // Offline only the downloaded file, else a placeholder.
                                    OptimizedMediaImage {
                                        objectName: "seasonPoster"
                                        width: 72
                                        height: 108
                                        serverId: root.screen.isOffline ? "" : root.hero.serverId
                                        imagePath: root.screen.isOffline ? "" : tab.poster
                                        localFilePath: tab.posterFile
                                        imageType: "poster"
                                        cornerRadius: 8
                                        fallbackIcon: 0xE3B6
                                    }
                                }
                            }
                        }
                    }
                }
            }

            Text {
                objectName: "episodeSectionMessage"
                visible: episodesColumn.episodes.section === MediaDetailEpisodeSection.SectionView.error
                         || episodesColumn.episodes.section === MediaDetailEpisodeSection.SectionView.empty
                text: episodesColumn.episodes.sectionText
                color: FocusTheme.textMuted
                font.pixelSize: 16
            }
            FocusableButton {
                objectName: "episodeSectionRetry"
                visible: episodesColumn.episodes.section === MediaDetailEpisodeSection.SectionView.error
                text: Texts.current.common.retry
                onPressed: episodesColumn.episodes.retryEpisodeSection()
            }

            // The episode rows at their full height in the page's scroll,
            // but only those near the part of the page on screen are made:
            // the list's display margins shrink its own view to that part
            // (its cache buffer adds a few rows around it, so the keys can
            // move on to the next row). A long season costs no more than the
            // rows one sees, however many pages it has.
            ListView {
                id: episodeList
                objectName: "episodeList"
                width: parent.width
                height: contentHeight
                interactive: false
                currentIndex: -1
                model: episodesColumn.episodes.section === MediaDetailEpisodeSection.SectionView.list
                       ? episodesColumn.episodes.episodeModel : null
                Component.onCompleted: {
                    root.registerSection("episodeList", episodeList);
                    followPage();
                }
                onHeightChanged: followPage()

                // The margins that leave out the parts of the list above and
                // below the page's viewport.
                function followPage() {
                    const flick = root.pageFlickable;
                    if (!flick) {
                        displayMarginBeginning = 0;
                        displayMarginEnd = 0;
                        return;
                    }
                    const top = mapToItem(flick, 0, 0).y;
                    displayMarginBeginning = -Math.max(0, -top);
                    displayMarginEnd = -Math.max(0, top + height - flick.height);
                }

                // The row at `index`, made first when it is not: the page
                // scrolls to where the list places the row (its rows' mean
                // height), which makes it. Null when it still is not there.
                function rowAt(index) {
                    if (index < 0 || index >= count)
                        return null;
                    let row = itemAtIndex(index);
                    const flick = root.pageFlickable;
                    if (row || !flick)
                        return row;
                    const listTop = mapToItem(flick.contentItem, 0, 0).y;
                    const rowTop = listTop + contentHeight * index / count;
                    const last = flick.originY + Math.max(0, flick.contentHeight - flick.height);
                    flick.contentY = Math.min(Math.max(rowTop - flick.height / 2, flick.originY), last);
                    followPage();
                    forceLayout();
                    return itemAtIndex(index);
                }

                Connections {
                    target: root.pageFlickable
                    function onContentYChanged() { episodeList.followPage() }
                    function onHeightChanged() { episodeList.followPage() }
                    function onContentHeightChanged() { episodeList.followPage() }
                }
                Connections {
                    target: root
                    function onPageFlickableChanged() { episodeList.followPage() }
                }

                delegate: EpisodeCard {
                    id: row
                    required property int index
                    required property string key
                    required property string title
                    required property string focusLabel
                    required property bool lastEpisode

                    width: episodeList.width
                    objectName: row.focusLabel.length > 0 ? row.focusLabel : "episode_" + row.index
                    onFocusChange: function (focused) {
                        if (row.lastEpisode)
                            episodesColumn.episodes.lastEpisodeFocusChanged(focused);
                    }
                    // A focused row scrolled far off is let go of: it loses the focus.
                    Component.onDestruction: {
                        if (row.focused && row.lastEpisode && root.screen)
                            episodesColumn.episodes.lastEpisodeFocusChanged(false);
                    }
                    onKeyChanged: root.configureEpisodeCard(row.card, row.index)
                    onTitleChanged: root.configureEpisodeCard(row.card, row.index)
                    onFocusLabelChanged: root.registerFocusTarget(row.focusLabel, row)
                    Component.onCompleted: {
                        root.configureEpisodeCard(row.card, row.index);
                        if (row.focusLabel.length > 0)
                            root.registerFocusTarget(row.focusLabel, row);
                    }
                }
            }

            Item {
                id: episodeTail
                objectName: "episodeListTail"
                Component.onCompleted: root.registerSection("episodeTail", episodeTail)
                visible: episodesColumn.episodes.showTail
                width: parent.width
                height: 48

                FocusableButton {
                    anchors.centerIn: parent
                    visible: episodesColumn.episodes.tailError
                    text: Texts.current.common.retry
                    onPressed: episodesColumn.episodes.retryEpisodeTail()
                }
            }
        }
    }

    Component {
        id: castComponent

        // The item's people: one focus stop whose Up and Down the layout
        // state hands to the sections around it.
        CastMemberStrip {
            id: cast
            objectName: "cast_row"
            width: parent ? parent.width : 0
            height: stripHeight
            Component.onCompleted: {
                root.configureCastStrip(cast);
                root.registerFocusTarget("cast_row", cast);
                root.registerSection("cast", cast);
            }
        }
    }

    Component {
        id: ambientComponent

        // The colour wash under the page, from the item's artwork.
        AmbientBackground {
            objectName: "detailAmbientLayer"
            colors: root.ambientColors
        }
    }

    Component {
        id: relatedHubsComponent

        // "More like this" and the other related hubs: one row each.
        Column {
            objectName: "relatedHubs"
            width: parent ? parent.width : 0
            visible: !root.screen.isOffline && root.sections.relatedHubCount > 0

            Repeater {
                model: root.screen.isOffline ? 0 : root.sections.relatedHubCount

                delegate: HubSection {
                    required property int index

                    objectName: "relatedHub_" + index
                    width: parent ? parent.width : 0
                    Component.onCompleted: root.configureRelatedHub(this, index)
                }
            }
            Item { width: 1; height: 24 }
        }
    }

    Component {
        id: extrasComponent

        DetailExtrasRow {
            id: extras
            sections: root.sections
            Component.onCompleted: {
                root.registerFocusTarget("extras_row", extras);
                root.sections.attachExtrasKeys(extras);
                root.registerSection("extras", extras);
            }
        }
    }
}
