#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/frame_scheduler.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translation_provider.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/clock.h"
#include "app/widgets/bars/side_navigation_rail.h"
#include "tests/app/focus/synthetic_key.h"
#include "tests/app/services/prefs_fixture.h"
#include "tests/app/widgets/ui_scene.h"

#include <QQuickWindow>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

using test::syntheticKey;

QStringList entryKeys(const SideNavigationRailState &rail)
{
    QStringList keys;
    for (const auto &entry : rail.entries())
        keys.append(entry.key);
    return keys;
}

MediaLibrary sideRailLibrary(const QString &id, const QString &name, const QString &server)
{
    MediaLibrary l;
    l.id = id;
    l.name = name;
    l.serverId = server;
    l.serverName = server;
    return l;
}

class SideNavigationRailTest : public ::testing::Test
{
protected:
    SideNavigationRailTest()
    {
        manager = &FocusManager::install(window, {.frames = &frames});
        window.resize(400, 800);
        rail = new SideNavigationRailState();
        rail->setParentItem(window.contentItem());
        rail->setSize(QSizeF(220, 800));
        rail->setTexts(&locale.currentTranslations());
    }
    ~SideNavigationRailTest() override { delete rail; }

    // Places a row for every key of the focus order, top to bottom, as the rail's QML does.
    void placeRows()
    {
        qreal y = 0;
        for (const QString &key : rail->focusOrder()) {
            QQuickItem *anchor = rail->focusAnchor(key);
            anchor->setParentItem(rail);
            anchor->setPosition(QPointF(12, y));
            anchor->setSize(QSizeF(196, 40));
            y += 44;
        }
    }
    QString focusedKey() const
    {
        FocusNode *node = manager->primaryFocus();
        return node ? node->debugLabel() : QString();
    }
    KeyResult key(int k) { return manager->dispatchKey(syntheticKey(k)) ? KeyResult::handled : KeyResult::ignored; }

    ManualClock clock;
    ScopedClock scopedClock{clock};
    ManualFrameScheduler frames;
    i18n::LocaleSettings locale;
    QQuickWindow window;
    FocusManager *manager = nullptr;
    SideNavigationRailState *rail = nullptr;
};

TEST_F(SideNavigationRailTest, EntriesOnlineAndOffline)
{
    EXPECT_EQ(entryKeys(*rail), (QStringList{"home", "libraries", "search", "downloads", "settings"}));
    rail->setHasLiveTv(true);
    rail->setShowExplore(true);
    EXPECT_EQ(entryKeys(*rail),
              (QStringList{"home", "libraries", "liveTv", "explore", "search", "downloads", "settings"}));
    // The now-playing entry is a TV's alone.
    rail->setHasNowPlaying(true);
    EXPECT_FALSE(entryKeys(*rail).contains("nowPlaying"));
    rail->setTv(true);
    EXPECT_EQ(entryKeys(*rail).at(1), QStringLiteral("nowPlaying"));

    rail->setOffline(true);
    EXPECT_EQ(entryKeys(*rail), (QStringList{"reconnect", "downloads", "settings"}));
    EXPECT_EQ(rail->focusOrder(), (QStringList{"reconnect", "downloads", "settings", "fullscreen"}));
    EXPECT_EQ(rail->entries().at(0).label, QStringLiteral("Reconnect"));
    EXPECT_EQ(rail->entries().at(0).icon, 0xE63Eu);

    // While reconnecting the entry shows a spinner and ignores activation.
    QSignalSpy reconnects(rail, &SideNavigationRailState::reconnect);
    rail->activate("reconnect");
    rail->setReconnecting(true);
    EXPECT_TRUE(rail->entries().at(0).busy);
    EXPECT_EQ(rail->entries().at(0).icon, 0xE627u);
    rail->activate("reconnect");
    EXPECT_EQ(reconnects.count(), 1);
}

