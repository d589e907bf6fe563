/*
 * Answers the top bars' questions about going back by looking up the navigator above an item at
 * the moment of the call; a null item or no navigator counts as nothing to pop.
 */
#include "app/widgets/bars/desktop_app_bar.h"

#include "app/navigation/navigator.h"

namespace zorvan {

bool DesktopAppBarSections::impliesBackButton(bool hasLeading, bool automaticallyImplyLeading, bool canPop)
{
    return !hasLeading && automaticallyImplyLeading && canPop;
}

bool DesktopAppBarSections::impliesBackButton(QQuickItem *context, bool hasLeading, bool automaticallyImplyLeading)
{
    Navigator *navigator = context ? Navigator::of(context) : nullptr;
    return impliesBackButton(hasLeading, automaticallyImplyLeading, navigator && navigator->canPop());
}

Navigator *DesktopAppBarSections::navigatorOf(QQuickItem *context)
{
    return context ? Navigator::of(context) : nullptr;
}

// Passes on the answer of maybePop(), and is false as well when there is no navigator to ask.
bool DesktopAppBarSections::popNearest(QQuickItem *context)
{
    Navigator *navigator = context ? Navigator::of(context) : nullptr;
    return navigator && navigator->maybePop();
}

QString DesktopAppBarSections::topBarKey(bool fullscreen)
{
    return fullscreen ? QStringLiteral("desktop_top_bar_true") : QStringLiteral("desktop_top_bar_false");
}

} // namespace zorvan
