/*
 * Checks the main screen's decisions as plain function calls, with no window, state object or
 * event loop. Tabs, content geometry, the root Escape, profile invalidation, offline switching and
 * the library picker each get their inputs as arguments, and the result is compared with a
 * written-out value. Where the cases form a table, a loop runs them under SCOPED_TRACE, so a
 * failure names its case.
 */
#include "app/screens/main/main_screen_policy.h"

#include "app/keys/key_event.h"
#include "app/utils/enum_names.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

using enum NavigationTabId;

// Turns tab ids into their names, so a failed comparison of two lists prints readable words; the
// order is kept and therefore compared too.
QStringList tabNames(const QList<NavigationTabId> &tabs)
{
    QStringList out;
    for (NavigationTabId tab : tabs)
        out << enumName(tab);
    return out;
}

TEST(MainScreenTabs, VisibleAndDefaultTabsFollowAvailabilityAndTheStartupSection)
{
    struct Case
    {
        const char *name;
        TabAvailability availability;
        std::optional<NavigationTabId> preferred;
        QList<NavigationTabId> visible;
        NavigationTabId defaultTab;
    };
    // The preferred tab counts only while it is visible: explore is asked for with showExplore
    // unset, so the default stays discover. Offline overrides everything else, so live TV and
    // explore vanish even with their flags set, and a preference for search yields downloads.
    const Case cases[] = {
            {"online, nothing extra", {}, std::nullopt, {discover, libraries, search, downloads, settings}, discover},
            {"live TV and explore in display order",
             {.showExplore = true, .hasLiveTv = true},
             std::nullopt,
             {discover, libraries, liveTv, explore, search, downloads, settings},
             discover},
            {"preferred search", {}, search, {discover, libraries, search, downloads, settings}, search},
            {"preferred explore not yet visible",
             {},
             explore,
             {discover, libraries, search, downloads, settings},
             discover},
            {"preferred live TV visible",
             {.hasLiveTv = true},
             liveTv,
             {discover, libraries, liveTv, search, downloads, settings},
             liveTv},
            {"offline keeps downloads and settings and wins over the preference",
             {.showExplore = true, .hasLiveTv = true, .isOffline = true},
             search,
             {downloads, settings},
             downloads},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tabNames(visibleTabIds(c.availability)), tabNames(c.visible));
        EXPECT_EQ(defaultTabFor(c.availability, c.preferred), c.defaultTab);
    }
    // A visible tab is kept, a hidden one falls back to the default.
    EXPECT_EQ(normalizeTabFor(settings, {.isOffline = true}, std::nullopt), settings);
    // Offline leaves only downloads and settings, so libraries is hidden and the offline default,
    // downloads, takes its place.
    EXPECT_EQ(normalizeTabFor(libraries, {.isOffline = true}, std::nullopt), downloads);
    // Explore is hidden here, and the fallback respects the preference: search rather than
    // discover.
    EXPECT_EQ(normalizeTabFor(explore, {}, search), search);
}

TEST(MainScreenTabs, LiveTvComesFromServersOrAnEnabledIptvController)
{
    // The second argument is three-valued: an absent value counts like false, and either source
    // alone is enough for true.
    EXPECT_TRUE(computeHasLiveTv(true, std::nullopt));
    EXPECT_TRUE(computeHasLiveTv(false, true));
    EXPECT_FALSE(computeHasLiveTv(false, false));
    EXPECT_FALSE(computeHasLiveTv(false, std::nullopt));
}

TEST(MainScreenTabs, NeighbourTabsWrapAroundAndNeedTheSelectionVisible)
{
    const QList<NavigationTabId> tabs = {discover, libraries, search, downloads, settings};
    // The step runs over the given list, not over the enum: one past settings, the last entry, is
    // discover, and one before discover is settings. A selection missing from the list has no
    // neighbour, so the result is empty rather than a guess.
    EXPECT_EQ(neighbourTab(tabs, settings, 1), discover);
    EXPECT_EQ(neighbourTab(tabs, discover, -1), settings);
    EXPECT_EQ(neighbourTab(tabs, libraries, 1), search); // live TV hidden
    EXPECT_EQ(neighbourTab(tabs, liveTv, 1), std::nullopt);
}

