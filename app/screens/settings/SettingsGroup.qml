import QtQuick
import Zorvan

// A titled group of settings rows: the title above, the rows as rounded
// cards with a small gap between them, inside `horizontalInset` on either side.
Column {
    id: root

    property string title
    property real horizontalInset: 16
    default property alias rows: cards.data

    spacing: 8

    Text {
        x: root.horizontalInset
        visible: root.title.length > 0
        text: root.title
        color: FocusTheme.textMuted
        font.pixelSize: 13
        font.weight: Font.DemiBold
    }
    Column {
        id: cards

        x: root.horizontalInset
        width: root.width - 2 * root.horizontalInset
        spacing: 2
    }
}
