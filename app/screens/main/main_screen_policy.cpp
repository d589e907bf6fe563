/*
 * Holds the main screen's decisions as free functions that keep no state: which tabs show, how
 * wide rail and content are, what a key press or profile change leads to. Callers pass in the
 * present flags and get a value back. The switch between online and offline runs through
 * normalizeTabFor, which checks a tab against the visible ones and falls back on the default tab.
 */
#include "app/screens/main/main_screen_policy.h"

#include "app/navigation/navigation_tabs.h"
#include "app/widgets/bars/side_navigation_rail.h"

#include <algorithm>

namespace zorvan {

QList<NavigationTabId> visibleTabIds(const TabAvailability &availability)
{
    QList<NavigationTabId> ids;
    for (const NavigationTab &tab :
         NavigationTab::getVisibleTabs(availability.showExplore, availability.hasLiveTv, availability.isOffline))
        ids.append(tab.id);
    return ids;
}

NavigationTabId defaultTabFor(const TabAvailability &availability, std::optional<NavigationTabId> preferred)
{
    return NavigationTab::resolveDefaultTab(availability.showExplore, availability.hasLiveTv, availability.isOffline,
                                            preferred);
}

NavigationTabId normalizeTabFor(NavigationTabId tab, const TabAvailability &availability,
                                std::optional<NavigationTabId> preferred)
{
    return visibleTabIds(availability).contains(tab) ? tab : defaultTabFor(availability, preferred);
}

bool computeHasLiveTv(bool serversOfferLiveTv, std::optional<bool> iptvEnabled)
{
    if (serversOfferLiveTv)
        return true;
    return iptvEnabled.value_or(false);
}

bool shouldHandleDesktopRootEscape(bool isRouteCurrent, bool isFirstTabSelected, bool isKeyboardEvent, int logicalKey)
{
    return isKeyboardEvent && logicalKey == Qt::Key_Escape && isRouteCurrent && isFirstTabSelected;
}

ContentLayout mainScreenSideNavigationContentLayout(double targetWidth, double restingWidth, double maxWidth)
{
    // Example with an unpinned, focused rail off TV and a layout 1280 wide: left is 220 and width
    // is 1280 - 80 = 1200. The content keeps its width and its right end slides 140 past the edge
    // instead of being laid out again.
    return {.left = targetWidth, .width = std::max(0.0, maxWidth - restingWidth)};
}

double sideNavigationTargetWidth(bool pinned, bool sidebarFocused, bool isTv)
{
    return pinned || sidebarFocused ? kRailExpandedWidth : SideNavigationRailState::collapsedWidthFor(isTv);
}

double sideNavigationRestingWidth(bool pinned, bool isTv)
{
    // Focus plays no part here, unlike in the target width; that keeps the content width steady
    // while the rail opens and closes.
    return pinned ? kRailExpandedWidth : SideNavigationRailState::collapsedWidthFor(isTv);
}

QList<NavigationTabId> mainScreenBottomNavigationTabs(NavigationTabId selected, bool isMobile, bool isOffline,
                                                      const QList<NavigationTabId> &visibleTabs)
{
    // The selected tab has to stay in the list, so settings is dropped only while another tab is
    // selected.
    if (!isMobile || isOffline || selected == NavigationTabId::settings)
        return visibleTabs;
    QList<NavigationTabId> tabs = visibleTabs;
    tabs.removeAll(NavigationTabId::settings);
    return tabs;
}

ProfileInvalidationAction profileInvalidationAction(const std::optional<QString> &currentProfileId, bool bindingNow,
                                                    const std::optional<QString> &previousProfileId, bool bindingBefore)
{
    // A change of profile gives none even if a binding ended with it. Two empty ids compare equal,
    // so they count as the same profile.
    if (currentProfileId == previousProfileId && bindingBefore && !bindingNow)
        return ProfileInvalidationAction::invalidateNow;
    return ProfileInvalidationAction::none;
}

std::optional<NavigationTabId> neighbourTab(const QList<NavigationTabId> &visibleTabs, NavigationTabId selected,
                                            int step)
{
    const qsizetype index = visibleTabs.indexOf(selected);
    if (index < 0)
        return std::nullopt;
    const qsizetype n = visibleTabs.size();
    // In C++ the remainder of a negative number is negative, hence the added n: index 0, step -1
    // and 4 tabs give -1, then 3, the last tab. The list holds `selected` here, so n is at least
    // 1.
    return visibleTabs.at(((index + step) % n + n) % n);
}

OfflineTabState offlineTabTransition(const OfflineTabState &before, bool enteringOffline,
                                     const TabAvailability &availability, std::optional<NavigationTabId> preferred)
{
    OfflineTabState after = before;
    const NavigationTabId previous = before.selectedTab;
    if (enteringOffline) {
        after.lastOnlineTab = previous;
        after.selectedTab = normalizeTabFor(previous, availability, preferred);
        // The flag marks a forced move only: someone already on downloads chose it and stays there
        // when back online.
        after.autoSwitchedToDownloads =
                previous == NavigationTabId::downloads ? false : after.selectedTab == NavigationTabId::downloads;
    } else {
        // After a forced move from libraries to downloads this leads back to libraries; without
        // one, the tab selected while offline is kept if it is visible online.
        const NavigationTabId target =
                before.autoSwitchedToDownloads ? before.lastOnlineTab.value_or(NavigationTabId::discover) : previous;
        after.selectedTab = normalizeTabFor(target, availability, preferred);
        after.autoSwitchedToDownloads = false;
    }
    return after;
}

LibraryQuickPickerContent libraryQuickPickerContent(const QList<MediaLibrary> &libraries,
                                                    const std::optional<QSet<QString>> &hiddenKeys,
                                                    bool librariesLoading)
{
    // Keys not loaded differ from an empty set, which hides nothing; listing now would briefly
    // show hidden libraries.
    if (!hiddenKeys)
        return {.loading = true};
    // allHidden is set even when some libraries stay visible, so it means something only while the
    // resulting list is empty.
    LibraryQuickPickerContent content{.loading = librariesLoading, .allHidden = !libraries.isEmpty()};
    for (const MediaLibrary &library : libraries) {
        if (!hiddenKeys->contains(library.globalKey()))
            content.libraries.append(library);
    }
    return content;
}

} // namespace zorvan
