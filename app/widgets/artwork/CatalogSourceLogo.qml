import QtQuick
import Zorvan

// The mark of a catalog source, by its id ("plex", "trakt", "mal", "anilist",
// "simkl", "seerr", "mdblist"), drawn from its vector asset in `color` at
// `size` × `size`, so a mark inside a row or a button takes the colour its
// icons have there. An unknown id draws nothing and takes no space.
Item {
    id: root

    property string sourceId: ""
    property real size: 24
    property color color: FocusTheme.onSurface
    property string semanticLabel: ""

    readonly property bool hasMark: mark.hasMark

    objectName: "catalogSourceLogo"
    visible: hasMark
    width: hasMark ? size : 0
    height: hasMark ? size : 0
    implicitWidth: width
    implicitHeight: height

    Accessible.role: Accessible.Graphic
    Accessible.name: semanticLabel
    Accessible.ignored: semanticLabel.length === 0

    CatalogSourceMark {
        id: mark

        width: root.width
        height: root.height
        sourceId: root.sourceId
        color: root.color
    }
}
