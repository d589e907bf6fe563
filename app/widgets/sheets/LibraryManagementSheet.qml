import QtQuick
import Zorvan

// The management sheet's page: a header with the title and the library
// rows (LibraryManagementSheetState decides), one focus element for the whole
// list whose keys move a cursor, pick rows up and activate the buttons.
Item {
    id: root

    // Set by showLibraryManagementSheet once the page is made.
    property LibraryManagementSheetState sheet: null

    objectName: "libraryManagementSheet"
    implicitWidth: 480
    implicitHeight: Math.min(600, header.height + list.contentHeight + 16)

    Row {
        id: header

        x: 16
        width: parent.width - 24
        height: 56
        spacing: 12

        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            icon: 0xE02F
            size: 24
            color: FocusTheme.text
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: Texts.current.libraries.manageLibraries
            color: FocusTheme.text
            font.pixelSize: 18
            font.weight: Font.Bold
            width: header.width - 24 - 40 - 2 * header.spacing
            elide: Text.ElideRight
        }
        Rectangle {
            objectName: "libraryManagementClose"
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
    onSheetChanged: if (sheet) sheet.attachList(list)

    ListView {
        id: list

        objectName: "libraryManagementList"
        anchors.top: header.bottom
        width: parent.width
        height: parent.height - header.height
        topMargin: 8
        bottomMargin: 8
        clip: true
        model: root.sheet ? root.sheet.rows : []
        Component.onCompleted: if (root.sheet) root.sheet.attachList(list)

        delegate: Rectangle {
            id: row

            required property int index
            required property var entry
            readonly property bool moving: root.sheet !== null && root.sheet.movingRow === index
            readonly property bool cursor: root.sheet !== null && root.sheet.focusedRow === index && list.FocusNode.hasFocus

            width: list.width
            height: 72
            opacity: entry.hidden ? 0.5 : 1
            color: moving ? Qt.rgba(FocusTheme.primary.r, FocusTheme.primary.g, FocusTheme.primary.b, 0.25)
                          : (cursor && root.sheet.focusedColumn === 0 ? FocusTheme.backgroundFocusColor : "transparent")

            Row {
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12

                AppIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    icon: row.moving ? 0xE89F : 0xE945
                    opacity: row.moving ? 1 : 0.5
                    color: row.moving ? FocusTheme.primary : FocusTheme.text
                    size: 22

                    DragHandler {
                        id: drag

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
                AppIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    icon: row.entry.icon
                    size: 22
                    color: FocusTheme.text
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter

                    Text {
                        text: row.entry.name
                        color: FocusTheme.text
                        font.pixelSize: 15
                    }
                    Text {
                        visible: text.length > 0
                        text: row.entry.serverName
                        color: FocusTheme.text
                        opacity: 0.6
                        font.pixelSize: 11
                    }
                }
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4

                Rectangle {
                    width: 40
                    height: 40
                    radius: 20
                    color: row.cursor && root.sheet.focusedColumn === 1 ? FocusTheme.backgroundFocusColor : "transparent"

                    AppIcon {
                        anchors.centerIn: parent
                        icon: row.entry.hidden ? 0xE8F5 : 0xE8F4
                        size: 22
                        color: FocusTheme.text
                    }
                    TapHandler {
                        onTapped: root.sheet.toggleVisibility(row.index)
                    }
                }
                Rectangle {
                    width: 40
                    height: 40
                    radius: 20
                    color: row.cursor && root.sheet.focusedColumn === 2 ? FocusTheme.backgroundFocusColor : "transparent"

                    AppIcon {
                        anchors.centerIn: parent
                        icon: 0xE5D4
                        size: 22
                        color: FocusTheme.text
                    }
                    TapHandler {
                        onTapped: root.sheet.openMenu(row.index)
                    }
                }
            }
        }
    }
}
