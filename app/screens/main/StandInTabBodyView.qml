import QtQuick
import Zorvan

// The page of a tab whose screen is not built: one focusable placeholder over
// the whole body, so the content holds the focus as a real body does and its
// keys (Back above all) go up to the main screen. `body` is its StandInTabBody.
Item {
    id: root

    required property var body

    objectName: "standInTabBody:" + (root.body ? root.body.tabName : "")

    FocusableWrapper {
        id: placeholder

        objectName: "standInTabBodyPlaceholder"
        anchors.fill: parent
        semanticLabel: root.body ? root.body.tabName : ""
        disableScale: true
    }

    Connections {
        target: root.body

        function onFocusRequested() {
            placeholder.requestFocus();
        }
    }
}
