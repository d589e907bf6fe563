import QtQuick
import Zorvan

// A colour the D-pad can edit: a preview of the colour, then hue, saturation
// and value (brightness) as three compact spinners in steps of 5, and the
// colour's six hex digits in a text field. Up and Down move between the rows
// (Up from the field returns to the value row); Select on a spinner runs
// `submit`. Every change reports the colour through `changed`.
Column {
    id: root

    property color initialColor: "white"
    readonly property color currentColor: picker.currentColor
    signal changed(color colorValue)
    signal submit

    TvColorPickerState {
        id: picker

        initialColor: root.initialColor
        onChanged: colorValue => root.changed(colorValue)
    }

    Rectangle {
        objectName: "colorPreview"
        width: root.width
        height: 64
        radius: 8
        color: picker.currentColor
        border.width: 1
        border.color: "grey"
    }
    Item { width: 1; height: 16 }
    TvNumberSpinner {
        id: hue

        objectName: "hueSpinner"
        width: root.width
        density: TvNumberSpinnerDensity.TvNumberSpinnerDensity.compact
        step: 5
        min: 0
        max: 360
        suffix: "\u00B0"
        label: Texts.current.accessibility.hueShort
        semanticName: Texts.current.accessibility.hue
        autofocus: true
        value: picker.hue
        onChanged: value => picker.hue = value
        onSelect: root.submit()
    }
    Item { width: 1; height: 8 }
    TvNumberSpinner {
        objectName: "saturationSpinner"
        width: root.width
        density: TvNumberSpinnerDensity.TvNumberSpinnerDensity.compact
        step: 5
        min: 0
        max: 100
        suffix: "%"
        label: Texts.current.accessibility.saturationShort
        semanticName: Texts.current.accessibility.saturation
        value: picker.saturation
        onChanged: value => picker.saturation = value
        onSelect: root.submit()
    }
    Item { width: 1; height: 8 }
    TvNumberSpinner {
        id: brightness

        objectName: "valueSpinner"
        width: root.width
        density: TvNumberSpinnerDensity.TvNumberSpinnerDensity.compact
        step: 5
        min: 0
        max: 100
        suffix: "%"
        label: Texts.current.accessibility.valueShort
        semanticName: Texts.current.accessibility.brightness
        value: picker.value
        onChanged: value => picker.value = value
        onSelect: root.submit()
    }
    Item { width: 1; height: 16 }
    FocusableTextField {
        objectName: "hexField"
        width: root.width
        controller: picker.hexController
        labelText: Texts.current.accessibility.hexColor
        prefixText: "#"
        allowedCharacters: "[0-9a-fA-F]"
        maxLength: 6
        textInputAction: FocusableTextFieldBase.InputAction.done
        onNavigateUp: brightness.requestFocus()
    }
}
