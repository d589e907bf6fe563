import QtQuick
import QtQuick.Shapes
import Zorvan

// The remote's round D-pad: a circle on the surface colour with four quarter
// rings (up, right, down, left) parted by straight gaps and a centre disc
// that selects. The outlines and the hit test come from the screen's state;
// a pressed part is drawn at 80% while the pointer is down, and a completed
// tap sends its command.
Item {
    id: root

    required property MobileRemoteScreenState screen
    // The part under the pointer since its press (0-3 a zone, 4 the centre), else -1.
    property int pressedPart: -1
    readonly property var arrowIcons: [0xE316, 0xE315, 0xE313, 0xE314]

    function fillOf(part) {
        const c = FocusTheme.primary;
        return root.pressedPart === part ? Qt.rgba(c.r, c.g, c.b, 0.8) : c;
    }

    objectName: "RemoteDPad"
    width: screen.dpadSize
    height: screen.dpadSize

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: FocusTheme.surface
    }

    Repeater {
        model: 4

        delegate: Item {
            id: zone

            required property int index

            anchors.fill: parent

            Shape {
                anchors.fill: parent

                ShapePath {
                    strokeColor: "transparent"
                    strokeWidth: 0
                    fillColor: root.fillOf(zone.index)

                    Behavior on fillColor {
                        ColorAnimation {
                            duration: FocusTheme.pressDuration
                        }
                    }

                    PathSvg {
                        path: root.screen.dpadZoneOutline(zone.index)
                    }
                }
            }
            AppIcon {
                readonly property point origin: root.screen.dpadIconOrigin(zone.index)

                x: origin.x
                y: origin.y
                icon: root.arrowIcons[zone.index]
                size: 28
                color: FocusTheme.filledButtonForeground
            }
        }
    }

    Rectangle {
        objectName: "RemoteDPadCentre"
        anchors.centerIn: parent
        width: 80
        height: 80
        radius: 40
        color: root.fillOf(4)

        Behavior on color {
            ColorAnimation {
                duration: FocusTheme.pressDuration
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        onPressed: mouse => root.pressedPart = root.screen.dpadPartAt(mouse.x, mouse.y)
        // A tap completes only where it began.
        onReleased: mouse => {
            const part = root.pressedPart;
            root.pressedPart = -1;
            if (part >= 0 && root.screen.dpadPartAt(mouse.x, mouse.y) === part)
                root.screen.pressDPadPart(part);
        }
        onCanceled: root.pressedPart = -1
    }
}
