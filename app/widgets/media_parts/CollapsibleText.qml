import QtQuick
import Zorvan

// A long description cut to `maxLines` with a "···" badge; select, a tap or a
// click expands and collapses it. A text that fits is plain (or a focusable
// element without a select action when keys were given).
FocusableWrapper {
    id: root

    property alias text: state.text
    property alias maxLines: state.maxLines
    property font font
    property color color: FocusTheme.text
    property bool compact: false
    property bool suppressSemantics: false
    // Set by hosts that handle arrows here: then a text that fits stays focusable.
    property bool hasKeyCallbacks: false
    readonly property alias expanded: state.expanded
    readonly property alias overflows: state.overflows
    signal overflowReported(bool overflows)

    implicitHeight: label.implicitHeight
    borderRadius: 8
    // The frame lies around the text, clear of its letters, and the text
    // keeps its place: a whole block scaled would move its first letters
    // under the frame and past the page's margins.
    chromeOutset: 8
    disableScale: true
    autoScroll: true
    canRequestFocus: state.overflows || hasKeyCallbacks
    semanticLabel: suppressSemantics || !state.overflows ? ""
                   : (state.expanded ? Texts.current.accessibility.collapseText : Texts.current.accessibility.expandText)

    onSelect: state.toggleExpanded()

    CollapsibleTextState {
        id: state

        font: root.font
        availableWidth: root.width
        onOverflowChanged: overflows => root.overflowReported(overflows)
    }

    Text {
        id: label

        width: root.width
        text: state.shownText
        font: root.font
        color: root.color
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        rightPadding: state.overflows && !state.expanded ? 54 : 0

        Rectangle {
            visible: state.overflows && !state.expanded
            x: label.width - 54 + 6
            y: root.compact ? label.height - height : label.height - label.font.pixelSize * 1.3
            width: badge.implicitWidth + 12
            height: badge.implicitHeight + (root.compact ? 0 : 4)
            radius: root.compact ? 8 : 10
            color: Qt.rgba(FocusTheme.text.r, FocusTheme.text.g, FocusTheme.text.b, 0.12)

            Text {
                id: badge

                anchors.centerIn: parent
                text: "···"
                font.bold: true
                font.pixelSize: root.compact ? 10 : 12
                color: root.color
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        enabled: state.overflows
        cursorShape: Qt.PointingHandCursor
        onClicked: state.toggleExpanded()
    }
}
