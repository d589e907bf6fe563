#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/i18n/translation_provider.h"
#include "app/navigation/navigator.h"
#include "app/screens/main/main_screen.h"
#include "app/screens/main/main_screen_focus_scope.h"
#include "app/screens/main/stand_in_tab_body.h"
#include "app/theme/focus_theme.h"
#include "app/utils/clock.h"
#include "app/utils/qml_singletons.h"
#include "app/widgets/bars/side_navigation_rail.h"
#include "tests/app/screens/main/fake_main_screen_environment.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace zorvan {
namespace {

// MainScreen.qml over a state with stand-in bodies, 1280 by 720 offscreen.
class MainScreenScene : public ::testing::Test
{
protected:
    void load(MainScreenOptions options = {})
    {
        if (withKeyRoad)
            focus = &FocusManager::install(window, {.frames = &env.frameScheduler});
        state = std::make_unique<MainScreenState>(env, makeStandInTabBody, options);
        state->mount();
        engine.addImportPath(QStringLiteral("qrc:/"));
        QmlSingletons::provide(engine, theme);
        QmlSingletons::provide(engine, texts);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Zorvan/screens/main/MainScreen.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        root.reset(qobject_cast<QQuickItem *>(
                component.createWithInitialProperties({{QStringLiteral("screen"), QVariant::fromValue(state.get())}})));
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window.resize(1280, 720);
        root->setParentItem(window.contentItem());
        root->setSize(QSizeF(1280, 720));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // As the profile session opens it after a sign-in by keys: MainScreen.qml
    // pushed as the first route of a navigator, its state given once the
    // route is in the window, every tab an empty page (a tab whose content
    // has not loaded yet).
    void loadAsFirstRouteWithEmptyTabs()
    {
        focus = &FocusManager::install(window, {.frames = &env.frameScheduler});
        focus->inputMode().setMode(InputMode::keyboard);
        engine.addImportPath(QStringLiteral("qrc:/"));
        QmlSingletons::provide(engine, theme);
        QmlSingletons::provide(engine, texts);
        window.resize(1280, 720);
        navigator.setParentItem(window.contentItem());
        navigator.setSize(QSizeF(1280, 720));
        emptyTab.setData("import QtQuick\nItem {}", QUrl());
        ASSERT_TRUE(emptyTab.isReady()) << emptyTab.errorString().toStdString();
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Zorvan/screens/main/MainScreen.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        routeRoot = qobject_cast<QQuickItem *>(component.createWithInitialProperties(
                {{QStringLiteral("bodyDelegate"), QVariant::fromValue(&emptyTab)}}));
        ASSERT_TRUE(routeRoot) << component.errorString().toStdString();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        navigator.pushRoute(routeRoot);
        state = std::make_unique<MainScreenState>(env, makeStandInTabBody, MainScreenOptions{});
        state->mount();
        routeRoot->setProperty("screen", QVariant::fromValue(state.get()));
    }
    QQuickItem *find(const char *name)
    {
        QQuickItem *top = root ? root.get() : routeRoot;
        return top->findChild<QQuickItem *>(QString::fromLatin1(name));
    }

    // A key pressed and released on the window, as the display server sends it.
    void pressKey(int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &release);
        env.frameScheduler.drawFrame();
    }
    // Whether the window's primary focus is inside the item of that name.
    bool focusIsInside(const char *name)
    {
        QQuickItem *inside = find(name);
        for (FocusNode *node = focus ? focus->primaryFocus() : nullptr; node; node = node->parentNode()) {
            if (node->item() == inside)
                return true;
        }
        return false;
    }

    bool withKeyRoad = false;
    FocusManager *focus = nullptr;

