/*
 * Loads the real QML page offscreen and checks that its content appears and disappears with the
 * room without printing a QML warning. SetUp pushes the page over a home page and mounts the
 * screen state behind it; setRoom then changes the environment, emits the change and draws frames
 * so that bindings and loaders settle. Warnings gather from SetUp onwards and are judged at the
 * end of the test.
 */
#include "app/i18n/translation_provider.h"
#include "app/watch_together/screens/watch_together_screen.h"
#include "tests/app/watch_together/screens/scripted_screen_environment.h"
#include "tests/app/widgets/ui_scene.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

using namespace zorvan;
using namespace zorvan::test;

namespace {

// The page drawn offscreen over the scripted surroundings; every QML warning
// it prints is kept.
class WatchTogetherScreenScene : public UiScene
{
protected:
    void SetUp() override
    {
        // Comes before the component is loaded, so the page finds the singletons when its bindings
        // are first evaluated.
        QmlSingletons::provide(engine, translations);
        engine.setOutputWarningsToStandardError(false);
        QObject::connect(&engine, &QQmlEngine::warnings, &engine, [this](const QList<QQmlError> &errors) {
            for (const QQmlError &error : errors)
                warnings.append(error.toString());
        });
        loadHome(homeButtonQml);
        env.setRelaySetting(QStringLiteral("https://relay.example"));
        QQmlComponent component(&engine,
                                QUrl(QStringLiteral("qrc:/Zorvan/watch_together/screens/WatchTogetherScreen.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        page = qobject_cast<QQuickItem *>(
                component.createWithInitialProperties({{QStringLiteral("screen"), QVariant::fromValue(&screen)}}));
        ASSERT_TRUE(page) << component.errorString().toStdString();
        navigator->pushRoute(page);
        screen.mount();
        frame(2);
    }
    void TearDown() override
    {
        // Pops down to the home page while screen and env still exist. As members of this class
        // they are destroyed before the engine held by the base.
        while (navigator && navigator->depth() > 1) {
            navigator->pop();
            frame();
        }
        drainEvents();
        UiScene::TearDown();
    }
    void setRoom(std::optional<WatchSession> room)
    {
        env.room = std::move(room);
        env.people = {
                Participant{.peerId = QStringLiteral("me"), .displayName = QStringLiteral("Ada"), .isHost = true}};
        Q_EMIT env.changed();
        drainEvents();
        frame(2);
    }

    // Must be declared before translations and screen, which are both built from it; members are
    // destroyed in reverse order, so it also goes last.
    ScriptedScreenEnvironment env;
    i18n::TranslationProvider translations{env.locale};
    WatchTogetherScreenState screen{env};
    QQuickItem *page = nullptr;
    QStringList warnings;
};

TEST_F(WatchTogetherScreenScene, TheRoomsContentGoesWithoutReadingAnEndedRoom)
{
    setRoom(WatchSession::createAsHost(QStringLiteral("HOST1"), ControlMode::anyone, QStringLiteral("me")));
    ASSERT_TRUE(item("ActiveSessionContent"));
    // The state object behind the content goes away here. A binding still reading it would leave a
    // warning, which the last check catches.
    setRoom(std::nullopt);
    EXPECT_FALSE(item("ActiveSessionContent"));
    // In again, and the page goes while in the room.
    setRoom(WatchSession::createAsHost(QStringLiteral("HOST2"), ControlMode::anyone, QStringLiteral("me")));
    ASSERT_TRUE(item("ActiveSessionContent"));
    screen.unmount();
    drainEvents();
    frame(2);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

} // namespace
