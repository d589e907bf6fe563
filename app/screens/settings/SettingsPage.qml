import QtQuick
import Zorvan

// A settings sub-page: the scrolling page with `title` in its app bar (kept
// out of D-pad focus) over its sections, the settings groups given as its
// children, one below the other in a column at most 720 wide. In keyboard
// mode the first row takes the focus; Back pops the page.
FocusedScrollScaffold {
    id: root

    default property alias sections: list.data

    appBarFocusable: false

    Column {
        id: list

        width: Math.min(parent ? parent.width : 0, 720)
        anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
        topPadding: 8
        bottomPadding: 24
        spacing: 16
    }
}
