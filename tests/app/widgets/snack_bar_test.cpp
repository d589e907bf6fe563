/*
 * Checks the width rule of the snack bar by itself, then drives a messenger in a scene. The free
 * functions find the messenger from the item they are given, and the messenger shows one message
 * at a time and takes it down when the test's clock reaches its end. Time moves only through
 * clock.advance, so the limits are exact to the millisecond.
 */
#include "app/widgets/snack_bar.h"

#include "tests/app/widgets/ui_scene.h"

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

TEST(SnackBars, WidthFollowsTheScreenUpTo480)
{
    struct Case
    {
        std::optional<qreal> screen;
        std::optional<qreal> insets;
        qreal expected;
    };
    // Without insets 400 gives 400 - 32 = 368, and with insets of 100 it gives 300. A screen of 20
    // has no room for the margin and is used whole. 500 is cut to 480, which is also the width
    // when no screen is known.
    const Case cases[] = {
            {1920.0, std::nullopt, 480},       {400.0, std::nullopt, 368}, {20.0, std::nullopt, 20},
            {std::nullopt, std::nullopt, 480}, {400.0, 100.0, 300},        {500.0, 0.0, 480},
    };
    for (const Case &c : cases)
        EXPECT_EQ(desktopSnackBarWidth(c.screen, c.insets), c.expected) << c.screen.value_or(-1);
}

constexpr auto snackBarSceneQml = R"(
import QtQuick
import Zorvan

SnackBarMessenger {
    objectName: "messenger"
    anchors.fill: parent
    Item { objectName: "screen"; anchors.fill: parent }
}
)";

class SnackBarScene : public test::UiScene
{
protected:
    void SetUp() override
    {
        loadHome(snackBarSceneQml);
        messenger = qobject_cast<SnackBarMessengerState *>(home);
        // A root of another type makes the cast null, and a fatal failure in SetUp keeps the test
        // body from running.
        ASSERT_TRUE(messenger);
        screen = item("screen");
    }
    QString shown() const { return messenger->isShowing() ? messenger->text() : u"<none>"_s; }

    SnackBarMessengerState *messenger = nullptr;
    QQuickItem *screen = nullptr;
};

TEST_F(SnackBarScene, MessagesQueueAndStayTheirTime)
{
    EXPECT_EQ(messenger->barWidth(), 480);
    showErrorSnackBar(screen, u"first"_s);
    showErrorSnackBar(screen, u"second"_s);
    EXPECT_EQ(shown(), u"first"_s);
    EXPECT_EQ(messenger->color(), QColor(0xF4, 0x43, 0x36));
    clock.advance(3999);
    EXPECT_EQ(shown(), u"first"_s) << "an error stays 4 s";
    clock.advance(1);
    EXPECT_EQ(shown(), u"second"_s) << "the next one after the first";
    // The time of the second message starts when it appears, not when it was queued, so it needs
    // its own full 4000 ms.
    clock.advance(4000);
    EXPECT_EQ(shown(), u"<none>"_s);

    struct Case
    {
        std::function<void()> show;
        qint64 stays;
        QColor color;
    };
    const Case cases[] = {
            {[&] { showSuccessSnackBar(screen, u"m"_s); }, 3000, QColor(0x4C, 0xAF, 0x50)},
            {[&] { showAppSnackBar(screen, u"m"_s); }, 3000, QColor()},
            {[&] { showSnackBar(screen, u"m"_s, SnackBarType::error, 1500); }, 1500, QColor(0xF4, 0x43, 0x36)},
    };
    for (const Case &c : cases) {
        c.show();
        EXPECT_EQ(messenger->color(), c.color);
        // Each message must be gone before the next case, which would otherwise wait in the queue.
        clock.advance(c.stays - 1);
        EXPECT_TRUE(messenger->isShowing()) << c.stays;
        clock.advance(1);
        EXPECT_FALSE(messenger->isShowing()) << c.stays;
    }
}

TEST_F(SnackBarScene, MainMessagesReplaceATapClosesAndAGoneScreenDropsIts)
{
    showMainSnackBar(nullptr, messenger, u"one"_s);
    showMainSnackBar(nullptr, messenger, u"two"_s);
    EXPECT_EQ(shown(), u"two"_s);
    EXPECT_EQ(messenger->queued(), 0);

    frame();
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(400, 600 - 16 - 10));
    EXPECT_EQ(shown(), u"<none>"_s) << "a tap on the bar closes it at once";

    // This item has no messenger above it, so the message is dropped without a crash, as it is for
    // the null arguments below.
    QQuickItem detached;
    showErrorSnackBar(&detached, u"lost"_s);
    showSnackBar(nullptr, u"lost"_s);
    showMainSnackBar(nullptr, nullptr, u"lost"_s);
    showGlobalErrorSnackBar(nullptr, u"lost"_s);
    EXPECT_FALSE(messenger->isShowing());
    showGlobalErrorSnackBar(messenger, u"global"_s);
    EXPECT_EQ(messenger->color(), QColor(0xF4, 0x43, 0x36));
}

} // namespace
} // namespace zorvan
