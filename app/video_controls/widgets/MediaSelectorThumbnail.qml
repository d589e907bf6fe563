import QtQuick
import Qt5Compat.GraphicalEffects
import Zorvan

// The thumbnail of a chapter or a queue entry with its selection frame: the
// artwork (OptimizedMediaImage, decoded at the size shown) clipped to the
// rounded box, or the placeholder glyph on a faint box without artwork; under
// spoiler protection the artwork goes through a Gaussian blur of sigma 12; the
// selected one wears a 2-pixel frame.
Item {
    id: root

    property string serverId: ""
    property string imagePath: ""
    property string localFilePath: ""
    property bool isSelected: false
    property real cornerRadius: 6
    property color selectedColor: "white"
    property color placeholderColor: Qt.rgba(1, 1, 1, 0.1)
    property color placeholderIconColor: Qt.rgba(1, 1, 1, 0.38)
    property real placeholderIconSize: 28
    property int placeholderIcon: 0xE684
    property bool blurThumbnail: false
    readonly property bool hasImage: imagePath.length > 0 || localFilePath.length > 0

    Rectangle {
        objectName: "thumbnailPlaceholder"
        anchors.fill: parent
        visible: !root.hasImage
        radius: root.cornerRadius
        color: root.placeholderColor

        AppIcon {
            anchors.centerIn: parent
            icon: root.placeholderIcon
            size: root.placeholderIconSize
            color: root.placeholderIconColor
        }
    }

    OptimizedMediaImage {
        id: image

        objectName: "thumbnailImage"
        anchors.fill: parent
        visible: root.hasImage && !root.blurThumbnail
        serverId: root.serverId
        imagePath: root.imagePath
        localFilePath: root.localFilePath
        imageType: "thumb"
        fillMode: Image.PreserveAspectCrop
        fadeInDuration: 300
        cornerRadius: root.cornerRadius
        placeholder: Component {
            Rectangle {
                radius: root.cornerRadius
                color: root.placeholderColor

                AppIcon {
                    anchors.centerIn: parent
                    icon: 0xE04A
                    size: root.placeholderIconSize
                    color: root.placeholderIconColor
                }
            }
        }
        errorWidget: Component {
            Rectangle {
                radius: root.cornerRadius
                color: root.placeholderColor

                AppIcon {
                    anchors.centerIn: parent
                    icon: 0xE3F4
                    size: 34
                    color: Qt.rgba(1, 1, 1, 0.54)
                }
            }
        }
    }

    // Spoiler protection: the picture blurred within its own rounded bounds.
    Loader {
        anchors.fill: parent
        active: root.hasImage && root.blurThumbnail
        sourceComponent: Item {
            objectName: "thumbnailBlur"
            layer.enabled: true
            layer.effect: OpacityMask {
                maskSource: Rectangle {
                    width: root.width
                    height: root.height
                    radius: root.cornerRadius
                }
            }

            GaussianBlur {
                anchors.fill: parent
                source: image
                radius: 24
                samples: 49
                deviation: 12
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        visible: root.isSelected
        radius: root.cornerRadius
        color: "transparent"
        border.width: 2
        border.color: root.selectedColor
    }
}
