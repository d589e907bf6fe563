/*
 * Checks which rectangles VideoState sends to the player and when its colour turns from the
 * background to transparent. The players talk over a messenger pair to a fake runner, which
 * records their calls, answers them and sends events back. That traffic passes through the event
 * loop, so expectations about it come after settle(). The last test goes through the QML element
 * instead of a bare VideoState.
 */
#include "app/mpv/player_native.h"
#include "app/mpv/video_state.h"
#include "tests/app/mpv/fake_player_runner.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

using engine::Value;
using test::FakePlayerRunner;

class VideoStateTest : public ::testing::Test
{
protected:
    // The body runs before the members are destroyed, so the runner and messengers are still there
    // to serve dispose(). A player the test has disposed of itself is disposed of again here.
    ~VideoStateTest() override
    {
        for (auto &p : players)
            test::runTask(p->dispose());
    }
    // The reference stays valid when more players are added: the vector may move its pointers, but
    // not the players they own.
    PlayerNative &newPlayer()
    {
        players.push_back(createVideoPlayer({.messenger = messengers.app(), .owners = &owners}));
        test::drainEvents(8); // the event channel is listened to
        return *players.back();
    }
    // The rectangles the runner was given: left, top, right, bottom, ratio.
    QStringList rects() const
    {
        QStringList out;
        for (const auto &c : runner.calls) {
            if (c.method != u"setVideoRect")
                continue;
            QStringList parts;
            for (const char *key : {"left", "top", "right", "bottom"})
                parts << QString::number(c.arguments[QString::fromLatin1(key)].toInt64());
            // QString::number drops trailing zeros, so a ratio of 1.0 reads "1" in the expected
            // texts.
            parts << QString::number(c.arguments[u"devicePixelRatio"].toDouble());
            out << parts.join(QLatin1Char(' '));
        }
        return out;
    }
    void settle() { test::drainEvents(8); }

    // The order of these members matters: the runner is built from the messengers, and the
    // players, declared last, are destroyed first.
    engine::MessengerPair messengers;
    FakePlayerRunner runner{messengers.platform(), QStringLiteral("com.quilby/mpv_player")};
    PlayerChannelOwners owners;
    std::vector<std::unique_ptr<PlayerNative>> players;
};

TEST_F(VideoStateTest, SendsWholePhysicalPixelsWhenTheRectangleOrRatioChanges)
{
    PlayerNative &first = newPlayer();
    VideoState state;
    const QRectF placeholder(10.3, 20.7, 100.2, 50);
    state.placeVideo(placeholder, 1.0); // no player yet: nothing
    state.setPlayer(&first);
    state.placeVideo(placeholder, 1.5);
    state.placeVideo(placeholder, 1.5); // a layout without change
    state.placeVideo(placeholder, 1.25); // another monitor
    settle();
    // Edges are scaled first, then rounded outwards: left and top down, right and bottom up. At
    // 1.5 the left is 10.3 * 1.5 = 15.45, so 15, and the bottom is 70.7 * 1.5 = 106.05, so 107.
    // Rounding to the nearest would give 106 and cut the surface short.
    EXPECT_EQ(rects(), (QStringList{"15 31 166 107 1.5", "12 25 139 89 1.25"}));
    EXPECT_EQ(runner.count(QStringLiteral("initialize")), 0); // placed before any initialisation

    // A new player gets the rectangle at the next layout, even unchanged.
    test::runTask(first.dispose());
    PlayerNative &second = newPlayer();
    state.setPlayer(&second);
    state.placeVideo(placeholder, 1.25);
    settle();
    EXPECT_EQ(rects().size(), 3);
    EXPECT_EQ(rects().back(), u"12 25 139 89 1.25");
}