// Offline, the reconnect entry's second line says why.
TEST_F(SideNavigationRailTest, TheReconnectEntrySaysWhyOffline)
{
    rail->setOffline(true);
    ASSERT_EQ(rail->entries().first().key, u"reconnect"_s);
    EXPECT_EQ(rail->entries().first().subtitle, u"No server is reachable"_s);
    QSignalSpy entries(rail, &SideNavigationRailState::entriesChanged);
    rail->setHasNetwork(false);
    EXPECT_EQ(entries.count(), 1);
    EXPECT_EQ(rail->entries().first().subtitle, u"No network connection"_s);
    EXPECT_EQ(rail->entriesForQml().first().toMap().value(u"subtitle"_s).toString(), u"No network connection"_s);
}

TEST_F(SideNavigationRailTest, WidthsAndLabels)
{
    EXPECT_EQ(rail->targetWidth(), 80);
    rail->setFocused(true);
    EXPECT_EQ(rail->targetWidth(), 220);
    rail->setFocused(false);
    rail->setTv(true);
    EXPECT_EQ(rail->targetWidth(), 48);
    rail->setAlwaysExpanded(true);
    EXPECT_EQ(rail->targetWidth(), 220);

    rail->setSelectedTab(int(NavigationTabId::search));
    const auto &entries = rail->entries();
    EXPECT_EQ(entries.at(0).label, QStringLiteral("Home"));
    EXPECT_FALSE(entries.at(0).selected);
    EXPECT_TRUE(entries.at(2).selected);
    EXPECT_EQ(rail->fullscreenEntry().label, QStringLiteral("Fullscreen"));
    rail->setFullscreen(true);
    EXPECT_EQ(rail->fullscreenEntry().label, QStringLiteral("Exit fullscreen"));
    EXPECT_EQ(rail->fullscreenEntry().icon, 0xE5D1u);
}

TEST_F(SideNavigationRailTest, HoverExpandsAndLeavesAfter150ms)
{
    QSignalSpy interaction(rail, &SideNavigationRailState::interactionExpandedChanged);
    rail->pointerEntered();
    EXPECT_TRUE(rail->shouldExpand());
    ASSERT_EQ(interaction.count(), 1);
    EXPECT_TRUE(interaction.at(0).at(0).toBool());

    // Out and back in within 150 ms: still expanded, nothing more reported.
    rail->pointerExited();
    clock.advance(100);
    rail->pointerEntered();
    clock.advance(200);
    EXPECT_TRUE(rail->isHovered());
    EXPECT_EQ(interaction.count(), 1);

    rail->pointerExited();
    clock.advance(149);
    EXPECT_TRUE(rail->shouldExpand());
    clock.advance(1);
    EXPECT_FALSE(rail->shouldExpand());
    ASSERT_EQ(interaction.count(), 2);
    EXPECT_FALSE(interaction.at(1).at(0).toBool());
}

TEST_F(SideNavigationRailTest, TouchExpansionEndsWithANewDestinationAfterTheFrame)
{
    QSignalSpy interaction(rail, &SideNavigationRailState::interactionExpandedChanged);
    rail->tapCollapsed();
    EXPECT_TRUE(rail->isTouchExpanded());
    EXPECT_EQ(interaction.count(), 1);

    // The current tab again: stays expanded.
    rail->setSelectedTab(int(NavigationTabId::discover));
    EXPECT_TRUE(rail->isTouchExpanded());

    rail->setSelectedTab(int(NavigationTabId::search));
    EXPECT_FALSE(rail->isTouchExpanded());
    EXPECT_EQ(interaction.count(), 1);
    frames.drawFrame();
    ASSERT_EQ(interaction.count(), 2);
    EXPECT_FALSE(interaction.at(1).at(0).toBool());

    // A tap outside ends it too; a tap on the expanded rail does nothing more.
    rail->tapCollapsed();
    rail->tapCollapsed();
    rail->tapOutside();
    EXPECT_FALSE(rail->shouldExpand());
    EXPECT_EQ(interaction.count(), 4);
}

