import QtQuick
import Zorvan

// The numeric dialog for the D-pad: a spinner in steps of 1 (Up and Down
// change it too) with the allowed range under it. Select moves on to Save,
// Back closes the dialog.
SettingsInputDialog {
    id: root

    required property NumericInputDialogState dialog

    objectName: "TvNumericInputDialog"
    frame: dialog.frame

    Column {
        width: parent.width
        spacing: 8

        TvNumberSpinner {
            objectName: "NumericInputSpinner"
            anchors.horizontalCenter: parent.horizontalCenter
            value: root.dialog.workingValue
            min: root.dialog.min
            max: root.dialog.max
            step: 1
            suffix: root.dialog.suffixText
            semanticName: root.dialog.labelText
            autofocus: true
            verticalAdjust: true
            density: TvNumberSpinnerDensity.TvNumberSpinnerDensity.standard
            onChanged: value => root.dialog.workingValue = value
            onSelect: root.saveButton.requestFocus()
            onBack: root.close()
        }
        Text {
            objectName: "NumericInputHint"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.dialog.hintText
            color: FocusTheme.textMuted
            font.pixelSize: 12
        }
    }
}
