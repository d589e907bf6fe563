import QtQuick
import Zorvan

// A filled chip of the remote: an 18-pixel icon and its label. Select or a
// tap emits `activated`.
FocusableButton {
    id: root

    property string label
    signal activated

    text: label
    backgroundColor: FocusTheme.primary
    foregroundColor: FocusTheme.filledButtonForeground
    horizontalPadding: 14
    verticalPadding: 8
    onPressed: root.activated()
}
