/*
 * Checks when the desktop app bar offers a back control and that a full screen change yields a new
 * bar. The rule and the key names are tested as plain functions, then the same behaviour is
 * observed in a QML scene with a home screen and a pushed one.
 */
#include "app/widgets/bars/desktop_app_bar.h"
#include "tests/app/widgets/ui_scene.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

TEST(DesktopAppBarSectionsTest, BackControlOnlyWhenImpliedAndPoppable)
{
    struct Case
    {
        bool hasLeading;
        bool imply;
        bool canPop;
        bool back;
    };
    // Only the first row shows the control: no leading item, implied, and a route to pop. Each
    // other row changes one of these inputs.
    const Case cases[] = {
            {false, true, true, true},
            {false, true, false, false},
            {true, true, true, false},
            {false, false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.hasLeading << c.imply << c.canPop);
        EXPECT_EQ(DesktopAppBarSections::impliesBackButton(c.hasLeading, c.imply, c.canPop), c.back);
    }
    EXPECT_EQ(DesktopAppBarSections::topBarKey(true), u"desktop_top_bar_true"_s);
    EXPECT_EQ(DesktopAppBarSections::topBarKey(false), u"desktop_top_bar_false"_s);
}

// Both screens are built from this source. The alias on the root item lets the test switch full
// screen without reaching the inner bar.
constexpr auto barQml = R"(
import QtQuick
import Zorvan

Item {
    property alias fullscreen: bar.fullscreen
    CustomAppBar { id: bar; objectName: "customBar"; width: 800; titleText: "Settings" }
}
)";

class DesktopAppBarScene : public test::UiScene
{
protected:
    // The wrapper exposes its current bar through a property, so call this again after a change
    // instead of keeping the old pointer.
    QQuickItem *barOf(QQuickItem *screen)
    {
        auto *custom = findItem(screen, u"customBar"_s);
        return custom ? custom->property("bar").value<QQuickItem *>() : nullptr;
    }
};

TEST_F(DesktopAppBarScene, BackOnPushedScreensAndANewBarPerFullScreenChange)
{
    loadHome(barQml);
    QQuickItem *rootBar = barOf(home);
    ASSERT_TRUE(rootBar);
    // The home screen has nothing beneath it to pop.
    EXPECT_FALSE(findItem(rootBar, u"appBarBack"_s)->isVisible());

    QQmlComponent component(&engine);
    component.setData(barQml, QUrl(u"qrc:/test/pushed.qml"_s));
    auto *pushed = qobject_cast<QQuickItem *>(component.create());
    ASSERT_TRUE(pushed);
    navigator->pushRoute(pushed);
    frame(2);
    QQuickItem *pushedBar = barOf(pushed);
    ASSERT_TRUE(pushedBar);
    EXPECT_TRUE(findItem(pushedBar, u"appBarBack"_s)->isVisible());
    EXPECT_EQ(pushedBar->objectName(), u"desktop_top_bar_false"_s);

    // QPointer becomes null once the item is destroyed, so the last check accepts an old bar that
    // is gone or one that is still alive but distinct.
    const QPointer<QQuickItem> before = pushedBar;
    pushed->setProperty("fullscreen", true);
    // Delivers pending deleteLater requests now, without waiting for an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QQuickItem *after = barOf(pushed);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->objectName(), u"desktop_top_bar_true"_s);
    EXPECT_TRUE(before.isNull() || before.data() != after);
}

} // namespace
} // namespace zorvan
