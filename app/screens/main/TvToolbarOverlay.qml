import QtQuick
import Zorvan

// A TV toolbar stretched under the side navigation rail: placed in a stack
// whose left edge is the content's, it reaches the window's left edge and
// follows the rail's widening. It takes no focus.
Item {
    id: root

    // The toolbar to show (a ToolbarScrim).
    property Item toolbar: null

    readonly property MainScreenFocusScope scope: MainScreenFocusScope.scope
    readonly property real fullBleedWidth: scope && scope.fullBleedWidth > 0 ? scope.fullBleedWidth
                                                                              : (Window.window ? Window.window.width : 0)
    property real bleed: scope ? scope.sideNavigationBleed : 0
    Behavior on bleed {
        NumberAnimation {
            duration: 250
            easing.type: Easing.InOutCubic
        }
    }

    height: toolbar ? toolbar.height : 0

    onToolbarChanged: {
        if (toolbar) {
            toolbar.parent = root;
            toolbar.FocusNode.canRequestFocus = false;
        }
    }

    Binding {
        target: root.toolbar
        property: "x"
        value: -root.bleed
        when: root.toolbar !== null
    }
    Binding {
        target: root.toolbar
        property: "width"
        value: root.fullBleedWidth
        when: root.toolbar !== null
    }
}
