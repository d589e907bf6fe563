#pragma once

#include "app/keys/key_event.h"
#include "app/media/items/media_hub.h"
#include "app/profiles/profile.h"
#include "app/services/settings/settings_enums.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace zorvan {

// The three inputs that decide which tabs the main screen shows.
struct TabAvailability
{
    bool showExplore = false;
    bool hasLiveTv = false;
    bool isOffline = false;
};

// The visible tab ids in display order (NavigationTab::getVisibleTabs).
QList<NavigationTabId> visibleTabIds(const TabAvailability &availability);
// The tab the main screen starts on or falls back to (NavigationTab::resolveDefaultTab):
// downloads when offline, else `preferred` when visible, else the first visible tab.
NavigationTabId defaultTabFor(const TabAvailability &availability, std::optional<NavigationTabId> preferred);
// `tab` when visible, else the default tab.
NavigationTabId normalizeTabFor(NavigationTabId tab, const TabAvailability &availability,
                                std::optional<NavigationTabId> preferred);

// Live TV shows when a visible online server offers it, else when an IPTV
// controller exists with the IPTV feature on (`iptvEnabled` none: no controller).
bool computeHasLiveTv(bool serversOfferLiveTv, std::optional<bool> iptvEnabled);

// Escape from a keyboard on the first tab of the current main screen route
// only leaves full screen; it never leads to the exit hint.
bool shouldHandleDesktopRootEscape(bool isRouteCurrent, bool isFirstTabSelected, bool isKeyboardEvent, int logicalKey);

// Where the content goes beside the side navigation rail: left at the rail's
// target width, as wide as the layout minus the rail's resting width (never
// below 0), so the content only slides while the rail widens.
struct ContentLayout
{
    double left = 0;
    double width = 0;
    friend bool operator==(const ContentLayout &, const ContentLayout &) = default;
};
ContentLayout mainScreenSideNavigationContentLayout(double targetWidth, double restingWidth, double maxWidth);

// Widths of the side navigation rail: 220 expanded, collapsed 48 on TV, else 80.
// 220 while pinned open or focused, else the collapsed width.
double sideNavigationTargetWidth(bool pinned, bool sidebarFocused, bool isTv);
// 220 while pinned open, else the collapsed width.
double sideNavigationRestingWidth(bool pinned, bool isTv);

// The phone bar's tabs: on a phone `settings` only shows offline or while selected.
QList<NavigationTabId> mainScreenBottomNavigationTabs(NavigationTabId selected, bool isMobile, bool isOffline,
                                                      const QList<NavigationTabId> &visibleTabs);

// `invalidateNow` when a binding of the same profile that was running has ended.
ProfileInvalidationAction profileInvalidationAction(const std::optional<QString> &currentProfileId, bool bindingNow,
                                                    const std::optional<QString> &previousProfileId,
                                                    bool bindingBefore);

// The visible tab after (+1) or before (-1) `selected`, wrapping around; none
// when `selected` is not visible.
std::optional<NavigationTabId> neighbourTab(const QList<NavigationTabId> &visibleTabs, NavigationTabId selected,
                                            int step);

// The tab bookkeeping of a switch into or out of offline mode.
struct OfflineTabState
{
    NavigationTabId selectedTab = NavigationTabId::discover;
    std::optional<NavigationTabId> lastOnlineTab;
    bool autoSwitchedToDownloads = false;
    friend bool operator==(const OfflineTabState &, const OfflineTabState &) = default;
};
// `before` is the state while in the old mode; `availability` the flags of the
// new mode; `preferred` the start-up section.
OfflineTabState offlineTabTransition(const OfflineTabState &before, bool enteringOffline,
                                     const TabAvailability &availability, std::optional<NavigationTabId> preferred);

// What the library quick picker lists: the libraries without the hidden ones
// in the provider's order; while the hidden keys are not loaded, nothing and
// "loading". `allHidden` tells which empty message applies: "All libraries are
// hidden" when the provider has libraries, else "No libraries found".
struct LibraryQuickPickerContent
{
    QList<MediaLibrary> libraries;
    bool loading = false;
    bool allHidden = false;
};
LibraryQuickPickerContent libraryQuickPickerContent(const QList<MediaLibrary> &libraries,
                                                    const std::optional<QSet<QString>> &hiddenKeys,
                                                    bool librariesLoading);

} // namespace zorvan
