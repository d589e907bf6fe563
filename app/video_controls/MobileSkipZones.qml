import QtQuick
import Zorvan

// The two tap areas of the double-tap seek over the touch surface: the left
// and right 35 % of the width, between 15 % of the height from the top and
// from the bottom (the zones of mobileSkipZoneForTap). They take the touches
// that land in them; the rest of the surface lets them through.
Item {
    id: root

    signal zoneTap(bool forward)
    signal longPressStart
    signal longPressEnd
    signal longPressCancel

    component Zone: Item {
        id: zone

        required property bool forward
        property bool longPressed: false

        y: root.height * 0.15
        width: root.width * 0.35
        height: root.height * 0.7

        // Each tap counts on its own (the host tells a double tap by its timing).
        TapHandler {
            gesturePolicy: TapHandler.ReleaseWithinBounds
            longPressThreshold: 0.5
            onTapped: root.zoneTap(zone.forward)
            onLongPressed: {
                zone.longPressed = true;
                root.longPressStart();
            }
            onPressedChanged: if (!pressed && zone.longPressed) {
                zone.longPressed = false;
                root.longPressEnd();
            }
            onCanceled: if (zone.longPressed) {
                zone.longPressed = false;
                root.longPressCancel();
            }
        }
    }

    Zone {
        objectName: "skipZoneBackward"
        forward: false
        x: 0
    }
    Zone {
        objectName: "skipZoneForward"
        forward: true
        x: root.width - width
    }
}
