import QtQuick
import QtQuick.Controls.Basic
import Zorvan

// A slider the arrow keys move by one step (a division, else 5% of the
// range). Its thumb is a 4 by 20 bar, hidden in keyboard mode while the slider
// is not focused.
FocusableWrapper {
    id: root

    property alias value: slider.value
    property alias from: slider.from
    property alias to: slider.to
    property int divisions: 0
    property color activeColor: FocusTheme.text
    property color inactiveColor: Qt.rgba(FocusTheme.text.r, FocusTheme.text.g, FocusTheme.text.b, 0.24)
    signal changed(real value)
    signal changeEnd(real value)
    // Select runs `selectPressed` (set when handling it).
    property bool handlesSelect: false
    signal selectPressed

    implicitWidth: 200
    implicitHeight: 32
    borderRadius: 8
    autoScroll: true
    disableScale: true

    FocusableSliderKeys {
        id: keys

        target: root
        value: slider.value
        from: slider.from
        to: slider.to
        divisions: root.divisions
        handlesSelect: root.handlesSelect
        onSelectPressed: root.selectPressed()
        onMoved: value => {
            root.changed(value);
            root.changeEnd(value);
        }
    }

    Slider {
        id: slider

        anchors.fill: parent
        focusPolicy: Qt.NoFocus
        stepSize: root.divisions > 0 ? (to - from) / root.divisions : 0
        snapMode: root.divisions > 0 ? Slider.SnapAlways : Slider.NoSnap
        onMoved: root.changed(value)
        onPressedChanged: if (!pressed) root.changeEnd(value)

        background: Rectangle {
            x: slider.leftPadding
            y: slider.topPadding + slider.availableHeight / 2 - height / 2
            width: slider.availableWidth
            height: 4
            radius: 2
            color: root.inactiveColor

            Rectangle {
                width: slider.visualPosition * parent.width
                height: parent.height
                radius: 2
                color: root.activeColor
            }
        }
        handle: Rectangle {
            objectName: "sliderThumb"
            x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
            y: slider.topPadding + slider.availableHeight / 2 - height / 2
            width: root.keyboardMode && !root.focused ? 0 : 4
            height: root.keyboardMode && !root.focused ? 0 : 20
            radius: 2
            color: root.activeColor
        }
    }
}
