import QtQuick
import Zorvan

// The PIN dialog in its keypad layout: the profile's name beside a lock, four
// digit boxes, the keypad and the previous attempt's error. The digits are
// never shown. Close and Back cancel; the fourth digit submits.
DialogShell {
    id: root

    required property PinEntryDialogState dialog
    // Where the shake is, 0 to 1; at rest at 1.
    property real shakeProgress: 1
    // The sideways offset of the dialog now, in pixels.
    readonly property real shakeOffset: shakeAt(shakeProgress)

    // Five equal parts through 0, 10, -10, 10, -10 and back to 0.
    function shakeAt(t) {
        const points = [0, 10, -10, 10, -10, 0];
        if (t <= 0 || t >= 1)
            return 0;
        const part = Math.min(4, Math.floor(t * 5));
        const within = t * 5 - part;
        return points[part] + (points[part + 1] - points[part]) * within;
    }

    maxPanelWidth: 320

    Component.onCompleted: dialog.attach(root)

    Column {
        id: body

        objectName: "pinDialogBody"
        width: parent.width
        spacing: 16

        // Sideways by the shake's current value.
        transform: Translate { x: root.shakeOffset }

        Row {
            width: parent.width
            spacing: 12

            AppIcon {
                icon: 0xe899
                size: 24
                color: FocusTheme.borderColor
            }

            Text {
                width: parent.width - 36
                text: root.dialog.displayName
                color: FocusTheme.text
                font.pixelSize: 18
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }

        TvPinInputState {
            id: input

            objectName: "PinKeypad"
            width: parent.width
            height: digitRow.height + 16 + keypad.height
            hasError: root.dialog.hasError
            tvMode: root.dialog.tvMode
            onSubmitted: pin => root.dialog.submit(pin)
            onCancelled: root.dialog.cancel()

            Row {
                id: digitRow

                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 10

                Repeater {
                    model: 4

                    Rectangle {
                        required property int index

                        readonly property bool filled: input.digitSlots[index].length > 0
                        readonly property bool active: index === input.cursorIndex

                        objectName: "digitBox" + index
                        width: 48
                        height: 56
                        radius: 8
                        color: active ? Qt.rgba(FocusTheme.borderColor.r, FocusTheme.borderColor.g,
                                                FocusTheme.borderColor.b, 0.08) : "transparent"
                        border.width: active ? 2.5 : 1.5
                        border.color: active ? FocusTheme.borderColor
                                             : Qt.rgba(FocusTheme.outline.r, FocusTheme.outline.g, FocusTheme.outline.b, 0.6)

                        Behavior on border.width { NumberAnimation { duration: 150 } }

                        Behavior on color { ColorAnimation { duration: 150 } }
                        Behavior on border.color { ColorAnimation { duration: 150 } }

                        Text {
                            anchors.centerIn: parent
                            text: parent.filled ? "•" : "–"
                            color: parent.filled ? FocusTheme.text : FocusTheme.textMuted
                            opacity: parent.filled ? 1 : 0.4
                            font.pixelSize: 24
                            font.bold: true
                        }
                    }
                }
            }

            Grid {
                id: keypad

                objectName: "keypadGrid"
                anchors.top: digitRow.bottom
                anchors.topMargin: 16
                anchors.horizontalCenter: parent.horizontalCenter
                columns: 3
                rowSpacing: 6
                columnSpacing: 6

                Repeater {
                    model: 12

                    Rectangle {
                        id: key

                        required property int index
                        readonly property int row: Math.floor(index / 3)
                        readonly property int column: index % 3
                        readonly property bool highlighted: row === input.selectedRow && column === input.selectedColumn
                        readonly property int digit: input.keyDigitAt(row, column)

                        objectName: "pinKey_" + row + "_" + column
                        width: 60
                        height: 60
                        radius: 16
                        color: highlighted ? FocusTheme.borderColor
                                           : Qt.rgba(Qt.lighter(FocusTheme.surface, 1.8).r,
                                                     Qt.lighter(FocusTheme.surface, 1.8).g,
                                                     Qt.lighter(FocusTheme.surface, 1.8).b, 0.88)

                        Behavior on color { ColorAnimation { duration: 120 } }

                        Text {
                            visible: key.digit >= 0
                            anchors.centerIn: parent
                            text: key.digit
                            color: key.highlighted ? FocusTheme.background : FocusTheme.text
                            font.pixelSize: 24
                            font.bold: true
                            fontSizeMode: Text.Fit
                        }

                        AppIcon {
                            visible: key.digit < 0
                            anchors.centerIn: parent
                            icon: input.isCloseKey(key.row, key.column) ? 0xe5cd : 0xe14a
                            size: 30
                            // Backspace points the other way in right-to-left text.
                            transform: Scale {
                                origin.x: 15
                                xScale: Qt.application.layoutDirection === Qt.RightToLeft
                                        && input.isBackspaceKey(key.row, key.column) ? -1 : 1
                            }
                            color: key.highlighted ? FocusTheme.background : FocusTheme.text
                        }

                        HoverHandler { cursorShape: Qt.PointingHandCursor }

                        TapHandler {
                            onTapped: input.tapKey(key.row, key.column)
                        }
                    }
                }
            }
        }

        Text {
            objectName: "pinError"
            width: parent.width
            visible: root.dialog.hasError
            text: root.dialog.errorMessage
            color: "#FF453A"
            font.pixelSize: 12
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }

    // 600 ms on one ease-in-out curve over the whole sequence.
    NumberAnimation {
        id: shakeAnimation

        objectName: "pinShake"
        target: root
        property: "shakeProgress"
        from: 0
        to: 1
        duration: 600
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
    }

    Connections {
        target: root.dialog
        function onShake() { shakeAnimation.restart() }
    }
}
