/*
 * Pages a horizontal list through the arrow state and reads back the list's offset and which
 * arrows may be used. SetUp ties the state to a list of tiles 100 wide, and the root exposes the
 * list's model so that a test can change the content width. A page duration of 0 lets the offset
 * be read right after each call.
 */
#include "app/widgets/hubs/horizontal_scroll_with_arrows.h"
#include "tests/app/widgets/qml_scene.h"

namespace zorvan {
namespace {

class HorizontalScrollWithArrowsTest : public test::QmlScene
{
protected:
    void SetUp() override
    {
        load(R"(
import QtQuick
import Zorvan
Item {
    width: 400; height: 200
    property alias count: list.model
    ListView {
        id: list
        objectName: "list"
        width: 300; height: 100
        orientation: ListView.Horizontal
        model: 10
        delegate: Rectangle { width: 100; height: 100; color: "gray" }
    }
    HorizontalScrollWithArrowsState { objectName: "arrows"; flickable: list; pageDuration: 0 }
}
)");
        list = find("list");
        arrows = root->findChild<HorizontalScrollWithArrowsState *>(QStringLiteral("arrows"));
        ASSERT_TRUE(list && arrows);
    }
    std::pair<bool, bool> flags() const { return {arrows->canScrollLeft(), arrows->canScrollRight()}; }
    double offset() const { return list->property("contentX").toDouble(); }

    QQuickItem *list = nullptr;
    HorizontalScrollWithArrowsState *arrows = nullptr;
};

TEST_F(HorizontalScrollWithArrowsTest, ArrowsFollowTheOffsetAndPagingStopsAtTheEnds)
{
    EXPECT_EQ(flags(), std::make_pair(false, true));
    struct Case
    {
        bool right;
        double offset;
        std::pair<bool, bool> flags;
    };
    // 1000 wide in a 300 viewport: pages of 240, the last one short.
    const Case cases[] = {
            {true, 240, {true, true}},  {true, 480, {true, true}},  {true, 700, {true, false}},
            {true, 700, {true, false}}, {false, 460, {true, true}}, {false, 220, {true, true}},
            {false, 0, {false, true}},
    };
    // The cases run in order, each from the offset the one before left. From 480 a page would
    // reach 720 but stops at 1000 - 300 = 700; on the way back 220 - 240 is below zero and stops
    // at 0.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offset);
        c.right ? arrows->scrollRight() : arrows->scrollLeft();
        EXPECT_DOUBLE_EQ(offset(), c.offset);
        EXPECT_EQ(flags(), c.flags);
    }
}

TEST_F(HorizontalScrollWithArrowsTest, ContentThatFitsHasNoArrowsUntilMoreArrives)
{
    // Three tiles fill the 300 viewport exactly and leave nothing to scroll; a fourth leaves 100.
    root->setProperty("count", 3);
    EXPECT_EQ(flags(), std::make_pair(false, false));
    root->setProperty("count", 4);
    EXPECT_EQ(flags(), std::make_pair(false, true));
    EXPECT_DOUBLE_EQ(offset(), 0);

    // Without a row: no arrows, and paging does nothing.
    arrows->setFlickable(nullptr);
    EXPECT_EQ(flags(), std::make_pair(false, false));
    arrows->scrollRight();
    EXPECT_DOUBLE_EQ(offset(), 0);
}

} // namespace
} // namespace zorvan
