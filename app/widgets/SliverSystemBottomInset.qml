import QtQuick

// An empty stretch at the end of a scrolling page as tall as the system's
// bottom inset (none under a desktop window).
Item {
    property real systemBottomInset: 0

    width: parent ? parent.width : 0
    implicitHeight: systemBottomInset
    height: implicitHeight
}
