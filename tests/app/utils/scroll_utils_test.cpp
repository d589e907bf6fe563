/*
 * Checks the scrolling helpers against real Flickables whose offsets can be worked out by hand.
 * The fixture loads QML into root and hands the helpers nextFrame, which queues their work in
 * frames until runFrame() plays it. Tests can therefore schedule a scroll, change the scene or
 * confirm that nothing has moved, and only then run the frame and read the offset.
 * scrollListToIndex takes no frame hook and is read straight after the call.
 */
#include "app/utils/scroll_utils.h"

#include <QPropertyAnimation>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <gtest/gtest.h>

#include <memory>

using namespace zorvan;

namespace {

// Scroll views built from QML without a window; frames are run by the test.
class ScrollUtilsTest : public testing::Test
{
protected:
    QQuickItem *load(const QByteArray &qml)
    {
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/test/scroll.qml")));
        // Replaces the scene of an earlier load(), so item pointers taken from that scene are no
        // longer valid. Broken QML, or a root that is no QQuickItem, leaves root null and fails
        // the check below with the component's error text.
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        EXPECT_TRUE(root) << component.errorString().toStdString();
        return root.get();
    }
    // By the visual tree: the items a Repeater makes are not QObject children.
    static QQuickItem *findIn(QQuickItem *item, const QString &name)
    {
        // Depth first, with the starting item tested before its children; the first match wins,
        // and null means no item has the name.
        if (item->objectName() == name)
            return item;
        for (QQuickItem *child : item->childItems()) {
            if (QQuickItem *found = findIn(child, name))
                return found;
        }
        return nullptr;
    }
    QQuickItem *find(const QString &name) { return findIn(root.get(), name); }
    double num(const char *name, const char *property)
    {
        // The name must exist in the loaded scene, because the result is used without a null
        // check. A misspelt property would read as 0, which looks just like an unmoved offset.
        return find(QString::fromLatin1(name))->property(property).toDouble();
    }
    void runFrame()
    {
        // The queue is emptied before the work runs. Work that schedules more work then adds to
        // the fresh vector and waits for the next runFrame(), so retries take one frame each and
        // the loop's vector never grows under it.
        auto work = std::exchange(frames, {});
        for (auto &w : work)
            w();
    }

    // Declared before root, so that it is destroyed after the items it created.
    QQmlEngine engine;
    std::unique_ptr<QQuickItem> root;
    std::vector<std::function<void()>> frames;
    // The item passed in is ignored: there is no window to wait for, and the test decides when a
    // frame happens.
    AfterFrame nextFrame = [this](QQuickItem *, std::function<void()> work) { frames.push_back(std::move(work)); };
};

// An outer vertical Flickable 300 high over 20 rows of 100; row 12 holds a
// horizontal Flickable 200 wide over 10 cells of 50.
const QByteArray nestedScrollQml = R"(
import QtQuick
Flickable {
    objectName: "outer"; width: 200; height: 300
    contentWidth: 200; contentHeight: 2000
    Column {
        Repeater { model: 20
            Item { objectName: "row" + index; width: 200; height: 100 } } }
    Flickable {
        objectName: "inner"; y: 1200; width: 200; height: 100
        contentWidth: 500; contentHeight: 100
        Row { Repeater { model: 10; Item { objectName: "cell" + index; width: 50; height: 100 } } } } }
)";

TEST_F(ScrollUtilsTest, CentresInEveryEnclosingScrollAfterTheFrame)
{
    load(nestedScrollQml);
    auto *inner = find(QStringLiteral("inner"));
    ASSERT_TRUE(inner);
    QQuickItem *cell = findIn(inner, QStringLiteral("cell3"));
    ASSERT_TRUE(cell);
    scrollItemToCenter(cell, false, nextFrame);
    EXPECT_EQ(num("outer", "contentY"), 0); // nothing before the frame
    runFrame();
    // The cell's centre, 175, minus half the 200 wide view gives 75.
    EXPECT_EQ(num("inner", "contentX"), 3 * 50 + 25 - 100);
    // The outer view moves as well: row 12 has its centre at 1250, and half the 300 high view is
    // 150, which gives 1100.
    EXPECT_EQ(num("outer", "contentY"), 12 * 100 + 50 - 150);

    // Near the end the offset stops at the end of the content.
    scrollItemToCenter(find(QStringLiteral("row19")), false, nextFrame);
    runFrame();
    // Centring row 19 would need 1950 - 150 = 1800, but the largest offset is 1700.
    EXPECT_EQ(num("outer", "contentY"), 2000 - 300);
}

TEST_F(ScrollUtilsTest, StaleOrUnscrollableTargetsAreLeftAlone)
{
    load(nestedScrollQml);
    auto *row = find(QStringLiteral("row15"));
    scrollItemToCenter(row, false, nextFrame);
    // The move falls between scheduling and the frame. In its old place row 15 would have scrolled
    // the view to 1550 - 150 = 1400.
    row->setParentItem(find(QStringLiteral("row2"))); // rebuilt under another parent
    runFrame();
    EXPECT_EQ(num("outer", "contentY"), 0);

    QQuickItem free; // in no scroll view: nothing is even scheduled
    scrollItemToCenter(&free, false, nextFrame);
    // The runFrame() above drained the queue, so an empty one here shows that this call added
    // nothing.
    EXPECT_TRUE(frames.empty());

    auto *gone = new QQuickItem(find(QStringLiteral("row16")));
    scrollItemToCenter(gone, false, nextFrame);
    // The queued work outlives its target and has to notice that when the frame runs.
    delete gone;
    runFrame();
    EXPECT_EQ(num("outer", "contentY"), 0);
}

