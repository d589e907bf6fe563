import QtQuick
import Zorvan

// One focus stop around its content that runs `tap` when clicked, tapped or
// selected with the select key; `label` and `value` are what assistive
// technology reads. The inner tap area takes no focus of its own.
FocusableWrapper {
    id: root

    objectName: "CopyTapRegion"

    property string label
    property string value

    signal tap

    borderRadius: 8
    semanticLabel: root.label
    semanticValue: root.value
    onSelect: root.tap()

    TapHandler {
        onTapped: root.tap()
    }
}
