/*
 * Draws the now playing page from its QML in an offscreen window and checks what is visible and
 * how keys move through it. Set-up gives a recording service a three-song queue, builds the screen
 * state over it and pushes the page above a home page. Key presses enter through the window and
 * show up as focus changes, changed texts or calls recorded by the service. Each test on the
 * fixture ends by requiring that the QML engine gave no warnings. A separate test covers the blur
 * used for the backdrop and the formula for its strength.
 */
#include "app/i18n/translation_provider.h"
#include "app/music/screens/now_playing_backdrop.h"
#include "app/music/screens/now_playing_screen.h"
#include "app/utils/material_icons.h"
#include "tests/app/music/screens/scripted_now_playing_environment.h"
#include "tests/app/music/support/fake_music_service.h"
#include "tests/app/widgets/ui_scene.h"
#include "tests/support/event_loop.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace zorvan;
using namespace std::chrono_literals;

namespace {

// Decoded as UTF-8 because some expected texts hold characters outside ASCII, such as the middle
// dot.
QString sceneText(const char *text)
{
    return QString::fromUtf8(text);
}

MediaItem sceneSong(const char *id, const char *title)
{
    return MediaItem::create(MediaBackend::plex, sceneText(id), MediaKind::track,
                             {.title = sceneText(title),
                              .originalTitle = sceneText("The Tones"),
                              .year = 2003,
                              .parentId = sceneText("al"),
                              .parentTitle = sceneText("Blue Album"),
                              .grandparentId = sceneText("ar"),
                              .serverId = sceneText("s")});
}

// The screen drawn offscreen over a recording service at 1280 x 720.
class NowPlayingScene : public test::UiScene
{
protected:
    // The order matters: the singletons and the warning listener come before any QML is loaded,
    // and the service is filled before the state is built, so the page never starts without a
    // track. An ASSERT here leaves set-up early, so later members can still be null in TearDown.
    void SetUp() override
    {
        registerIconFonts();
        QmlSingletons::provide(engine, translations);
        engine.setOutputWarningsToStandardError(false);
        // Connected before the page is created, so warnings raised while it loads are collected
        // along with later ones.
        QObject::connect(&engine, &QQmlEngine::warnings, &engine, [this](const QList<QQmlError> &errors) {
            for (const QQmlError &error : errors)
                warnings.append(error.toString());
        });
        loadHome(test::homeButtonQml);
        window.resize(1280, 720);
        navigator->setSize(QSizeF(1280, 720));
        const QList<MediaItem> queue{sceneSong("t1", "Four Forty"), sceneSong("t2", "Six Sixty"),
                                     sceneSong("t3", "Eight Eighty")};
        service.durationValue = 3min;
        // A position of 42 s in a 3 min track is what the tests expect to read as "0:42" and
        // "3:00", and where the seek test starts.
        service.positionValue = 42s;
        service.context = MusicPlayContext{sceneText("Blue Album"), MusicPlayContextKind::album};
        // Index 1 makes "Six Sixty" the current song, with one song before it and one after.
        service.setState(MusicPlaybackStatus::playing, queue.at(1), queue, 1);
        env.currentService = &service;
        state = std::make_unique<NowPlayingScreenState>(env);
        QQmlComponent component(&engine, QUrl(sceneText("qrc:/Zorvan/music/screens/NowPlayingScreen.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        page = qobject_cast<QQuickItem *>(
                component.createWithInitialProperties({{sceneText("screen"), QVariant::fromValue(state.get())}}));
        ASSERT_TRUE(page) << component.errorString().toStdString();
        navigator->pushRoute(page);
        frame(3);
    }
    // Pops back to the home page one route at a time, with a frame for each, so the page is taken
    // down while the state and service it is bound to still exist. Pending events are drained
    // before the base class removes the window.
    void TearDown() override
    {
        // The navigator is checked for null because it can be missing if set-up stopped early.
        while (navigator && navigator->depth() > 1) {
            navigator->pop();
            frame();
        }
        test::drainEvents();
        UiScene::TearDown();
    }
    // A missing item gives an empty string, so a comparison fails with a message instead of
    // crashing.
    QString text(const char *name) const
    {
        QQuickItem *found = item(name);
        return found ? found->property("text").toString() : QString();
    }
    // Existing is not enough: an item must also be visible, which in Qt Quick depends on its
    // parents too, and have an area above zero.
    bool shown(const char *name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible() && found->width() > 0 && found->height() > 0;
    }

    i18n::TranslationProvider translations{locale};
    test::FakeMusicPlaybackService service;
    test::ScriptedNowPlayingEnvironment env;
    std::unique_ptr<NowPlayingScreenState> state;
    QQuickItem *page = nullptr;
    QStringList warnings;
};

TEST_F(NowPlayingScene, TheWideLayoutShowsTheTrackTheSeekBarThePlayButtonAndTheQueue)
{
    // 1280 x 720 is wide enough and wider than tall, so it gets the wide layout.
    EXPECT_EQ(state->layout(), NowPlayingScreenState::Layout::wide);
    EXPECT_TRUE(shown("now_playing_wide"));
    EXPECT_EQ(text("now_playing_title"), sceneText("Six Sixty"));
    EXPECT_EQ(text("now_playing_artist"), sceneText("The Tones"));
    // The album title and the year 2003 both come from the song; the play context has only the
    // title.
    EXPECT_EQ(text("now_playing_playing_from"), sceneText("Playing from Blue Album · 2003"));
    EXPECT_TRUE(shown("now_playing_seek"));
    EXPECT_EQ(text("now_playing_seek_elapsed"), sceneText("0:42"));
    EXPECT_EQ(text("now_playing_seek_length"), sceneText("3:00"));
    EXPECT_TRUE(shown("now_playing_play_pause"));
    EXPECT_TRUE(shown("now_playing_queue_panel"));
    EXPECT_TRUE(shown("now_playing_volume"));
    EXPECT_FALSE(item("np_lyrics")) << "the wide layout has no utility row";

    const QImage shot = window.grabWindow();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(sceneText("/tmp/now_playing_wide.png")));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
}

TEST_F(NowPlayingScene, SpaceTogglesPlaybackAndATallWindowSwitchesToPortrait)
{
    press(Qt::Key_Space);
    frame();
    EXPECT_EQ(service.calls, QStringList{sceneText("togglePlayPause")});

    // The navigator is resized along with the window, since the page's size follows from it and
    // the layout is chosen by size.
    window.resize(1000, 1100);
    navigator->setSize(QSizeF(1000, 1100));
    frame(2);
    EXPECT_EQ(state->layout(), NowPlayingScreenState::Layout::portrait);
    EXPECT_TRUE(shown("now_playing_portrait"));
    EXPECT_TRUE(shown("np_lyrics"));
    EXPECT_TRUE(shown("np_queue"));
    // Portrait has a queue button in place of the panel, so the panel must be gone from the scene,
    // not merely hidden.
    EXPECT_FALSE(item("now_playing_queue_panel"));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
}

TEST_F(NowPlayingScene, TheDpadSeeksAndMovesBetweenTheSeekBarAndTheTransport)
{
    ASSERT_TRUE(requestFocusOnItem(item("now_playing_seek")));
    frame();
    EXPECT_EQ(focusedName(), sceneText("now_playing_seek"));
    // Press and release are sent apart to look at the time in between. One step is 10 s, so 42 s
    // shows as "0:52" while the key is still down.
    send(Qt::Key_Right, QEvent::KeyPress);
    frame();
    EXPECT_EQ(text("now_playing_seek_elapsed"), sceneText("0:52"));
    send(Qt::Key_Right, QEvent::KeyRelease);
    frame();
    // After the release there is exactly one seek, to 52 s given in milliseconds.
    EXPECT_EQ(service.calls, QStringList{sceneText("seek(52000)")});

    press(Qt::Key_Down);
    frame();
    EXPECT_EQ(focusedName(), sceneText("now_playing_play_pause"));
    press(Qt::Key_Right);
    frame();
    EXPECT_EQ(focusedName(), sceneText("np_next"));
    press(Qt::Key_Down);
    frame();
    EXPECT_EQ(focusedName(), sceneText("np_next")) << "the wide band has nothing below it";
    // Up goes back to the seek bar from the next button as well, not only from the play button
    // where focus entered the row.
    press(Qt::Key_Up);
    frame();
    EXPECT_EQ(focusedName(), sceneText("now_playing_seek"));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
}

TEST_F(NowPlayingScene, OnTvUpFromTheSeekBarReachesTheOverflowAndSpaceIsNotBound)
{
    env.tv = true;
    env.keyboard = true;
    service.lyrics = Lyrics::fromLines({{sceneText("la"), 0}, {sceneText("li"), 2000}});
    // Keeps the same track and queue and comes after the TV flag, the keyboard flag and the lyrics
    // are set, so the page is redrawn with all three in force.
    service.setState(MusicPlaybackStatus::paused, service.track, service.queueItems, 1);
    frame(3);
    EXPECT_EQ(state->layout(), NowPlayingScreenState::Layout::tv);
    ASSERT_TRUE(shown("now_playing_tv"));
    ASSERT_TRUE(requestFocusOnItem(item("now_playing_seek")));
    frame();
    press(Qt::Key_Up);
    frame();
    EXPECT_EQ(focusedName(), sceneText("now_playing_overflow"));
    press(Qt::Key_Down);
    frame();
    EXPECT_EQ(focusedName(), sceneText("now_playing_seek"));
    press(Qt::Key_Down);
    frame();
    EXPECT_EQ(focusedName(), sceneText("now_playing_play_pause"));
    press(Qt::Key_Down);
    frame();
    EXPECT_EQ(focusedName(), sceneText("np_lyrics"));
    press(Qt::Key_Space);
    frame();
    // Focus is on the lyrics button here, so this also shows that Space on TV neither toggles
    // playback nor starts a lyrics fetch.
    EXPECT_TRUE(service.calls.isEmpty()) << service.calls.join(u',').toStdString();

    // Select on the lyrics action shows the pane and, by keys, focuses it.
    press(Qt::Key_Return);
    frame();
    // The focus move waits for the end of a frame. The scripted environment runs that callback
    // only when told to, and the frames after it let the page react.
    env.runFrame();
    frame(2);
    EXPECT_TRUE(state->showLyrics());
    EXPECT_EQ(focusedName(), sceneText("now_playing_lyrics"));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
}

TEST(NowPlayingBackdropBlur, SpreadsAPointEvenlyAndKeepsAFlatPictureFlatAtTheEdges)
{
    // A flat picture stays flat, edges included (the edges are mirrored, not darkened).
    QImage flat(24, 16, QImage::Format_ARGB32_Premultiplied);
    flat.fill(QColor(200, 100, 50));
    const QImage blurredFlat = gaussianBlurMirrored(flat, 4.5);
    ASSERT_EQ(blurredFlat.size(), flat.size());
    // Both far corners and a middle point are compared for the exact colour, so even a rounding
    // loss of one step would fail.
    for (const QPoint p : {QPoint(0, 0), QPoint(23, 15), QPoint(12, 8)})
        EXPECT_EQ(blurredFlat.pixelColor(p), QColor(200, 100, 50)) << p.x() << "," << p.y();

    // One bright pixel spreads symmetrically and loses its peak.
    QImage dot(21, 21, QImage::Format_ARGB32_Premultiplied);
    dot.fill(Qt::black);
    dot.setPixelColor(10, 10, Qt::white);
    const QImage spread = gaussianBlurMirrored(dot, 2);
    EXPECT_LT(spread.pixelColor(10, 10).red(), 255);
    EXPECT_GT(spread.pixelColor(10, 12).red(), 0);
    // Points 2 pixels left and right of the centre must match, and the next check compares above
    // with right, so the horizontal and vertical passes must spread alike.
    EXPECT_EQ(spread.pixelColor(8, 10), spread.pixelColor(12, 10));
    EXPECT_EQ(spread.pixelColor(10, 8), spread.pixelColor(12, 10));
    // The corner is 10 pixels away on both axes, five times the blur's sigma of 2, where nothing
    // visible may arrive.
    EXPECT_EQ(spread.pixelColor(0, 0).red(), 0);

    // A sigma of 0 returns the picture unblurred, and a null picture stays null.
    EXPECT_EQ(gaussianBlurMirrored(dot, 0), dot.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    EXPECT_TRUE(gaussianBlurMirrored(QImage(), 3).isNull());
    // 60 points over a 1280-point cover of a 96-pixel picture: 4.5 pixels.
    EXPECT_DOUBLE_EQ(nowPlayingBackdropSigma(96, 1280), 4.5);
    // A cover of width 0 gives 0, where the formula would otherwise divide by zero.
    EXPECT_DOUBLE_EQ(nowPlayingBackdropSigma(96, 0), 0);
}

} // namespace