TEST_F(SideNavigationRailTest, ActivationReportsChoices)
{
    QSignalSpy destinations(rail, &SideNavigationRailState::destinationSelected);
    QSignalSpy libraries(rail, &SideNavigationRailState::librarySelected);
    QSignalSpy fullscreen(rail, &SideNavigationRailState::toggleFullscreenRequested);
    rail->activate("home");
    rail->activate("settings");
    rail->activate("library:visible:srv:7");
    rail->activate("fullscreen");
    ASSERT_EQ(destinations.count(), 2);
    EXPECT_EQ(destinations.at(0).at(0).toInt(), int(NavigationTabId::discover));
    EXPECT_EQ(destinations.at(1).at(0).toInt(), int(NavigationTabId::settings));
    ASSERT_EQ(libraries.count(), 1);
    EXPECT_EQ(libraries.at(0).at(0).toString(), QStringLiteral("srv:7"));
    EXPECT_EQ(fullscreen.count(), 1);

    // "Libraries" opens and closes its section and leaves the tab alone.
    rail->setLibraries({sideRailLibrary("1", "Movies", "a")}, false);
    EXPECT_TRUE(rail->focusOrder().contains("library:visible:a:1"));
    rail->activate("libraries");
    EXPECT_FALSE(rail->librariesSectionExpanded());
    EXPECT_FALSE(rail->focusOrder().contains("library:visible:a:1"));
    EXPECT_EQ(destinations.count(), 2);
}

TEST_F(SideNavigationRailTest, ArrowsWalkTheFocusOrderWithoutWrapping)
{
    window.show();
    placeRows();
    rail->focusActiveItem();
    EXPECT_EQ(focusedKey().toStdString(), "nav_home");

    EXPECT_EQ(key(Qt::Key_Up), KeyResult::handled);
    EXPECT_EQ(focusedKey().toStdString(), "nav_home");
    key(Qt::Key_Down);
    EXPECT_EQ(focusedKey().toStdString(), "nav_libraries");
    for (int i = 0; i < 10; ++i)
        key(Qt::Key_Down);
    EXPECT_EQ(focusedKey().toStdString(), "nav_fullscreen");
    EXPECT_EQ(rail->lastFocusedKey(), QStringLiteral("fullscreen"));

    // Right leaves for the content; Select activates the entry.
    QSignalSpy content(rail, &SideNavigationRailState::focusContent);
    QSignalSpy fullscreen(rail, &SideNavigationRailState::toggleFullscreenRequested);
    EXPECT_EQ(key(Qt::Key_Right), KeyResult::handled);
    EXPECT_EQ(content.count(), 1);
    key(Qt::Key_Return);
    EXPECT_EQ(fullscreen.count(), 1);
}

TEST_F(SideNavigationRailTest, FocusActiveItemFallsBackAlongItsChoices)
{
    window.show();
    rail->setHasNowPlaying(true);
    rail->setTv(true);
    rail->setLibraries({sideRailLibrary("1", "Movies", "a"), sideRailLibrary("2", "Shows", "b")}, false);
    placeRows();

    // The selection: a selected library's row while the section is open.
    rail->setSelectedTab(int(NavigationTabId::libraries));
    rail->setSelectedLibraryKey("b:2");
    rail->focusActiveItem();
    EXPECT_EQ(focusedKey().toStdString(), "nav_library:visible:b:2");

    // The target key wins; a pruned target falls back to the last focused entry.
    rail->focusActiveItem("nowPlaying");
    EXPECT_EQ(focusedKey().toStdString(), "nav_nowPlaying");
    rail->focusActiveItem("search");
    EXPECT_EQ(focusedKey().toStdString(), "nav_search");
    rail->setHasNowPlaying(false);
    EXPECT_EQ(rail->lastFocusedKey().toStdString(), "search");
    rail->focusActiveItem("nowPlaying");
    EXPECT_EQ(focusedKey().toStdString(), "nav_search");

    // Offline the rows of the online entries go (their anchors leave the
    // screen): none of them qualifies, and no node is made for a missing key.
    rail->setOffline(true);
    for (const QString &key : {u"home"_s, u"search"_s, u"libraries"_s, u"library:visible:b:2"_s})
        rail->focusAnchor(key)->setParentItem(nullptr);
    rail->focusActiveItem("home");
    EXPECT_NE(focusedKey().toStdString(), "nav_home");
    EXPECT_FALSE(rail->focusTracker().contains(u"liveTv"_s));
    rail->focusActiveItem("liveTv");
    EXPECT_FALSE(rail->focusTracker().contains(u"liveTv"_s));
}

