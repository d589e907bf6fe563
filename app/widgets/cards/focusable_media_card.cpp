/*
 * Derives the focus wrapper's settings from the card's look and the platform in one function,
 * which the QML-facing methods call so that both sides share the same rules. Each of those methods
 * fills the arguments that its own answer does not depend on with false.
 */
#include "app/widgets/cards/focusable_media_card.h"

namespace zorvan {

FocusableMediaCardOptions focusableMediaCardOptions(bool fullBleedImage, bool disableScale, bool tvLayout,
                                                    bool accessibleNavigation)
{
    // focusScale keeps its 1.02 or 1.03 even when disableScale is set, so a user of the struct has
    // to check that flag as well.
    return {.focusScale = fullBleedImage ? 1.03 : 1.02,
            .useFocusGlow = fullBleedImage,
            .disableScale = disableScale,
            .scrollOnlyNearEdges = !tvLayout,
            .inAccessibilityTree = !tvLayout || accessibleNavigation};
}

double FocusableMediaCardRules::focusScale(bool fullBleedImage) const
{
    return focusableMediaCardOptions(fullBleedImage, false, false, false).focusScale;
}

bool FocusableMediaCardRules::scrollOnlyNearEdges(bool tvLayout) const
{
    return focusableMediaCardOptions(false, false, tvLayout, false).scrollOnlyNearEdges;
}

bool FocusableMediaCardRules::inAccessibilityTree(bool tvLayout, bool accessibleNavigation) const
{
    return focusableMediaCardOptions(false, false, tvLayout, accessibleNavigation).inAccessibilityTree;
}

} // namespace zorvan
