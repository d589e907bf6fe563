/*
 * Runs the desktop player controls as real QML in a window and checks what they draw and where the
 * focus goes. The fixture prepares an episode, the engine and its singletons; a test then changes
 * settings or position, calls load() to build and mount the scene, and sends keys. Focus and
 * layout follow over later frames, so most checks wait through settleUntil instead of reading the
 * state right after a key press. One test reads pixels from a window grab, the others compare the
 * object name of the focused item.
 */
#include "tests/app/video_controls/video_controls_fixture.h"

#include "app/theme/focus_theme.h"
#include "app/utils/qml_singletons.h"
#include "app/video_controls/sheets/track_sheet.h"
#include "app/widgets/sheets/overlay_sheet.h"

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>

namespace zorvan {
namespace {

using namespace std::chrono_literals;

constexpr auto sceneQml = R"(
import QtQuick
import Zorvan

Item {
    OverlaySheetHost {
        objectName: "sheetHost"
        anchors.fill: parent
        VazeDerazOruvered { objectName: "controls"; anchors.fill: parent }
    }
}
)";

MediaChapter chapter(int index, qint64 startMs, const char *title)
{
    return MediaChapter{.id = index, .index = index, .startTimeOffset = startMs, .title = QString::fromLatin1(title)};
}

// The desktop layout as QML draws it over a white "video": an episode of 45
// minutes with three chapters, paused at 5:00.
class DesktopControlsScene : public test::VideoControlsFixture
{
protected:
    // The same 45 minutes are given to the player here and to the item below, so timeline and
    // header describe one episode.
    DesktopControlsScene() : VideoControlsFixture({.duration = 45min})
    {
        MediaItem::Changes fields;
        fields.serverId = QStringLiteral("s1");
        fields.title = QStringLiteral("Pilot");
        fields.parentIndex = 1;
        fields.index = 5;
        fields.grandparentTitle = QStringLiteral("The Show");
        fields.durationMs = 45 * 60'000;
        item = MediaItem::create(MediaBackend::plex, QStringLiteral("42"), MediaKind::episode, fields);
        player.setPosition(5min);
    }
    void SetUp() override
    {
        VideoControlsFixture::SetUp();
        window.setColor(Qt::white);
        // The import path and the singletons must be on the engine before load() creates a
        // component that imports Zorvan.
        engine.addImportPath(QStringLiteral("qrc:/"));
        QmlSingletons::provide(engine, theme);
        QmlSingletons::provide(engine, texts);
    }
    void TearDown() override
    {
        // component.create() leaves the object to its caller, so it is deleted here, before the
        // base fixture whose services it uses is torn down. If load() didn't run, root is null and
        // the delete does nothing.
        delete root;
        VideoControlsFixture::TearDown();
    }