// A tab chosen while the rail has no focus (a click on the rail, a page's
// link) is where the keys come back to, not the entry used last before it;
// one chosen from the focused rail keeps that entry.
TEST_F(SideNavigationRailTest, ADestinationChosenWithoutTheRailsFocusIsWhereItsFocusReturns)
{
    window.show();
    placeRows();
    rail->focusActiveItem();
    ASSERT_EQ(focusedKey().toStdString(), "nav_home");
    rail->setSelectedTab(int(NavigationTabId::settings));
    // The focus the hidden tab leaves may fall on an entry of the collapsed
    // rail: that entry does not count as the one used last.
    FocusNode::of(rail->focusAnchor(u"home"_s))->requestFocus();
    EXPECT_EQ(rail->lastFocusedKey().toStdString(), "");
    rail->focusActiveItem(rail->lastFocusedKey());
    EXPECT_EQ(focusedKey().toStdString(), "nav_settings");
    EXPECT_EQ(rail->lastFocusedKey().toStdString(), "settings");

    rail->setFocused(true);
    key(Qt::Key_Up);
    ASSERT_EQ(focusedKey().toStdString(), "nav_downloads");
    rail->setSelectedTab(int(NavigationTabId::downloads));
    EXPECT_EQ(rail->lastFocusedKey().toStdString(), "downloads");
}

// Offline, the rail holds the focus on Downloads; back online the main
// screen selects Home and asks the rail to focus its active entry: the focus
// goes to Home, where the selection is, not back to Downloads.
TEST_F(SideNavigationRailTest, ASelectionMovedElsewhereWhileTheRailHasTheFocusTakesTheFocusWithIt)
{
    window.show();
    rail->setOffline(true);
    rail->setSelectedTab(int(NavigationTabId::downloads));
    placeRows();
    rail->setFocused(true);
    rail->focusActiveItem();
    ASSERT_EQ(focusedKey().toStdString(), "nav_downloads");

    rail->setOffline(false);
    rail->setSelectedTab(int(NavigationTabId::discover));
    placeRows();
    EXPECT_EQ(rail->lastFocusedKey().toStdString(), "");
    rail->focusActiveItem();
    EXPECT_EQ(focusedKey().toStdString(), "nav_home");
}

