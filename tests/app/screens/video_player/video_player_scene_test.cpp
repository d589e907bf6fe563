// VideoPlayerScreen.qml over a state: it draws the face the state shows.

#include "tests/app/screens/video_player/video_player_fixture.h"

#include "app/i18n/translation_provider.h"
#include "app/theme/app_fonts.h"
#include "app/theme/focus_theme.h"
#include "app/utils/material_icons.h"
#include "app/utils/qml_singletons.h"

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace zorvan {
namespace {

class VideoPlayerScene : public test::VideoPlayerScreenFixture
{
protected:
    QQuickItem *load(VideoPlayerScreenState &s)
    {
        registerIconFonts();
        // The application's text font makes itself the process default: only for a screenshot.
        if (qEnvironmentVariableIsSet("ZORVAN_ERROR_SCREENSHOT"))
            registerAppFonts();
        engine.addImportPath(QStringLiteral("qrc:/"));
        QmlSingletons::provide(engine, theme);
        QmlSingletons::provide(engine, context->texts());
        QQmlComponent component(&engine,
                                QUrl(QStringLiteral("qrc:/Zorvan/screens/video_player/VideoPlayerScreen.qml")));
        EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
        root.reset(qobject_cast<QQuickItem *>(
                component.createWithInitialProperties({{QStringLiteral("screen"), QVariant::fromValue(&s)}})));
        EXPECT_TRUE(root) << component.errorString().toStdString();
        if (!root)
            return nullptr;
        window.resize(1280, 720);
        root->setParentItem(window.contentItem());
        root->setSize(QSizeF(1280, 720));
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        return root.get();
    }
    QQuickItem *find(const char *name) { return root->findChild<QQuickItem *>(QString::fromLatin1(name)); }
    // An offline film's player screen.
    VideoPlayerScreenState &mountClip()
    {
        return mount(VideoPlayerRouteArgs{
                .metadata = MediaItem::create(MediaBackend::plex, QStringLiteral("1"), MediaKind::movie,
                                              {.title = QStringLiteral("Clip"), .serverId = QStringLiteral("srv")}),
                .isOffline = true});
    }
    // The player view drawn and its first frame there.
    bool loadPlaying(VideoPlayerScreenState &s)
    {
        if (!load(s))
            return false;
        const bool playing =
                waitUntil([&] { return s.face() == VideoPlayerScreenState::Face::Player && s.videoReady(); });
        settle();
        return playing;
    }

    ~VideoPlayerScene() override
    {
        root.reset();
        state.reset();
    }

    FocusTheme theme{{.mode = ThemeMode::oled, .reducedEffects = true}};
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
};

TEST_F(VideoPlayerScene, AFailedStartUpShowsTheErrorViewWithRetryAndBack)
{
    failingProperties.insert(QStringLiteral("hdr-enabled"));
    VideoPlayerScreenState &s = mountClip();
    ASSERT_TRUE(load(s));
    ASSERT_TRUE(waitUntil([&] { return s.face() == VideoPlayerScreenState::Face::Error; }));
    settle();
    QQuickItem *error = find("initializationError");
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());
    EXPECT_FALSE(find("loadingIndicator")->isVisible());
    ASSERT_NE(find("retryButton"), nullptr);
    ASSERT_NE(find("backButton"), nullptr);
    const QString text = find("initializationErrorText")->property("text").toString();
    EXPECT_FALSE(text.isEmpty());
    if (qEnvironmentVariableIsSet("ZORVAN_ERROR_SCREENSHOT")) {
        window.grabWindow().save(qEnvironmentVariable("ZORVAN_ERROR_SCREENSHOT"));
        // Kept on screen for a grab of the display it is shown on.
        QTest::qWait(qEnvironmentVariableIntValue("ZORVAN_SCENE_HOLD_MS"));
    }
}

// The runner draws the picture into the window's scene under every item (a
// stand-in of one colour here, where the runner puts it): the player view
// leaves it visible once the first frame is there.
TEST_F(VideoPlayerScene, ThePictureUnderThePlayerViewIsVisible)
{
    window.setColor(Qt::black);
    QQmlComponent picture(&engine);
    picture.setData("import QtQuick\nRectangle { color: \"#00ff00\" }", QUrl(QStringLiteral("qrc:/test/picture.qml")));
    std::unique_ptr<QQuickItem> layer(qobject_cast<QQuickItem *>(picture.create()));
    ASSERT_TRUE(layer) << picture.errorString().toStdString();
    layer->setParentItem(window.contentItem());
    layer->setZ(-1);
    layer->setSize(QSizeF(1280, 720));

    VideoPlayerScreenState &s = mountClip();
    ASSERT_TRUE(loadPlaying(s));
    const QImage shown = window.grabWindow();
    for (const QPoint at : {QPoint(320, 360), QPoint(960, 360)}) {
        const QColor pixel = shown.pixelColor(at);
        EXPECT_GT(pixel.green(), 150) << at.x() << "," << at.y() << " " << pixel.name().toStdString();
        EXPECT_LT(pixel.red(), 100) << at.x() << "," << at.y() << " " << pixel.name().toStdString();
    }
    root.reset();
}

// The pointer over the player view: the chrome's pointer region (whose cursor
// goes with the chrome) lies over all of it, and the pointer leaving the
// window hides the chrome at once.
TEST_F(VideoPlayerScene, ThePointerLeavingTheWindowHidesTheChrome)
{
    VideoPlayerScreenState &s = mountClip();
    ASSERT_TRUE(loadPlaying(s));
    PlayerChromeController *chrome = s.chromeController();
    ASSERT_NE(chrome, nullptr);
    QQuickItem *region = find("playerInteractionRegion");
    ASSERT_NE(region, nullptr) << "the player view lies in the chrome's pointer region";
    EXPECT_EQ(region->property("controller").value<PlayerChromeController *>(), chrome);
    EXPECT_TRUE(region->property("hideOnPointerExit").toBool()) << "not a touch device";

    QTest::mouseMove(&window, QPoint(600, 300)); // comes in
    QTest::mouseMove(&window, QPoint(640, 320));
    ASSERT_TRUE(waitUntil([&] { return chrome->controlsVisible(); }));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&window, &leave);
    EXPECT_TRUE(waitUntil([&] { return !chrome->controlsVisible(); })) << "the pointer left the window";
    root.reset();
}

} // namespace
} // namespace zorvan
