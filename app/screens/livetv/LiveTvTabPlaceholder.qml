import QtQuick
import Zorvan

// The body of a live TV tab whose view is not part of this build: one
// focusable area naming the tab, so the focus can rest in the content and Up
// and Back lead out of it.
Item {
    id: root

    property string label
    property LiveTvScreenState screen: null

    function takeFocus() {
        area.requestFocus();
    }

    FocusableWrapper {
        id: area

        objectName: root.objectName + "Placeholder"
        anchors.fill: parent
        anchors.margins: 16
        semanticLabel: root.label
        disableScale: true
        onNavigateUp: if (root.screen) root.screen.focusTabBar()
        onBack: if (root.screen) root.screen.goBackToSidebar()

        Text {
            anchors.centerIn: parent
            text: root.label
            color: FocusTheme.textMuted
            font.pixelSize: 16
        }
    }
}
