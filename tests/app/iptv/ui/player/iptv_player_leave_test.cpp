// The IPTV player page leaving its navigator with the focus in it: Qt's
// active focus goes with the page, so the page beneath takes the focus back
// without Qt reaching for an item of the deleted page.

#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/frame_scheduler.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translation_provider.h"
#include "app/navigation/navigator.h"
#include "app/theme/focus_theme.h"
#include "app/utils/clock.h"
#include "app/utils/material_icons.h"
#include "app/utils/qml_singletons.h"
#include "tests/app/iptv/ui/player/recording_player_environment.h"
#include "tests/support/event_loop.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::RecordingPlayerEnvironment;

constexpr qint64 nowMs = 1'767'200'000'000;

// Walks up the visual parents, starting with the item itself, so a page also holds its own root. A
// null item is held by nothing, which covers a window with no active focus item.
bool holds(const QQuickItem *ancestor, const QQuickItem *item)
{
    for (const QQuickItem *at = item; at; at = at->parentItem()) {
        if (at == ancestor)
            return true;
    }
    return false;
}

class IptvPlayerLeaveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerIconFonts();
        // Set before any component is compiled, so that the import of Zorvan can be resolved.
        engine.addImportPath(QStringLiteral("qrc:/"));
        QmlSingletons::provide(engine, theme);
        QmlSingletons::provide(engine, texts);
        // With a frame scheduler driven by hand, focus work put off to the next frame runs only
        // when the test calls drawFrame.
        focus = &FocusManager::install(window, {.frames = &frames});
        Channel channel;
        channel.playlistId = QStringLiteral("p1");
        channel.id = QStringLiteral("a");
        channel.number = 1;
        channel.name = QStringLiteral("Arte");
        env.list = {channel};
        env.state.channel = channel;
        env.state.status = IptvPlayerStatus::playing;

        QQmlComponent component(&engine);
        // Made from QML rather than with new, so that the navigator has a QML context; pushPlayer
        // creates the page in that same context.
        component.setData("import Zorvan\nNavigator {}", QUrl());
        navigator = qobject_cast<Navigator *>(component.create());
        ASSERT_TRUE(navigator) << component.errorString().toStdString();
        window.resize(1280, 720);
        // A component gives its item no visual parent, and outside the window's scene the item
        // could not hold active focus.
        navigator->setParentItem(window.contentItem());
        navigator->setSize(QSizeF(1280, 720));
        beneath = new QQuickItem; // the guide a channel was chosen on
        navigator->pushRoute(beneath);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        frames.drawFrame();
    }
    void TearDown() override
    {
        // The object made by the component belongs to the caller, and a visual parent does not own
        // it. It is deleted here while the engine and the window, both members, still exist.
        delete navigator;
        settle();
    }

    static void settle()
    {
        // Events are drained on both sides of the deletions: the first pass can queue deletions,
        // and the destructors can queue more events.
        test::drainEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        test::drainEvents();
    }

    // Pushes the player page as the application does: made, then pushed.
    void pushPlayer()
    {
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Zorvan/iptv/ui/player/IptvPlayerScreen.qml")));
        // Initial properties are set before the page completes, so the environment is already
        // there when its bindings are first evaluated.
        page = qobject_cast<QQuickItem *>(component.createWithInitialProperties(
                {{QStringLiteral("environment"), QVariant::fromValue(static_cast<QObject *>(&env))}},
                qmlContext(navigator)));
        ASSERT_TRUE(page) << component.errorString().toStdString();
        state = qvariant_cast<IptvPlayerScreenState *>(page->property("screen"));
        ASSERT_TRUE(state);
        env.screen = state;
        ASSERT_TRUE(navigator->pushRoute(page));
        test::drainEvents();
        frames.drawFrame(); // the pushed route settles its focus after its first frame
    }

    ManualClock clock{nowMs};
    ScopedClock scoped{clock};
    FocusTheme theme{{.mode = ThemeMode::oled, .reducedEffects = true}};
    i18n::LocaleSettings locale;
    i18n::TranslationProvider texts{locale};
    QQmlEngine engine;
    ManualFrameScheduler frames; // outlives the window's focus manager
    QQuickWindow window;
    FocusManager *focus = nullptr;
    Navigator *navigator = nullptr;
    QQuickItem *beneath = nullptr;
    RecordingPlayerEnvironment env;
    // A QPointer, because the page is deleted by the navigator and the test checks both that it
    // outlives the pop and that it goes afterwards.
    QPointer<QQuickItem> page;
    IptvPlayerScreenState *state = nullptr;
};

TEST_F(IptvPlayerLeaveTest, PoppedWithItsKeysFocusedThePageTakesQtsFocusAlongAndTheGuideGetsItBack)
{
    // The second round starts from a focus that has already been handed back once, so a leftover
    // of the first page would show. It also accounts for the two attach and two detach calls at
    // the end.
    for (int round = 0; round < 2; ++round) {
        pushPlayer();
        ASSERT_TRUE(state->keyNode());
        EXPECT_TRUE(state->keyNode()->hasPrimaryFocus()) << round;
        EXPECT_TRUE(holds(page, window.activeFocusItem())) << round << ": Qt's focus is in the player";

        // Everything up to settle() is checked while the page still exists, as this is when the
        // window could keep pointing into it.
        ASSERT_TRUE(navigator->pop());
        EXPECT_EQ(navigator->depth(), 1);
        ASSERT_TRUE(page) << "the page is deleted later, out of the scene";
        EXPECT_EQ(page->window(), nullptr);
        EXPECT_FALSE(holds(page, window.activeFocusItem()))
                << round << ": the window keeps an item of the page that leaves as its focus";
        EXPECT_FALSE(state->hasActiveFocus());

        settle();
        EXPECT_FALSE(page);
        // The guide takes the focus back after the next frame: Qt moves its
        // focus from whatever it still holds.
        frames.drawFrame();
        // Two records of the focus have to agree again: the focus manager's primary node and Qt's
        // active focus item.
        EXPECT_TRUE(navigator->currentRoute()->node().hasPrimaryFocus()) << round;
        EXPECT_TRUE(beneath->hasActiveFocus()) << round;
        EXPECT_EQ(window.activeFocusItem(), beneath) << round;
    }
    EXPECT_EQ(env.calls.count(QStringLiteral("attach")), 2);
    EXPECT_EQ(env.calls.count(QStringLiteral("detach")), 2);
}

} // namespace
} // namespace zorvan
