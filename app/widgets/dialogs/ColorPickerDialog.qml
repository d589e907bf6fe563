import QtQuick
import QtQuick.Shapes
import Zorvan

// The pointer colour picker: the starting and the current colour side by
// side, a row of primary colours, a colour wheel (hue around it, saturation
// from the white centre outwards; press or drag to pick) and a brightness
// slider, then Cancel and OK. OK closes with the current colour, Cancel with
// the starting one.
DialogShell {
    id: root

    required property ColorPickerDialogState picker
    readonly property real wheelSize: 200

    objectName: "ColorPickerDialog"
    title: picker.title
    maxPanelWidth: 400

    Column {
        width: parent.width
        spacing: 12

        Row {
            spacing: 8

            Rectangle {
                objectName: "colorPickerStart"
                width: 48
                height: 32
                radius: 8
                color: root.picker.initialColor
                border.width: 1
                border.color: FocusTheme.outline
            }
            Rectangle {
                objectName: "colorPickerCurrent"
                width: 96
                height: 32
                radius: 8
                color: root.picker.currentColor
                border.width: 1
                border.color: FocusTheme.outline
            }
        }

        Flow {
            width: parent.width
            spacing: 8

            Repeater {
                model: root.picker.primaries

                FocusableWrapper {
                    objectName: "colorPrimary" + index
                    width: 28
                    height: 28
                    borderRadius: 14
                    onSelect: root.picker.choosePrimary(index)

                    Rectangle {
                        width: 28
                        height: 28
                        radius: 14
                        color: modelData
                        border.width: Qt.colorEqual(modelData, root.picker.currentColor) ? 3 : 1
                        border.color: Qt.colorEqual(modelData, root.picker.currentColor) ? FocusTheme.primary
                                                                                           : FocusTheme.outline
                    }
                    TapHandler {
                        onTapped: root.picker.choosePrimary(index)
                    }
                }
            }
        }

        Item {
            id: wheel

            objectName: "colorWheel"
            readonly property real radius: root.wheelSize / 2
            readonly property real markerDistance: root.picker.saturation * radius

            anchors.horizontalCenter: parent.horizontalCenter
            width: root.wheelSize
            height: root.wheelSize

            Shape {
                anchors.fill: parent
                layer.enabled: true
                layer.samples: 4

                // The hues around the circle, counter-clockwise from the right.
                ShapePath {
                    strokeWidth: -1
                    fillGradient: ConicalGradient {
                        centerX: wheel.radius
                        centerY: wheel.radius
                        angle: 0
                        GradientStop { position: 0 / 6; color: "#FF0000" }
                        GradientStop { position: 1 / 6; color: "#FFFF00" }
                        GradientStop { position: 2 / 6; color: "#00FF00" }
                        GradientStop { position: 3 / 6; color: "#00FFFF" }
                        GradientStop { position: 4 / 6; color: "#0000FF" }
                        GradientStop { position: 5 / 6; color: "#FF00FF" }
                        GradientStop { position: 6 / 6; color: "#FF0000" }
                    }
                    PathAngleArc {
                        centerX: wheel.radius
                        centerY: wheel.radius
                        radiusX: wheel.radius
                        radiusY: wheel.radius
                        startAngle: 0
                        sweepAngle: 360
                    }
                }
                // No saturation at the centre, full at the rim.
                ShapePath {
                    strokeWidth: -1
                    fillGradient: RadialGradient {
                        centerX: wheel.radius
                        centerY: wheel.radius
                        centerRadius: wheel.radius
                        focalX: wheel.radius
                        focalY: wheel.radius
                        focalRadius: 0
                        GradientStop { position: 0; color: "#FFFFFFFF" }
                        GradientStop { position: 1; color: "#00FFFFFF" }
                    }
                    PathAngleArc {
                        centerX: wheel.radius
                        centerY: wheel.radius
                        radiusX: wheel.radius
                        radiusY: wheel.radius
                        startAngle: 0
                        sweepAngle: 360
                    }
                }
            }
            // The brightness darkens the whole wheel.
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: "black"
                opacity: 1 - root.picker.value
            }
            Rectangle {
                objectName: "colorWheelMarker"
                x: wheel.radius + wheel.markerDistance * Math.cos(root.picker.hue * Math.PI / 180) - width / 2
                y: wheel.radius - wheel.markerDistance * Math.sin(root.picker.hue * Math.PI / 180) - height / 2
                width: 18
                height: 18
                radius: 9
                color: root.picker.currentColor
                border.width: 2
                border.color: "white"
            }
            MouseArea {
                anchors.fill: parent

                function pickAt(mouse) {
                    root.picker.pickOnWheel(mouse.x - wheel.radius, mouse.y - wheel.radius, wheel.radius);
                }
                onPressed: mouse => {
                    const dx = mouse.x - wheel.radius;
                    const dy = mouse.y - wheel.radius;
                    // Only a press on the wheel itself picks.
                    mouse.accepted = dx * dx + dy * dy <= wheel.radius * wheel.radius;
                    if (mouse.accepted)
                        pickAt(mouse);
                }
                onPositionChanged: mouse => pickAt(mouse)
            }
        }

        FocusableSlider {
            objectName: "colorBrightness"
            width: parent.width
            from: 0
            to: 1
            value: root.picker.value
            semanticLabel: Texts.current.accessibility.brightness
            onChanged: value => root.picker.setValue(value)
        }
    }

    actions: [
        DialogActionButton {
            id: cancelButton

            objectName: "ColorPickerCancel"
            text: Texts.current.common.cancel
            filled: false
            onPressed: root.close(root.picker.initialColor)
            onNavigateRight: okButton.requestFocus()
        },
        DialogActionButton {
            id: okButton

            objectName: "ColorPickerOk"
            text: Texts.current.common.ok
            filled: true
            onPressed: root.close(root.picker.currentColor)
            onNavigateLeft: cancelButton.requestFocus()
        }
    ]
}
