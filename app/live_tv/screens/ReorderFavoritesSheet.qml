import QtQuick
import Zorvan

// The favourites order sheet's page: a header with the title, then one row
// per favourite (ReorderFavoritesSheetState decides), one focus element for
// the whole list whose keys move a cursor, pick rows up and remove them.
Item {
    id: root

    // Set by showReorderFavoritesSheet once the page is made.
    property ReorderFavoritesSheetState sheet: null

    objectName: "reorderFavoritesSheet"
    implicitWidth: 480
    implicitHeight: Math.min(600, header.height + divider.height + list.contentHeight + 16)

    onSheetChanged: if (sheet) sheet.attachList(list)

    Row {
        id: header

        x: 16
        width: parent.width - 24
        height: 56
        spacing: 12

        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            icon: 0xE8FE
            size: 24
            color: FocusTheme.text
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: Texts.current.liveTv.reorderFavorites
            color: FocusTheme.text
            font.pixelSize: 18
            font.weight: Font.Bold
            width: header.width - 24 - 40 - 2 * header.spacing
            elide: Text.ElideRight
        }
        Rectangle {
            objectName: "reorderFavoritesClose"
            anchors.verticalCenter: parent.verticalCenter
            width: 40
            height: 40
            radius: 20
            color: closeHover.hovered ? FocusTheme.backgroundFocusColor : "transparent"

            AppIcon {
                anchors.centerIn: parent
                icon: 0xE5CD
                size: 22
                color: FocusTheme.text
            }
            HoverHandler {
                id: closeHover
            }
            TapHandler {
                onTapped: if (root.sheet) root.sheet.close()
            }
        }
    }
    Rectangle {
        id: divider

        anchors.top: header.bottom
        width: parent.width
        height: 1
        color: FocusTheme.text
        opacity: 0.12
    }

    ListView {
        id: list

        objectName: "reorderFavoritesList"
        anchors.top: divider.bottom
        width: parent.width
        height: parent.height - header.height - divider.height
        topMargin: 8
        bottomMargin: 8
        clip: true
        model: root.sheet ? root.sheet.rows : null
        Component.onCompleted: if (root.sheet) root.sheet.attachList(list)

        delegate: Rectangle {
            id: row

            required property int index
            required property string title
            required property string number
            required property string logoUrl
            readonly property bool moving: root.sheet !== null && root.sheet.movingRow === index
            readonly property bool cursor: root.sheet !== null && root.sheet.focusedRow === index && list.FocusNode.hasFocus

            width: list.width
            height: 72
            color: moving ? Qt.rgba(FocusTheme.primary.r, FocusTheme.primary.g, FocusTheme.primary.b, 0.25)
                          : (cursor && root.sheet.focusedColumn === 0 ? FocusTheme.backgroundFocusColor : "transparent")

            Row {
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12

                AppIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    icon: row.moving ? 0xE8FE : 0xE945
                    opacity: row.moving ? 1 : 0.5
                    color: row.moving ? FocusTheme.primary : FocusTheme.text
                    size: 22

                    // Dragging starts only from the handle.
                    DragHandler {
                        target: null
                        yAxis.enabled: true
                        xAxis.enabled: false
                        onActiveChanged: if (!active) {
                            const to = Math.max(0, Math.min(list.count - 1, row.index + Math.round(translation.y / row.height)));
                            if (to !== row.index)
                                root.sheet.reorder(row.index, to);
                        }
                    }
                }
                Item {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 40
                    height: 40

                    Image {
                        id: logo

                        anchors.fill: parent
                        source: row.logoUrl
                        fillMode: Image.PreserveAspectFit
                        asynchronous: true
                        visible: status === Image.Ready
                    }
                    AppIcon {
                        anchors.centerIn: parent
                        visible: !logo.visible
                        icon: 0xE639
                        size: 24
                        color: FocusTheme.text
                        opacity: 0.6
                    }
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: row.width - 12 - 22 - 40 - 3 * 12 - 56

                    Text {
                        width: parent.width
                        text: row.title
                        color: FocusTheme.text
                        font.pixelSize: 15
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Text {
                        visible: text.length > 0
                        text: row.number
                        color: FocusTheme.text
                        opacity: 0.6
                        font.pixelSize: 11
                    }
                }
            }
            Rectangle {
                objectName: "reorderFavoritesRemove"
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                width: 40
                height: 40
                radius: 20
                color: row.cursor && root.sheet.focusedColumn === 1 ? FocusTheme.backgroundFocusColor : "transparent"
                border.width: row.cursor && root.sheet.focusedColumn === 1 ? 2 : 0
                border.color: FocusTheme.text

                AppIcon {
                    anchors.centerIn: parent
                    icon: 0xE15D
                    size: 22
                    color: FocusTheme.text
                }
                TapHandler {
                    onTapped: root.sheet.remove(row.index)
                }
            }
        }
    }
}