    // Called by each test after its settings are made. It returns void because the ASSERT macros
    // need that.
    void load()
    {
        QQmlComponent component(&engine);
        component.setData(sceneQml, QUrl(QStringLiteral("qrc:/test/desktop_controls_scene.qml")));
        root = qobject_cast<QQuickItem *>(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        root->setParentItem(&screen);
        root->setSize(screen.size());
        scene = qobject_cast<VazeDerazOruveredState *>(find(root, "controls"));
        ASSERT_TRUE(scene);
        // The scene has its services and inputs before it is mounted, and the chapters arrive
        // afterwards, on a mounted scene.
        scene->setServices(services());
        scene->setInputs(inputs());
        scene->mount();
        // The starts are 0:00, 10:00 and 30:00, and the indices count from 0, which is also how
        // the strip items are numbered.
        scene->applyPlaybackExtras(
                {chapter(0, 0, "Cold open"), chapter(1, 600'000, "Act one"), chapter(2, 1'800'000, "Act two")}, {});
        // Running a frame can request another, so this goes on until none is pending.
        while (frames.pending() > 0)
            frame();
        // Lets the layout settle on the chapters before a picture is taken.
        QTest::qWait(50);
    }

    // Searches depth first through the visual children, starting with the item itself, and gives
    // null if no name matches. text() uses the result unchecked, so its name must exist in the
    // scene.
    static QQuickItem *find(QQuickItem *item, const QString &name)
    {
        if (item->objectName() == name)
            return item;
        for (QQuickItem *child : item->childItems()) {
            if (QQuickItem *found = find(child, name))
                return found;
        }
        return nullptr;
    }
    QString text(const char *name) { return find(root, QString::fromLatin1(name))->property("text").toString(); }
    // Runs frames until `done` holds.
    bool settleUntil(const std::function<bool()> &done)
    {
        // Each poll runs a frame first, because the awaited change may need several. The result is
        // false if the time runs out, so callers assert it.
        return QTest::qWaitFor([&] {
            frame();
            return done();
        });
    }

    // Declared before the engine and therefore destroyed after it, as the engine has been given
    // this theme.
    FocusTheme theme{{.mode = ThemeMode::oled, .reducedEffects = true}};
    QQmlEngine engine;
    QQuickItem *root = nullptr;
    // Points into the tree under root and is gone when root is deleted.
    VazeDerazOruveredState *scene = nullptr;
};

TEST_F(DesktopControlsScene, TopBarTimelineAndRowOfAnEpisode)
{
    load();
    EXPECT_EQ(text("headerTitle"), QStringLiteral("The Show"));
    EXPECT_EQ(text("headerDetail"), QStringLiteral("S1 \u00b7 E5 \u00b7 Pilot \u00b7 45min"));
    EXPECT_TRUE(text("endTime").startsWith(QStringLiteral("Ends at "))) << text("endTime").toStdString();

    // The track is cut at the chapter starts: 10:00 and 30:00 of 45:00 leave
    // 4-pixel gaps in the white-at-30% track.
    auto *slider = qobject_cast<TimelineSliderState *>(find(root, "timelineSlider"));
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->durationMs(), 45 * 60'000);
    EXPECT_EQ(slider->positionMs(), 5 * 60'000);
    const QImage picture = window.grabWindow();
    // Samples lie on the slider's middle line, where the track is drawn.
    const QPointF origin = slider->mapToScene(QPointF(0, slider->height() / 2));
    // A grab is in device pixels while item positions are logical, so on a scaled display the
    // coordinates must be multiplied.
    const double scale = picture.width() / double(window.width());
    auto at = [&](double fraction) {
        return picture.pixelColor(int((origin.x() + fraction * slider->width()) * scale), int(origin.y() * scale));
    };
    // The unplayed track (white at 30 % over the scrim) is brighter than its gaps.
    const int gap = at(10.0 / 45).lightness();
    // 20:00 lies in the middle of the second chapter and, with playback at 5:00, in the unplayed
    // part, so it shows the plain track to compare with.
    EXPECT_LT(gap, at(20.0 / 45).lightness()) << "a gap at the second chapter's start";
    EXPECT_LT(at(30.0 / 45).lightness(), at(30.0 / 45 + 0.02).lightness()) << "a gap at the third's";
    EXPECT_EQ(at(10.0 / 45 - 0.02).lightness(), at(20.0 / 45).lightness()) << "the track on both sides";

    // Two optional aids for looking at the scene by eye: the first variable names a file for the
    // picture, the second keeps the window open for that many milliseconds. Unset, they do
    // nothing.
    if (const QByteArray path = qgetenv("ZORVAN_DESKTOP_SCENE_PNG"); !path.isEmpty())
        picture.save(QString::fromLocal8Bit(path));
    if (const int holdMs = qEnvironmentVariableIntValue("ZORVAN_DESKTOP_SCENE_HOLD_MS"); holdMs > 0)
        QTest::qWait(holdMs);
}

TEST_F(DesktopControlsScene, DownOpensTheStripOnTheCurrentChapterAndUpReturnsToTheRow)
{
    setNavigationSetting(true);
    // 12:00 falls between the starts at 10:00 and 30:00, so the strip must open on the chapter
    // with index 1.
    player.setPosition(12min);
    load();
    manager->inputMode().setMode(InputMode::keyboard);
    ASSERT_TRUE(scene->desktopControls());
    scene->requestPlayPauseFocus();
    ASSERT_TRUE(settleUntil([this] { return focusedName() == QStringLiteral("playPauseButton"); }))
            << focusedName().toStdString();
    EXPECT_TRUE(find(root, "contentStripHint")->isVisible());

    // Moves off play/pause first, so that the return with Up shows the row remembers the button
    // that was left and doesn't fall back to play/pause.
    press(Qt::Key_Right, KeyDevice::dpad);
    ASSERT_TRUE(settleUntil([this] { return focusedName() == QStringLiteral("transportButton4"); }))
            << focusedName().toStdString();
    press(Qt::Key_Down, KeyDevice::dpad);
    ASSERT_TRUE(settleUntil([this] { return focusedName() == QStringLiteral("stripItem1"); }))
            << focusedName().toStdString();
    EXPECT_TRUE(chrome->contentStripVisible()) << "the strip holds the chrome";
    EXPECT_FALSE(find(root, "bottomPanel")->isVisible());

    press(Qt::Key_Right, KeyDevice::dpad);
    ASSERT_TRUE(settleUntil([this] { return focusedName() == QStringLiteral("stripItem2"); }));
    press(Qt::Key_Right, KeyDevice::dpad);
    // No change is expected here, so there is nothing to wait for; one frame gives a wrong move
    // the chance to show.
    frame();
    EXPECT_EQ(focusedName(), QStringLiteral("stripItem2")) << "no wrap past the last chapter";

    press(Qt::Key_Up, KeyDevice::dpad);
    ASSERT_TRUE(settleUntil([this] { return focusedName() == QStringLiteral("transportButton4"); }))
            << focusedName().toStdString();
    EXPECT_FALSE(chrome->contentStripVisible());
    EXPECT_TRUE(find(root, "bottomPanel")->isVisible());
}

TEST_F(DesktopControlsScene, RightFromTheLastTransportButtonReachesTheVolume)
{
    setNavigationSetting(true);
    load();
    manager->inputMode().setMode(InputMode::keyboard);
    scene->requestPlayPauseFocus();
    ASSERT_TRUE(settleUntil([this] { return focusedName() == QStringLiteral("playPauseButton"); }));
    // The focus is checked after each press, so a skipped or extra stop fails at the button where
    // it happens.
    for (const char *next : {"transportButton4", "transportButton5", "transportButton6", "volumeButton"}) {
        press(Qt::Key_Right, KeyDevice::dpad);
        ASSERT_TRUE(settleUntil([&] { return focusedName() == QLatin1String(next); }))
                << next << " " << focusedName().toStdString();
    }
    press(Qt::Key_Up, KeyDevice::dpad);
    EXPECT_TRUE(settleUntil([this] { return focusedName() == QStringLiteral("timeline"); }))
            << focusedName().toStdString();
}

// With the default settings (no directional navigation) a keyboard walks the
// row: Tab on the bare surface reveals the chrome on play/pause, the arrows
// move along the transport buttons, the volume and the track buttons (the
// arrow shortcuts stay the bare surface's), Return opens the track sheet and
// Escape closes it before anything else, the focus back on its button.
TEST_F(DesktopControlsScene, TheKeyboardWalksTheRowAndOpensTheTrackSheet)
{
    withShortcuts = true;
    load();
    // The shortcuts may not exist yet when load() returns, and the key presses below depend on
    // them.
    ASSERT_TRUE(test::spinUntil([this] { return scene->keyboardShortcuts() != nullptr; }));
    manager->inputMode().setMode(InputMode::keyboard);
    auto *sheets = qobject_cast<OverlaySheetHostState *>(find(root, "sheetHost"));
    ASSERT_TRUE(sheets);
    // Hiding the chrome gives the focus back to the bare surface, where Tab has to start.
    chrome->hide();
    ASSERT_TRUE(settleUntil([this] { return scene->focusNode()->hasPrimaryFocus(); })) << focusedName().toStdString();

    press(Qt::Key_Tab);
    ASSERT_TRUE(settleUntil([this] { return focusedName() == QStringLiteral("playPauseButton"); }))
            << focusedName().toStdString();
    EXPECT_TRUE(chrome->controlsVisible());
    // Returns the outcome instead of asserting, so that a failure is reported at the line of the
    // step that failed.
    const auto walk = [this](int key, const char *to) {
        press(key);
        return settleUntil([&] { return focusedName() == QLatin1String(to); });
    };
    for (const char *next : {"transportButton4", "transportButton5", "transportButton6", "volumeButton",
                             "trackControlButton0", "trackControlButton1"})
        ASSERT_TRUE(walk(Qt::Key_Right, next)) << next << " " << focusedName().toStdString();
    ASSERT_TRUE(walk(Qt::Key_Left, "trackControlButton0")) << focusedName().toStdString();
    ASSERT_TRUE(walk(Qt::Key_Left, "volumeButton")) << focusedName().toStdString();
    ASSERT_TRUE(walk(Qt::Key_Left, "transportButton6")) << focusedName().toStdString();
    ASSERT_TRUE(walk(Qt::Key_Up, "timeline")) << focusedName().toStdString();
    // Down from the timeline lands on play/pause, not on transportButton6 from which Up was
    // pressed.
    ASSERT_TRUE(walk(Qt::Key_Down, "playPauseButton")) << focusedName().toStdString();
    press(Qt::Key_Down);
    frame();
    EXPECT_EQ(focusedName(), QStringLiteral("playPauseButton")) << "no strip to open";
    // The volume still has its starting value, which the shortcut check below lowers by one step
    // of 10 to 40.
    EXPECT_DOUBLE_EQ(volume->value(), 50) << "the arrows moved the focus only";
    EXPECT_TRUE(seeks.empty());

    // On the bare surface Down is the volume shortcut.
    scene->claimPlayerSurfaceFocus();
    ASSERT_TRUE(settleUntil([this] { return scene->focusNode()->hasPrimaryFocus(); }));
    press(Qt::Key_Down);
    EXPECT_DOUBLE_EQ(volume->value(), 40);

    scene->requestPlayPauseFocus();
    ASSERT_TRUE(settleUntil([this] { return focusedName() == QStringLiteral("playPauseButton"); }));
    // Six steps from play/pause: three transport buttons, the volume, then the two track buttons.
    // Only the final stop is awaited.
    for (int i = 0; i < 6; ++i)
        press(Qt::Key_Right);
    ASSERT_TRUE(settleUntil([this] { return focusedName() == QStringLiteral("trackControlButton1"); }))
            << focusedName().toStdString();
    press(Qt::Key_Return);
    ASSERT_TRUE(settleUntil([&] { return sheets->isOpen(); }));
    EXPECT_TRUE(qobject_cast<TrackSheetState *>(sheets->currentPage()));
    press(Qt::Key_Escape);
    // The closing animation runs on the test's clock, which stands still unless advanced, so the
    // sheet wouldn't finish closing without this.
    clock.advance(OverlaySheetHostState::animationMs);
    ASSERT_TRUE(settleUntil([&] { return !sheets->isOpen(); }));
    EXPECT_EQ(backs, 0) << "Escape closed the sheet and stayed in the player";
    EXPECT_TRUE(chrome->controlsVisible());
    EXPECT_TRUE(settleUntil([this] { return focusedName() == QStringLiteral("trackControlButton1"); }))
            << "the focus is back on the button that opened the sheet, not " << focusedName().toStdString();
}

} // namespace
} // namespace zorvan