    test::FakeMainScreenEnvironment env;
    std::unique_ptr<MainScreenState> state;
    FocusTheme theme{{.mode = ThemeMode::oled, .reducedEffects = true}};
    i18n::TranslationProvider texts{env.locale};
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
    QQmlComponent emptyTab{&engine};
    Navigator navigator;
    // Owned by the navigator.
    QQuickItem *routeRoot = nullptr;
};

TEST_F(MainScreenScene, ContentSitsBesideTheRailAndSlidesWhileTheRailHasFocus)
{
    load();
    QQuickItem *content = find("mainScreenContent");
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->x(), 80);
    EXPECT_EQ(content->width(), 1200);
    // One body per visible tab.
    EXPECT_EQ(find("mainScreenTabStack")->childItems().size() - 1, state->screens().size());

    state->focusSidebar();
    EXPECT_TRUE(QTest::qWaitFor([&] { return content->x() == 220; }, 2000));
    EXPECT_EQ(content->width(), 1200);

    // Outside the screen's scope there is no scope; inside it gives the geometry.
    auto *scope = root->findChild<MainScreenFocusScope *>(QStringLiteral("mainScreenFocusScope"));
    ASSERT_NE(scope, nullptr);
    EXPECT_EQ(MainScreenFocusScope::of(content), scope);
    EXPECT_EQ(MainScreenFocusScope::foregroundLeftOf(content), 220);
    EXPECT_EQ(MainScreenFocusScope::fullBleedWidthOf(content), 1280);
    EXPECT_EQ(MainScreenFocusScope::of(root.get()), nullptr);
    EXPECT_EQ(MainScreenFocusScope::foregroundLeftOf(root.get()), 0);
    EXPECT_EQ(MainScreenFocusScope::foregroundWidthOf(root.get()), 1280);
    MainScreenFocusScope::focusSidebarOf(root.get());
}

TEST_F(MainScreenScene, BackgroundFollowsTheTheme)
{
    load();
    const auto pixel = [&] {
        window.update();
        return QColor(window.grabWindow().pixel(1000, 600)).name(QColor::HexRgb).toUpper();
    };
    EXPECT_EQ(pixel(), QStringLiteral("#000000"));
    theme.setOptions({.mode = ThemeMode::light, .reducedEffects = true});
    EXPECT_TRUE(QTest::qWaitFor([&] { return pixel() == QStringLiteral("#F7F7F8"); }, 2000));
}

TEST_F(MainScreenScene, PinnedRailLeavesTheContentInPlace)
{
    env.pinned = true;
    load();
    QQuickItem *content = find("mainScreenContent");
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->x(), 220);
    EXPECT_EQ(content->width(), 1060);
    state->focusSidebar();
    QTest::qWait(300);
    EXPECT_EQ(content->x(), 220);
}

TEST_F(MainScreenScene, OfflineRailOffersReconnectDownloadsSettingsAndFullScreen)
{
    env.visibleOnline = false;
    env.anyOnline = false;
    load({.isOfflineMode = true});
    auto *rail = root->findChild<SideNavigationRailState *>(QStringLiteral("mainScreenRail"));
    ASSERT_NE(rail, nullptr);
    EXPECT_EQ(rail->focusOrder(), (QStringList{"reconnect", "downloads", "settings", "fullscreen"}));

    // The rail's choices reach the state.
    Q_EMIT rail->reconnect();
    EXPECT_EQ(env.count("checkAndReconnectServers"), 1);
    Q_EMIT rail->destinationSelected(int(NavigationTabId::settings));
    EXPECT_EQ(state->selectedTab(), NavigationTabId::settings);
}

} // namespace
} // namespace zorvan

