import QtQuick
import Zorvan

// A title's logo in a box of exactly its size: fitted, centred, as a hero
// logo; nothing while it loads, and the caller's fallback (the title text)
// when there is no logo or it fails to load.
Item {
    id: root

    property string serverId: ""
    property string logoPath: ""
    property int horizontalAlignment: Image.AlignHCenter
    property int verticalAlignment: Image.AlignVCenter
    property int fadeInDuration: 300
    // Required: built when there is nothing to show.
    property Component fallback: null

    clip: true

    OptimizedMediaImage {
        id: logo

        anchors.fill: parent
        visible: root.logoPath.length > 0
        serverId: root.serverId
        imagePath: root.logoPath
        imageType: "heroLogo"
        fillMode: Image.PreserveAspectFit
        horizontalAlignment: root.horizontalAlignment
        verticalAlignment: root.verticalAlignment
        fadeInDuration: root.fadeInDuration
        placeholder: Component { Item {} }
        errorWidget: root.fallback
    }

    Loader {
        anchors.fill: parent
        active: root.logoPath.length === 0
        sourceComponent: root.fallback
    }
}
