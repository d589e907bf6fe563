import QtQuick
import Zorvan

// The file information of one item: every version with its overview, its
// files and their streams, its attachments and its delivery facts. Each field
// is a focus stop, so the D-pad walks the sheet field by field; the path rows
// copy their path. The rows come from FileInfoBottomSheetState.
BottomSheetPageScaffold {
    id: page

    readonly property alias sheetState: sheet
    readonly property real contentWidth: width - 32

    title: Texts.current.fileInfo.title
    icon: 0xE88E
    implicitHeight: 64 + list.contentHeight

    FileInfoBottomSheetState {
        id: sheet
        objectName: "fileInfoSheet"
        anchors.fill: parent

        Flickable {
            id: list
            objectName: "fileInfoList"
            anchors.fill: parent
            contentHeight: column.implicitHeight + 24
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Column {
                id: column
                x: 16
                width: page.contentWidth
                spacing: 12

                Repeater {
                    model: sheet.rows

                    Loader {
                        id: rowLoader
                        required property var entry
                        width: column.width
                        sourceComponent: entry.kind === FileInfoBottomSheetState.RowKind.headline ? headline
                                       : entry.kind === FileInfoBottomSheetState.RowKind.versionHeader ? versionHeader
                                       : entry.kind === FileInfoBottomSheetState.RowKind.section ? section
                                       : entry.kind === FileInfoBottomSheetState.RowKind.noStreams ? noStreams : gap
                        readonly property var row: entry
                    }
                }
            }
        }
    }

    component Chips: Flow {
        property var chips: []
        spacing: 6
        visible: chips.length > 0
        Repeater {
            model: parent.chips
            Rectangle {
                required property string modelData
                radius: 8
                color: Qt.rgba(FocusTheme.onSurface.r, FocusTheme.onSurface.g, FocusTheme.onSurface.b, 0.08)
                width: chipText.implicitWidth + 16
                height: chipText.implicitHeight + 8
                Text {
                    id: chipText
                    anchors.centerIn: parent
                    text: parent.modelData
                    color: FocusTheme.text
                    font.pixelSize: 12
                    textFormat: Text.PlainText
                }
            }
        }
    }

    Component {
        id: headline
        Column {
            property var row: parent ? parent.row : ({})
            spacing: 8
            Text {
                width: parent.width
                text: row.text
                color: FocusTheme.text
                font.pixelSize: 18
                font.weight: Font.Bold
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            Chips {
                width: parent.width
                chips: row.chips
            }
        }
    }

    Component {
        id: versionHeader
        Row {
            property var row: parent ? parent.row : ({})
            spacing: 8
            AppIcon {
                icon: 0xE53B
                size: 18
                color: FocusTheme.text
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: row.text
                color: FocusTheme.text
                font.pixelSize: 16
                font.weight: Font.DemiBold
                textFormat: Text.PlainText
            }
            Text {
                visible: row.secondary.length > 0
                width: Math.max(0, parent.width - x)
                text: row.secondary
                color: FocusTheme.textMuted
                font.pixelSize: 14
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
        }
    }

    Component {
        id: noStreams
        Text {
            property var row: parent ? parent.row : ({})
            text: row.text
            color: FocusTheme.textMuted
            font.pixelSize: 12
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
    }

    Component {
        id: gap
        Item {
            property var row: parent ? parent.row : ({})
            height: 12
        }
    }

    Component {
        id: section
        Column {
            property var row: parent ? parent.row : ({})
            id: sectionColumn
            spacing: 8

            Row {
                width: parent.width
                spacing: 8
                AppIcon {
                    id: sectionIcon
                    icon: row.icon
                    size: 18
                    color: FocusTheme.text
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    id: sectionTitle
                    text: row.title
                    color: FocusTheme.text
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    textFormat: Text.PlainText
                }
                Text {
                    width: Math.max(0, parent.width - sectionIcon.width - sectionTitle.width - 16)
                    visible: row.subtitle.length > 0
                    text: row.subtitle
                    horizontalAlignment: Text.AlignRight
                    color: FocusTheme.textMuted
                    font.pixelSize: 13
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                }
            }

            Chips {
                width: parent.width
                chips: row.chips
            }

            FocusableWrapper {
                objectName: "fileInfoPathRow"
                visible: row.path.length > 0
                width: parent.width
                height: visible ? pathColumn.implicitHeight + 12 : 0
                semanticLabel: Texts.current.fileInfo.copyPath
                borderRadius: 8
                onSelect: sheet.copyPath(row.path)

                Item {
                    width: parent.width
                    height: pathColumn.implicitHeight + 12
                    Column {
                        id: pathColumn
                        x: 6
                        y: 6
                        width: parent.width - 44
                        spacing: 2
                        Text {
                            text: Texts.current.fileInfo.path
                            color: FocusTheme.textMuted
                            font.pixelSize: 12
                        }
                        Text {
                            width: parent.width
                            text: row.path
                            color: FocusTheme.text
                            font.family: "monospace"
                            font.pixelSize: 13
                            lineHeight: 1.35
                            wrapMode: Text.WrapAnywhere
                            textFormat: Text.PlainText
                        }
                    }
                    AppIcon {
                        anchors.right: parent.right
                        anchors.rightMargin: 6
                        anchors.verticalCenter: parent.verticalCenter
                        icon: 0xE14D
                        size: 20
                        color: FocusTheme.text
                    }
                    TapHandler {
                        onTapped: sheet.copyPath(row.path)
                    }
                }
            }

            Flow {
                width: parent.width
                spacing: 16
                Repeater {
                    model: row.fields
                    FocusableWrapper {
                        required property var modelData
                        objectName: "FileInfoField(" + modelData.label + ")"
                        // After the wrapper has named its node from its options.
                        Component.onCompleted: FocusNode.debugLabel = "FileInfoField(" + modelData.label + ")"
                        width: sheet.fieldWidth(sectionColumn.width, modelData.wide)
                        height: fieldColumn.implicitHeight
                        delegateFocusBorder: true
                        disableScale: true
                        autoScroll: true
                        Column {
                            id: fieldColumn
                            width: parent.width
                            spacing: 2
                            Text {
                                width: parent.width
                                text: modelData.label
                                color: FocusTheme.textMuted
                                font.pixelSize: 12
                                elide: Text.ElideRight
                                textFormat: Text.PlainText
                            }
                            Text {
                                width: parent.width
                                text: modelData.value
                                color: FocusTheme.text
                                font.family: modelData.monospace ? "monospace" : FocusTheme.fontFamily
                                font.pixelSize: 14
                                wrapMode: Text.WrapAnywhere
                                textFormat: Text.PlainText
                            }
                        }
                    }
                }
            }
        }
    }
}