// The libraries section is open only while the rail is expanded: its map
// follows every way the rail expands and collapses, so the collapsed rail
// never shows library rows. While the pointer alone expands the rail, the
// section waits until the pointer is over "Libraries" or above it, so the
// entries below the pointer stay where they were.
TEST_F(SideNavigationRailTest, LibrarySectionOpensAndClosesWithTheRail)
{
    rail->setLibraries({sideRailLibrary("1", "Movies", "a")}, false);
    const auto open = [this] { return rail->librarySectionForQml().value(u"open"_s).toBool(); };
    QSignalSpy sections(rail, &SideNavigationRailState::entriesChanged);
    EXPECT_FALSE(open());

    for (const char *above : {"home", "libraries"}) {
        SCOPED_TRACE(above);
        rail->pointerOverEntry(u"settings"_s);
        rail->pointerEntered();
        rail->pointerOverEntry(u"search"_s);
        EXPECT_TRUE(rail->shouldExpand());
        EXPECT_FALSE(open());
        const qsizetype before = sections.count();
        rail->pointerOverEntry(QString::fromLatin1(above));
        EXPECT_TRUE(open());
        EXPECT_GT(sections.count(), before);
        rail->pointerOverEntry(u"settings"_s);
        EXPECT_TRUE(open());
        rail->pointerExited();
        clock.advance(150);
        EXPECT_FALSE(open());
    }
    // A new hover starts closed again; focus opens it at once.
    rail->pointerEntered();
    EXPECT_FALSE(open());
    rail->setFocused(true);
    EXPECT_TRUE(open());
    rail->setFocused(false);
    rail->pointerExited();
    clock.advance(150);
    EXPECT_FALSE(open());

    const qsizetype before = sections.count();
    rail->tapCollapsed();
    EXPECT_TRUE(open());
    EXPECT_GT(sections.count(), before);
    rail->tapOutside();
    EXPECT_FALSE(open());

    rail->setFocused(true);
    EXPECT_TRUE(open());
}

// Focus that walks into the rail from outside (an arrow past the content's
// edge lands on whichever entry is nearest) is reported, and after the frame
// it moves to the entry of the current destination; focus the rail moves
// itself stays where it was put.
TEST_F(SideNavigationRailTest, FocusWalkingInLandsOnTheCurrentDestination)
{
    window.show();
    rail->setLibraries({sideRailLibrary("1", "Movies", "a")}, false);
    placeRows();
    QQuickItem outside(window.contentItem());
    outside.setPosition(QPointF(300, 0));
    outside.setSize(QSizeF(50, 50));
    FocusNode *content = FocusNode::of(&outside, true);
    ASSERT_TRUE(content->requestFocus());
    QSignalSpy entered(rail, &SideNavigationRailState::focusEntered);

    rail->setSelectedTab(int(NavigationTabId::search));
    ASSERT_TRUE(qobject_cast<FocusNode *>(rail->focusNode(u"settings"_s))->requestFocus());
    EXPECT_EQ(entered.count(), 1);
    EXPECT_EQ(focusedKey().toStdString(), "nav_settings");
    frames.drawFrame();
    EXPECT_EQ(focusedKey().toStdString(), "nav_search");

    // Once the main screen counts the rail as focused, moves inside it are
    // not entries.
    rail->setFocused(true);
    key(Qt::Key_Down);
    frames.drawFrame();
    EXPECT_EQ(entered.count(), 1);
    EXPECT_EQ(focusedKey().toStdString(), "nav_downloads");

    // The rail's own focusing from outside is reported but not redirected.
    rail->setFocused(false);
    ASSERT_TRUE(content->requestFocus());
    rail->focusActiveItem(u"settings"_s);
    EXPECT_EQ(entered.count(), 2);
    frames.drawFrame();
    EXPECT_EQ(focusedKey().toStdString(), "nav_settings");
}

// A click on "Libraries" under a pointer that has not unfolded the section
// yet (it unfolds once the pointer rests there) shows the libraries at once
// and keeps the stored state; the next click folds them, the one after
// shows them again.
TEST_F(SideNavigationRailTest, LibrariesClickedBeforeTheyUnfoldShowAtOnce)
{
    rail->setLibraries({sideRailLibrary("1", "Movies", "a")}, false);
    const auto open = [this] { return rail->librarySectionForQml().value(u"open"_s).toBool(); };
    rail->pointerOverEntry(u"settings"_s);
    rail->pointerEntered();
    ASSERT_TRUE(rail->shouldExpand());
    ASSERT_FALSE(open());
    for (const bool shown : {true, false, true}) {
        rail->activate(u"libraries"_s);
        EXPECT_EQ(open(), shown);
        EXPECT_EQ(rail->librariesSectionExpanded(), shown);
        EXPECT_EQ(rail->focusOrder().contains(u"library:visible:a:1"_s), shown);
    }
}

