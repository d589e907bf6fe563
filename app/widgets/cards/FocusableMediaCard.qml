import QtQuick
import Zorvan

// A media card in a grid or result list driven by keys as well as the
// pointer: select opens it, a long select or the menu key opens its context
// menu, the arrows go to the host's callbacks when given. The card draws its
// own border; the wrapper scales it (and adds a glow to full-bleed cards).
FocusableWrapper {
    id: root

    required property MediaCardState card
    // The TV layout centres the focused card in its view; elsewhere the view
    // moves only once the card leaves its middle band.
    property bool tvLayout: root.tvMode
    property bool accessibleNavigation: false
    readonly property bool fullBleed: card.presentation === MediaCardState.Presentation.fullBleed

    selectLongPress: true
    delegateFocusBorder: true
    autoScroll: true
    scrollOnlyNearEdges: FocusableMediaCardRules.scrollOnlyNearEdges(tvLayout)
    borderRadius: 8
    focusScale: FocusableMediaCardRules.focusScale(fullBleed)
    useFocusGlow: fullBleed
    semanticLabel: card.semanticLabel
    semanticValue: card.semanticValue
    Accessible.ignored: !FocusableMediaCardRules.inAccessibilityTree(tvLayout, accessibleNavigation)

    onSelect: card.handleTap()
    onLongPress: card.showContextMenu()

    MediaCard {
        width: root.width
        height: root.height
        card: root.card
        keyboardMode: root.keyboardMode
    }
}
