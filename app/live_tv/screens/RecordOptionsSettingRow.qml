import QtQuick
import Zorvan

// One preference of the record options sheet: a switch for a flag, a value
// that opens the option picker for a choice, a focusable text field for the
// rest (numbers keep only "-?\d*" and read as an integer). The label and the
// summary sit on the left. `movePrevious` and `moveNext` are the field's moves
// to the neighbouring controls; the keyboard's Done moves on as well.
Item {
    id: root

    property RecordOptionsSheetState sheet: null
    property int rowIndex: -1
    property string rowLabel
    property string rowSummary
    property int rowKind: RecordOptionsSettingsModel.Kind.textRow
    property string rowValueText
    property bool rowChecked: false
    property bool takesFirstFocus: false
    readonly property bool isBool: rowKind === RecordOptionsSettingsModel.Kind.boolRow
    readonly property bool isEnum: rowKind === RecordOptionsSettingsModel.Kind.enumRow
    readonly property bool isText: !isBool && !isEnum
    readonly property bool editable: sheet !== null && !sheet.saving

    signal movePrevious
    signal moveNext

    height: Math.max(56, labels.implicitHeight + 16)
    // A rebuild with a value of another text form replaces the field's text.
    onRowValueTextChanged: if (root.isText && field.text !== rowValueText) field.controller.text = rowValueText

    function requestFocus() {
        return root.isText ? field.requestFocus() : choice.requestFocus()
    }
    function activate() {
        if (!root.editable)
            return
        if (root.isBool)
            root.sheet.toggleBool(root.rowIndex)
        else if (root.isEnum)
            root.sheet.openEnumPicker(root.rowIndex)
    }

    // The whole row of a flag or a choice: Select or a tap anywhere acts.
    FocusableWrapper {
        id: choice

        objectName: "record_option_row_" + root.rowIndex
        anchors.fill: parent
        visible: !root.isText
        enabled: root.editable && !root.isText
        canRequestFocus: enabled
        autofocus: root.takesFirstFocus && !root.isText
        borderRadius: 8
        onSelect: root.activate()
        onNavigateUp: root.movePrevious()
        onNavigateDown: root.moveNext()

        TapHandler {
            enabled: choice.enabled
            onTapped: root.activate()
        }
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
        width: root.isText ? 180 : (root.isBool ? switchIndicator.width : trailingRow.implicitWidth)
        height: root.isText ? field.implicitHeight : 36

        FocusableSwitchIndicator {
            id: switchIndicator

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
        FocusableTextField {
            id: field

            objectName: "record_option_field_" + root.rowIndex
            anchors.fill: parent
            visible: root.isText
            enabled: root.editable && root.isText
            numeric: root.rowKind === RecordOptionsSettingsModel.Kind.intRow
            autofocus: root.takesFirstFocus && root.isText
            textInputAction: FocusableTextFieldBase.InputAction.next
            tvAutoOpen: FocusableTextFieldBase.AutoOpen.automatic
            Component.onCompleted: controller.text = root.rowValueText
            onTextEdited: text => {
                if (!root.isText || root.sheet === null)
                    return
                const kept = root.sheet.editText(root.rowIndex, text)
                if (kept !== text)
                    field.controller.text = kept
            }
            onSubmitted: root.moveNext()
            onNavigateUp: root.movePrevious()
            onNavigateDown: root.moveNext()
        }
    }
}
