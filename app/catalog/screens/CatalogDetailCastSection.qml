import QtQuick
import Zorvan

// The entry's people under "Characters" (anime sources) or "Cast": one strip
// that is a single focus stop, its Up and Down handed to the bands around it
// by the page's focus model. The people are not opened.
Column {
    id: root

    required property CatalogItemDetailScreenState state
    readonly property CastMemberStripState strip: strip

    spacing: 12

    Text {
        width: root.width
        text: root.state.lowerSections.castHeading
        color: FocusTheme.text
        font.pixelSize: 18
        font.weight: Font.DemiBold
        elide: Text.ElideRight
        textFormat: Text.PlainText
    }

    CastMemberStrip {
        id: strip

        objectName: "catalog_cast_row"
        width: root.width
        height: stripHeight
        Component.onCompleted: root.state.lowerSections.attachCastStrip(strip)
    }
}
