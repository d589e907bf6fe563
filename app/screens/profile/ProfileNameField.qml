import QtQuick
import Zorvan

// The profile name field: one line, the done action, the text in clear. The
// screen places a trailing control beside it and takes the down key.
FocusableTextField {
    id: root

    multiline: false
    maxLines: 1
    textInputAction: FocusableTextFieldBase.InputAction.done
}
