/*
 * Feeds raw touch messages to the remote's touch service and checks which arrow keys reach a
 * focused node, with time and frames both moved by hand. A message passes from the service to the
 * simulator and on to the focus manager, whose focused node records the key-downs. The simulator
 * has to be attached and the service started before the first touch, and a frame is drawn after
 * each touch so that its keys can arrive.
 */
#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/frame_scheduler.h"
#include "app/services/input/apple_tv_remote_touch_service.h"
#include "tests/support/event_loop.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

TEST(AppleTvRemoteTouchService, SwipesBecomeArrowsAndAFastEndGlides)
{
    ManualClock clock;
    ScopedClock scoped(clock);
    ManualFrameScheduler frames;
    QQuickWindow window;
    FocusManager &manager = FocusManager::install(window, {.frames = &frames});
    QQuickItem item;
    item.setSize(QSizeF(10, 10));
    item.setParentItem(window.contentItem());
    std::vector<int> downs;
    FocusNode *node = FocusNode::of(&item, true);
    node->setKeyHandler([&](const AppKeyEvent &event) {
        if (event.isDown())
            downs.push_back(event.logicalKey);
        return KeyResult::handled;
    });
    node->requestFocus();
    KeyEventSimulatorController simulator(KeyDevice::dpad, {}, clock);
    simulator.attach(&manager);
    AppleTvRemoteTouchService service(simulator, clock);
    service.start(manager);

    auto touch = [&](const char *type, double x = 0, double y = 0) {
        service.handleMessage({{QStringLiteral("type"), QString::fromLatin1(type)},
                               {QStringLiteral("x"), x},
                               {QStringLiteral("y"), y}});
        frames.drawFrame();
    };
    // Moving left by less than a unit does nothing; the movement adds up.
    touch("started", 1000, 500);
    clock.advance(20);
    touch("move", 800, 500);
    EXPECT_TRUE(downs.empty());
    clock.advance(20);
    // At x = 550 the finger is 450 units left of its start at 1000, which gives one Left; the 20
    // units of vertical drift give no Down.
    touch("move", 550, 520);
    EXPECT_EQ(downs, std::vector<int>{Qt::Key_Left});
    // 450 units in 40 ms is past 8000 a second: two more steps, 70 ms apart.
    clock.advance(10);
    touch("ended");
    // Two steps are expected but three rounds run: the third shows that the glide has ended by
    // itself.
    for (int i = 0; i < 3; ++i) {
        clock.advance(70);
        frames.drawFrame();
    }
    EXPECT_EQ(downs, (std::vector<int>{Qt::Key_Left, Qt::Key_Left, Qt::Key_Left}));
    EXPECT_TRUE(manager.inputMode().isKeyboardMode());

    std::vector<QString> sources;
    auto subscription = service.playPauseActions().listen(
            [&](const AppleTvRemotePlayPauseAction &action) { sources.push_back(action.source); });
    service.handleMessage({{QStringLiteral("type"), QStringLiteral("play_pause")}});
    test::drainEvents();
    EXPECT_EQ(sources, std::vector<QString>{QStringLiteral("native")});
}

} // namespace
} // namespace zorvan
