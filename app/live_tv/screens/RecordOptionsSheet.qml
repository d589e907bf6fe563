import QtQuick
import Zorvan

// The record options sheet: the title and the programme or rule, the rule
// chips, the "Save to" row, one row per preference and the buttons.
// RecordOptionsSheetState decides and saves; this file draws and forwards.
// The first setting row takes the focus (the primary button without rows);
// Back is the sheet host's and dismisses the sheet without an outcome.
Item {
    id: root

    // Set by the recording actions once the page is made.
    property RecordOptionsSheetState sheet: null

    objectName: "recordOptionsSheet"
    implicitWidth: 520
    implicitHeight: content.implicitHeight + 24

    Column {
        id: content

        x: 16
        width: parent.width - 32
        spacing: 12

        Text {
            text: root.sheet ? root.sheet.title : ""
            color: FocusTheme.text
            font.pixelSize: 20
            font.weight: Font.Bold
        }
        Text {
            width: parent.width
            text: root.sheet ? root.sheet.subtitle : ""
            color: FocusTheme.textMuted
            font.pixelSize: 14
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        Flow {
            width: parent.width
            spacing: 8
            visible: root.sheet !== null && root.sheet.showsEntryChooser

            Repeater {
                model: root.sheet ? root.sheet.entryTitles : []

                FocusableButton {
                    required property int index
                    required property string modelData

                    text: modelData
                    filled: root.sheet !== null && root.sheet.entryIndex === index
                    enabled: root.sheet !== null && !root.sheet.saving
                    onPressed: root.sheet.chooseEntry(index)
                }
            }
        }

        FocusableWrapper {
            id: saveTo

            objectName: "record_options_save_to"
            width: parent.width
            height: 48
            visible: root.sheet !== null && root.sheet.showsTarget
            enabled: root.sheet !== null && root.sheet.targetPickable && !root.sheet.saving
            canRequestFocus: enabled
            borderRadius: 8
            onSelect: root.sheet.openTargetPicker()

            Text {
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                text: root.sheet ? root.sheet.saveToText : ""
                color: FocusTheme.text
                font.pixelSize: 15
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4

                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.sheet ? root.sheet.targetLabel : ""
                    color: FocusTheme.textMuted
                    font.pixelSize: 15
                }
                AppIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: saveTo.enabled
                    icon: 0xE5CC
                    size: 20
                    color: FocusTheme.textMuted
                }
            }
            TapHandler {
                enabled: saveTo.enabled
                onTapped: root.sheet.openTargetPicker()
            }
        }

        Repeater {
            id: settingRows

            model: root.sheet ? root.sheet.settings : null

            RecordOptionsSettingRow {
                required property int index
                required property string label
                required property string summary
                required property int kind
                required property string valueText
                required property bool checked

                width: content.width
                rowIndex: index
                rowLabel: label
                rowSummary: summary
                rowKind: kind
                rowValueText: valueText
                rowChecked: checked
                sheet: root.sheet
                takesFirstFocus: index === 0
                onMovePrevious: {
                    if (index > 0)
                        settingRows.itemAt(index - 1).requestFocus()
                    else if (saveTo.canRequestFocus)
                        saveTo.requestFocus()
                }
                onMoveNext: {
                    if (index + 1 < settingRows.count)
                        settingRows.itemAt(index + 1).requestFocus()
                    else
                        saveButton.requestFocus()
                }
            }
        }

        Text {
            width: parent.width
            visible: settingRows.count === 0
            horizontalAlignment: Text.AlignHCenter
            text: root.sheet ? root.sheet.airingsType : ""
            color: FocusTheme.textMuted
            font.pixelSize: 14
        }

        Row {
            anchors.right: parent.right
            spacing: 12

            FocusableButton {
                objectName: "record_options_cancel"
                text: root.sheet ? root.sheet.cancelText : ""
                filled: false
                enabled: root.sheet !== null && !root.sheet.saving
                onPressed: root.sheet.cancel()
            }
            FocusableButton {
                id: saveButton

                objectName: "record_options_save"
                text: root.sheet ? root.sheet.primaryText : ""
                icon: root.sheet && root.sheet.saving ? 0 : (root.sheet && root.sheet.isEdit ? 0xE161 : 0xE061)
                enabled: root.sheet !== null && !root.sheet.saving
                autofocus: settingRows.count === 0
                onPressed: root.sheet.save()

                // In place of the icon while the save runs.
                LoadingIndicatorBox {
                    x: saveButton.horizontalPadding
                    anchors.verticalCenter: parent.verticalCenter
                    size: 16
                    visible: root.sheet !== null && root.sheet.saving
                }
            }
        }
    }
}
