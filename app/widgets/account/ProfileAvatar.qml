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
    readonly property bool showsImage: pictureLoader.item !== null && pictureLoader.item.status === Image.Ready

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

    // Through the application's artwork cache, decoded at the drawn size;
    // made only when there is an address.
    Loader {
        id: pictureLoader

        anchors.fill: parent
        active: root.address.length > 0
        sourceComponent: Image {
            id: picture

            objectName: "avatarImage"
            visible: root.showsImage
            source: "image://artwork/" + root.address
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
    }

    // The lock reaches 2 px past the lower right corner; made only for a
    // protected profile.
    Loader {
        readonly property real diameter: root.size * 0.34

        x: root.size + 2 - diameter
        y: root.size + 2 - diameter
        active: root.pinProtected
        sourceComponent: Rectangle {
            objectName: "avatarLock"
            width: root.size * 0.34
            height: width
            radius: width / 2
            color: FocusTheme.surface
            border.width: 1
            border.color: FocusTheme.surface

            AppIcon {
                anchors.centerIn: parent
                icon: 0xe899
                size: parent.width * 0.7
                color: FocusTheme.text
            }
        }
    }
}
