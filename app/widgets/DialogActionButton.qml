import QtQuick
import Zorvan

// A dialog's button: filled (the primary answer) or text style, 18 by 14 of
// padding in a stadium shape, driven by the remote, the keyboard or a click.
FocusableButton {
    id: root

    autoScroll: true
    useBackgroundFocus: filled
    horizontalPadding: 18
    verticalPadding: 14
}
