/*
 * Checks which navigation tabs are shown, which one is opened first, what the table holds for each
 * and how wide the floating bar becomes. Three flags decide the visible set, and a preferred tab
 * counts only if it is in that set. The same set is what gets turned into maps for QML. No window
 * is needed: the functions take plain values, and the labels take their texts from a
 * `LocaleSettings`.
 */
#include "app/i18n/locale_settings.h"
#include "app/navigation/navigation_tabs.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zorvan {
namespace {

using Id = NavigationTabId;

// Cuts the tabs down to their ids in the order given, so one comparison checks both membership and
// order.
QList<Id> tabIds(const QList<NavigationTab> &tabs)
{
    QList<Id> result;
    for (const NavigationTab &tab : tabs)
        result.append(tab.id);
    return result;
}

TEST(NavigationTabsTest, VisibleTabsFollowTheFlagsInTableOrder)
{
    struct Case
    {
        const char *name;
        bool showExplore;
        bool hasLiveTv;
        bool isOffline;
        QList<Id> visible;
    };
    // Live TV and explore each hang on a flag of their own and keep their place between libraries
    // and search. Offline overrules both: the last case has all flags on and is left with two
    // tabs.
    const Case cases[] = {
            {"everything",
             true,
             true,
             false,
             {Id::discover, Id::libraries, Id::liveTv, Id::explore, Id::search, Id::downloads, Id::settings}},
            {"no live TV, no catalog",
             false,
             false,
             false,
             {Id::discover, Id::libraries, Id::search, Id::downloads, Id::settings}},
            {"live TV only",
             false,
             true,
             false,
             {Id::discover, Id::libraries, Id::liveTv, Id::search, Id::downloads, Id::settings}},
            {"offline keeps downloads and settings", true, true, true, {Id::downloads, Id::settings}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tabIds(NavigationTab::getVisibleTabs(c.showExplore, c.hasLiveTv, c.isOffline)), c.visible);
    }
}

TEST(NavigationTabsTest, DefaultTab)
{
    struct Case
    {
        const char *name;
        bool showExplore;
        bool isOffline;
        std::optional<Id> preferred;
        Id expected;
    };
    // The preferred tab is used only while visible; otherwise the first visible one is taken.
    // Offline hides search, so the first of downloads and settings wins; explore without its flag
    // gives discover.
    const Case cases[] = {
            {"offline wins over the preferred tab", true, true, Id::search, Id::downloads},
            {"a hidden preferred tab gives the first visible", false, false, Id::explore, Id::discover},
            {"a visible preferred tab", true, false, Id::explore, Id::explore},
            {"no preferred tab online", true, false, std::nullopt, Id::discover},
            {"settings preferred", false, false, Id::settings, Id::settings},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Live TV is passed as absent in each case, so no case here may expect that tab.
        EXPECT_EQ(NavigationTab::resolveDefaultTab(c.showExplore, false, c.isOffline, c.preferred), c.expected);
    }
}

TEST(NavigationTabsTest, TableGivesIconsAndLabelsOfTheCurrentTable)
{
    i18n::LocaleSettings locale;
    const i18n::Translations &texts = locale.currentTranslations();
    const QStringList labels{"Home", "Libraries", "Live TV", "Explore", "Search", "Downloads", "Settings"};
    const QList<char32_t> icons{0xE9B2, 0xE04A, 0xE63A, 0xE87A, 0xEF7A, 0xF090, 0xE8B8};
    // Ends the test if the size differs, because the loop below indexes seven entries.
    ASSERT_EQ(navigationTabs().size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(navigationTabs()[i].label(texts), labels[qsizetype(i)]);
        EXPECT_EQ(navigationTabs()[i].icon.codePoint, icons[qsizetype(i)]);
        // The first five entries need a connection; the last two, downloads and settings, are
        // those left when offline.
        EXPECT_EQ(navigationTabs()[i].requiresOnline, i < 5);
    }
    EXPECT_EQ(navigationTab(Id::liveTv).label(texts), QStringLiteral("Live TV"));

    // The last flag is offline, so two maps come back and the first is downloads.
    const QVariantList qml = navigationTabsForQml(NavigationTab::getVisibleTabs(false, false, true), texts);
    ASSERT_EQ(qml.size(), 2);
    const QVariantMap downloads = qml[0].toMap();
    EXPECT_EQ(downloads.value("id").toInt(), int(Id::downloads));
    EXPECT_EQ(downloads.value("name").toString(), QStringLiteral("downloads"));
    EXPECT_EQ(downloads.value("label").toString(), QStringLiteral("Downloads"));
    EXPECT_FALSE(downloads.value("isLibraries").toBool());
    // Online the libraries tab is there, the one a long press works on.
    const QVariantList online = navigationTabsForQml(NavigationTab::getVisibleTabs(false, false, false), texts);
    // Looks for the flag instead of a fixed position, then checks that the map found carries the
    // libraries id.
    const auto libraries = std::find_if(online.cbegin(), online.cend(),
                                        [](const QVariant &tab) { return tab.toMap().value("isLibraries").toBool(); });
    // Must hold before `libraries` is dereferenced below.
    ASSERT_NE(libraries, online.cend());
    EXPECT_EQ(libraries->toMap().value("id").toInt(), int(Id::libraries));
}

TEST(NavigationTabsTest, PillBarIs84PerTabWithinItsParent)
{
    // Five tabs ask for 5 * 84 = 420, which fits into 1000 but is cut to a parent of 360. Two tabs
    // ask for 168.
    EXPECT_EQ(floatingPillNavBarWidth(5, 1000), 420);
    EXPECT_EQ(floatingPillNavBarWidth(5, 360), 360);
    EXPECT_EQ(floatingPillNavBarWidth(2, 1000), 168);
}

} // namespace
} // namespace zorvan