TEST(MainScreenTabs, PhoneBarDropsSettingsUnlessOfflineOrSelected)
{
    const QList<NavigationTabId> online = {discover, libraries, search, downloads, settings};
    EXPECT_EQ(mainScreenBottomNavigationTabs(discover, false, false, online), online);
    EXPECT_EQ(tabNames(mainScreenBottomNavigationTabs(discover, true, false, online)),
              tabNames({discover, libraries, search, downloads}));
    // Settings stays in the bar while it is the selected tab, so the selection is never without an
    // entry.
    EXPECT_EQ(mainScreenBottomNavigationTabs(settings, true, false, online), online);
    // Downloads is selected here, so it is the third argument, offline, that keeps settings in the
    // bar.
    EXPECT_EQ(mainScreenBottomNavigationTabs(downloads, true, true, {downloads, settings}),
              (QList<NavigationTabId>{downloads, settings}));
}

TEST(MainScreenLayout, ContentSitsBesideTheRailAndNeverGetsANegativeWidth)
{
    struct Case
    {
        const char *name;
        bool pinned;
        bool focused;
        bool tv;
        double maxWidth;
        ContentLayout expected;
    };
    // The left edge follows the target width, while the content width is the maximum less the
    // resting width. Unpinned with focus, that is left 220 and width 1280 - 80 = 1200, so the
    // content ends at 1420 and its right 140 lie outside. Pinned, both widths are 220, which
    // leaves 1060. At a maximum of 100 the difference would be -120 and is held at 0.
    const Case cases[] = {
            {"collapsed", false, false, false, 1280, {80, 1200}},
            {"rail focused: slides, keeps its width", false, true, false, 1280, {220, 1200}},
            {"pinned", true, false, false, 1280, {220, 1060}},
            {"pinned and focused moves nothing", true, true, false, 1280, {220, 1060}},
            {"TV collapsed rail", false, false, true, 1280, {48, 1232}},
            {"narrower than the resting width", true, false, false, 100, {220, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mainScreenSideNavigationContentLayout(sideNavigationTargetWidth(c.pinned, c.focused, c.tv),
                                                        sideNavigationRestingWidth(c.pinned, c.tv), c.maxWidth),
                  c.expected);
    }
}

TEST(MainScreenKeys, RootEscapeNeedsAKeyboardEscapeOnTheFirstTabOfTheCurrentRoute)
{
    // The first call meets every condition; each later one changes a single argument, so each
    // condition is shown to be needed by itself. The last swaps the key for a gamepad's B.
    EXPECT_TRUE(shouldHandleDesktopRootEscape(true, true, true, Qt::Key_Escape));
    EXPECT_FALSE(shouldHandleDesktopRootEscape(false, true, true, Qt::Key_Escape));
    EXPECT_FALSE(shouldHandleDesktopRootEscape(true, false, true, Qt::Key_Escape));
    EXPECT_FALSE(shouldHandleDesktopRootEscape(true, true, false, Qt::Key_Escape));
    EXPECT_FALSE(shouldHandleDesktopRootEscape(true, true, true, AppKeys::gamepadB));
}

TEST(MainScreenProfiles, InvalidationOnlyWhenTheSameProfileFinishesBinding)
{
    const std::optional<QString> a = QStringLiteral("a"), b = QStringLiteral("b");
    // Only the step of the flag from false to true for an unchanged profile invalidates. A flag
    // that was already true, one still false, or a different profile gives none.
    EXPECT_EQ(profileInvalidationAction(a, false, a, true), ProfileInvalidationAction::invalidateNow);
    EXPECT_EQ(profileInvalidationAction(a, true, a, true), ProfileInvalidationAction::none);
    EXPECT_EQ(profileInvalidationAction(a, false, a, false), ProfileInvalidationAction::none);
    EXPECT_EQ(profileInvalidationAction(b, false, a, true), ProfileInvalidationAction::none);
    // Two absent profiles compare as equal, so finishing without a profile invalidates as well.
    EXPECT_EQ(profileInvalidationAction(std::nullopt, false, std::nullopt, true),
              ProfileInvalidationAction::invalidateNow);
}

TEST(MainScreenOffline, TabBookkeepingAcrossOfflineMode)
{
    const TabAvailability online{}, offline{.isOffline = true};
    struct Case
    {
        const char *name;
        OfflineTabState before;
        bool entering;
        OfflineTabState expected;
    };
    // Each state reads as the selected tab, the tab remembered from online use, and whether the
    // switch to downloads was automatic. Going back online restores the remembered tab only if
    // that flag is set and the user is still on downloads. With nothing remembered, as after an
    // offline start, the online default discover is taken. The flag is false after every return.
    const Case cases[] = {
            {"libraries, network lost: to downloads",
             {libraries, libraries, false},
             true,
             {downloads, libraries, true}},
            {"settings, network lost: stays", {settings, settings, false}, true, {settings, settings, false}},
            {"downloads, network lost: no automatic switch",
             {downloads, downloads, false},
             true,
             {downloads, downloads, false}},
            {"network back after the automatic switch: the tab before",
             {downloads, libraries, true},
             false,
             {libraries, libraries, false}},
            {"network back after the user chose settings: stays",
             {settings, libraries, false},
             false,
             {settings, libraries, false}},
            {"opened offline, first server online: discover",
             {downloads, std::nullopt, true},
             false,
             {discover, std::nullopt, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The availability passed is that of the mode being entered, not of the one being left.
        EXPECT_EQ(offlineTabTransition(c.before, c.entering, c.entering ? offline : online, std::nullopt), c.expected);
    }
}

// Sets only the two fields that the global key is made of; server s1 with id 1 gives s1:1.
MediaLibrary libraryOn(const QString &server, const QString &id)
{
    MediaLibrary lib;
    lib.serverId = server;
    lib.id = id;
    return lib;
}

TEST(MainScreenLibraries, QuickPickerListsTheLibrariesThatAreNotHidden)
{
    // Within this test the name means this list and hides the tab enumerator. The first and last
    // entries share the id 1 on different servers, so only the global key tells them apart.
    const QList<MediaLibrary> libraries = {libraryOn("s1", "1"), libraryOn("s1", "2"), libraryOn("s2", "1")};
    // Without a hidden set the picker is loading even though the last argument is false, and it
    // lists nothing, so a hidden library cannot show up for a moment.
    const LibraryQuickPickerContent waiting = libraryQuickPickerContent(libraries, std::nullopt, false);
    EXPECT_TRUE(waiting.loading);
    EXPECT_TRUE(waiting.libraries.isEmpty());
    EXPECT_FALSE(waiting.allHidden);

    // Hiding s1:2 leaves s1:1 and s2:1 in their order. The last argument keeps the loading mark on
    // while the known libraries are already listed.
    const LibraryQuickPickerContent shown =
            libraryQuickPickerContent(libraries, QSet<QString>{libraries[1].globalKey()}, true);
    EXPECT_TRUE(shown.loading);
    ASSERT_EQ(shown.libraries.size(), 2);
    EXPECT_EQ(shown.libraries[1].globalKey(), libraries[2].globalKey());

    QSet<QString> all;
    for (const MediaLibrary &lib : libraries)
        all.insert(lib.globalKey());
    EXPECT_TRUE(libraryQuickPickerContent(libraries, all, false).allHidden);
    // Having no libraries at all is not the same as having hidden them all.
    EXPECT_FALSE(libraryQuickPickerContent({}, QSet<QString>{}, false).allHidden);
}

} // namespace
} // namespace zorvan
