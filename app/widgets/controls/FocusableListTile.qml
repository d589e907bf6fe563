import QtQuick
import Zorvan

// A list row the D-pad can reach: leading, title and subtitle, trailing. It
// scrolls to the middle of its list when it takes the focus in keyboard mode;
// Select or a tap runs `tapped`, a long press `longPressed`.
FocusableWrapper {
    id: root

    property string title
    property string subtitle
    property Component leading: null
    property Component trailing: null
    property bool dense: false
    property bool selected: false
    property real horizontalPadding: 16
    property real verticalPadding: dense ? 4 : 8
    property real titleGap: 16
    property real minLeadingWidth: 24
    property bool activatable: true
    property int titleWeight: Font.Normal
    property color titleColor: FocusTheme.text
    // Drawn below the title in place of the subtitle text (a server label, say).
    property Component subtitleComponent: null
    property int subtitleMaxLines: 1
    property real subtitleOpacity: 1
    signal tapped
    signal longPressed

    implicitWidth: 320
    implicitHeight: Math.max(dense ? 40 : 56, texts.implicitHeight + 2 * verticalPadding)
    borderRadius: 12
    useBackgroundFocus: true
    focusRing: true
    autoScroll: true
    disableScale: true
    canRequestFocus: enabled
    semanticLabel: title
    onSelect: root.tapped()
    onLongPress: root.longPressed()

    Rectangle {
        width: root.width
        height: root.height
        radius: root.borderRadius
        color: root.selected ? Qt.rgba(FocusTheme.text.r, FocusTheme.text.g, FocusTheme.text.b, 0.12) : "transparent"

        // The leading item keeps its own size, centred in a box at least
        // `minLeadingWidth` wide: resized by its loader, a glyph's text would
        // re-enter the loader's width through its own relayout.
        Item {
            id: leadingItem

            x: root.horizontalPadding
            anchors.verticalCenter: parent.verticalCenter
            width: leadingLoader.item ? Math.max(root.minLeadingWidth, leadingLoader.width) : 0
            height: leadingLoader.height

            // Placed from its own width only: a loader moved by its box
            // would update its implicit size while the box's width is set.
            Loader {
                id: leadingLoader

                x: Math.max(0, (root.minLeadingWidth - width) / 2)
                sourceComponent: root.leading
            }
        }
        Column {
            id: texts

            x: leadingItem.x + leadingItem.width + (root.leading ? root.titleGap : 0)
            width: parent.width - x - trailingItem.width - root.horizontalPadding
            anchors.verticalCenter: parent.verticalCenter

            Text {
                width: parent.width
                text: root.title
                color: root.titleColor
                font.pixelSize: root.dense ? 14 : 16
                font.weight: root.titleWeight
                elide: Text.ElideRight
            }
            Text {
                width: parent.width
                visible: root.subtitle.length > 0
                text: root.subtitle
                color: FocusTheme.textMuted
                opacity: root.subtitleOpacity
                font.pixelSize: 13
                elide: Text.ElideRight
                wrapMode: root.subtitleMaxLines > 1 ? Text.Wrap : Text.NoWrap
                maximumLineCount: root.subtitleMaxLines
            }
            Loader {
                width: parent.width
                active: root.subtitleComponent !== null
                visible: active
                sourceComponent: root.subtitleComponent
            }
        }
        Loader {
            id: trailingItem

            anchors.right: parent.right
            anchors.rightMargin: root.horizontalPadding
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: root.trailing
        }
        ClickableCursor {
            anchors.fill: parent
            clickable: root.enabled && root.activatable
        }
        TapHandler {
            enabled: root.enabled
            onTapped: root.tapped()
            onLongPressed: root.longPressed()
        }
    }
}
