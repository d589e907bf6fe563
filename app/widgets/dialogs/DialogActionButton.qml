import QtQuick
import Zorvan

// A dialog's button: filled (`isPrimary`, the primary answer) or text style,
// 18 by 14 of padding in a stadium shape, driven by the remote, the keyboard
// or a click. Without an `onPressed` it is disabled: it takes no focus and
// Select does nothing. Its focus chrome is the background style when
// `useBackgroundFocus` says so, else when it is primary.
FocusableButton {
    id: root

    property alias isPrimary: root.filled

    autoScroll: true
    useBackgroundFocus: filled
    horizontalPadding: 18
    verticalPadding: 14
    enabled: handlerProbe.connected

    readonly property SignalHandlerProbe handlerProbe: SignalHandlerProbe {
        target: root
        signalName: "pressed"
    }
}
