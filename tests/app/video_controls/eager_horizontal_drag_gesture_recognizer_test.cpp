/*
 * Sends synthetic mouse and touch events to a window with a drag item in it and compares the
 * signals that come out, in order, with an expected list. A drag begins on the press itself, with
 * no distance to cover first, and belongs to one pointer until that pointer is released or the
 * item is disabled. The fixture writes the signals as text into `seen`, which the tests clear
 * between gestures.
 */
#include "app/video_controls/eager_horizontal_drag_gesture_recognizer.h"

#include <QMouseEvent>
#include <QPointingDevice>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

// One touch screen for every case: Qt keeps the devices it knows for the whole run.
QPointingDevice *touchscreen()
{
    static QPointingDevice *const device = QTest::createTouchDevice();
    return device;
}

class EagerDragTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(200, 40);
        drag->setSize(QSizeF(200, 40));
        window.show();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no events go to a
        // window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void mouse(QEvent::Type type, QPointF at)
    {
        // A move has no button of its own but reports the left one as held; a release names the
        // left button and reports none held.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, at, window.mapToGlobal(at), button, held, Qt::NoModifier);
        QGuiApplication::sendEvent(&window, &event);
    }

    // The signals in the order they came: "start 50", "move 80", "end 120", "cancel".
    QStringList seen;
    // Declared after `seen` and so destroyed first: a signal sent while the window takes the item
    // down still finds the list alive.
    QQuickWindow window;
    EagerHorizontalDragGestureRecognizer *drag = new EagerHorizontalDragGestureRecognizer(window.contentItem());
    // Reads `drag`, so it has to be declared after it. The array merely keeps the handles; the
    // connections last until the item is destroyed.
    QMetaObject::Connection connections[4] = {
            QObject::connect(drag, &EagerHorizontalDragGestureRecognizer::dragStarted,
                             [this](double x) { seen << QStringLiteral("start %1").arg(x); }),
            QObject::connect(drag, &EagerHorizontalDragGestureRecognizer::dragUpdated,
                             [this](double x) { seen << QStringLiteral("move %1").arg(x); }),
            QObject::connect(drag, &EagerHorizontalDragGestureRecognizer::dragEnded,
                             [this](double x) { seen << QStringLiteral("end %1").arg(x); }),
            QObject::connect(drag, &EagerHorizontalDragGestureRecognizer::dragCancelled,
                             [this] { seen << QStringLiteral("cancel"); }),
    };
};

} // namespace

TEST_F(EagerDragTest, AMousePressStartsTheDragAtThePressPoint)
{
    mouse(QEvent::MouseButtonPress, {50, 10});
    EXPECT_EQ(drag->trackedPointer().has_value(), true);
    mouse(QEvent::MouseMove, {80, 12});
    mouse(QEvent::MouseMove, {260, 12}); // beyond the item: still its drag
    mouse(QEvent::MouseButtonRelease, {120, 10});
    // The values are x positions alone. The start carries the 50 of the press, not the 80 of the
    // first move.
    EXPECT_EQ(seen, (QStringList{"start 50", "move 80", "move 260", "end 120"}));
    EXPECT_FALSE(drag->trackedPointer());

    seen.clear();
    mouse(QEvent::MouseButtonPress, {20, 10});
    EXPECT_EQ(seen, QStringList{"start 20"}) << "the next press starts afresh";
    mouse(QEvent::MouseButtonRelease, {20, 10});
}

TEST_F(EagerDragTest, OneTouchAtATimeIsFollowed)
{
    // A touch sequence is sent when its temporary dies at the end of the statement, so one
    // statement is one event listing the fingers on the screen.
    QTest::touchEvent(&window, touchscreen()).press(0, QPoint(30, 10));
    QTest::touchEvent(&window, touchscreen()).stationary(0).press(1, QPoint(150, 10));
    QTest::touchEvent(&window, touchscreen()).stationary(0).move(1, QPoint(170, 10));
    QTest::touchEvent(&window, touchscreen()).move(0, QPoint(60, 10)).stationary(1);
    QTest::touchEvent(&window, touchscreen()).release(0, QPoint(70, 10)).stationary(1);
    QTest::touchEvent(&window, touchscreen()).release(1, QPoint(170, 10));
    // Finger 1 moves to 170 and outlasts finger 0, yet adds nothing: a finger passed over at its
    // press isn't taken up later.
    EXPECT_EQ(seen, (QStringList{"start 30", "move 60", "end 70"}));

    seen.clear();
    QTest::touchEvent(&window, touchscreen()).press(2, QPoint(90, 10));
    QTest::touchEvent(&window, touchscreen()).release(2, QPoint(90, 10));
    EXPECT_EQ(seen, (QStringList{"start 90", "end 90"}));
}

TEST_F(EagerDragTest, ADisabledItemTakesNothingAndDisablingEndsADrag)
{
    mouse(QEvent::MouseButtonPress, {50, 10});
    drag->setEnabled(false);
    // Disabling reports a cancel and not an end, so a listener can tell a dropped drag from a
    // finished one.
    EXPECT_EQ(seen, (QStringList{"start 50", "cancel"}));
    EXPECT_FALSE(drag->trackedPointer());
    mouse(QEvent::MouseButtonRelease, {50, 10});

    seen.clear();
    mouse(QEvent::MouseButtonPress, {50, 10});
    mouse(QEvent::MouseButtonRelease, {50, 10});
    QTest::touchEvent(&window, touchscreen()).press(0, QPoint(30, 10));
    QTest::touchEvent(&window, touchscreen()).release(0, QPoint(30, 10));
    EXPECT_TRUE(seen.isEmpty());

    // The recogniser's own bookkeeping: one pointer at a time.
    EXPECT_TRUE(drag->addAllowedPointer(5));
    // The item is still disabled here, and pointer 5 was accepted all the same; 6 is refused as
    // long as 5 is tracked.
    EXPECT_FALSE(drag->addAllowedPointer(6));
    // Stopping a pointer other than the tracked one changes nothing; otherwise a second finger
    // lifting would free the slot in mid-drag.
    drag->didStopTrackingLastPointer(6);
    EXPECT_EQ(drag->trackedPointer(), 5);
    drag->didStopTrackingLastPointer(5);
    EXPECT_TRUE(drag->addAllowedPointer(6));
}
