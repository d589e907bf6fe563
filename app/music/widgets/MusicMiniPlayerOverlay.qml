import QtQuick
import Zorvan

// The music mini player over the profile screens (MusicMiniPlayerOverlayState
// decides): the card while music plays, except under the now-playing screen
// and the video player, behind open sheets and after a swipe; 380 wide at the
// bottom right on wide layouts, across the width above the bottom bar
// otherwise. Nothing in TV mode. Touches outside the card pass through.
MusicMiniPlayerOverlayState {
    id: root

    objectName: "MusicMiniPlayerOverlay"
    // The keys reach the card from the page below: Down or Tab past the
    // page's last element.
    FocusNode.scope: true
    FocusNode.adjoining: true

    Item {
        id: slot

        objectName: root.shown ? "mini_player_card" : "mini_player_hidden"
        visible: !root.tvMode
        x: root.cardWidth > 0 ? root.width - root.cardRight - root.cardWidth : root.cardLeft
        width: root.cardWidth > 0 ? root.cardWidth : root.width - root.cardLeft - root.cardRight
        height: 64
        y: root.height - root.cardBottom - height + (root.shown ? 0 : height * 0.4)
        opacity: root.shown ? 1 : 0
        enabled: root.shown

        Behavior on y {
            NumberAnimation {
                duration: root.wide ? FocusTheme.shapeDuration : 200
                easing.type: root.shown ? Easing.OutQuint : Easing.InCubic
            }
        }
        Behavior on opacity {
            NumberAnimation {
                duration: FocusTheme.shapeDuration
            }
        }

        Loader {
            anchors.fill: parent
            active: root.trackKey.length > 0 && !root.tvMode
            sourceComponent: MiniPlayerCard {
                overlay: root
                onDismissed: root.dismiss()
            }
        }
    }
}