TEST_F(ScrollUtilsTest, RowCentringRetriesForAMissingItemAndSkipsTinyMoves)
{
    load(nestedScrollQml);
    auto *inner = find(QStringLiteral("inner"));
    int asked = 0;
    scrollChildToHorizontalCenter(
            inner,
            [&asked] {
                ++asked;
                return nullptr;
            },
            true, [] { return true; }, 2, nextFrame);
    // Five frames are more than the three attempts need, so an attempt too many would show in the
    // count.
    for (int i = 0; i < 5; ++i)
        runFrame();
    EXPECT_EQ(asked, 3); // attempts 0, 1 and 2

    // A vertical list is left alone, with no further attempt.
    asked = 0;
    auto *outer = find(QStringLiteral("outer"));
    scrollChildToHorizontalCenter(
            outer,
            [&] {
                ++asked;
                return find(QStringLiteral("row3"));
            },
            false, [] { return true; }, 2, nextFrame);
    runFrame();
    runFrame();
    // The item exists and was asked for once, so it is the vertical list that ends the work, not a
    // missing item.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(num("outer", "contentX"), 0);

    // Within half a pixel of the centre: no animation starts.
    inner->setProperty("contentX", 75.3);
    QQuickItem *cell = findIn(inner, QStringLiteral("cell3"));
    // The centred offset for cell 3 is 75 and the row stands at 75.3, a move of only 0.3.
    scrollChildToHorizontalCenter(
            inner, [cell] { return cell; }, true, [] { return true; }, 2, nextFrame);
    runFrame();
    EXPECT_TRUE(inner->findChildren<QPropertyAnimation *>().isEmpty());
    // No longer wanted: nothing.
    inner->setProperty("contentX", 0);
    // The row is 75 away from its target here, so only the predicate's false holds it back. The
    // call after it differs in nothing but that answer, and it does move the row.
    scrollChildToHorizontalCenter(
            inner, [cell] { return cell; }, false, [] { return false; }, 2, nextFrame);
    runFrame();
    EXPECT_EQ(num("inner", "contentX"), 0);
    scrollChildToHorizontalCenter(
            inner, [cell] { return cell; }, false, [] { return true; }, 2, nextFrame);
    runFrame();
    EXPECT_EQ(num("inner", "contentX"), 75);
}

TEST_F(ScrollUtilsTest, ListToIndexByArithmetic)
{
    load(R"(
import QtQuick
Flickable { width: 1000; height: 100; contentWidth: 6000; contentHeight: 100 }
)");
    struct Case
    {
        int index;
        double leading;
        double expected;
    };
    // The offset is leading + index * 200 + 100 - 500, kept within the content. Index 0 gives -384
    // and becomes 0, index 10 gives 1616, and index 29 gives 5400 and stops at 5000. The Flickable
    // holds no rows, so nothing can be measured from items.
    for (const Case c : {Case{0, 16, 0}, Case{10, 16, 16 + 2000 + 100 - 500}, Case{29, 0, 6000 - 1000}}) {
        scrollListToIndex(root.get(), c.index, 200, c.leading, false);
        EXPECT_EQ(root->property("contentX").toDouble(), c.expected) << c.index;
    }
    EXPECT_DOUBLE_EQ(centredScrollOffset(0, 200, 1000, 0, 500), 0);
}

TEST_F(ScrollUtilsTest, AListOpensAtItsCurrentRowAfterTheFrame)
{
    // 48-pixel rows in a list 200 high.
    load(R"(
import QtQuick
Flickable {
    width: 100; height: 200
    property int rows: 48
    contentHeight: rows * 48
    Column {
        id: column
        Repeater { model: rows; Item { objectName: "row" + index; width: 100; height: 48 } }
    }
}
)");
    struct Case
    {
        const char *name;
        int rows;
        int index;
        bool current;
        double expected;
    };
    // The row goes to the top of the view instead of its centre: 11 * 48 = 528. With 12 rows the
    // content is 576 high, so the offset stops at 376.
    const Case cases[] = {
            {"the 12th row", 48, 11, true, 528},
            {"a short list: its end", 12, 11, true, 12 * 48 - 200},
            {"no longer current: stays", 48, 11, false, 0},
    };
    for (const Case &c : cases) {
        // Set before row0 is looked up, since a new count can replace the row items.
        root->setProperty("rows", c.rows);
        // Clears the offset left by the previous case; otherwise the last one would start at 376
        // and its expected 0 would not mean that it stayed put.
        root->setProperty("contentY", 0);
        scrollToCurrentItem(
                root.get(), find(QStringLiteral("row0")), c.index, [&c] { return c.current; }, nextFrame);
        EXPECT_EQ(root->property("contentY").toDouble(), 0) << c.name << ": not before the frame";
        runFrame();
        EXPECT_DOUBLE_EQ(root->property("contentY").toDouble(), c.expected) << c.name;
    }
    auto *gone = new QQuickItem;
    // The last case left the offset at 0, and the row is destroyed before the frame that would use
    // it.
    scrollToCurrentItem(root.get(), gone, 11, {}, nextFrame);
    delete gone;
    runFrame();
    EXPECT_DOUBLE_EQ(root->property("contentY").toDouble(), 0) << "the measured row went away";
}

} // namespace
