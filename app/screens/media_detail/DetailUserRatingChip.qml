import QtQuick
import Zorvan

// The user's own rating among the fact chips: a star out of five, or a heart
// where the server keeps favourites instead. One focus stop ("rating_chip");
// Down goes to the play button, the other arrows stay on it.
FocusableWrapper {
    id: root

    required property var hero
    signal activated
    signal focusPlayButton

    objectName: "rating_chip"
    height: 32
    width: row.implicitWidth + 24
    borderRadius: 16
    onSelect: root.activated()
    onNavigateDown: root.focusPlayButton()
    onNavigateUp: {}
    onNavigateLeft: {}
    onNavigateRight: {}

    Rectangle {
        width: root.width
        height: root.height
        radius: 16
        color: root.showFocus ? FocusTheme.text
                              : Qt.rgba(FocusTheme.surface.r, FocusTheme.surface.g, FocusTheme.surface.b, 0.8)

        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6

            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                icon: root.hero.userRatingIcon
                fill: root.hero.userRatingActive ? 1 : 0
                size: 16
                color: root.hero.userRatingActive ? (root.hero.userRatingHeart ? "#F44336" : "#FFC107")
                                                  : (root.showFocus ? FocusTheme.background : FocusTheme.text)
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.hero.userRatingText
                color: root.showFocus ? FocusTheme.background : FocusTheme.text
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
        }
    }

    TapHandler {
        onTapped: root.activated()
    }
}
