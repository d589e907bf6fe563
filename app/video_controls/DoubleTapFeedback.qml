import QtQuick
import QtQuick.Window
import Qt5Compat.GraphicalEffects
import Zorvan

// The feedback of a double-tap seek: at the side it went, the seconds moved
// and a chevron pointing that way, drifting outwards and back every 1100 ms
// (backward: chevron, label; forward: label, chevron). It takes no pointers.
DoubleTapFeedbackState {
    id: root

    property int seconds: 0
    // "10s", "1:00", "1:00:00".
    property string label: seconds + "s"

    windowWidth: Window.width

    Accessible.role: Accessible.StaticText
    Accessible.name: forward ? Texts.current.videoControls.seekForwardButton({
                                                                                  "seconds": seconds
                                                                              })
                             : Texts.current.videoControls.seekBackwardButton({
                                                                                  "seconds": seconds
                                                                              })

    NumberAnimation on driftT {
        from: 0
        to: 1
        duration: 1100
        loops: Animation.Infinite
        running: root.visible
    }

    Row {
        id: row

        anchors.verticalCenter: parent.verticalCenter
        x: root.forward ? root.width - root.inset - width : root.inset
        spacing: 6
        layoutDirection: root.forward ? Qt.LeftToRight : Qt.RightToLeft

        Text {
            id: label

            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            color: "white"
            font.pixelSize: root.labelSize
            font.weight: Font.Bold
            layer.enabled: true
            layer.effect: DropShadow {
                radius: 6
                samples: 13
                color: Qt.rgba(0, 0, 0, 0.6)
            }
        }
        Item {
            anchors.verticalCenter: parent.verticalCenter
            width: root.chevronSize
            height: root.chevronSize

            AppIcon {
                objectName: "skipFeedbackChevron"
                x: root.chevronOffset
                icon: root.chevronIcon
                size: root.chevronSize
                color: "white"
                opacity: root.chevronOpacity
                layer.enabled: true
                layer.effect: DropShadow {
                    radius: 6
                    samples: 13
                    color: Qt.rgba(0, 0, 0, 0.6)
                }
            }
        }
    }
}