class SideNavigationRailSettingsTest : public test::PrefsFixture
{};

TEST_F(SideNavigationRailSettingsTest, LibrariesEntryStoresTheSectionState)
{
    auto settings = this->settings();
    test::runTask(settings->write(SettingsCatalogue::groupLibrariesByServer, false));
    SideNavigationRailState rail;
    rail.attachSettings(settings.get());
    EXPECT_TRUE(rail.librariesSectionExpanded());
    EXPECT_FALSE(rail.groupLibrariesByServer());

    rail.activate("libraries");
    QCoreApplication::processEvents();
    EXPECT_FALSE(SettingsCatalogue::librariesSectionExpanded.readFrom(*settings));

    // A change made elsewhere reaches the rail.
    test::runTask(settings->write(SettingsCatalogue::groupLibrariesByServer, true));
    EXPECT_TRUE(rail.groupLibrariesByServer());
}

} // namespace
} // namespace zorvan

namespace zorvan {
namespace {

constexpr auto railHomeQml = R"(
import QtQuick
import Zorvan

Item {
    SideNavigationRail { objectName: "rail"; x: 300; height: 600 }
}
)";

class SideNavigationRailScene : public test::UiScene
{
protected:
    void SetUp() override
    {
        QmlSingletons::provide(engine, texts);
        loadHome(railHomeQml);
        rail = qobject_cast<SideNavigationRailState *>(item("rail"));
        ASSERT_TRUE(rail);
    }
    QStringList labels() const
    {
        QStringList shown;
        collect(rail, shown);
        return shown;
    }
    static void collect(QQuickItem *at, QStringList &out)
    {
        if (at->objectName() == u"railLabel"_s && at->isVisible() && at->parentItem()->parentItem()->isVisible())
            out.append(at->property("text").toString());
        for (QQuickItem *child : at->childItems())
            collect(child, out);
    }

    i18n::TranslationProvider texts{locale};
    SideNavigationRailState *rail = nullptr;
};

TEST_F(SideNavigationRailScene, DrawsItsEntriesAndExpandsWhenFocused)
{
    // Collapsed: icons only.
    EXPECT_EQ(rail->width(), 80);
    EXPECT_TRUE(labels().isEmpty());

    rail->setFocused(true);
    QTest::qWaitFor([this] { return rail->width() == 220; }, 2000);
    EXPECT_EQ(rail->width(), 220);
    EXPECT_EQ(labels(), (QStringList{"Home", "Libraries", "Search", "Downloads", "Settings", "Fullscreen"}));

    rail->setOffline(true);
    QTest::qWaitFor([this] { return labels().size() == 4; }, 2000);
    EXPECT_EQ(labels(), (QStringList{"Reconnect", "Downloads", "Settings", "Fullscreen"}));

    rail->setFocused(false);
    EXPECT_FALSE(rail->isHovered());
    QTest::qWaitFor([this] { return rail->width() == 80; }, 2000);
    EXPECT_EQ(rail->width(), 80);
}

// Going offline takes the rows of the online entries, coming back makes them
// anew, and the engine collects in between: every row still holds its
// entry's anchor, and the rail focuses its current entry (the program used
// to exit here, its anchors collected under the rows).
TEST_F(SideNavigationRailScene, OfflineAndBackKeepsEveryRowsAnchor)
{
    rail->setLibraries({sideRailLibrary("1", "Movies", "a")}, false);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (const bool offline : {true, false}) {
            rail->setOffline(offline);
            frame(2);
            engine.collectGarbage();
            flushDeletes();
            // The entries' rows; the closed libraries section draws none of its rows.
            QStringList keys = entryKeys(*rail);
            keys.append(u"fullscreen"_s);
            for (const QString &key : std::as_const(keys)) {
                QQuickItem *anchor = rail->focusAnchor(key);
                ASSERT_TRUE(anchor) << key.toStdString();
                EXPECT_TRUE(anchor->parentItem()) << key.toStdString();
            }
        }
    }
    rail->focusActiveItem();
    ASSERT_TRUE(manager->primaryFocus());
    EXPECT_EQ(manager->primaryFocus()->debugLabel(), u"nav_home"_s);
}

