import QtQuick
import Zorvan

// A number between a minus and a plus button that the D-pad changes in fixed
// steps: Right (and Up with `verticalAdjust`) adds `step`, Left (and Down)
// takes it, repeating while the key is held; a step that would leave
// `min`..`max` does nothing. The owner keeps the value: `changed` hands it the
// new one and it binds `value` back. Select runs `onSelect`, Back `onBack`
// when given (the wrapper's own signals). The whole row is one focus target
// with a rounded border in the focus colour while it has the focus in keyboard
// mode. Compact: start-aligned, smaller, taps only; standard: centred, a held
// button repeats.
FocusableWrapper {
    id: root

    property alias value: numbers.value
    property alias min: numbers.min
    property alias max: numbers.max
    property alias step: numbers.step
    property alias verticalAdjust: numbers.verticalAdjust
    property alias density: numbers.density
    property string suffix: ""
    // A short label at the start of the row ("H"); empty: none.
    property string label: ""
    // The name the buttons' accessible labels use ("Decrease Hue").
    property string semanticName: ""
    readonly property bool compact: numbers.density === TvNumberSpinnerDensity.TvNumberSpinnerDensity.compact
    readonly property real gap: compact ? 8 : 16
    signal changed(int value)

    implicitWidth: compact ? 240 : row.implicitWidth + 16
    implicitHeight: row.implicitHeight + (compact ? 8 : 16)
    borderRadius: 8
    delegateFocusBorder: true
    disableScale: true
    semanticLabel: semanticName.length > 0 ? semanticName : label
    semanticValue: value + suffix

    TvNumberSpinnerState {
        id: numbers

        target: root
        onChanged: value => root.changed(value)
    }

    Rectangle {
        objectName: "spinnerBorder"
        width: root.width
        height: root.height
        radius: 8
        color: "transparent"
        border.width: 2.5
        border.color: root.showFocus ? FocusTheme.borderColor : "transparent"

        Behavior on border.color {
            ColorAnimation {
                duration: FocusTheme.pressDuration > 0 ? FocusTheme.pressDuration : 150
            }
        }
    }

    Row {
        id: row

        x: root.compact ? 4 : (root.width - width) / 2
        anchors.verticalCenter: parent.verticalCenter
        spacing: root.gap

        Text {
            visible: root.label.length > 0
            width: 24
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            color: FocusTheme.text
            font.pixelSize: 16
            font.weight: Font.Bold
        }
        SpinnerButton {
            objectName: "spinnerDecrement"
            icon: 0xE15B
            compact: root.compact
            enabled: numbers.canDecrement
            accessibleName: root.semanticName.length > 0
                            ? Texts.current.accessibility.decreaseValue({label: root.semanticName})
                            : Texts.current.accessibility.decrease
            onStepped: numbers.decrement()
            onHeld: numbers.holdButton(false)
            onReleased: numbers.stopRepeat()
        }
        Text {
            objectName: "spinnerValue"
            width: Math.max(root.compact ? 56 : 60, implicitWidth)
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignHCenter
            text: root.value + root.suffix
            color: FocusTheme.text
            font.pixelSize: root.compact ? 16 : 28
            font.weight: root.compact ? Font.Medium : Font.Bold
        }
        SpinnerButton {
            objectName: "spinnerIncrement"
            icon: 0xE145
            compact: root.compact
            enabled: numbers.canIncrement
            accessibleName: root.semanticName.length > 0
                            ? Texts.current.accessibility.increaseValue({label: root.semanticName})
                            : Texts.current.accessibility.increase
            onStepped: numbers.increment()
            onHeld: numbers.holdButton(true)
            onReleased: numbers.stopRepeat()
        }
    }

    // A round minus or plus button: a tap steps once (`stepped`); in standard
    // density a long press starts the repeat (`held`) until `released`, in
    // compact density it steps once.
    component SpinnerButton: Rectangle {
        id: button

        property int icon: 0
        property bool compact: false
        property string accessibleName: ""
        signal stepped
        signal held
        signal released

        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        width: compact ? 36 : 48
        height: width
        radius: width / 2
        color: enabled ? Qt.rgba(FocusTheme.primary.r, FocusTheme.primary.g, FocusTheme.primary.b, 0.2)
                       : Qt.rgba(FocusTheme.text.r, FocusTheme.text.g, FocusTheme.text.b, 0.08)

        Accessible.role: Accessible.Button
        Accessible.name: accessibleName
        Accessible.onPressAction: if (button.enabled) button.stepped()

        AppIcon {
            anchors.centerIn: parent
            icon: button.icon
            size: button.compact ? 18 : 24
            color: FocusTheme.text
            opacity: button.enabled ? 1 : 0.5
        }

        // The press ripple's shape.
        Rectangle {
            anchors.fill: parent
            radius: button.compact ? 20 : 24
            color: FocusTheme.text
            opacity: tap.pressed && button.enabled ? 0.12 : 0
        }

        TapHandler {
            id: tap

            onTapped: if (button.enabled) button.stepped()
            onLongPressed: {
                if (!button.enabled)
                    return;
                if (button.compact)
                    button.stepped();
                else
                    button.held();
            }
            onPressedChanged: if (!pressed) button.released()
        }
    }
}
