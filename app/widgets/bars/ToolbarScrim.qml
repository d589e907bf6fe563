import QtQuick

// A toolbar row over a scrim that fades from the base colour at 70% opacity at
// the top (50% at 0.3, 30% at 0.6) to transparent at the bottom; the base is
// black on a dark theme, the surface colour on a light one. The row is padded
// 16 + the left inset, 8 + the top inset, 16 + the right inset and 16 below.
Item {
    id: root

    property bool darkTheme: true
    property color surfaceColor: "white"
    property real leftInset: 0
    property real topInset: 0
    property real rightInset: 0
    default property alias content: row.data
    readonly property color baseColor: darkTheme ? "black" : surfaceColor

    implicitWidth: row.implicitWidth + row.anchors.leftMargin + row.anchors.rightMargin
    implicitHeight: row.implicitHeight + row.anchors.topMargin + row.anchors.bottomMargin

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.rgba(root.baseColor.r, root.baseColor.g, root.baseColor.b, 0.7) }
            GradientStop { position: 0.3; color: Qt.rgba(root.baseColor.r, root.baseColor.g, root.baseColor.b, 0.5) }
            GradientStop { position: 0.6; color: Qt.rgba(root.baseColor.r, root.baseColor.g, root.baseColor.b, 0.3) }
            GradientStop { position: 1.0; color: Qt.rgba(root.baseColor.r, root.baseColor.g, root.baseColor.b, 0.0) }
        }
    }

    Row {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16 + root.leftInset
        anchors.topMargin: 8 + root.topInset
        anchors.rightMargin: 16 + root.rightInset
        anchors.bottomMargin: 16
    }
}
