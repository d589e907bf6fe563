import QtQuick
import Zorvan

// The rating sheet's page: the header, the server row with its stars or its
// favourite pill and a status slot, and the note about tracking services.
// RatingBottomSheetState decides and saves; this file only draws and
// forwards the row's keys and the pointer.
Item {
    id: root

    // Set by showRatingBottomSheet once the page is made.
    property RatingBottomSheetState sheet: null

    objectName: "ratingBottomSheet"
    implicitWidth: 480
    implicitHeight: content.implicitHeight + 16

    Column {
        id: content

        width: parent.width
        spacing: 8

        Row {
            x: 16
            height: 56
            spacing: 12

            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                icon: 0xE838
                size: 24
                color: FocusTheme.text
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.sheet ? root.sheet.title : ""
                color: FocusTheme.text
                font.pixelSize: 18
                font.weight: Font.Bold
            }
        }

        FocusableWrapper {
            id: serverRow

            objectName: "ratingServerRow"
            x: 8
            width: parent.width - 16
            height: 64
            visible: root.sheet !== null && root.sheet.showsServerRow
            enabled: root.sheet !== null && !root.sheet.busy
            autofocus: true
            borderRadius: 12
            onSelect: {
                if (root.sheet.usesStars)
                    root.sheet.submitCurrent()
                else
                    root.sheet.toggleFavorite()
            }
            onNavigateLeft: root.sheet.usesStars ? root.sheet.stepStars(-1) : root.sheet.setFavorite(false)
            onNavigateRight: root.sheet.usesStars ? root.sheet.stepStars(1) : root.sheet.setFavorite(true)

            Column {
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.right: control.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2

                Text {
                    width: parent.width
                    text: root.sheet ? root.sheet.serverTitle : ""
                    color: FocusTheme.text
                    font.pixelSize: 16
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "ratingServerSubtitle"
                    width: parent.width
                    readonly property bool failed: root.sheet !== null && root.sheet.statusIsError
                    text: !root.sheet ? "" : failed ? root.sheet.statusText : root.sheet.serverSubtitle
                    color: failed ? FocusTheme.destructive : FocusTheme.textMuted
                    font.pixelSize: 13
                    elide: Text.ElideRight
                }
            }

            Item {
                id: control

                anchors.right: status.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                width: root.width >= 390 ? 142 : 124
                height: 34

                Row {
                    id: stars

                    objectName: "ratingStars"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.sheet !== null && root.sheet.usesStars
                    readonly property real starWidth: Math.min(control.width / 5, 27)

                    Repeater {
                        model: 5

                        AppIcon {
                            required property int index
                            readonly property int units: root.sheet ? root.sheet.starUnits : 0
                            readonly property bool full: units >= 2 * (index + 1)
                            readonly property bool half: units === 2 * index + 1
                            width: stars.starWidth
                            height: 34
                            icon: half ? 0xE839 : 0xE838
                            fill: full || half ? 1 : 0
                            size: Math.min(stars.starWidth * 0.9, 24)
                            color: full || half ? "#FFC107" : FocusTheme.textMuted
                            opacity: full || half ? 1 : 0.34
                        }
                    }
                }

                MouseArea {
                    anchors.fill: stars
                    visible: stars.visible
                    enabled: serverRow.enabled
                    cursorShape: Qt.PointingHandCursor
                    function unitsAt(x) {
                        const w = width > 0 ? width : 1
                        return Math.round(Math.max(0, Math.min(x, w)) / w * 10)
                    }
                    property int chosen: -1
                    onPressed: mouse => { chosen = unitsAt(mouse.x); root.sheet.setStarUnits(chosen) }
                    onPositionChanged: mouse => { chosen = unitsAt(mouse.x); root.sheet.setStarUnits(chosen) }
                    onReleased: root.sheet.submitStars(chosen >= 0 ? chosen : root.sheet.starUnits)
                }

                Rectangle {
                    objectName: "ratingFavorite"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.sheet !== null && !root.sheet.usesStars
                    height: 32
                    width: favoriteRow.implicitWidth + 24
                    radius: 16
                    color: "transparent"
                    border.width: 1
                    border.color: FocusTheme.outline

                    Row {
                        id: favoriteRow

                        anchors.centerIn: parent
                        spacing: 6

                        AppIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            icon: 0xE87D
                            size: 18
                            fill: root.sheet && root.sheet.favorite ? 1 : 0
                            color: root.sheet && root.sheet.favorite ? "#FF5252" : FocusTheme.textMuted
                            opacity: serverRow.enabled ? 1 : 0.38
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.sheet ? root.sheet.favoriteLabel : ""
                            color: FocusTheme.text
                            font.pixelSize: 13
                        }
                    }

                    MouseArea {
                        anchors.fill: parent
                        enabled: serverRow.enabled
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.sheet.toggleFavorite()
                    }
                }
            }

            Item {
                id: status

                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                width: 18
                height: 18

                LoadingIndicatorBox {
                    anchors.fill: parent
                    visible: root.sheet !== null && root.sheet.busy
                }
                AppIcon {
                    anchors.centerIn: parent
                    visible: root.sheet !== null && !root.sheet.busy && root.sheet.statusText.length > 0
                    icon: root.sheet && root.sheet.statusIsError ? 0xE000 : 0xE86C
                    size: 18
                    color: root.sheet && root.sheet.statusIsError ? FocusTheme.destructive : FocusTheme.primary
                    semanticLabel: root.sheet ? root.sheet.statusText : ""
                }
            }
        }

        Text {
            x: 24
            width: parent.width - 48
            text: root.sheet ? root.sheet.noServicesText : ""
            color: FocusTheme.textMuted
            font.pixelSize: 14
            wrapMode: Text.Wrap
        }
    }
}
