import QtQuick
import Zorvan

// The metadata editor of one item: the Save action in the app bar, then one
// card per section of the adapter's form with a row per field; a row opens
// its field's editor. The rules live in MetadataEditScreenState.
FocusedScrollScaffold {
    id: root

    required property MetadataEditScreenState screen

    objectName: "MetadataEditScreen"
    title: screen.title
    appBarFocusable: true

    actions: [
        LoadingIndicatorBox {
            visible: root.screen.ready && root.screen.saving
            size: 20
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        },
        FocusableButton {
            objectName: "MetadataEdit:Save"
            visible: root.screen.ready && !root.screen.saving
            enabled: root.screen.canSave
            text: ""
            icon: 0xe161
            filled: false
            semanticLabel: root.screen.saveTooltip
            onPressed: root.screen.save()
        }
    ]

    Item {
        width: parent.width
        height: 360
        visible: root.screen.loading

        LoadingIndicatorBox {
            anchors.centerIn: parent
            size: 36
        }
    }

    Item {
        width: parent.width
        height: 240
        visible: !root.screen.loading && !root.screen.ready

        Text {
            objectName: "MetadataEdit:Unavailable"
            anchors.centerIn: parent
            text: root.screen.unavailableText
            color: FocusTheme.textMuted
            font.pixelSize: 16
        }
    }

    Column {
        width: parent.width
        spacing: 16
        topPadding: 16
        bottomPadding: 16
        visible: root.screen.ready

        Repeater {
            model: root.screen.sections

            Rectangle {
                id: card

                required property var entry
                required property int index

                objectName: "MetadataEdit:Section" + index
                x: 16
                width: parent.width - 32
                height: cardColumn.implicitHeight + 16
                radius: 16
                color: Qt.lighter(FocusTheme.surface, 1.25)
                border.color: FocusTheme.outline
                border.width: 1

                Column {
                    id: cardColumn

                    y: 8
                    width: parent.width

                    Text {
                        leftPadding: 16
                        topPadding: 8
                        bottomPadding: 4
                        text: card.entry.title
                        color: FocusTheme.text
                        font.pixelSize: 16
                        font.bold: true
                    }

                    Repeater {
                        model: card.entry.rows

                        FocusableListTile {
                            id: row

                            required property var modelData

                            objectName: "MetadataEdit:Row:" + modelData.key
                            width: cardColumn.width
                            height: modelData.artwork
                                    ? Math.max(implicitHeight, modelData.previewHeight + 2 * verticalPadding)
                                    : implicitHeight
                            enabled: !root.screen.saving
                            title: modelData.label
                            subtitle: modelData.subtitle
                            subtitleMaxLines: 2
                            minLeadingWidth: modelData.artwork ? 80 : 24
                            subtitleOpacity: modelData.notSet ? 0.5 : 1
                            leading: modelData.artwork ? artworkPreview : null
                            trailing: Component {
                                AppIcon {
                                    icon: 0xe5cc
                                    size: 20
                                    color: FocusTheme.textMuted
                                }
                            }
                            onTapped: root.screen.openField(modelData.key)

                            Component {
                                id: artworkPreview

                                OptimizedMediaImage {
                                    implicitWidth: row.modelData.previewWidth
                                    implicitHeight: row.modelData.previewHeight
                                    width: row.modelData.previewWidth
                                    height: row.modelData.previewHeight
                                    serverId: root.screen.imageServerId
                                    imagePath: row.modelData.imagePath
                                    imageType: row.modelData.imageType
                                    fillMode: row.modelData.contain ? Image.PreserveAspectFit
                                                                    : Image.PreserveAspectCrop
                                    cornerRadius: 4
                                    fadeInDuration: 300
                                    fallbackIcon: 0xe3f4
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
