import QtQuick
import Zorvan

// The mark of a catalog source, by its id ("plex", "trakt", "mal", "anilist",
// "simkl", "seerr", "mdblist"): a monogram inside a ring or a rounded square,
// drawn in `color` at `size` × `size`, so a mark inside a row or a button
// takes the colour its icons have there. An unknown id draws nothing and
// takes no space.
Item {
    id: root

    property string sourceId: ""
    property real size: 24
    property color color: FocusTheme.text
    property string semanticLabel: ""

    // The shape and letters of each source's mark.
    readonly property var marks: ({
            "plex": { "letters": "P", "round": false },
            "trakt": { "letters": "T", "round": true },
            "mal": { "letters": "MAL", "round": false },
            "anilist": { "letters": "A", "round": false },
            "simkl": { "letters": "S", "round": true },
            "seerr": { "letters": "Se", "round": true },
            "mdblist": { "letters": "MDB", "round": false }
        })
    readonly property var mark: marks[sourceId] !== undefined ? marks[sourceId] : null
    readonly property bool hasMark: mark !== null

    objectName: "catalogSourceLogo"
    visible: hasMark
    width: hasMark ? size : 0
    height: hasMark ? size : 0
    implicitWidth: width
    implicitHeight: height

    Accessible.role: Accessible.Graphic
    Accessible.name: semanticLabel
    Accessible.ignored: semanticLabel.length === 0

    Rectangle {
        anchors.fill: parent
        anchors.margins: root.size * 0.04
        radius: root.mark && root.mark.round ? width / 2 : width * 0.26
        color: "transparent"
        border.color: root.color
        border.width: Math.max(1, root.size * 0.09)
    }

    Text {
        anchors.centerIn: parent
        readonly property int count: root.mark ? root.mark.letters.length : 1
        text: root.mark ? root.mark.letters : ""
        color: root.color
        font.family: FocusTheme.fontFamily
        font.weight: Font.Black
        font.pixelSize: Math.max(1, root.size * (count >= 3 ? 0.3 : count === 2 ? 0.4 : 0.54))
        font.letterSpacing: count >= 3 ? -0.02 * root.size : 0
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
        Accessible.ignored: true
    }
}
