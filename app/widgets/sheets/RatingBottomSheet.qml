import QtQuick
import QtQuick.Controls.Basic
import Zorvan

// The rating sheet's page: the header, the server row (stars or the
// favourite pill), one row of stars per connected tracker or the note about
// where to connect one, each row with its status slot. RatingBottomSheetState
// decides and saves; this file only draws and forwards each row's keys and
// the pointer.
BottomSheetPageScaffold {
    id: root

    // Set by showRatingBottomSheet once the page is made.
    property RatingBottomSheetState sheet: null

    readonly property real screenWidth: Window.window ? Window.window.width : width
    readonly property real controlWidth: screenWidth >= 390 ? 142 : 124
    readonly property int trackerCount: sheet ? sheet.trackerRows.count : 0
    readonly property bool serverShown: sheet !== null && sheet.showsServerRow

    objectName: "ratingBottomSheet"
    title: sheet ? sheet.title : ""
    icon: 0xE838
    implicitWidth: 480
    implicitHeight: 64 + list.contentHeight

    // The row before or after `index` in focus order (-1 is the server row).
    function rowAt(index) {
        if (index === -1)
            return serverShown ? serverRow : null
        return index >= 0 && index < trackerCount ? trackerRepeater.itemAt(index) : null
    }
    function focusRow(index) {
        const row = rowAt(index)
        if (row)
            row.requestFocus()
    }

    Flickable {
        id: list

        objectName: "ratingRows"
        anchors.fill: parent
        contentHeight: column.implicitHeight + 16
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column

            x: 8
            width: list.width - 16
            spacing: 4

            RatingRow {
                id: serverRow

                objectName: "rating_server"
                starsName: "ratingStars"
                favoriteName: "ratingFavorite"
                visible: root.serverShown
                autofocus: root.serverShown
                rowIndex: -1
                title: root.sheet ? root.sheet.serverTitle : ""
                subtitle: !root.sheet ? "" : root.sheet.serverStatusIsError ? root.sheet.serverStatusText
                                                                           : root.sheet.serverSubtitle
                subtitleIsError: root.sheet !== null && root.sheet.serverStatusIsError
                busy: root.sheet !== null && root.sheet.serverBusy
                statusText: root.sheet ? root.sheet.serverStatusText : ""
                statusIsError: root.sheet !== null && root.sheet.serverStatusIsError
                usesStars: root.sheet !== null && root.sheet.usesStars
                units: root.sheet ? root.sheet.serverStarUnits : 0
                favorite: root.sheet !== null && root.sheet.serverFavorite
                favoriteLabel: root.sheet ? root.sheet.favoriteLabel : ""
                backend: root.sheet ? root.sheet.serverBackend : ""
                onSelect: {
                    if (usesStars)
                        root.sheet.submitServerStars()
                    else
                        root.sheet.toggleServerFavorite()
                }
                onNavigateLeft: usesStars ? root.sheet.stepServerStars(-1) : root.sheet.setServerFavorite(false)
                onNavigateRight: usesStars ? root.sheet.stepServerStars(1) : root.sheet.setServerFavorite(true)
                onUnitsChosen: units => root.sheet.setServerStarUnits(units)
                onUnitsCommitted: units => root.sheet.submitServerStarUnits(units)
                onFavoriteTapped: root.sheet.toggleServerFavorite()
            }

            Repeater {
                id: trackerRepeater

                model: root.sheet ? root.sheet.trackerRows : null

                RatingRow {
                    required property int index
                    required property var model

                    objectName: model.focusName
                    autofocus: !root.serverShown && index === 0
                    rowIndex: index
                    title: model.label
                    subtitle: model.subtitle
                    subtitleIsError: model.subtitleIsError
                    busy: model.busy
                    statusText: model.statusText
                    statusIsError: model.statusIsError
                    usesStars: true
                    units: model.score
                    logoSource: model.logo
                    onSelect: root.sheet.submitTrackerRating(model.service)
                    onNavigateLeft: root.sheet.stepTrackerScore(model.service, -1)
                    onNavigateRight: root.sheet.stepTrackerScore(model.service, 1)
                    onUnitsChosen: units => root.sheet.setTrackerScore(model.service, units)
                    onUnitsCommitted: units => root.sheet.submitTrackerScore(model.service, units)
                }
            }

            Text {
                objectName: "ratingNoServices"
                x: 16
                width: parent.width - 32
                topPadding: 8
                visible: root.trackerCount === 0
                text: root.sheet ? root.sheet.noServicesText : ""
                color: FocusTheme.textMuted
                font.pixelSize: 14
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
        }
    }

    // One focusable row: the leading mark, the title and subtitle, the
    // control (stars or the favourite pill) and the status slot. A busy row
    // keeps its focus but takes neither keys (the state ignores them) nor the
    // pointer.
    component RatingRow: FocusableWrapper {
        id: row

        property int rowIndex: 0
        property string title
        property string subtitle
        property bool subtitleIsError: false
        property bool busy: false
        property string statusText
        property bool statusIsError: false
        property bool usesStars: true
        property int units: 0
        property bool favorite: false
        property string favoriteLabel
        // The leading mark: a server's backend badge or a tracker's logo.
        property string backend
        property string logoSource
        property string starsName: objectName + "_stars"
        property string favoriteName: objectName + "_favorite"

        signal unitsChosen(int units)
        signal unitsCommitted(int units)
        signal favoriteTapped

        width: column.width
        height: 64
        borderRadius: 12
        semanticLabel: title
        onNavigateUp: root.focusRow(rowIndex - 1)
        onNavigateDown: root.focusRow(rowIndex + 1)

        Item {
            id: leadingMark

            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 24
            height: 24

            BackendBadge {
                anchors.centerIn: parent
                width: 22
                height: 22
                visible: row.backend.length > 0
                backend: row.backend
                color: FocusTheme.text
            }
            CatalogSourceLogo {
                anchors.centerIn: parent
                sourceId: row.logoSource
                size: 24
                color: FocusTheme.text
            }
        }

        Column {
            anchors.left: leadingMark.right
            anchors.leftMargin: 12
            anchors.right: control.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            Text {
                width: parent.width
                text: row.title
                color: FocusTheme.text
                font.pixelSize: 16
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            Text {
                objectName: row.objectName + "_subtitle"
                width: parent.width
                text: row.subtitle
                color: row.subtitleIsError ? FocusTheme.destructive : FocusTheme.textMuted
                font.pixelSize: 13
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
        }

        Item {
            id: control

            anchors.right: status.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: root.controlWidth
            height: 34

            StarRatingControl {
                objectName: row.starsName
                anchors.fill: parent
                visible: row.usesStars
                value: row.units
                active: !row.busy
                onScoreChanged: units => row.unitsChosen(units)
                onScoreCommitted: units => row.unitsCommitted(units)
            }

            FavoriteControl {
                objectName: row.favoriteName
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: !row.usesStars
                favorite: row.favorite
                label: row.favoriteLabel
                active: !row.busy
                onToggled: row.favoriteTapped()
            }
        }

        Item {
            id: status

            objectName: row.objectName + "_status"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 18
            height: 18

            LoadingIndicatorBox {
                anchors.fill: parent
                size: 18
                visible: row.busy
            }
            AppIcon {
                id: statusIcon

                anchors.centerIn: parent
                visible: !row.busy && row.statusText.length > 0
                icon: row.statusIsError ? 0xE000 : 0xE86C
                size: 18
                color: row.statusIsError ? FocusTheme.destructive : FocusTheme.primary
                semanticLabel: row.statusText

                HoverHandler {
                    id: statusHover
                }
                ToolTip.visible: statusHover.hovered && visible
                ToolTip.text: row.statusText
                ToolTip.delay: 300
            }
        }
    }

    // Five stars in half steps, right-aligned: a press or a drag chooses from
    // the pointer's place, the release commits the last choice.
    component StarRatingControl: Item {
        id: stars

        property int value: 0
        property bool active: true
        readonly property real starWidth: Math.min(width / 5, 27)
        readonly property real iconSize: Math.min(starWidth * 0.9, 24)

        signal scoreChanged(int units)
        signal scoreCommitted(int units)

        Row {
            id: strip

            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            height: 34

            Repeater {
                model: 5

                Item {
                    required property int index
                    readonly property bool full: stars.value >= 2 * (index + 1)
                    readonly property bool half: stars.value === 2 * index + 1

                    width: stars.starWidth
                    height: 34

                    AppIcon {
                        anchors.centerIn: parent
                        icon: parent.half ? 0xE839 : 0xE838
                        fill: parent.full || parent.half ? 1 : 0
                        size: stars.iconSize
                        color: parent.full || parent.half ? "#FFC107" : FocusTheme.textMuted
                        opacity: parent.full || parent.half ? 1 : 0.34
                    }
                }
            }
        }

        MouseArea {
            property int chosen: -1

            function unitsAt(x) {
                const w = width > 0 ? width : 1
                return Math.round(Math.max(0, Math.min(x, w)) / w * 10)
            }

            anchors.fill: strip
            enabled: stars.active
            cursorShape: stars.active ? Qt.PointingHandCursor : Qt.ArrowCursor
            preventStealing: true
            onPressed: mouse => {
                chosen = unitsAt(mouse.x)
                stars.scoreChanged(chosen)
            }
            onPositionChanged: mouse => {
                chosen = unitsAt(mouse.x)
                stars.scoreChanged(chosen)
            }
            onReleased: {
                stars.scoreCommitted(chosen >= 0 ? chosen : stars.value)
                chosen = -1
            }
            onCanceled: chosen = -1
        }
    }

    // A pill with a heart: "Favorited" when set, "Favorite" otherwise; a tap
    // toggles it.
    component FavoriteControl: Rectangle {
        id: pill

        property bool favorite: false
        property string label
        property bool active: true

        signal toggled

        height: 32
        width: pillRow.implicitWidth + 24
        radius: 16
        color: "transparent"
        border.width: 1
        border.color: FocusTheme.outline

        Row {
            id: pillRow

            anchors.centerIn: parent
            spacing: 6

            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                icon: 0xE87D
                size: 18
                fill: pill.favorite ? 1 : 0
                color: !pill.active ? Qt.rgba(FocusTheme.text.r, FocusTheme.text.g, FocusTheme.text.b, 0.38)
                                    : pill.favorite ? "#FF5252" : FocusTheme.textMuted
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: pill.label
                color: FocusTheme.text
                font.pixelSize: 13
                textFormat: Text.PlainText
            }
        }

        MouseArea {
            anchors.fill: parent
            enabled: pill.active
            cursorShape: pill.active ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: pill.toggled()
        }
    }
}