// The mouse aims at an icon of the collapsed rail and rests there: the rail
// widens under it, and the click opens the entry that was aimed at, not one
// that the widening moved under the pointer.
TEST_F(SideNavigationRailScene, AClickOpensTheEntryThePointerRestedOn)
{
    rail->setHasLiveTv(true);
    rail->setShowExplore(true);
    rail->setLibraries({sideRailLibrary("1", "Movies", "a"), sideRailLibrary("2", "Shows", "a")}, false);
    frame(2);
    ASSERT_EQ(rail->width(), 80);
    QSignalSpy tabs(rail, &SideNavigationRailState::destinationSelected);
    QSignalSpy libraries(rail, &SideNavigationRailState::librarySelected);
    QSignalSpy fullscreen(rail, &SideNavigationRailState::toggleFullscreenRequested);
    const QPoint away(750, 20);
    for (const QString &key :
         {u"home"_s, u"liveTv"_s, u"explore"_s, u"search"_s, u"downloads"_s, u"settings"_s, u"fullscreen"_s}) {
        SCOPED_TRACE(key.toStdString());
        QQuickItem *row = rail->focusAnchor(key)->parentItem();
        ASSERT_TRUE(row);
        const QPoint aim = row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint();
        QTest::mouseMove(&window, aim);
        QTest::qWaitFor([this] { return rail->width() == 220; }, 2000);
        QTest::qWait(300);
        ASSERT_TRUE(rail->isHovered());
        tabs.clear();
        fullscreen.clear();
        QTest::mouseClick(&window, Qt::LeftButton, {}, aim);
        EXPECT_TRUE(libraries.isEmpty());
        if (key == u"fullscreen"_s) {
            EXPECT_EQ(fullscreen.count(), 1);
            EXPECT_TRUE(tabs.isEmpty());
        } else {
            ASSERT_EQ(tabs.count(), 1);
            const QVariantMap entry = [&] {
                for (const QVariant &e : rail->entriesForQml())
                    if (e.toMap().value(u"key"_s).toString() == key)
                        return e.toMap();
                return QVariantMap();
            }();
            EXPECT_EQ(tabs.first().first().toInt(), entry.value(u"tab"_s).toInt());
        }
        QTest::mouseMove(&window, away);
        clock.advance(150);
        QTest::qWaitFor([this] { return rail->width() == 80; }, 2000);
        QTest::qWait(300);
    }
    // Over "Libraries" the section opens below the pointer; its rows then take clicks.
    QQuickItem *librariesRow = rail->focusAnchor(u"libraries"_s)->parentItem();
    QTest::mouseMove(&window, librariesRow->mapToScene(QPointF(40, librariesRow->height() / 2)).toPoint());
    QTest::qWait(400);
    EXPECT_TRUE(rail->librarySectionOpen());
    QQuickItem *moviesRow = rail->focusAnchor(u"library:visible:a:1"_s)->parentItem();
    ASSERT_TRUE(moviesRow);
    const QPoint movies = moviesRow->mapToScene(QPointF(60, moviesRow->height() / 2)).toPoint();
    QTest::mouseMove(&window, movies);
    QTest::qWait(50);
    QTest::mouseClick(&window, Qt::LeftButton, {}, movies);
    ASSERT_EQ(libraries.count(), 1);
    EXPECT_EQ(libraries.first().first().toString(), u"a:1"_s);
}

} // namespace
} // namespace zorvan
