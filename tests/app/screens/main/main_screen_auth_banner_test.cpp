/*
 * Rejects Plex sign-ins through a real server manager and checks what the loaded MainScreen.qml
 * shows for it. The rejection goes into the manager, the provider built over it is what the
 * screen's environment hands out, and the banner appears once queued events have run. The fixture
 * builds state, singletons and scene in that order, and the test then follows one banner from
 * hidden, through one and two rejected servers, back to hidden.
 */
#include "app/i18n/translation_provider.h"
#include "app/screens/main/main_screen.h"
#include "app/screens/main/stand_in_tab_body.h"
#include "app/services/servers/multi_server_manager.h"
#include "app/services/servers/multi_server_provider.h"
#include "app/theme/focus_theme.h"
#include "app/utils/qml_singletons.h"
#include "tests/app/screens/main/fake_main_screen_environment.h"
#include "tests/support/event_loop.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace zorvan {
namespace {

using namespace Qt::StringLiterals;

// The recording environment with the servers of a real provider.
class AuthBannerMainScreenEnvironment : public test::FakeMainScreenEnvironment
{
public:
    MultiServerProvider *serverProvider() const override { return &provider; }

    MultiServerManager manager{MultiServerManagerOptions{}};
    // Built from the manager, so it has to be declared after it. It is mutable because the const
    // override hands out a non-const pointer.
    mutable MultiServerProvider provider{manager};
};

// The main screen at 1280 by 720 offscreen while Plex servers' sign-ins are
// rejected.
class MainScreenAuthBanner : public ::testing::Test
{
protected:
    // A failed ASSERT here ends the set-up and the test body is not run, so the test can use root
    // and window without checking them again.
    void SetUp() override
    {
        state = std::make_unique<MainScreenState>(env, makeStandInTabBody, MainScreenOptions{});
        state->mount();
        engine.addImportPath(u"qrc:/"_s);
        // Both singletons are provided before the component is created, so its bindings find the
        // theme and the texts on their first evaluation.
        QmlSingletons::provide(engine, theme);
        QmlSingletons::provide(engine, texts);
        QQmlComponent component(&engine, QUrl(u"qrc:/Zorvan/screens/main/MainScreen.qml"_s));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        root.reset(qobject_cast<QQuickItem *>(
                component.createWithInitialProperties({{u"screen"_s, QVariant::fromValue(state.get())}})));
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window.resize(1280, 720);
        // This sets only the visual parent; the item is still owned by root.
        root->setParentItem(window.contentItem());
        root->setSize(QSizeF(1280, 720));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QQuickItem *find(const QString &name) { return root->findChild<QQuickItem *>(name); }
    // Marks the servers of one account as rejected, then runs the event loop so that queued
    // notifications reach the scene before the caller looks at it.
    void reject(QList<PlexServer> servers)
    {
        env.manager.markPlexConnectionAuthError(
                PlexAccountConnection{.id = u"acct"_s, .clientIdentifier = u"device"_s, .servers = std::move(servers)});
        test::drainEvents(20);
    }

    // Members are destroyed in reverse order: the QML root goes first, then the window and the
    // engine, and the state and environment they refer to outlive them.
    AuthBannerMainScreenEnvironment env;
    std::unique_ptr<MainScreenState> state;
    FocusTheme theme{{.mode = ThemeMode::oled, .reducedEffects = true}};
    i18n::TranslationProvider texts{env.locale};
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
};

TEST_F(MainScreenAuthBanner, AnExpiredSignInShowsAboveTheTabsWithSignInAgain)
{
    QQuickItem *content = find(u"mainScreenContent"_s);
    QQuickItem *banner = find(u"AuthErrorBanner"_s);
    QQuickItem *tabs = find(u"mainScreenTabStack"_s);
    ASSERT_TRUE(content && banner && tabs);
    // Nothing rejected: no banner, the tabs fill the content.
    EXPECT_FALSE(banner->isVisible());
    EXPECT_EQ(banner->height(), 0);
    EXPECT_EQ(tabs->y(), 0);
    EXPECT_EQ(tabs->height(), 720);

    reject({PlexServer{.name = u"Den"_s, .clientIdentifier = u"A"_s, .accessToken = u"t"_s}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return banner->isVisible(); }, 2000));
    EXPECT_TRUE(banner->isAncestorOf(find(u"AuthErrorBanner:SignInAgain"_s)));
    EXPECT_EQ(content->mapFromItem(banner, QPointF(0, 0)), QPointF(0, 0));
    EXPECT_EQ(banner->width(), content->width());
    EXPECT_GT(banner->height(), 0);
    // Banner and tabs share the 720 high content without gap or overlap: the tabs start where the
    // banner ends and lose exactly its height.
    EXPECT_EQ(tabs->y(), banner->height());
    EXPECT_EQ(tabs->height(), 720 - banner->height());
    EXPECT_EQ(find(u"AuthErrorBanner:Message"_s)->property("text").toString(), u"Session expired for Den"_s);
    EXPECT_TRUE(find(u"AuthErrorBanner:SignInAgain"_s)->isVisible());

    // Den is rejected a second time along with Loft. The message must count 2 servers, not 3, so a
    // repeated rejection of the same server adds nothing.
    reject({PlexServer{.name = u"Den"_s, .clientIdentifier = u"A"_s, .accessToken = u"t"_s},
            PlexServer{.name = u"Loft"_s, .clientIdentifier = u"B"_s, .accessToken = u"t"_s}});
    EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return find(u"AuthErrorBanner:Message"_s)->property("text").toString()
                        == u"Session expired for 2 servers"_s;
            },
            2000));

    // Both servers signed in again: the banner goes and the tabs take the room back.
    env.manager.updateServerStatus(u"A"_s);
    env.manager.updateServerStatus(u"B"_s);
    test::drainEvents(20);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !banner->isVisible(); }, 2000));
    EXPECT_EQ(tabs->y(), 0);
}

} // namespace
} // namespace zorvan
