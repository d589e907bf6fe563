import QtQuick
import Zorvan

// An item's rating badges on a pill with round ends; nothing without ratings.
Rectangle {
    id: root

    property alias badges: row.badges
    property alias semanticLabel: row.semanticLabel
    property alias color: row.color
    property alias font: row.font
    property alias iconSize: row.iconSize
    property alias gap: row.gap
    property alias spacing: row.spacing
    property color backgroundColor: Qt.rgba(0, 0, 0, 0.4)
    property real padding: 8

    visible: row.badges.length > 0
    implicitWidth: row.implicitWidth + 2 * padding
    implicitHeight: row.implicitHeight + padding
    radius: 100
    color: backgroundColor

    InlineRatingBadges {
        id: row

        anchors.centerIn: parent
    }
}
