import QtQuick
import Zorvan

// The colour dialog for the D-pad: the HSV picker from the current colour;
// Select on one of its spinners moves on to Save.
SettingsInputDialog {
    id: root

    required property TvColorInputDialogState dialog

    objectName: "TvColorInputDialog"
    frame: dialog.frame

    TvColorPicker {
        objectName: "ColorInputPicker"
        width: parent.width
        initialColor: root.dialog.initialColor
        onChanged: colorValue => root.dialog.workingColor = colorValue
        onSubmit: root.saveButton.requestFocus()
    }
}