namespace zorvan {
namespace {

// The keys take the window's one road: a body holds the focus, Back climbs
// from it to the main screen, which moves to the rail, then hints and exits.
TEST_F(MainScreenScene, BackFromTheContentGoesToTheRailThenHintsThenExits)
{
    ManualClock clock;
    ScopedClock scopedClock{clock};
    withKeyRoad = true;
    load();
    ASSERT_NE(focus, nullptr);
    state->focusContent(false);
    env.frameScheduler.drawFrame();
    ASSERT_TRUE(focusIsInside("mainScreenContent")) << "the selected body holds the focus";
    EXPECT_FALSE(state->isSidebarFocused());

    pressKey(Qt::Key_Back);
    EXPECT_TRUE(state->isSidebarFocused());
    EXPECT_TRUE(focusIsInside("mainScreenRail"));
    EXPECT_TRUE(env.snackBars.isEmpty());

    // Escape on a keyboard never hints: it only leaves full screen.
    pressKey(Qt::Key_Escape);
    EXPECT_TRUE(env.snackBars.isEmpty());

    pressKey(Qt::Key_Back);
    EXPECT_EQ(env.snackBars, QStringList{QStringLiteral("Press back again to exit")});
    EXPECT_EQ(env.count("requestExit"), 0);
    clock.advance(1000);
    pressKey(Qt::Key_Back);
    EXPECT_EQ(env.count("requestExit"), 1);

    // Back to the content: the selected body takes the focus again.
    state->focusContent(false);
    env.frameScheduler.drawFrame();
    EXPECT_TRUE(focusIsInside("mainScreenContent"));
}

// The focused item goes (a row made afresh under it): no node holds the
// focus, and Back still takes it to the rail.
TEST_F(MainScreenScene, BackAfterTheFocusedItemWentStillGoesToTheRail)
{
    withKeyRoad = true;
    load();
    ASSERT_NE(focus, nullptr);
    state->focusContent(false);
    env.frameScheduler.drawFrame();
    auto *row = new QQuickItem(find("mainScreenContent"));
    row->setSize(QSizeF(200, 100));
    FocusNode *node = FocusNode::of(row, true);
    ASSERT_TRUE(focus->requestFocus(node));
    ASSERT_EQ(focus->primaryFocus(), node);
    delete row;
    ASSERT_EQ(focus->primaryFocus(), nullptr);

    pressKey(Qt::Key_Back);
    EXPECT_TRUE(state->isSidebarFocused());
    EXPECT_TRUE(focusIsInside("mainScreenRail"));
    EXPECT_TRUE(env.snackBars.isEmpty());
}

// Signed in by keys, the user lands on the main screen with the focus in the
// content, never in the rail, even while the home tab has nothing focusable
// yet: the rail stays collapsed, and the first frame's work hands the focus
// to the current tab.
TEST_F(MainScreenScene, RightAfterSignInTheContentHoldsTheFocusAndTheRailStaysCollapsed)
{
    loadAsFirstRouteWithEmptyTabs();
    ASSERT_NE(focus, nullptr);
    for (int i = 0; i < 5; ++i) {
        env.frameScheduler.drawFrame();
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(focusIsInside("mainScreenRail"));
    EXPECT_TRUE(focusIsInside("mainScreenContent"));
    EXPECT_FALSE(state->isSidebarFocused()) << "the rail widens only when the focus moves into it";
    EXPECT_EQ(state->contentLeft(), 80);

    // Left past a body's edge reaches the rail through the main screen's
    // scope: the rail takes the focus on the current tab's entry and widens.
    MainScreenFocusScope::focusSidebarOf(find("mainScreenTabStack"));
    env.frameScheduler.drawFrame();
    EXPECT_TRUE(focusIsInside("mainScreenRail"));
    EXPECT_TRUE(state->isSidebarFocused());
}

// The keys widened the rail and slid the content right (its right part off
// screen); the pointer moves: the content slides back to rest, so the bar's
// actions at the right edge are where the pointer finds them.
TEST_F(MainScreenScene, ThePointerMovingSlidesTheContentBackFromAKeyFocusedRail)
{
    withKeyRoad = true;
    load();
    ASSERT_NE(focus, nullptr);
    state->focusContent(false);
    env.frameScheduler.drawFrame();
    focus->inputMode().setMode(InputMode::keyboard);
    pressKey(Qt::Key_Back);
    ASSERT_TRUE(state->isSidebarFocused());
    EXPECT_EQ(state->contentLeft(), 220);

    focus->inputMode().setMode(InputMode::pointer);
    env.frameScheduler.drawFrame();
    EXPECT_FALSE(state->isSidebarFocused());
    EXPECT_EQ(state->contentLeft(), 80);
    EXPECT_TRUE(focusIsInside("mainScreenContent"));
}

} // namespace
} // namespace zorvan
