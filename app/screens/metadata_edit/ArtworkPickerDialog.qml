import QtQuick
import Zorvan

// Changes one kind of artwork of an item: the server's candidates in a grid
// (the current one marked), an image file or an image URL. While a change
// runs every control is disabled and the dialog stays. The rules live in
// ArtworkPickerDialogState.
DialogShell {
    id: root

    required property ArtworkPickerDialogState dialog

    objectName: "ArtworkPickerDialog"
    title: dialog.title
    maxPanelWidth: 500 + 48
    barrierDismissible: !dialog.busy

    Item {
        width: Math.min(500, parent.width)
        height: 400

        LoadingIndicatorBox {
            anchors.centerIn: parent
            visible: root.dialog.loading
            size: 32
        }
        Text {
            objectName: "ArtworkPicker:Empty"
            anchors.centerIn: parent
            visible: root.dialog.showsEmpty
            text: root.dialog.noArtworkText
            color: FocusTheme.textMuted
            font.pixelSize: 15
        }
        Flickable {
            id: flick

            anchors.fill: parent
            visible: !root.dialog.loading && !root.dialog.showsEmpty
            contentHeight: grid.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Grid {
                id: grid

                readonly property real cellWidth: (flick.width - (columns - 1) * 8) / columns

                width: flick.width
                columns: root.dialog.gridColumns
                rowSpacing: 8
                columnSpacing: 8

                Repeater {
                    model: root.dialog.options

                    FocusableWrapper {
                        id: cell

                        required property var entry
                        required property int index

                        objectName: "ArtworkPicker:Option" + index
                        width: grid.cellWidth
                        height: grid.cellWidth / root.dialog.gridAspectRatio
                        enabled: !root.dialog.busy
                        canRequestFocus: enabled
                        autofocus: index === 0
                        autoScroll: true
                        borderRadius: 8
                        focusScale: 1.02
                        semanticLabel: entry.label
                        onSelect: if (enabled) root.dialog.selectArtwork(index)

                        Rectangle {
                            anchors.fill: parent
                            radius: 8
                            color: Qt.lighter(FocusTheme.surface, 1.6)

                            OptimizedMediaImage {
                                anchors.fill: parent
                                serverId: root.dialog.imageServerId
                                imagePath: cell.entry.thumbUrl
                                imageType: root.dialog.imageType
                                fillMode: root.dialog.contain ? Image.PreserveAspectFit : Image.PreserveAspectCrop
                                cornerRadius: 8
                                fadeInDuration: 300
                            }
                        }
                        Rectangle {
                            objectName: "ArtworkPicker:Selected" + cell.index
                            visible: cell.entry.selected
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            anchors.margins: 6
                            width: 24
                            height: 24
                            radius: 12
                            color: FocusTheme.primary

                            AppIcon {
                                anchors.centerIn: parent
                                icon: 0xe5ca
                                size: 16
                                color: FocusTheme.background
                            }
                        }
                        TapHandler {
                            enabled: cell.enabled
                            onTapped: root.dialog.selectArtwork(cell.index)
                        }
                    }
                }
            }
        }
    }

    actions: [
        LoadingIndicatorBox {
            visible: root.dialog.busy
            size: 20
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        },
        DialogActionButton {
            objectName: "ArtworkPicker:FromUrl"
            text: root.dialog.fromUrlText
            icon: 0xe157
            filled: false
            enabled: !root.dialog.busy && handlerProbe.connected
            onPressed: root.dialog.addFromUrl()
        },
        DialogActionButton {
            objectName: "ArtworkPicker:Upload"
            text: root.dialog.uploadText
            icon: 0xf09b
            filled: false
            enabled: !root.dialog.busy && handlerProbe.connected
            onPressed: root.dialog.uploadFile()
        },
        DialogActionButton {
            objectName: "ArtworkPicker:Cancel"
            text: root.dialog.cancelText
            filled: false
            enabled: !root.dialog.busy && handlerProbe.connected
            onPressed: root.close()
        }
    ]
}
