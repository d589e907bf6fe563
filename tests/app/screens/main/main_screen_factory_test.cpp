#include "app/screens/main/main_screen_factory.h"

#include "app/composition/context/app_context.h"
#include "app/focus/focus_manager.h"
#include "app/keys/key_event.h"
#include "app/navigation/navigator.h"
#include "app/navigation/root_navigation.h"
#include "app/screens/libraries/libraries_screen.h"
#include "app/screens/main/libraries_tab_body.h"
#include "app/screens/media_navigation_environment.h"
#include "app/services/platform/native_window_service.h"
#include "app/services/servers/hidden_libraries_provider.h"
#include "app/services/servers/libraries_provider.h"
#include "app/services/startup/storage_service.h"
#include "app/utils/qml_singletons.h"
#include "tests/app/services/fake_runner_window.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/temp_data_root.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

using namespace Qt::StringLiterals;

TEST(MainScreenFactory, BuildsAMountedStateOverTheContextThatItsOwnerRemoves)
{
    test::TempDataRoot root;
    AppContext context(root.paths());
    RootNavigation navigation{nullptr};
    QQuickItem view;
    auto owner = std::make_unique<QObject>();
    MainScreenState *state = createMainScreenState(context, navigation, &view, {}, owner.get());
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->isMounted());
    // No server offers live TV, no catalog source: the online tabs without them.
    EXPECT_EQ(state->visibleTabs(),
              (QList<NavigationTabId>{NavigationTabId::discover, NavigationTabId::libraries, NavigationTabId::search,
                                      NavigationTabId::downloads, NavigationTabId::settings}));
    EXPECT_EQ(state->selectedTab(), NavigationTabId::discover);
    owner.reset();
}

// The libraries tab's body is the libraries page over the session's
// providers: it starts on the first visible library, and a library picked in
// the rail reaches it through the main screen's hooks.
TEST(MainScreenFactory, TheLibrariesTabBodyIsTheLibrariesPageOverTheSessionsProviders)
{
    test::TempDataRoot root;
    AppContext context(root.paths());
    // The start-up opens the settings and the store before the session.
    test::runTask(context.preferences().settings());
    const std::shared_ptr<StorageService> storage = test::runTask(context.preferences().storage());
    HiddenLibrariesProvider hidden(std::nullopt, *storage);
    test::runTask([](SharedFuture<void> loaded) -> QCoro::Task<void> { co_await loaded; }(hidden.initFuture()));
    test::runTask(hidden.hideLibrary(u"S:1"_s));
    LibrariesProvider libraries([] { return false; }, context.serverProvider(), *storage);
    const MediaLibrary films{.id = u"1"_s, .name = u"Films"_s, .kind = MediaKind::movie, .serverId = u"S"_s};
    const MediaLibrary shows{.id = u"2"_s, .name = u"Shows"_s, .kind = MediaKind::show, .serverId = u"S"_s};
    const MediaLibrary music{.id = u"3"_s, .name = u"Music"_s, .kind = MediaKind::artist, .serverId = u"S"_s};
    RootNavigation navigation{nullptr};
    QQuickItem view;
    auto owner = std::make_unique<QObject>();
    MainScreenState *state = createMainScreenState(context, navigation, &view, {}, owner.get(),
                                                   {.libraries = &libraries, .hiddenLibraries = &hidden});
    ASSERT_NE(state, nullptr);

    auto *body = qobject_cast<LibrariesTabBody *>(state->bodyOf(NavigationTabId::libraries));
    ASSERT_NE(body, nullptr);
    LibrariesScreenState *page = body->librariesScreen();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isMounted());
    // The main screen's start-up clears the libraries and loads them again
    // (here: the provider takes them), then refreshes the page as a whole.
    test::drainEvents();
    libraries.updateLibraryOrder({films, shows, music});
    body->fullRefresh();
    // The hidden library is passed over.
    ASSERT_TRUE(test::spinUntil([&] { return page->selectedKey() == u"S:2"_s; }));
    QStringList visible;
    for (const MediaLibrary &library : page->visibleLibraries())
        visible.append(library.globalKey());
    EXPECT_EQ(visible, (QStringList{u"S:2"_s, u"S:3"_s}));

    state->selectLibrary(u"S:3"_s);
    EXPECT_EQ(state->selectedTab(), NavigationTabId::libraries);
    ASSERT_TRUE(test::spinUntil([&] { return page->selectedKey() == u"S:3"_s; }));
    EXPECT_EQ(page->visibleTabs().size(), 4);

    // A library entry activated on a page pushed over the main screen (a hub's
    // list page) switches the main screen to that library on its libraries tab.
    state->selectTab(NavigationTabId::discover);
    QQmlEngine engine;
    QmlSingletons::provide(engine, navigation);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nItem {}\n", QUrl(u"qrc:/test/list_page.qml"_s));
    std::unique_ptr<QQuickItem> listPage(qobject_cast<QQuickItem *>(component.create()));
    ASSERT_NE(listPage, nullptr);
    const MediaItem entry =
            MediaItem::create(MediaBackend::plex, u"e"_s, MediaKind::folder,
                              {.serverId = u"S"_s, .raw = SharedJson(Json{{"key", "/library/sections/2"}})});
    const MediaNavigationResult result =
            test::runTask(navigateToMediaItem(contextMediaNavigationHooks(context, listPage.get()), entry, {}));
    EXPECT_EQ(result, MediaNavigationResult::librarySelected);
    EXPECT_EQ(state->selectedTab(), NavigationTabId::libraries);
    ASSERT_TRUE(test::spinUntil([&] { return page->selectedKey() == u"S:2"_s; }));
    // Once the main screen is gone, the entry switches nothing.
    owner.reset();
    EXPECT_FALSE(navigation.profileNavigationRegistry()->selectLibrary(u"S:1"_s));
    listPage.reset();

    libraries.dispose();
    if (auto store = context.preferences().openedStore())
        test::runTask(store->flush());
    test::drainEvents();
}

