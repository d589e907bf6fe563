import QtQuick
import Zorvan

// One preference of the record options sheet: a switch for a flag, a value
// that opens the option picker for a choice, a text field for the rest.
FocusableWrapper {
    id: root

    property RecordOptionsSheetState sheet: null
    property int rowIndex: -1
    property string rowLabel
    property string rowSummary
    property int rowKind: RecordOptionsSettingsModel.Kind.textRow
    property string rowValueText
    property bool rowChecked: false
    readonly property bool isBool: rowKind === RecordOptionsSettingsModel.Kind.boolRow
    readonly property bool isEnum: rowKind === RecordOptionsSettingsModel.Kind.enumRow
    readonly property bool isText: !isBool && !isEnum

    height: Math.max(52, labels.implicitHeight + 16)
    borderRadius: 8
    enabled: sheet !== null && !sheet.saving
    onSelect: activate()
    onRowValueTextChanged: if (field.text !== rowValueText) field.text = rowValueText

    function activate() {
        if (root.isBool)
            root.sheet.toggleBool(root.rowIndex)
        else if (root.isEnum)
            root.sheet.openEnumPicker(root.rowIndex)
        else
            field.forceActiveFocus()
    }

    Column {
        id: labels

        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.right: trailing.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter

        Text {
            width: parent.width
            text: root.rowLabel
            color: FocusTheme.text
            font.pixelSize: 15
            elide: Text.ElideRight
        }
        Text {
            width: parent.width
            visible: root.rowSummary.length > 0
            text: root.rowSummary
            color: FocusTheme.textMuted
            font.pixelSize: 12
            wrapMode: Text.Wrap
        }
    }

    Item {
        id: trailing

        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: root.isText ? 160 : trailingRow.implicitWidth
        height: 36

        FocusableSwitchIndicator {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: root.isBool
            checked: root.rowChecked
        }
        Row {
            id: trailingRow

            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: root.isEnum
            spacing: 4

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.rowValueText
                color: FocusTheme.textMuted
                font.pixelSize: 15
            }
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                icon: 0xE5CC
                size: 20
                color: FocusTheme.textMuted
            }
        }
        Rectangle {
            anchors.fill: parent
            visible: root.isText
            radius: 6
            color: "transparent"
            border.color: field.activeFocus ? FocusTheme.text : FocusTheme.outline

            TextInput {
                id: field

                anchors.fill: parent
                anchors.margins: 8
                verticalAlignment: TextInput.AlignVCenter
                color: FocusTheme.text
                font.pixelSize: 15
                clip: true
                inputMethodHints: root.rowKind === RecordOptionsSettingsModel.Kind.intRow ? Qt.ImhFormattedNumbersOnly
                                                                                     : Qt.ImhNone
                Component.onCompleted: text = root.rowValueText
                onTextEdited: {
                    const kept = root.sheet.editText(root.rowIndex, text)
                    if (kept !== text)
                        text = kept
                }
                Keys.onReturnPressed: field.focus = false
            }
        }
    }

    TapHandler {
        enabled: root.enabled
        onTapped: root.activate()
    }
}
