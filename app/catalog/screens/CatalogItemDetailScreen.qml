import QtQuick
import Qt5Compat.GraphicalEffects
import Zorvan

// A catalog entry's page: one vertical list over the page's blocks (the
// rows model, one row per block that has something to show, keyed by its
// kind), under the backdrop that scrolls with it, and the back button fixed
// at the top-left corner. Buttons and tiles hold the state's focus anchors.
Item {
    id: root

    required property CatalogItemDetailScreenState screen
    required property CatalogItemDetailRows rows

    readonly property real inset: 24
    readonly property real contentWidth: Math.max(0, width - 2 * inset)
    readonly property color amber: "#FFC107"

    objectName: "catalogItemDetailScreen"

    // The gap above a block (a CatalogItemDetailRows.Kind).
    function gapBefore(kind) {
        if (kind === CatalogItemDetailRows.Kind.header)
            return 0;
        if (kind === CatalogItemDetailRows.Kind.stats || kind === CatalogItemDetailRows.Kind.related)
            return 20;
        if (kind === CatalogItemDetailRows.Kind.cast)
            return 28;
        return 24;
    }

    // The block of a focus band (a CatalogItemDetailFocus.Band); -1 for a
    // band of no block.
    function kindOfBand(band, index) {
        switch (band) {
        case CatalogItemDetailFocus.Band.actionBar: return CatalogItemDetailRows.Kind.header;
        case CatalogItemDetailFocus.Band.spoilerReveal: return CatalogItemDetailRows.Kind.tags;
        case CatalogItemDetailFocus.Band.link: return index < root.screen.links.streamingCount ? CatalogItemDetailRows.Kind.watchOn : CatalogItemDetailRows.Kind.links;
        case CatalogItemDetailFocus.Band.libraryMatch: return CatalogItemDetailRows.Kind.library;
        case CatalogItemDetailFocus.Band.cast: return CatalogItemDetailRows.Kind.cast;
        case CatalogItemDetailFocus.Band.relation: return CatalogItemDetailRows.Kind.relations;
        case CatalogItemDetailFocus.Band.related: return CatalogItemDetailRows.Kind.related;
        }
        return -1;
    }

    // A focus move is about to land in a band: its block is brought into the
    // list first, so that its delegate (and the anchors in it) exist.
    function bringBandIntoList(band, index) {
        const row = root.rows.indexOfKind(root.kindOfBand(band, index));
        if (row >= 0)
            scroll.positionViewAtIndex(row, ListView.Contain);
    }

    // Scrolls `item` into view with its top at 0.3 of the room left around it.
    function reveal(item) {
        if (!item || !item.visible)
            return;
        const top = item.mapToItem(scroll.contentItem, 0, 0).y;
        const lowest = scroll.originY;
        const highest = Math.max(lowest, scroll.originY + scroll.contentHeight - scroll.height);
        const wanted = top - 0.3 * (scroll.height - item.height);
        revealAnimation.to = Math.max(lowest, Math.min(highest, wanted));
        revealAnimation.restart();
    }

    NumberAnimation {
        id: revealAnimation

        target: scroll
        property: "contentY"
        duration: 200
        easing.type: Easing.OutCubic
    }

    // Puts a state's focus anchor inside `holder`, covering it.
    function placeAnchor(anchor, holder) {
        if (!anchor || !holder)
            return;
        anchor.parent = holder;
        anchor.x = 0;
        anchor.y = 0;
        anchor.width = Qt.binding(() => holder.width);
        anchor.height = Qt.binding(() => holder.height);
    }

    Rectangle {
        anchors.fill: parent
        color: FocusTheme.background
    }

    Connections {
        target: root.screen

        function onActionBarFocusRequested() {
            if (root.actionBar)
                root.actionBar.requestFocusOnFirst();
        }
        function onScrollToTopRequested() {
            scroll.positionViewAtBeginning();
        }
        function onFocusBandRequested(band, index) {
            root.bringBandIntoList(band, index);
        }
        function onRevealRequested(anchor) {
            root.reveal(anchor);
        }
    }
    property var actionBar: null

    ListView {
        id: scroll

        objectName: "catalog_detail_scroll"
        anchors.fill: parent
        model: root.rows
        boundsBehavior: Flickable.StopAtBounds
        reuseItems: false
        cacheBuffer: 2000

        header: Item {
            z: -1
            width: scroll.width
            height: 120

            Item {
                id: backdrop

                objectName: "catalogDetailBackdrop"
                width: parent.width
                height: 320
                visible: root.rows.backdropUrl.length > 0

                OptimizedMediaImage {
                    id: backdropImage

                    anchors.fill: parent
                    imagePath: root.rows.backdropUrl
                    imageType: "thumb"
                    fillMode: Image.PreserveAspectCrop
                    visible: false
                }
                Rectangle {
                    id: backdropMask

                    anchors.fill: parent
                    visible: false
                    gradient: Gradient {
                        GradientStop { position: 0.0; color: "#FF000000" }
                        GradientStop { position: 0.3; color: "#FF000000" }
                        GradientStop { position: 1.0; color: "#00000000" }
                    }
                }
                OpacityMask {
                    anchors.fill: parent
                    source: backdropImage
                    maskSource: backdropMask
                }
            }
        }
        footer: Item {
            width: scroll.width
            height: 32
        }

        delegate: Item {
            id: block

            required property int index
            required property int kind
            required property string key
            required property var rowData

            objectName: "catalogDetailBlock_" + key
            width: scroll.width
            height: root.gapBefore(kind) + loader.height

            Loader {
                id: loader

                x: root.inset
                y: root.gapBefore(block.kind)
                width: root.contentWidth
                sourceComponent: {
                    switch (block.kind) {
                    case CatalogItemDetailRows.Kind.header: return headerBlock;
                    case CatalogItemDetailRows.Kind.stats: return chipsBlock;
                    case CatalogItemDetailRows.Kind.overview: return overviewBlock;
                    case CatalogItemDetailRows.Kind.background: return backgroundBlock;
                    case CatalogItemDetailRows.Kind.facts: return factsBlock;
                    case CatalogItemDetailRows.Kind.recommenders: return recommendersBlock;
                    case CatalogItemDetailRows.Kind.ratings: return chipsBlock;
                    case CatalogItemDetailRows.Kind.schedule: return chipsBlock;
                    case CatalogItemDetailRows.Kind.crew: return factsBlock;
                    case CatalogItemDetailRows.Kind.tags: return tagsBlock;
                    case CatalogItemDetailRows.Kind.watchOn: return linksBlock;
                    case CatalogItemDetailRows.Kind.links: return linksBlock;
                    case CatalogItemDetailRows.Kind.library: return libraryBlock;
                    case CatalogItemDetailRows.Kind.cast: return castBlock;
                    case CatalogItemDetailRows.Kind.relations: return relationsBlock;
                    case CatalogItemDetailRows.Kind.related: return relatedBlock;
                    }
                    return null;
                }
            }

            Component {
                id: headerBlock

                Row {
                    spacing: 20

                    OptimizedMediaImage {
                        objectName: "catalogDetailPoster"
                        width: 140
                        height: 210
                        cornerRadius: 12
                        imagePath: block.rowData.posterUrl
                        imageType: "poster"
                        fallbackIcon: 0xE02C
                    }
                    Column {
                        width: root.contentWidth - 160
                        spacing: 6

                        Text {
                            objectName: "catalogDetailTagline"
                            width: parent.width
                            visible: text.length > 0
                            text: block.rowData.tagline
                            color: FocusTheme.text
                            opacity: 0.75
                            font.italic: true
                            font.pixelSize: 14
                            wrapMode: Text.WordWrap
                        }
                        Text {
                            objectName: "catalogDetailTitle"
                            width: parent.width
                            text: block.rowData.title
                            color: FocusTheme.text
                            font.pixelSize: 28
                            font.weight: Font.Bold
                            wrapMode: Text.WordWrap
                            maximumLineCount: 3
                            elide: Text.ElideRight
                        }
                        Text {
                            objectName: "catalogDetailMeta"
                            width: parent.width
                            visible: text.length > 0
                            text: block.rowData.metaLine
                            color: FocusTheme.text
                            opacity: 0.7
                            font.pixelSize: 14
                        }
                        Text {
                            objectName: "catalogDetailGenres"
                            width: parent.width
                            visible: text.length > 0
                            text: block.rowData.genres
                            color: FocusTheme.text
                            opacity: 0.6
                            font.pixelSize: 13
                            wrapMode: Text.WordWrap
                        }
                        Item {
                            width: 1
                            height: 4
                            visible: root.screen.hasActions
                        }
                        FocusableActionBar {
                            id: bar

                            objectName: "catalogDetailActions"
                            visible: root.screen.hasActions
                            spacing: 8
                            actions: {
                                const list = [];
                                if (root.screen.hasWatchlistAction)
                                    list.push(watchlistAction);
                                if (root.screen.canRequest)
                                    list.push(requestAction);
                                if (root.screen.hasTrailer)
                                    list.push(trailerAction);
                                return list;
                            }
                            Component.onCompleted: root.actionBar = bar
                            onNavigateDown: root.screen.focusModel.actionBarDown()
                            Component.onDestruction: if (root.actionBar === bar) root.actionBar = null

                            FocusableAction {
                                id: watchlistAction

                                actionId: "catalog_action_watchlist"
                                icon: root.screen.onWatchlist ? 0xE599 : 0xE598
                                tooltip: root.screen.watchlistLabel
                                onPressed: root.screen.toggleWatchlist()
                            }
                            FocusableAction {
                                id: requestAction

                                actionId: "catalog_action_request"
                                icon: 0xE147
                                tooltip: Texts.current.seerr.request
                                onPressed: root.screen.openRequestSheet()
                            }
                            FocusableAction {
                                id: trailerAction

                                actionId: "catalog_action_trailer"
                                icon: 0xE1C4
                                tooltip: Texts.current.explore.detail.watchTrailer
                                onPressed: root.screen.openTrailer()
                            }
                        }
                    }
                }
            }

            Component {
                id: chipsBlock

                Column {
                    spacing: 8

                    Text {
                        visible: text.length > 0
                        text: block.kind === CatalogItemDetailRows.Kind.ratings ? Texts.current.explore.detail.ratings
                            : block.kind === CatalogItemDetailRows.Kind.schedule ? Texts.current.explore.detail.schedule : ""
                        color: FocusTheme.text
                        font.pixelSize: 18
                        font.weight: Font.DemiBold
                    }
                    Flow {
                        width: root.contentWidth
                        spacing: 8

                        Repeater {
                            model: block.rowData.chips

                            StatChip {
                                id: chip

                                required property var modelData

                                objectName: "catalogDetailChip"
                                label: chip.modelData.text
                                icon: chip.modelData.lead === CatalogItemDetailRows.ChipLead.star ? 0xE838 : 0
                                iconColor: root.amber
                                picture: chip.modelData.lead === CatalogItemDetailRows.ChipLead.logo ? logoPicture : null

                                Component {
                                    id: logoPicture

                                    Image {
                                        width: 14 * Math.max(1, chip.modelData.logoAspect)
                                        height: 14
                                        sourceSize.height: 28
                                        fillMode: Image.PreserveAspectFit
                                        source: "qrc:/Zorvan/" + chip.modelData.logoAsset
                                        Accessible.name: chip.modelData.logoLabel
                                    }
                                }
                            }
                        }
                    }
                }
            }

            Component {
                id: overviewBlock

                Text {
                    objectName: "catalogDetailOverview"
                    width: root.contentWidth
                    text: block.rowData.text
                    color: FocusTheme.text
                    font.pixelSize: 15
                    lineHeight: 1.3
                    wrapMode: Text.WordWrap
                }
            }

            Component {
                id: backgroundBlock

                Column {
                    spacing: 8

                    Text {
                        text: Texts.current.explore.detail.background
                        color: FocusTheme.text
                        font.pixelSize: 18
                        font.weight: Font.DemiBold
                    }
                    Text {
                        width: root.contentWidth
                        text: block.rowData.text
                        color: FocusTheme.text
                        font.pixelSize: 14
                        lineHeight: 1.3
                        wrapMode: Text.WordWrap
                    }
                }
            }

            Component {
                id: factsBlock

                Column {
                    spacing: 8

                    Text {
                        visible: block.kind === CatalogItemDetailRows.Kind.crew
                        text: Texts.current.explore.detail.crew
                        color: FocusTheme.text
                        font.pixelSize: 18
                        font.weight: Font.DemiBold
                    }
                    Grid {
                        id: grid

                        readonly property int count: block.rowData.facts.length
                        readonly property int cells: root.rows.gridColumns(root.contentWidth, count)
                        readonly property real cellWidth: (root.contentWidth - (cells - 1) * 24) / cells

                        objectName: "catalogDetailFactGrid"
                        columns: cells
                        columnSpacing: 24
                        rowSpacing: 0

                        Repeater {
                            model: block.rowData.facts

                            Item {
                                id: fact

                                required property var modelData

                                width: grid.cellWidth
                                height: Math.max(label.height, value.height) + 8

                                Text {
                                    id: label

                                    width: 140
                                    text: fact.modelData.label
                                    color: FocusTheme.text
                                    opacity: 0.65
                                    font.pixelSize: 13
                                    wrapMode: Text.WordWrap
                                }
                                Text {
                                    id: value

                                    objectName: "catalogDetailFactValue"
                                    x: 152
                                    width: Math.max(0, parent.width - 152)
                                    text: fact.modelData.value
                                    color: FocusTheme.text
                                    font.pixelSize: 13
                                    wrapMode: Text.WordWrap
                                }
                            }
                        }
                    }
                }
            }

            Component {
                id: recommendersBlock

                Column {
                    spacing: 10

                    Repeater {
                        model: block.rowData.blocks

                        Column {
                            id: recommender

                            required property var modelData

                            width: root.contentWidth
                            spacing: 4

                            Text {
                                text: recommender.modelData.heading
                                color: FocusTheme.text
                                font.pixelSize: 14
                                font.weight: Font.DemiBold
                            }
                            Text {
                                width: parent.width
                                visible: text.length > 0
                                text: recommender.modelData.note
                                color: FocusTheme.text
                                opacity: 0.8
                                font.pixelSize: 13
                                wrapMode: Text.WordWrap
                            }
                        }
                    }
                }
            }

            Component {
                id: tagsBlock

                Column {
                    spacing: 8

                    Text {
                        text: Texts.current.explore.detail.tags
                        color: FocusTheme.text
                        font.pixelSize: 18
                        font.weight: Font.DemiBold
                    }
                    Flow {
                        width: root.contentWidth
                        spacing: 8
                        visible: root.screen.visibleTags.count > 0

                        Repeater {
                            model: root.screen.visibleTags

                            StatChip {
                                id: tag

                                required property string name

                                objectName: "catalogDetailTag"
                                label: tag.name
                            }
                        }
                    }
                    DetailButton {
                        objectName: "catalogDetailRevealSpoilers"
                        visible: root.screen.hasSpoilerReveal
                        icon: 0xE8F4
                        text: Texts.current.explore.detail.revealSpoilerTags
                        focusAnchor: root.screen.spoilerFocusAnchor
                        onActivated: root.screen.revealSpoilerTags()
                    }
                }
            }

            Component {
                id: linksBlock

                Column {
                    readonly property int first: block.rowData.first
                    readonly property int last: block.rowData.first + block.rowData.count

                    spacing: 8

                    Text {
                        text: block.kind === CatalogItemDetailRows.Kind.watchOn ? Texts.current.explore.detail.watchOn
                                                     : Texts.current.explore.detail.links
                        color: FocusTheme.text
                        font.pixelSize: 18
                        font.weight: Font.DemiBold
                    }
                    Flow {
                        id: linkFlow

                        width: root.contentWidth
                        spacing: 8

                        Repeater {
                            model: root.screen.links

                            DetailButton {
                                required property int index
                                required property string buttonLabel
                                required property string url
                                required property Item focusAnchor

                                readonly property bool inGroup: index >= linkFlow.parent.first && index < linkFlow.parent.last

                                objectName: "catalogDetailLink"
                                visible: inGroup
                                icon: 0xE89E
                                text: buttonLabel
                                anchorItem: inGroup ? focusAnchor : null
                                onActivated: root.screen.openExternalUrl(url)
                            }
                        }
                    }
                }
            }

            Component {
                id: castBlock

                CatalogDetailCastSection {
                    state: root.screen
                }
            }

            Component {
                id: relationsBlock

                CatalogDetailRelationsSection {
                    state: root.screen
                }
            }

            Component {
                id: relatedBlock

                CatalogDetailRelatedSection {
                    state: root.screen
                }
            }

            Component {
                id: libraryBlock

                Column {
                    objectName: "catalogDetailLibrary"
                    spacing: 8

                    Row {
                        spacing: 8
                        visible: block.rowData.state === CatalogItemDetailScreenState.LibraryState.checking

                        LoadingIndicatorBox {
                            anchors.verticalCenter: parent.verticalCenter
                            size: 16
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: Texts.current.explore.checkingLibrary
                            color: FocusTheme.text
                            opacity: 0.5
                            font.pixelSize: 13
                        }
                    }
                    Row {
                        spacing: 8
                        visible: block.rowData.state === CatalogItemDetailScreenState.LibraryState.notInLibrary
                        opacity: 0.5

                        AppIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            icon: 0xE88E
                            size: 18
                            color: FocusTheme.text
                        }
                        Text {
                            objectName: "catalogDetailNotInLibrary"
                            anchors.verticalCenter: parent.verticalCenter
                            text: Texts.current.explore.notInLibrary
                            color: FocusTheme.text
                            font.pixelSize: 13
                        }
                    }
                    Column {
                        width: root.contentWidth
                        spacing: 4
                        visible: block.rowData.state === CatalogItemDetailScreenState.LibraryState.inLibraries

                        Text {
                            text: Texts.current.explore.inTheseLibraries
                            color: FocusTheme.text
                            font.pixelSize: 18
                            font.weight: Font.DemiBold
                            bottomPadding: 4
                        }
                        Repeater {
                            model: root.screen.libraryMatches

                            Rectangle {
                                id: matchRow

                                required property int index
                                required property string title
                                required property string subtitle
                                required property string backend
                                required property Item focusAnchor

                                readonly property bool focused: focusAnchor && focusAnchor.FocusNode.hasFocus

                                objectName: "catalogDetailLibraryMatch"
                                width: root.contentWidth
                                height: 52
                                radius: 12
                                color: FocusTheme.surface
                                border.width: focused ? FocusTheme.borderWidth : 0
                                border.color: FocusTheme.borderColor
                                Component.onCompleted: root.placeAnchor(focusAnchor, matchRow)

                                BackendBadge {
                                    x: 12
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 24
                                    height: 24
                                    backend: matchRow.backend
                                    color: FocusTheme.text
                                }
                                Column {
                                    x: 48
                                    width: parent.width - 48 - 40
                                    anchors.verticalCenter: parent.verticalCenter

                                    Text {
                                        width: parent.width
                                        text: matchRow.title
                                        color: FocusTheme.text
                                        font.pixelSize: 14
                                        elide: Text.ElideRight
                                    }
                                    Text {
                                        width: parent.width
                                        visible: text.length > 0
                                        text: matchRow.subtitle
                                        color: FocusTheme.textMuted
                                        font.pixelSize: 12
                                        elide: Text.ElideRight
                                    }
                                }
                                AppIcon {
                                    anchors.right: parent.right
                                    anchors.rightMargin: 12
                                    anchors.verticalCenter: parent.verticalCenter
                                    icon: 0xE5CC
                                    size: 20
                                    color: FocusTheme.textMuted
                                }
                                TapHandler {
                                    onTapped: root.screen.openLibraryMatch(matchRow.index)
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    AppBarBackButton {
        id: back

        objectName: "catalogDetailBack"
        x: 8
        y: 8
        style: "circular"
        label: Texts.current.common.back
        Component.onCompleted: root.placeAnchor(root.screen.backFocusAnchor, back)
    }

    // An outlined pill with a leading icon that holds a focus anchor.
    component DetailButton: Rectangle {
        id: button

        property int icon: 0
        property string text
        property Item anchorItem: null
        property Item focusAnchor: null
        readonly property Item shownAnchor: anchorItem ? anchorItem : focusAnchor
        readonly property bool focused: shownAnchor !== null && shownAnchor.FocusNode.hasFocus
        signal activated

        implicitWidth: buttonRow.implicitWidth + 28
        implicitHeight: 36
        width: implicitWidth
        height: implicitHeight
        radius: 18
        color: focused ? Qt.rgba(FocusTheme.text.r, FocusTheme.text.g, FocusTheme.text.b, 0.12) : "transparent"
        border.width: focused ? 2 : 1
        border.color: focused ? FocusTheme.borderColor : FocusTheme.outline
        function place() {
            if (!shownAnchor)
                return;
            shownAnchor.parent = button;
            shownAnchor.x = 0;
            shownAnchor.y = 0;
            shownAnchor.width = Qt.binding(() => button.width);
            shownAnchor.height = Qt.binding(() => button.height);
        }
        onShownAnchorChanged: place()
        Component.onCompleted: place()

        Row {
            id: buttonRow

            anchors.centerIn: parent
            spacing: 6

            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                icon: button.icon
                size: 16
                color: FocusTheme.text
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                color: FocusTheme.text
                font.pixelSize: 13
                font.weight: Font.Medium
            }
        }
        ClickableCursor {
            anchors.fill: parent
        }
        TapHandler {
            onTapped: button.activated()
        }
    }
}
