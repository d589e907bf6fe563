#include "app/screens/main/main_screen.h"
#include "app/screens/main/main_screen_focus_scope.h"
#include "app/screens/main/stand_in_tab_body.h"
#include "app/theme/focus_theme.h"
#include "app/utils/qml_singletons.h"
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
    void load()
    {
        state = std::make_unique<MainScreenState>(env, makeStandInTabBody, MainScreenOptions{});
        state->mount();
        engine.addImportPath(QStringLiteral("qrc:/"));
        QmlSingletons::provide(engine, theme);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Zorvan/screens/main/MainScreen.qml")));
        root.reset(qobject_cast<QQuickItem *>(
                component.createWithInitialProperties({{QStringLiteral("screen"), QVariant::fromValue(state.get())}})));
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window.resize(1280, 720);
        root->setParentItem(window.contentItem());
        root->setSize(QSizeF(1280, 720));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QQuickItem *find(const char *name) { return root->findChild<QQuickItem *>(QString::fromLatin1(name)); }

    test::FakeMainScreenEnvironment env;
    std::unique_ptr<MainScreenState> state;
    FocusTheme theme{{.mode = ThemeMode::oled, .reducedEffects = true}};
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
};

TEST_F(MainScreenScene, ContentSitsBesideTheRailAndSlidesWhileTheRailHasFocus)
{
    load();
    QQuickItem *content = find("mainScreenContent");
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->x(), 80);
    EXPECT_EQ(content->width(), 1200);
    // One body per visible tab.
    EXPECT_EQ(content->childItems().size() - 1, state->screens().size());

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

} // namespace
} // namespace zorvan