// The main screen's view is made while its route is pushed, before it is in
// the window: its keys still go through the window's key road (a Back from
// the content reaches the rail), taken from the root navigator's window.
TEST(MainScreenFactory, AViewNotYetInTheWindowGetsTheWindowsKeyRoad)
{
    test::TempDataRoot root;
    AppContext context(root.paths());
    QQuickWindow window;
    FocusManager::install(window);
    Navigator rootNavigator(window.contentItem());
    RootNavigation navigation{nullptr};
    navigation.setRootNavigator(&rootNavigator);
    QQuickItem view;
    auto owner = std::make_unique<QObject>();
    MainScreenState *state = createMainScreenState(context, navigation, &view, {}, owner.get());
    ASSERT_NE(state, nullptr);
    for (const KeyEventKind kind : {KeyEventKind::down, KeyEventKind::up})
        state->handleKey({.kind = kind, .logicalKey = Qt::Key_Back, .device = KeyDevice::keyboard});
    EXPECT_TRUE(state->isSidebarFocused());
    owner.reset();
}

// F11 and Escape switch the runner's borderless full screen through the
// window channel, which works with or without a window manager.
TEST(MainScreenFactory, FullScreenKeysSwitchTheRunnersBorderlessFullScreen)
{
    test::TempDataRoot root;
    AppContext context(root.paths());
    engine::MessengerPair messengers;
    test::FakeRunnerWindow runner{messengers.platform()};
    NativeWindowService service{messengers.app(), context.fullscreen()};
    service.initialize();
    RootNavigation navigation{nullptr};
    QQuickItem view;
    auto owner = std::make_unique<QObject>();
    MainScreenState *state = createMainScreenState(context, navigation, &view, {}, owner.get());
    ASSERT_NE(state, nullptr);
    const auto press = [&](int key) {
        for (const KeyEventKind kind : {KeyEventKind::down, KeyEventKind::up})
            state->handleKey({.kind = kind, .logicalKey = key, .device = KeyDevice::keyboard});
    };

    press(Qt::Key_F11);
    ASSERT_TRUE(test::spinUntil([&] { return runner.fullScreen; }));
    EXPECT_EQ(runner.methods(), (std::vector<QString>{"isFullScreen", "setFullScreen"}));
    ASSERT_TRUE(test::spinUntil([&] { return context.fullscreen().isFullscreen(); }));

    // Escape on the first tab only leaves full screen.
    press(Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return !runner.fullScreen && !context.fullscreen().isFullscreen(); }));
    EXPECT_EQ(runner.methods(),
              (std::vector<QString>{"isFullScreen", "setFullScreen", "isFullScreen", "setFullScreen"}));
    press(Qt::Key_F11);
    ASSERT_TRUE(test::spinUntil([&] { return runner.fullScreen && context.fullscreen().isFullscreen(); }));
    // The switch's reply is in; the settings the state opened are ready and
    // written out, so nothing is left to resume after the test.
    owner.reset();
    test::runTask(context.preferences().settings());
    if (auto store = context.preferences().openedStore())
        test::runTask(store->flush());
    test::drainEvents();
}

} // namespace
} // namespace zorvan
