import QtQuick
import Qt5Compat.GraphicalEffects
import Zorvan

// The detail page on the desktop and on phones: the ambient wash, the hero
// backdrop that moves up with the page, the scrolling column (hero with logo
// or title, facts, genres and the action bar; overview; seasons and episodes;
// cast; extras; related hubs; information rows), the top scrim and the back
// button. The sections other parts draw come in as components; every measure
// comes from the layout state.
Item {
    id: root

    // The item's texts, facts and artwork (DetailHeroModel).
    required property var hero
    // The optional sections (MediaDetailSections).
    property var sections: null
    property bool mobile: false
    property bool offline: false
    property real topInset: 0
    property real bottomInset: 0
    property real horizontalInset: 0
    // Other parts' sections, placed in order.
    property Component ambientLayer: null
    property Component actionBar: null
    property Component seasonsSection: null
    property Component castSection: null
    property Component extrasSection: null
    property Component relatedHubsSection: null
    property bool showSeasons: false
    // Focus labels of the page's own stops.
    property alias overviewText: overview
    property alias infoRowsItem: infoRows
    property alias flickable: page
    property alias ratingChipItem: ratingChip
    readonly property alias layout: layout

    signal backPressed
    signal ratingChipActivated
    // Down on the rating chip: the play button takes the focus.
    signal ratingChipDown
    signal scrolled(real offset)

    DetailPageLayoutState {
        id: layout
        pageWidth: root.width
        pageHeight: root.height
        topInset: root.topInset
        scrollOffset: page.contentY
        mobile: root.mobile
        hasFactChips: root.hero.factChips.length > 0 || root.hero.ratingBadges.length > 0
                      || root.hero.showUserRatingChip
        hasGenres: root.hero.genres.length > 0
        hasMetaLine: root.hero.metaLine.length > 0
        hasRatingBadges: root.hero.ratingBadges.length > 0
    }

    Rectangle {
        anchors.fill: parent
        color: FocusTheme.background
    }

    // 1. The ambient wash (it fades itself in once it has colours); its main
    // glow sits on the lower edge of the hero art.
    Loader {
        id: ambient
        objectName: "ambientLayer"
        anchors.fill: parent
        active: root.ambientLayer !== null
        sourceComponent: root.ambientLayer
        enabled: false
        onLoaded: if (item.heroShare !== undefined)
            item.heroShare = Qt.binding(() => root.height > 0 ? layout.heroArtHeight / root.height : 0.5)
    }

    // 2. The hero backdrop, moving up with the page.
    Item {
        id: backdropLayer
        objectName: "heroBackdrop"
        width: root.width
        height: layout.heroArtHeight
        y: -page.contentY
        enabled: false
        readonly property real aspect: height > 0 ? width / height : 16 / 9
        readonly property var candidates: root.hero.artCandidates(aspect)

        Item {
            id: maskedArt
            anchors.fill: parent
            visible: backdropLayer.candidates.length > 0
            layer.enabled: true
            layer.effect: OpacityMask {
                maskSource: Rectangle {
                    width: maskedArt.width
                    height: maskedArt.height
                    gradient: Gradient {
                        GradientStop { position: 0.55; color: "black" }
                        GradientStop { position: 0.94; color: "transparent" }
                    }
                }
            }

            CyclingMediaBackdrop {
                anchors.fill: parent
                itemKey: root.hero.itemKey
                artworkPaths: root.hero.rotationPaths(backdropLayer.aspect)
                fallbackPaths: backdropLayer.candidates
                serverId: root.hero.serverId
                allowNetworkArtwork: !root.offline
                backgroundColor: FocusTheme.surface
            }
        }

        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                id: overlay
                readonly property var at: layout.overlayStops
                readonly property var alpha: layout.overlayOpacities
                readonly property color page: FocusTheme.background
                GradientStop { position: overlay.at[0]; color: Qt.rgba(overlay.page.r, overlay.page.g, overlay.page.b, overlay.alpha[0]) }
                GradientStop { position: overlay.at[1]; color: Qt.rgba(overlay.page.r, overlay.page.g, overlay.page.b, overlay.alpha[1]) }
                GradientStop { position: overlay.at[2]; color: Qt.rgba(overlay.page.r, overlay.page.g, overlay.page.b, overlay.alpha[2]) }
                GradientStop { position: overlay.at[3]; color: Qt.rgba(overlay.page.r, overlay.page.g, overlay.page.b, overlay.alpha[3]) }
                GradientStop { position: overlay.at[4]; color: Qt.rgba(overlay.page.r, overlay.page.g, overlay.page.b, overlay.alpha[4]) }
                GradientStop { position: overlay.at[5]; color: Qt.rgba(overlay.page.r, overlay.page.g, overlay.page.b, overlay.alpha[5]) }
                GradientStop { position: overlay.at[6]; color: Qt.rgba(overlay.page.r, overlay.page.g, overlay.page.b, overlay.alpha[6]) }
                GradientStop { position: overlay.at[7]; color: Qt.rgba(overlay.page.r, overlay.page.g, overlay.page.b, overlay.alpha[7]) }
                GradientStop { position: overlay.at[8]; color: Qt.rgba(overlay.page.r, overlay.page.g, overlay.page.b, overlay.alpha[8]) }
                GradientStop { position: overlay.at[9]; color: Qt.rgba(overlay.page.r, overlay.page.g, overlay.page.b, overlay.alpha[9]) }
            }
        }
    }

    // 3. The page.
    Flickable {
        id: page
        objectName: "detailScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height + root.bottomInset
        boundsBehavior: Flickable.StopAtBounds
        onContentYChanged: root.scrolled(contentY)

        Column {
            id: column
            width: page.width

            // The hero block: 16 at the sides and the bottom.
            Item {
                id: heroBlock
                objectName: "heroBlock"
                width: parent.width
                height: layout.heroHeight

                // Under the title drawn as text, a wash of the page's colour
                // over the backdrop, fading out past the title's end and above
                // and below it: the title in the theme's text colour reads on
                // it whatever the picture behind.
                Item {
                    id: titleScrim

                    readonly property real fade: 24
                    readonly property real solidWidth: heroContent.x + layout.titleWidth

                    objectName: "detailTitleScrim"
                    visible: !root.mobile && layout.showTitle
                             && (root.hero.logoKind === DetailHeroModel.LogoKind.title || root.hero.logoPath.length === 0)
                    y: heroContent.y + desktopHero.y - fade
                    width: solidWidth + 6 * fade
                    height: layout.titleHeight + 2 * fade
                    enabled: false
                    layer.enabled: !FocusTheme.reducedEffects
                    layer.effect: OpacityMask {
                        maskSource: Rectangle {
                            width: titleScrim.width
                            height: titleScrim.height
                            gradient: Gradient {
                                orientation: Gradient.Horizontal
                                GradientStop { position: titleScrim.solidWidth / titleScrim.width; color: "black" }
                                GradientStop { position: 1; color: "transparent" }
                            }
                        }
                    }

                    Rectangle {
                        id: scrimFill

                        readonly property color page: FocusTheme.background
                        readonly property real edge: titleScrim.fade / titleScrim.height

                        anchors.fill: parent
                        gradient: Gradient {
                            GradientStop { position: 0; color: "transparent" }
                            GradientStop { position: scrimFill.edge; color: Qt.rgba(scrimFill.page.r, scrimFill.page.g, scrimFill.page.b, 0.6) }
                            GradientStop { position: 1 - scrimFill.edge; color: Qt.rgba(scrimFill.page.r, scrimFill.page.g, scrimFill.page.b, 0.6) }
                            GradientStop { position: 1; color: "transparent" }
                        }
                    }
                }

                Item {
                    id: heroContent
                    x: 16
                    width: layout.heroContentWidth
                    height: layout.heroContentHeight
                    clip: true

                    Column {
                        id: desktopHero
                        visible: !root.mobile
                        anchors.left: parent.left
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: layout.heroBlockHeight
                        clip: true

                        Loader {
                            width: layout.titleWidth
                            height: layout.showTitle ? layout.titleHeight : 0
                            active: layout.showTitle
                            sourceComponent: logoOrTitle
                        }
                        Item { width: 1; height: layout.showTitle ? layout.gapBelowTitle : 0 }
                        Flow {
                            objectName: "factChips"
                            visible: layout.showFactChips
                            width: parent.width
                            height: layout.showFactChips ? layout.factChipsHeight : 0
                            spacing: 8
                            clip: true

                            Repeater {
                                model: root.hero.factChips
                                delegate: chip
                            }
                            MediaRatingBadgeGroup {
                                visible: root.hero.ratingBadges.length > 0
                                badges: root.hero.ratingBadges
                            }
                            DetailUserRatingChip {
                                id: ratingChip
                                visible: root.hero.showUserRatingChip
                                hero: root.hero
                                onActivated: root.ratingChipActivated()
                                onFocusPlayButton: root.ratingChipDown()
                            }
                        }
                        Flow {
                            objectName: "genreChips"
                            visible: layout.showGenres
                            width: parent.width
                            height: layout.showGenres ? 40 : 0
                            topPadding: 8
                            spacing: 8
                            clip: true

                            Repeater {
                                model: root.hero.genres
                                delegate: chip
                            }
                        }
                        Item { width: 1; height: layout.gapAboveActionBar }
                        Loader {
                            objectName: "actionBarSlot"
                            width: parent.width
                            height: layout.showActionBar ? 48 : 0
                            active: layout.showActionBar && root.actionBar !== null
                            sourceComponent: root.actionBar
                        }
                    }

                    Column {
                        id: mobileHero
                        visible: root.mobile
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.bottom: parent.bottom
                        width: parent.width
                        spacing: 10

                        Loader {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: layout.titleWidth
                            height: layout.showTitle ? layout.titleHeight : 0
                            active: root.mobile && layout.showTitle
                            sourceComponent: logoOrTitle
                        }
                        Text {
                            visible: root.hero.metaLine.length > 0
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: root.hero.metaLine
                            color: FocusTheme.text
                            font.pixelSize: 13
                            elide: Text.ElideRight
                        }
                        InlineRatingBadges {
                            visible: root.hero.ratingBadges.length > 0
                            anchors.horizontalCenter: parent.horizontalCenter
                            badges: root.hero.ratingBadges
                        }
                    }
                }
            }

            // The content column.
            Column {
                id: content
                x: root.horizontalInset + 16
                width: column.width - 2 * (root.horizontalInset + 16)
                topPadding: 4
                bottomPadding: 16

                Loader {
                    active: root.mobile && root.actionBar !== null
                    visible: active
                    width: parent.width
                    sourceComponent: root.actionBar
                }
                Item { visible: root.mobile; width: 1; height: 20 }

                Column {
                    id: overviewSection
                    objectName: "overviewSection"
                    visible: root.hero.summary.length > 0
                    width: parent.width

                    Text {
                        visible: !root.mobile
                        text: Texts.current.discover.overview
                        color: FocusTheme.text
                        font.pixelSize: 22
                        font.weight: Font.Bold
                        bottomPadding: 12
                    }
                    CollapsibleText {
                        id: overview
                        objectName: "overview"
                        width: parent.width
                        text: root.hero.summary
                        maxLines: root.mobile ? 3 : 4
                        hasKeyCallbacks: true
                        font.pixelSize: 16
                        color: FocusTheme.text
                    }
                    Item { width: 1; height: root.mobile ? 10 : 24 }
                }

                Column {
                    visible: root.mobile && root.hero.techLine.length > 0
                    width: parent.width
                    Text {
                        text: root.hero.techLine
                        color: FocusTheme.textMuted
                        font.pixelSize: 13
                    }
                    Item { width: 1; height: 24 }
                }

                Loader {
                    objectName: "seasonsSlot"
                    active: root.showSeasons && root.seasonsSection !== null
                    visible: active
                    width: parent.width
                    sourceComponent: root.seasonsSection
                }
                Item { visible: root.showSeasons; width: 1; height: 24 }

                Column {
                    objectName: "castSection"
                    visible: root.hero.hasCast
                    width: parent.width
                    Text {
                        text: Texts.current.discover.cast
                        color: FocusTheme.text
                        font.pixelSize: 22
                        font.weight: Font.Bold
                        bottomPadding: 12
                    }
                    Loader {
                        active: root.hero.hasCast && root.castSection !== null
                        width: parent.width
                        sourceComponent: root.castSection
                    }
                    Item { width: 1; height: 24 }
                }

                Column {
                    objectName: "extrasSection"
                    visible: !root.offline && root.sections !== null && root.sections.extraCount > 0
                    width: parent.width
                    Text {
                        text: Texts.current.discover.extras
                        color: FocusTheme.text
                        font.pixelSize: 22
                        font.weight: Font.Bold
                        bottomPadding: 12
                    }
                    Loader {
                        active: parent.visible && root.extrasSection !== null
                        width: parent.width
                        sourceComponent: root.extrasSection
                    }
                    Item { width: 1; height: 24 }
                }

                Loader {
                    active: root.relatedHubsSection !== null
                    width: parent.width
                    sourceComponent: root.relatedHubsSection
                }

                DetailInfoRows {
                    id: infoRows
                    objectName: "info_rows"
                    width: parent.width
                    rows: root.hero.infoRows
                }
            }
        }
    }

    // 4. The top scrim.
    Rectangle {
        width: root.width
        height: layout.topScrimHeight
        opacity: layout.topScrimOpacity
        enabled: !layout.topScrimIgnoresPointer
        Behavior on opacity { NumberAnimation { duration: 150 } }
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(FocusTheme.background.r, FocusTheme.background.g, FocusTheme.background.b, 0.8) }
            GradientStop { position: 0.3; color: Qt.rgba(FocusTheme.background.r, FocusTheme.background.g, FocusTheme.background.b, 0.5) }
            GradientStop { position: 1; color: "transparent" }
        }
    }

    // 5. The back button.
    AppBarBackButton {
        objectName: "media_detail_back"
        x: 8
        y: root.topInset + 8
        style: "circular"
        onPressed: root.backPressed()
    }

    Component {
        id: chip

        Rectangle {
            required property string modelData
            height: 32
            width: chipText.implicitWidth + 24
            radius: 16
            color: Qt.rgba(FocusTheme.surface.r, FocusTheme.surface.g, FocusTheme.surface.b, 0.8)

            Text {
                id: chipText
                anchors.centerIn: parent
                text: parent.modelData
                color: FocusTheme.text
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
        }
    }

    Component {
        id: logoOrTitle

        Item {
            readonly property bool logo: root.hero.logoKind !== DetailHeroModel.LogoKind.title && root.hero.logoPath.length > 0
            readonly property bool centred: root.mobile

            ClearLogoImage {
                id: logoImage
                visible: parent.logo
                anchors.fill: parent
                serverId: root.hero.logoKind === DetailHeroModel.LogoKind.tmdbLogo ? "" : root.hero.serverId
                logoPath: parent.logo ? root.hero.logoPath : ""
                horizontalAlignment: parent.centred ? Image.AlignHCenter : Image.AlignLeft
                fallback: titleText
            }
            Loader {
                anchors.fill: parent
                active: !parent.logo
                sourceComponent: titleText
            }
        }
    }

    Component {
        id: titleText

        FittingTitleText {
            objectName: "detailTitle"
            text: root.hero.title
            baseSize: layout.titleFontSize
            fitFont: Qt.font({family: Qt.application.font.family, weight: Font.Bold})
            color: FocusTheme.text
            horizontalAlignment: root.mobile ? Text.AlignHCenter : Text.AlignLeft
            verticalAlignment: Text.AlignVCenter
            layer.enabled: !FocusTheme.reducedEffects
            layer.effect: DropShadow {
                radius: 8
                samples: 17
                color: Qt.rgba(FocusTheme.background.r, FocusTheme.background.g, FocusTheme.background.b, 0.5)
            }
        }
    }
}
