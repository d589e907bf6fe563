import QtQuick
import Zorvan

// One airing's details: poster, title with the "LIVE" pill, the channel,
// times and length, the summary and the buttons. ProgramDetailsSheetState
// decides; Left and Right move between the buttons, Up reaches an
// overflowing summary, Back closes the sheet.
Item {
    id: root

    // Set by the live TV screens once the page is made.
    property ProgramDetailsSheetState sheet: null

    objectName: "programDetailsSheet"
    implicitWidth: 560
    implicitHeight: column.implicitHeight + 32

    Column {
        id: column

        x: 16
        y: 16
        width: parent.width - 32
        spacing: 16

        Row {
            width: parent.width
            spacing: 16

            Loader {
                id: poster

                active: root.sheet !== null && root.sheet.posterPath.length > 0
                visible: active
                width: active ? 80 : 0
                height: 120

                sourceComponent: OptimizedMediaImage {
                    width: 80
                    height: 120
                    serverId: root.sheet.serverId
                    imagePath: root.sheet.posterPath
                    imageType: "poster"
                    fillMode: Image.PreserveAspectCrop
                    cornerRadius: 6
                }
            }
            Column {
                width: parent.width - (poster.active ? 96 : 0)
                spacing: 6

                Row {
                    spacing: 8

                    Text {
                        text: root.sheet ? root.sheet.title : ""
                        color: FocusTheme.text
                        font.pixelSize: 18
                        font.weight: Font.Bold
                    }
                    StatusPill {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: root.sheet !== null && root.sheet.live
                        label: root.sheet ? root.sheet.liveText : ""
                        pillColor: "#E53935"
                    }
                }
                Text {
                    width: parent.width
                    text: root.sheet ? root.sheet.details : ""
                    color: FocusTheme.textMuted
                    font.pixelSize: 13
                    elide: Text.ElideRight
                }
                CollapsibleText {
                    id: summary

                    objectName: "program_details_summary"
                    width: parent.width
                    visible: text.length > 0
                    text: root.sheet ? root.sheet.summary : ""
                    maxLines: 4
                    font.pixelSize: 14
                    onOverflowReported: overflows => {
                        if (root.sheet)
                            root.sheet.summaryOverflows = overflows
                    }
                    onNavigateDown: if (buttons.count > 0) buttons.itemAt(0).requestFocus()
                }
            }
        }

        Row {
            spacing: 12
            visible: buttons.count > 0

            Repeater {
                id: buttons

                model: root.sheet ? root.sheet.actions : []

                FocusableButton {
                    required property int index
                    required property var entry

                    objectName: "program_details_action_" + index
                    text: entry.label
                    icon: entry.icon
                    // A tonal button is filled too, with the text colour at 8%.
                    filled: true
                    backgroundColor: entry.filled ? FocusTheme.text : Qt.rgba(FocusTheme.text.r, FocusTheme.text.g,
                                                                                  FocusTheme.text.b, 0.08)
                    foregroundColor: entry.filled ? FocusTheme.background : FocusTheme.text
                    autofocus: index === 0
                    onPressed: root.sheet.activate(entry.action)
                    onNavigateLeft: if (index > 0) buttons.itemAt(index - 1).requestFocus()
                    onNavigateRight: if (index + 1 < buttons.count) buttons.itemAt(index + 1).requestFocus()
                    onNavigateUp: if (summary.visible && root.sheet.summaryOverflows) summary.requestFocus()
                }
            }
        }
    }
}
