import QtQuick
import Qt5Compat.GraphicalEffects
import Zorvan

// A profile drawn as a round picture: its avatar image, else its initial on
// a colour derived from its name, with a lock badge when it is PIN-protected.
// `imageUrl` (the address the active profile provider resolved) wins over the
// profile's own `avatarThumbUrl`; an image that cannot be had shows the initial.
Item {
    id: root

    property string displayName
    property string avatarThumbUrl
    property string imageUrl
    property bool pinProtected: false
    property real size: 44

    readonly property string address: imageUrl.length > 0 ? imageUrl : avatarThumbUrl
    readonly property bool showsImage: address.length > 0 && picture.status === Image.Ready

    width: size
    height: size
    implicitWidth: size
    implicitHeight: size

    Rectangle {
        id: fallback

        objectName: "avatarFallback"
        anchors.fill: parent
        radius: width / 2
        color: Initials.colorForName(root.displayName, FocusTheme.primary)
        visible: !root.showsImage

        Text {
            objectName: "avatarInitial"
            anchors.centerIn: parent
            text: Initials.initialOf(root.displayName)
            color: "white"
            font.pixelSize: Math.max(1, root.size * 0.42)
            font.weight: Font.DemiBold
            lineHeight: 1
        }
    }

    // Through the application's artwork cache, decoded at the drawn size.
    Image {
        id: picture

        objectName: "avatarImage"
        anchors.fill: parent
        visible: root.showsImage
        source: root.address.length > 0 ? "image://artwork/" + root.address : ""
        sourceSize.width: Math.round(Screen.devicePixelRatio * root.size)
        sourceSize.height: Math.round(Screen.devicePixelRatio * root.size)
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        // Clipped to the circle.
        layer.enabled: visible
        layer.effect: OpacityMask {
            maskSource: Rectangle {
                width: picture.width
                height: picture.height
                radius: width / 2
            }
        }
    }

    // The lock reaches 2 px past the lower right corner.
    Rectangle {
        objectName: "avatarLock"
        visible: root.pinProtected
        readonly property real diameter: root.size * 0.34
        width: diameter
        height: diameter
        radius: diameter / 2
        x: root.size + 2 - diameter
        y: root.size + 2 - diameter
        color: FocusTheme.surface
        border.width: 1
        border.color: FocusTheme.surface

        AppIcon {
            anchors.centerIn: parent
            icon: 0xe899
            size: parent.diameter * 0.7
            color: FocusTheme.text
        }
    }
}