TEST_F(VideoStateTest, AFailedPlacementIsReportedAndSentAgain)
{
    PlayerNative &player = newPlayer();
    std::vector<PlayerError> errors;
    auto sub = player.streams().error.listen([&](const PlayerError &e) { errors.push_back(e); });
    // Stays in force for each setVideoRect until it is erased below. The runner records a refused
    // call as well, which is why rects() ends up with two entries.
    runner.answers[QStringLiteral("setVideoRect")] = [](const engine::MethodCall &) {
        return engine::MethodResponse::failure(QStringLiteral("VIDEO_RECT_FAILED"), QStringLiteral("no window"));
    };
    VideoState state;
    state.setPlayer(&player);
    state.placeVideo(QRectF(0, 0, 100, 50), 1.0);
    settle();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, u"Failed to set video rect: no window");
    runner.answers.erase(QStringLiteral("setVideoRect"));
    // The same rectangle and ratio as before. After a success this would be skipped as unchanged,
    // so the failure has to make the state forget what it sent.
    state.placeVideo(QRectF(0, 0, 100, 50), 1.0);
    settle();
    EXPECT_EQ(rects(), (QStringList{"0 0 100 50 1", "0 0 100 50 1"}));
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(VideoStateTest, FirstFrameFromPlaybackRestartsOrTheCaller)
{
    PlayerNative &first = newPlayer();
    const QColor black(Qt::black);
    const QColor transparent(Qt::transparent);
    const struct
    {
        const char *name;
        // An invalid QVariant means the caller has not decided, which is different from false.
        QVariant firstFrame; // set before the player
        bool restart; // the player reports playback-restart
        bool expected;
    } cases[] = {
            {"nothing yet: background", QVariant(), false, false},
            {"a playback restart: transparent", QVariant(), true, true},
            {"declared by the caller before any restart", QVariant(true), false, true},
    };
    for (const auto &c : cases) {
        // The player is shared by the cases, the state is not: a restart seen in one case must not
        // count in the next.
        VideoState state;
        state.setFirstFrame(c.firstFrame);
        state.setPlayer(&first);
        if (c.restart)
            runner.event(QStringLiteral("playback-restart"));
        settle();
        EXPECT_EQ(state.hasFirstFrame(), c.expected) << c.name;
        // Without a backgroundColor the background is black.
        EXPECT_EQ(state.color(), c.expected ? transparent : black) << c.name;
    }

    // The caller withdraws it; a new player keeps what the element had.
    VideoState state;
    state.setPlayer(&first);
    runner.event(QStringLiteral("playback-restart"));
    settle();
    ASSERT_TRUE(state.hasFirstFrame());
    test::runTask(first.dispose());
    // The new player has reported no restart, so a true value can only come from what the state
    // kept.
    state.setPlayer(&newPlayer());
    EXPECT_TRUE(state.hasFirstFrame());
    // An explicit false outweighs the restart seen earlier.
    state.setFirstFrame(false);
    EXPECT_FALSE(state.hasFirstFrame());
}

TEST_F(VideoStateTest, TheQmlElementMeasuresItsSurface)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(R"(import QtQuick
import Zorvan
Item {
    width: 300; height: 200
    Video { objectName: "video"; x: 10; y: 20; width: 160; height: 90; backgroundColor: "red" }
})",
                      QUrl(QStringLiteral("qrc:/test/video.qml")));
    std::unique_ptr<QObject> root(component.create());
    // create() gives null when the source does not compile or the import is not found;
    // errorString() tells which.
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto *video = root->findChild<QQuickItem *>(QStringLiteral("video"));
    ASSERT_TRUE(video);
    auto *state = video->property("videoState").value<VideoState *>();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->color(), QColor(Qt::red));
    EXPECT_FALSE(video->property("hasFirstFrame").toBool());

    PlayerNative &player = newPlayer();
    state->setPlayer(&player);
    state->updateVideoRect(); // a frame without a window: scene coordinates of its root
    settle();
    // The right and bottom edges are 10 + 160 and 20 + 90, with a ratio of 1 while there is no
    // window.
    EXPECT_EQ(rects(), QStringList{"10 20 170 110 1"});

    // In a window, each frame measures it; the placeholder moved meanwhile.
    QQuickWindow window;
    auto *item = qobject_cast<QQuickItem *>(root.get());
    item->setParentItem(window.contentItem());
    item->setPosition(QPointF(5, 5));
    // The window is not shown and draws no frames, so the signal is raised by hand. The second one
    // finds the same rectangle and must add no call.
    QMetaObject::invokeMethod(&window, "afterAnimating");
    QMetaObject::invokeMethod(&window, "afterAnimating");
    settle();
    EXPECT_EQ(rects(), (QStringList{"10 20 170 110 1", "15 25 175 115 1"}));
    // The window is declared after root and is destroyed before it, so the item is taken out while
    // its parent still exists.
    item->setParentItem(nullptr);

    video->setProperty("firstFrame", true);
    EXPECT_TRUE(video->property("hasFirstFrame").toBool());
    EXPECT_EQ(state->color(), QColor(Qt::transparent));
}

} // namespace
} // namespace zorvan
